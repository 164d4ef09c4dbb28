#include "wrapperlib/src/Params/BaseParameter.h"

#include "wrapperlib/src/Params/ParameterNotifier.h"

#include <utility>

namespace Norvane::WrapperLib {

BaseParameter::BaseParameter(ParamId id, std::string name, bool isList, const std::vector<std::string>& itemList,
                             std::string unit, float defaultValue, ParameterNotifier& notifier)
    : mName(std::move(name)), mUnit(std::move(unit)), mItemList(itemList), mNotifier(notifier), mId(id),
      mDefaultValue(defaultValue), mIsList(isList) {}

void BaseParameter::SetName(const std::string& name) { mName = name; }

void BaseParameter::SetDefaultValue(float value) { mDefaultValue = value; }

void BaseParameter::NotifyListeners(const ParamValue& value, int source) { mNotifier.NotifyData(mId, value, source); }

void BaseParameter::SetValue(const ParamValue& value, int source, int notifyMode) {
  const bool changed = mChangedSinceNotification || !value.IsFloat() || !(value == mValue);
  mChangedSinceNotification = changed;
  mValue = value;
  ApplyValue(mValue, source);
  if (notifyMode == NotifyAlways || (notifyMode == NotifyIfChanged && changed)) {
    mChangedSinceNotification = false;
    NotifyListeners(mValue, source);
  }
}

} // namespace Norvane::WrapperLib
