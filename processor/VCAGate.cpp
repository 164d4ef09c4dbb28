#include "processor/VCAGate.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/TanhApprox.h"

#include <cmath>
#include <functional>
#include <span>
#include <string_view>

namespace Norvane::Processor {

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

  // First the gate current of every frame, a recursion on the control alone; then the audio
  // through the clipper, four frames at a time. The idle filter's hand-over state is only read
  // when the mode changes, so it is computed then (and at the end of the block), from the same
  // values as on every frame before.
  enum class Mode { Either, Attack, Release };
  const float drive = mInputGain * mInputScale;
  const float outputScale = mOutputScale;
  const OnePole attack = mAttack, release = mRelease;
  float attackIn = mAttack.lastIn, releaseIn = mRelease.lastIn;
  // Until the first frame each filter keeps its own state; from then on both end on the same
  // output d, and the stepping one's input is current.
  Mode mode = Mode::Either;
  float d = 0.f;
  const auto handOverToRelease = [&] { releaseIn = ((d - release.b0 * attackIn) + release.a1 * d) / release.b1; };
  const auto handOverToAttack = [&] { attackIn = (attack.a1 * d + d) / attack.b1; };

  // An output that overlaps the control, or the audio other than in place, is written frame by
  // frame between the reads, as always.
  constexpr uint32_t kChunk = 64;
  const std::less<const float*> before;
  const auto overlaps = [&](const float* a, const float* b) {
    return a != nullptr && b != nullptr && before(a, b + frames) && before(b, a + frames);
  };
  const uint32_t chunk = overlaps(out, control) || (overlaps(out, audio) && out != audio) ? 1 : kChunk;
  alignas(16) float currents[kChunk];
  for (uint32_t start = 0; start < frames; start += chunk) {
    const uint32_t count = frames - start < chunk ? frames - start : chunk;
    for (uint32_t i = 0; i < count; ++i) {
      const float c = control != nullptr ? control[start + i] : 0.f;
      if (!(c > 0.f)) {
        // Attack.
        if (mode == Mode::Release)
          handOverToAttack();
        const float current = GateCurrent(c);
        d = (attack.b1 * attackIn + attack.b0 * current) - attack.a1 * (mode == Mode::Either ? mAttack.lastOut : d);
        attackIn = current;
        mode = Mode::Attack;
      } else {
        // Release toward no current.
        if (mode == Mode::Attack)
          handOverToRelease();
        d = release.b1 * releaseIn - release.a1 * (mode == Mode::Either ? mRelease.lastOut : d);
        releaseIn = 0.f;
        mode = Mode::Release;
      }
      currents[i] = d;
    }
    if (out == nullptr)
      continue;
    float* target = out + start;
    const float* source = audio != nullptr ? audio + start : nullptr;
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const dsp::Lanes4 x = source != nullptr ? dsp::Lanes4::Load(source + i) : dsp::Lanes4(0.f);
      (TanhApprox(dsp::Lanes4(drive) * x) * (dsp::Lanes4::Load(currents + i) * dsp::Lanes4(outputScale)))
          .Store(target + i);
    }
    for (; i < count; ++i)
      target[i] = TanhApprox(drive * (source != nullptr ? source[i] : 0.f)) * (currents[i] * outputScale);
  }
  if (mode == Mode::Attack)
    handOverToRelease();
  else if (mode == Mode::Release)
    handOverToAttack();
  if (mode != Mode::Either) {
    mAttack.lastIn = attackIn;
    mRelease.lastIn = releaseIn;
    mAttack.lastOut = mRelease.lastOut = d;
  }
  mLastCurrent = frames > 0 ? d : 0.f;
  return true;
}

} // namespace Norvane::Processor
