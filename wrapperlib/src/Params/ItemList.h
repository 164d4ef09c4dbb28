#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The items of a list parameter: the text shown for each and the integer the processor receives.
// Owned by the instrument's descriptor set and shared by the descriptors that use it.
class ItemList {
public:
  std::size_t GetCount() const { return mTexts.size(); }

  // Appends another list behind this one (the list itself may be given): both lists must be
  // automatic (CException otherwise) and the other list's processor values are shifted by this
  // list's value count, so the result stays automatic. A value that would leave the 32-bit
  // range throws CException and leaves this list unchanged.
  void Append(const ItemList& other);

  std::vector<std::string> mTexts;
  std::vector<int32_t> mProcessorValues;
  // True while no item has carried an explicit processor value.
  bool mAutomatic = true;
};

} // namespace Norvane::WrapperLib
