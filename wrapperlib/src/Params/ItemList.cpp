#include "wrapperlib/src/Params/ItemList.h"

namespace Norvane::WrapperLib {

void ItemList::Append(const ItemList& other) {
  // Copies first: inserting a vector's own range into it is undefined.
  std::vector<std::string> texts = other.mTexts;
  std::vector<int32_t> values = other.mProcessorValues;
  const bool automatic = other.mAutomatic;
  mTexts.insert(mTexts.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  mProcessorValues.insert(mProcessorValues.end(), values.begin(), values.end());
  mAutomatic = mAutomatic && automatic;
}

} // namespace Norvane::WrapperLib
