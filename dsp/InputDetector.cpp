#include "dsp/InputDetector.h"

#include "dsp/ParamNameLists.h"

#include <cmath>

namespace Norvane::dsp {

namespace {
constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
} // namespace

InputDetector::InputDetector(std::string name) : UnitModule(std::move(name), 2, 0, kParamCount) {
  const auto& names = ParamNames::InputDetector;
  AddParameter(ModuleParam(std::string(names[kThreshold]), kLinear, -120.f, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kHold]), kExponential, 0.001f, 1.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kOutput])));
}

int32_t InputDetector::HoldLengthFor(float seconds) const {
  const float samples = mSampleRate * seconds;
  if (!(samples >= 0.f))
    return 0;
  return samples < 2147483520.f ? static_cast<int32_t>(samples) : 2147483520;
}

void InputDetector::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  mSampleRate = sampleRate;
  // A one-pole follower with a time constant of 1 ms.
  mCoefficient = 1.f - std::exp(-999.99994f / sampleRate);
  mHoldLength = HoldLengthFor(mHoldTime);
}

void InputDetector::OnReset(bool /*markChanged*/) {
  mEnvelope = 0.f;
  mCounter = 0;
  mParams[kOutput].SetNormalized(0.f);
}

bool InputDetector::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kThreshold))
    mThreshold = std::pow(10.f, mParams[kThreshold].GetPlain() * 0.05f);
  if (IsChanged(kHold)) {
    mHoldTime = mParams[kHold].GetPlain();
    mHoldLength = HoldLengthFor(mHoldTime);
  }
  return true;
}

bool InputDetector::Process(ProcessContext& context) {
  if (context.mNbInputs == 0 || context.mInputs == nullptr || context.mInputs[0] == nullptr)
    return true;
  const float* left = context.mInputs[0];
  const float* right = context.mNbInputs == 2 ? context.mInputs[1] : nullptr;
  bool on = mParams[kOutput].GetNormalized() > 0.5f;
  const uint32_t hold = static_cast<uint32_t>(mHoldLength);
  for (uint32_t i = 0; i < context.mNbFrames; ++i) {
    const float x = right != nullptr ? (std::fabs(right[i]) + std::fabs(left[i])) * 0.5f : std::fabs(left[i]);
    mEnvelope += (x - mEnvelope) * mCoefficient;
    // The counter runs while the envelope stays on the other side; the flip does not reset it,
    // the next sample on the same side does.
    const bool sameSide = on ? mEnvelope >= mThreshold : mEnvelope <= mThreshold;
    if (sameSide) {
      mCounter = 0;
    } else if (++mCounter > hold) {
      on = !on;
    }
  }
  mParams[kOutput].SetNormalized(on ? 1.f : 0.f);
  return true;
}

} // namespace Norvane::dsp
