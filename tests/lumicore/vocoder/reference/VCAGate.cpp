#include "tests/lumicore/vocoder/reference/VCAGate.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/TanhApprox.h"

#include <cmath>
#include <span>
#include <string_view>

namespace Norvane::Reference {

VCAGate::VCAGate(std::string name)
    : dsp::UnitModule(std::move(name), 2, 1, std::span<const std::string_view>(dsp::ParamNames::VCAGate)) {
  mParams[kFcGateAttack].Configure(MappingTools::PotardMappingUtils::kMappingLinear, 0.1f, 1600.f, 1.f, 0.5f, false);
  mParams[kFcGateRelease].Configure(MappingTools::PotardMappingUtils::kMappingLinear, 0.1f, 50.f, 1.f, 0.5f, false);
  mChanged[kFcGateAttack] = 1;
  mChanged[kFcGateRelease] = 1;
  mAnyChanged = true;
}

float VCAGate::GateCurrent(float c) {
  if (c < -1.7626f)
    return -2.22997e-5f - c * 2.28312e-5f;
  if (c < -0.679963f)
    return ((c * 8.80099e-6f + 4.27897e-5f) * c + 4.59834e-5f) * c + 1.42501e-5f;
  return 0.f;
}

void VCAGate::Tune(OnePole& filter, float fc) const {
  const float t = std::tan(fc * 6.2831855f / mSampleRate * 0.5f);
  const float g = 1.f / (t + 1.f);
  filter.b0 = filter.b1 = g * t;
  filter.a1 = -((1.f - t) * g);
}

void VCAGate::OnPrepare(float sampleRate, uint32_t /*blockSize*/) { mSampleRate = sampleRate; }

void VCAGate::OnReset(bool /*markChanged*/) {
  mAttack.lastIn = mAttack.lastOut = 0.f;
  mRelease.lastIn = mRelease.lastOut = 0.f;
  mLastCurrent = 0.f;
}

bool VCAGate::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kPot))
    mInputGain = -470.f / (mParams[kPot].GetPlain() * 100000.f + 30470.f);
  if (IsChanged(kFcGateAttack))
    Tune(mAttack, mParams[kFcGateAttack].GetPlain());
  if (IsChanged(kFcGateRelease))
    Tune(mRelease, mParams[kFcGateRelease].GetPlain());
  return true;
}

bool VCAGate::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* audio = (context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr;
  const float* control = (context.mInputs != nullptr && context.mNbInputs > 1) ? context.mInputs[1] : nullptr;
  float* out = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;

  // Untuned filters (no update since construction) cannot hand their state over: silence.
  if (mAttack.b1 == 0.f || mRelease.b1 == 0.f) {
    if (out != nullptr)
      for (uint32_t n = 0; n < frames; ++n)
        out[n] = 0.f;
    mLastCurrent = 0.f;
    return true;
  }

  const float drive = mInputGain * mInputScale;
  float d = 0.f;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = audio != nullptr ? audio[n] : 0.f;
    const float c = control != nullptr ? control[n] : 0.f;
    if (!(c > 0.f)) {
      // Attack; the release filter takes the state that would have produced the same output.
      const float current = GateCurrent(c);
      d = (mAttack.b1 * mAttack.lastIn + mAttack.b0 * current) - mAttack.a1 * mAttack.lastOut;
      mRelease.lastIn = ((d - mRelease.b0 * current) + mRelease.a1 * d) / mRelease.b1;
      mRelease.lastOut = d;
      mAttack.lastIn = current;
      mAttack.lastOut = d;
    } else {
      // Release toward no current; the attack filter is handed the running current likewise.
      d = mRelease.b1 * mRelease.lastIn - mRelease.a1 * mRelease.lastOut;
      mAttack.lastIn = (mAttack.a1 * d + d) / mAttack.b1;
      mAttack.lastOut = d;
      mRelease.lastIn = 0.f;
      mRelease.lastOut = d;
    }
    if (out != nullptr)
      out[n] = TanhApprox(drive * x) * (d * mOutputScale);
  }
  mLastCurrent = d;
  return true;
}

} // namespace Norvane::Reference
