#include "dsp/DynamicsModuleInterface.h"

#include <cmath>
#include <utility>

namespace Norvane::dsp {

float DynamicsTools::TimeToCoefficient(float milliseconds, float sampleRate) {
  if (!(milliseconds > 0.f) || !(sampleRate > 0.f))
    return 1.f;
  return 1.f - std::exp(-1.f / (milliseconds * 0.001f * sampleRate));
}

DynamicsModuleInterface::DynamicsModuleInterface(std::string name, uint32_t nbInputs, uint32_t nbOutputs)
    : ModuleContainer(std::move(name), nbInputs, nbOutputs) {
  AddParameter(ModuleParam("ConfOnlyComputeGain"));
  SetParameter(GetChildParameterCount() + kConfOnlyComputeGain, 1.f);
}

void DynamicsModuleInterface::RegisterCallback(uint32_t id, Callback callback) {
  mCallbacks.push_back(ParamCallback{id, std::move(callback)});
}

void DynamicsModuleInterface::OnPrepare(float sampleRate, uint32_t blockSize) {
  OnPrepareDynamics(sampleRate, blockSize);
}

void DynamicsModuleInterface::OnReset(bool markChanged) { OnResetDynamics(markChanged); }

bool DynamicsModuleInterface::UpdateParameters(ProcessContext& context) {
  const bool result = OnUpdateDynamics(context);
  if (IsChanged(kConfOnlyComputeGain))
    mOnlyComputeGain = NormalizedOf(kConfOnlyComputeGain) > 0.5f;
  for (ParamCallback& callback : mCallbacks)
    if (IsChanged(callback.mId))
      callback.mFunction(PlainOf(callback.mId));
  return result;
}

bool DynamicsModuleInterface::Process(ProcessContext& context) {
  OnProcessDynamics(context);
  if (!mOnlyComputeGain && OutputsAreGains() && context.mInputs != nullptr && context.mOutputs != nullptr) {
    for (uint32_t c = 0; c < kOutputChannels && c < context.mNbInputs && c < context.mNbOutputs; ++c) {
      const float* in = context.mInputs[c];
      float* out = context.mOutputs[c];
      if (in == nullptr || out == nullptr)
        continue;
      for (uint32_t t = 0; t < context.mNbFrames; ++t)
        out[t] *= in[t];
    }
  }
  OnPostProcess(context);
  return true;
}

} // namespace Norvane::dsp
