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

// The gate current, frame after frame: a recursion on the control alone. The idle filter's
// hand-over state is only read when the mode changes, so it is computed then (and when the
// block ends), from the same values as on every frame before.
class VCAGate::Currents {
public:
  explicit Currents(VCAGate& gate)
      : mGate(gate), mAttack(gate.mAttack), mRelease(gate.mRelease), mAttackIn(gate.mAttack.lastIn),
        mReleaseIn(gate.mRelease.lastIn) {}

  [[gnu::always_inline]] float Step(float c) {
    if (!(c > 0.f)) {
      // Attack; the release filter would take the state that produces the same output.
      if (mMode == Mode::Release)
        HandOverToAttack();
      const float current = GateCurrent(c);
      mD = (mAttack.b1 * mAttackIn + mAttack.b0 * current) -
           mAttack.a1 * (mMode == Mode::Either ? mGate.mAttack.lastOut : mD);
      mAttackIn = current;
      mMode = Mode::Attack;
    } else {
      // Release toward no current; likewise the attack filter would be handed the current.
      if (mMode == Mode::Attack)
        HandOverToRelease();
      mD = mRelease.b1 * mReleaseIn - mRelease.a1 * (mMode == Mode::Either ? mGate.mRelease.lastOut : mD);
      mReleaseIn = 0.f;
      mMode = Mode::Release;
    }
    return mD;
  }

  void Finish(uint32_t frames) {
    if (mMode == Mode::Attack)
      HandOverToRelease();
    else if (mMode == Mode::Release)
      HandOverToAttack();
    if (mMode != Mode::Either) {
      mGate.mAttack.lastIn = mAttackIn;
      mGate.mRelease.lastIn = mReleaseIn;
      mGate.mAttack.lastOut = mGate.mRelease.lastOut = mD;
    }
    mGate.mLastCurrent = frames > 0 ? mD : 0.f;
  }

private:
  // Until the first frame each filter keeps its own state; from then on both end on the same
  // output, and the stepping one's input is current.
  enum class Mode { Either, Attack, Release };

  void HandOverToRelease() { mReleaseIn = ((mD - mRelease.b0 * mAttackIn) + mRelease.a1 * mD) / mRelease.b1; }
  void HandOverToAttack() { mAttackIn = (mAttack.a1 * mD + mD) / mAttack.b1; }

  VCAGate& mGate;
  const OnePole mAttack, mRelease;
  float mAttackIn, mReleaseIn;
  float mD = 0.f;
  Mode mMode = Mode::Either;
};

VCAGate::Channels VCAGate::GetChannels(const dsp::ProcessContext& context) {
  Channels channels;
  channels.audio = (context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr;
  channels.control = (context.mInputs != nullptr && context.mNbInputs > 1) ? context.mInputs[1] : nullptr;
  channels.out = (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr;
  // An output that overlaps the control, or the audio other than in place, is written frame by
  // frame between the reads, as always.
  const uint32_t frames = context.mNbFrames;
  const std::less<const float*> before;
  const auto overlaps = [&](const float* a, const float* b) {
    return a != nullptr && b != nullptr && before(a, b + frames) && before(b, a + frames);
  };
  channels.stretch = overlaps(channels.out, channels.control) ||
                             (overlaps(channels.out, channels.audio) && channels.out != channels.audio)
                         ? 1
                         : kStretch;
  return channels;
}

bool VCAGate::Silent(const Channels& channels, uint32_t frames) {
  // Untuned filters (no update since construction) cannot hand their state over: silence.
  if (mAttack.b1 != 0.f && mRelease.b1 != 0.f)
    return false;
  if (channels.out != nullptr)
    for (uint32_t n = 0; n < frames; ++n)
      channels.out[n] = 0.f;
  mLastCurrent = 0.f;
  return true;
}

void VCAGate::WriteOutput(const Channels& channels, uint32_t start, uint32_t count, const float* currents) const {
  // The audio through the clipper times the current, four frames at a time.
  if (channels.out == nullptr)
    return;
  const float drive = mInputGain * mInputScale;
  const float outputScale = mOutputScale;
  float* target = channels.out + start;
  const float* source = channels.audio != nullptr ? channels.audio + start : nullptr;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const dsp::Lanes4 x = source != nullptr ? dsp::Lanes4::Load(source + i) : dsp::Lanes4(0.f);
    (TanhApprox(dsp::Lanes4(drive) * x) * (dsp::Lanes4::Load(currents + i) * dsp::Lanes4(outputScale)))
        .Store(target + i);
  }
  for (; i < count; ++i)
    target[i] = TanhApprox(drive * (source != nullptr ? source[i] : 0.f)) * (currents[i] * outputScale);
}

bool VCAGate::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const Channels channels = GetChannels(context);
  if (Silent(channels, frames))
    return true;
  // The currents of a stretch of frames first, then the stretch's audio.
  Currents currents(*this);
  alignas(16) float stretch[kStretch];
  for (uint32_t start = 0; start < frames; start += channels.stretch) {
    const uint32_t count = frames - start < channels.stretch ? frames - start : channels.stretch;
    for (uint32_t i = 0; i < count; ++i)
      stretch[i] = currents.Step(channels.control != nullptr ? channels.control[start + i] : 0.f);
    WriteOutput(channels, start, count, stretch);
  }
  currents.Finish(frames);
  return true;
}

void VCAGate::ProcessPair(VCAGate& a, dsp::ProcessContext& ca, VCAGate& b, dsp::ProcessContext& cb) {
  const uint32_t frames = ca.mNbFrames;
  const Channels channelsA = GetChannels(ca), channelsB = GetChannels(cb);
  if (frames != cb.mNbFrames || channelsA.stretch != kStretch || channelsB.stretch != kStretch ||
      a.mAttack.b1 == 0.f || a.mRelease.b1 == 0.f || b.mAttack.b1 == 0.f || b.mRelease.b1 == 0.f) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  Currents currentsA(a), currentsB(b);
  alignas(16) float stretchA[kStretch], stretchB[kStretch];
  for (uint32_t start = 0; start < frames; start += kStretch) {
    const uint32_t count = frames - start < kStretch ? frames - start : kStretch;
    for (uint32_t i = 0; i < count; ++i) {
      stretchA[i] = currentsA.Step(channelsA.control != nullptr ? channelsA.control[start + i] : 0.f);
      stretchB[i] = currentsB.Step(channelsB.control != nullptr ? channelsB.control[start + i] : 0.f);
    }
    a.WriteOutput(channelsA, start, count, stretchA);
    b.WriteOutput(channelsB, start, count, stretchB);
  }
  currentsA.Finish(frames);
  currentsB.Finish(frames);
}

} // namespace Norvane::Processor
