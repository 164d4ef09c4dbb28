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

  // Appends the other list's items (the list itself may be given).
  void Append(const ItemList& other);

  std::vector<std::string> mTexts;
  std::vector<int32_t> mProcessorValues;
  // True while no item has carried an explicit processor value.
  bool mAutomatic = true;
};

} // namespace Norvane::WrapperLib
