#include "engine/Glider.h"

#include "engine/TuningClient.h"

#include <algorithm>
#include <cmath>

namespace Norvane::engine {

template <uint32_t N, class S>
Glider<N, S>::Glider(std::string name) : dsp::UnitModule(std::move(name), 1, 0, kParamCount) {
  AddParameter(dsp::ModuleParam("On"));
  AddParameter(dsp::ModuleParam("Time"));
  AddParameter(dsp::ModuleParam("Speed"));
  AddParameter(dsp::ModuleParam("Quantize"));
  AddParameter(dsp::ModuleParam("Continuous_Tuning", 2, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("StartFromLastTarget", 2, 0.f, 1.f));
  SetParameter(kContinuousTuning, 1.f);
  std::fill(std::begin(mStartPitch), std::end(mStartPitch), kNoPitch);
}

template <uint32_t N, class S>
void Glider<N, S>::OnPrepare(float sampleRate, uint32_t blockSize) {
  for (S& smoother : mSmoothers)
    smoother.SetSampleRate(sampleRate, blockSize);
}

template <uint32_t N, class S>
void Glider<N, S>::OnReset(bool /*markChanged*/) {
  std::fill(std::begin(mStartPitch), std::end(mStartPitch), kNoPitch);
  mLastVoice = 0;
  mHasLast = false;
}

template <uint32_t N, class S>
bool Glider<N, S>::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kSpeed) && IsSpeedMode()) {
    for (S& smoother : mSmoothers) {
      smoother.mRange = kSpeedSemitones;
      smoother.UpdateCoefficients();
    }
  }
  if (IsChanged(kContinuousTuning))
    mContinuousTuning = mParams[kContinuousTuning].GetNormalized() > 0.5f;
  return true;
}

template <uint32_t N, class S>
void Glider<N, S>::StartGlide(uint32_t voice, float note, TuningClient* client, int channel) {
  if (voice >= N || !std::isfinite(note))
    return;
  const auto noteByte = static_cast<uint8_t>(std::clamp(note, 0.f, 127.f));
  mNotes[voice] = noteByte;
  mChannels[voice] = static_cast<uint8_t>(channel);
  const auto retuning = static_cast<float>(GetRetuning(client, noteByte, channel));
  const float target = std::clamp(note + (std::isfinite(retuning) ? retuning : 0.f), 0.f, 127.f);
  if (mStartPitch[voice] == kNoPitch)
    std::fill(std::begin(mStartPitch), std::end(mStartPitch), target);

  float start = mStartPitch[voice];
  if (mParams[kStartFromLastTarget].GetNormalized() > 0.5f && mHasLast)
    start = mSmoothers[mLastVoice].GetTarget();
  S& smoother = mSmoothers[voice];
  smoother.Jump(start);
  mLastVoice = voice;
  mHasLast = true;

  smoother.SetTarget(target);
  smoother.mTime = GetTime();
  if (IsSpeedMode())
    smoother.mRange = kSpeedSemitones;
  else
    smoother.mRange = std::fabs(target - smoother.GetCurrent());
  smoother.UpdateCoefficients();
}

template <uint32_t N, class S>
bool Glider<N, S>::Process(dsp::ProcessContext& context) {
  if (!IsOn())
    return true;
  const float* modulation = dsp::ActiveModulationInput(context, 0);
  const float time =
      std::max(modulation != nullptr ? mParams[kTime].GetModulated(modulation[0]) : mParams[kTime].GetPlain(),
               kMinTime);
  for (S& smoother : mSmoothers) {
    if (smoother.IsSettled())
      continue;
    smoother.mTime = time;
    smoother.UpdateCoefficients();
    smoother.Next();
  }
  // The next note glides from where the last played voice is now.
  if (mHasLast)
    std::fill(std::begin(mStartPitch), std::end(mStartPitch), GetVoicePitch(mLastVoice));
  return true;
}

template <uint32_t N, class S>
float Glider<N, S>::GetVoicePitch(uint32_t voice) {
  if (voice >= N)
    return kNoPitch;
  const S& smoother = mSmoothers[voice];
  if (!IsOn())
    return smoother.GetTarget();
  const float pitch = smoother.GetCurrent();
  if (mParams[kQuantize].GetNormalized() <= 0.5f || pitch == std::floor(pitch))
    return pitch;
  // Hold the last semitone passed.
  return pitch < smoother.GetTarget() ? std::floor(pitch) : std::ceil(pitch);
}

template class Glider<32, dsp::SmootherSRL>;

} // namespace Norvane::engine
