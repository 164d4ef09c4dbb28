#pragma once

#include "basictools/ParamValue.h"
#include "wrapperlib/src/Params/ParamInterface.h"

#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class ParameterNotifier;

// How SetValue notifies.
enum NotifyMode : int {
  NotifyNever = 0,
  NotifyAlways = 1,
  NotifyIfChanged = 2, // only when the value changed since the last notification
};

// The run-time object of a parameter: its value, name, unit and item list, and the notifier that
// tells its listeners. Not locked: it is changed on the thread that changes the value.
class BaseParameter : public ParamInterface {
public:
  BaseParameter(ParamId id, std::string name, bool isList, const std::vector<std::string>& itemList, std::string unit,
                float defaultValue, ParameterNotifier& notifier);
  // The item list is kept by reference (the descriptor set's): a temporary would dangle.
  BaseParameter(ParamId, std::string, bool, std::vector<std::string>&&, std::string, float,
                ParameterNotifier&) = delete;
  ~BaseParameter() override = default;
  BaseParameter(const BaseParameter&) = delete;
  BaseParameter& operator=(const BaseParameter&) = delete;

  const ParamValue& GetValue() const override { return mValue; }
  const std::string& GetName() const override { return mName; }
  ParamId GetId() const override { return mId; }
  float GetDefaultValue() const override { return mDefaultValue; }
  bool IsList() const override { return mIsList; }
  uint32_t GetItemCount() const override { return static_cast<uint32_t>(mItemList.size()); }

  virtual void SetName(const std::string& name);
  virtual void SetDefaultValue(float value);
  // Passes the value and change source to the notifier for this identifier.
  virtual void NotifyListeners(const ParamValue& value, int source);
  // What a value change means for the concrete parameter.
  virtual void ApplyValue(const ParamValue& value, int source) = 0;

  // Stores the value, applies it, and notifies as notifyMode says.
  void SetValue(const ParamValue& value, int source, int notifyMode);

  const std::string& GetUnit() const { return mUnit; }
  const std::vector<std::string>& GetItemList() const { return mItemList; }
  bool HasChangedSinceNotification() const { return mChangedSinceNotification; }

protected:
  // Replaces the stored float without applying or notifying.
  void StoreFloat(float value) { mValue.SetFloat(value); }

private:
  ParamValue mValue;
  std::string mName;
  std::string mUnit;
  const std::vector<std::string>& mItemList;
  ParameterNotifier& mNotifier;
  ParamId mId;
  float mDefaultValue;
  bool mIsList;
  bool mChangedSinceNotification = false;
};

// A parameter the plug-in keeps for itself: its value lives in the base only.
class InternalParam : public BaseParameter {
public:
  using BaseParameter::BaseParameter;
  void ApplyValue(const ParamValue&, int) override {}
};

} // namespace Norvane::WrapperLib
