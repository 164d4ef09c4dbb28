#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include "wrapperlib/src/Params/ItemList.h"

namespace Norvane::WrapperLib {

const std::vector<std::string> EmptyItemList;
const std::vector<int32_t> EmptyItemValues;

ParameterDescriptor::ParameterDescriptor() { mDefaultValue.SetFloat(0.5f); }

const std::vector<std::string>& ParameterDescriptor::GetItemList() const {
  return mItemList ? mItemList->mTexts : EmptyItemList;
}

const std::vector<int32_t>& ParameterDescriptor::GetItemValues() const {
  return mItemList ? mItemList->mProcessorValues : EmptyItemValues;
}

uint32_t ParameterDescriptor::GetItemCount() const { return static_cast<uint32_t>(GetItemList().size()); }

} // namespace Norvane::WrapperLib
