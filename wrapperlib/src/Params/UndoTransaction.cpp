#include "wrapperlib/src/Params/UndoTransaction.h"

#include "wrapperlib/src/Params/PresetUndoableChange.h"

namespace Norvane::WrapperLib {

void UndoTransaction::Add(std::unique_ptr<UndoableChange> change) {
  bool merged = false;
  for (size_t i = mChanges.size(); i-- > 0;) {
    if (mChanges[i]->TryMerge(*change)) {
      merged = true;
      if (mChanges[i]->IsNoOp())
        mChanges.erase(mChanges.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (!merged)
    mChanges.push_back(std::move(change));
  mAppliedCount = static_cast<int32_t>(mChanges.size());
}

int32_t UndoTransaction::FindFirstPresetChange() const {
  for (size_t i = 0; i < mChanges.size(); ++i)
    if (dynamic_cast<const PresetUndoableChange*>(mChanges[i].get()))
      return static_cast<int32_t>(i);
  return -1;
}

int32_t UndoTransaction::FindLastPresetChange() const {
  for (size_t i = mChanges.size(); i-- > 0;)
    if (dynamic_cast<const PresetUndoableChange*>(mChanges[i].get()))
      return static_cast<int32_t>(i);
  return -1;
}

std::string UndoTransaction::GetDisplayName() const {
  if (!mName.empty())
    return mName;
  if (mChanges.empty())
    return "<Empty Transaction>";
  std::string joined = mChanges.front()->GetName();
  for (size_t i = 1; i < mChanges.size(); ++i)
    joined += " | " + mChanges[i]->GetName();
  return joined;
}

} // namespace Norvane::WrapperLib
