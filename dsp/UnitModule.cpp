#include "dsp/UnitModule.h"

#include <utility>

namespace Norvane::dsp {

UnitModule::UnitModule(std::string name, uint32_t nbInputs, uint32_t nbOutputs,
                       std::span<const std::string_view> paramNames)
    : Module(std::move(name), nbInputs, nbOutputs), mChanged(paramNames.size(), 0) {
  mParams.reserve(paramNames.size());
  for (std::string_view paramName : paramNames)
    mParams.emplace_back(std::string(paramName));
}

UnitModule::UnitModule(std::string name, uint32_t nbInputs, uint32_t nbOutputs, uint32_t count)
    : Module(std::move(name), nbInputs, nbOutputs), mChanged(count, 0) {
  mParams.reserve(count);
}

void UnitModule::Prepare(float sampleRate, uint32_t blockSize) {
  OnPrepare(sampleRate, blockSize);
  OnReset(true);
  mFirstBlock = true;
  RaiseAllFlags(mChanged, mAnyChanged);
}

void UnitModule::Reset(bool markChanged) {
  OnReset(markChanged);
  mFirstBlock = true;
  if (markChanged)
    RaiseAllFlags(mChanged, mAnyChanged);
}

bool UnitModule::SetParameter(uint32_t index, float normalized) {
  if (index >= mParams.size())
    return false;
  WriteNormalized(mParams[index], mChanged[index], mAnyChanged, normalized);
  return true;
}

bool UnitModule::SetParameterPlain(uint32_t index, float plain) {
  if (index >= mParams.size())
    return false;
  WritePlain(mParams[index], mChanged[index], mAnyChanged, plain);
  return true;
}

float UnitModule::GetParameter(uint32_t index) {
  return index < mParams.size() ? mParams[index].GetNormalized() : 0.f;
}

void UnitModule::GetParameterName(uint32_t index, ParamNameWriter& writer) {
  if (index < mParams.size())
    AppendParamName(mName, mParams[index].GetName(), writer);
}

void UnitModule::SetParametersChanged(bool changed) { SetAllFlags(mChanged, mAnyChanged, changed); }

bool UnitModule::SetStepped(uint32_t index, uint32_t count, float start, float step) {
  if (index >= mParams.size())
    return false;
  mParams[index].SetStepped(count, start, step);
  mChanged[index] = 1;
  mAnyChanged = true;
  return true;
}

uint32_t UnitModule::AddParameter(ModuleParam param) {
  mParams.push_back(std::move(param));
  if (mChanged.size() < mParams.size())
    mChanged.push_back(0);
  return static_cast<uint32_t>(mParams.size() - 1);
}

} // namespace Norvane::dsp
