#include "wrapperlib/src/Params/ParameterUndoableChange.h"

#include "basictools/CLocaleNumbers.h"
#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/HostText.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/Params/VstParam.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Norvane::WrapperLib {

namespace {

// Three decimals, written without the process locale so a host's comma locale cannot leak in.
std::string ThreeDecimals(float value) {
  std::string text = CLocaleNumbers::FormatFixed6(value);
  if (text.find('.') != std::string::npos)
    text.resize(text.size() - 3);
  return text;
}

std::string ListItemText(const ParameterDescriptor& descriptor, float value) {
  const std::vector<std::string>& items = descriptor.GetItemList();
  if (items.empty())
    return {};
  const double scaled = static_cast<double>(items.size()) * static_cast<double>(value);
  const double last = static_cast<double>(items.size() - 1);
  const double index = std::isnan(scaled) ? 0. : std::clamp(std::trunc(scaled), 0., last);
  return items[static_cast<size_t>(index)];
}

} // namespace

ParameterUndoableChange::ParameterUndoableChange(IParamManager& controller,
                                                 JuceNorvaneLib::IUndoPresetManager* presetManager, ParamId id,
                                                 ParamValue before, ParamValue after)
    : mId(id), mBefore(std::move(before)), mAfter(std::move(after)), mController(controller),
      mPresetManager(presetManager) {
  UpdateName();
}

bool ParameterUndoableChange::Redo() {
  Apply(mAfter);
  return true;
}

bool ParameterUndoableChange::Undo() {
  Apply(mBefore);
  return true;
}

void ParameterUndoableChange::Apply(const ParamValue& value) {
  mController.BeginEdit(kUndoChangeSource, mId);
  mController.PerformEdit(kUndoChangeSource, mId, value);
  mController.EndEdit(kUndoChangeSource, mId);
  if (mPresetManager)
    mPresetManager->MarkCurrentPresetModified();
}

bool ParameterUndoableChange::TryMerge(const UndoableChange& newer) {
  const auto* other = dynamic_cast<const ParameterUndoableChange*>(&newer);
  if (!other || other->mId != mId)
    return false;
  mAfter = other->mAfter;
  UpdateName();
  return true;
}

bool ParameterUndoableChange::IsNoOp() const { return mBefore == mAfter; }

std::string ParameterUndoableChange::ValueText(const ParamValue& value) const {
  const float number = value.IsFloat() ? value.GetFloat() : 0.f;
  const ParameterDescriptor& descriptor = mController.GetDescriptor(mId);
  if (descriptor.mHasItemList)
    return ListItemText(descriptor, number);
  if (IsInternalParam(mId))
    return ThreeDecimals(number);
  const auto* parameter = dynamic_cast<const VstParam*>(mController.GetParameter(mId));
  if (!parameter)
    return ThreeDecimals(number);
  Steinberg::Vst::String128 hostText{};
  parameter->toString(number, hostText);
  std::string text = HostTextToUtf8(hostText, 128).value_or(std::string());
  if (!parameter->GetUnit().empty())
    text += " " + parameter->GetUnit();
  return text;
}

void ParameterUndoableChange::UpdateName() {
  const BaseParameter* parameter = mController.GetParameter(mId);
  const std::string& name = parameter ? parameter->GetName() : mController.GetDescriptor(mId).mName;
  if (!mBefore.IsFloat()) {
    SetName(name + " modified");
    return;
  }
  SetName(name + " : " + ValueText(mBefore) + " > " + ValueText(mAfter));
}

} // namespace Norvane::WrapperLib
