#include "wrapperlib/src/Params/ItemList.h"

#include "basictools/CException.h"

#include <limits>

namespace Norvane::WrapperLib {

void ItemList::Append(const ItemList& other) {
  if (!mAutomatic || !other.mAutomatic)
    NV_THROW("Can't use item_list with processor_value attributes when it's not the only node.");
  const auto base = static_cast<int64_t>(mProcessorValues.size());
  std::vector<int32_t> values;
  values.reserve(other.mProcessorValues.size());
  for (const int32_t value : other.mProcessorValues) {
    const int64_t shifted = value + base;
    if (shifted > std::numeric_limits<int32_t>::max())
      NV_THROW("Item list processor value " + std::to_string(shifted) + " exceeds the 32-bit range.");
    values.push_back(static_cast<int32_t>(shifted));
  }
  std::vector<std::string> texts = other.mTexts; // a copy: `other` may be this list
  mTexts.insert(mTexts.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  mProcessorValues.insert(mProcessorValues.end(), values.begin(), values.end());
}

} // namespace Norvane::WrapperLib
