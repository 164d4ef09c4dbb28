#include "dsp/LFO.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

namespace {

constexpr float kDegreesToCycles = 0.0027777778f; // 1/360
constexpr float kTwoPi = 6.2831855f;
// The fade rises as (e^(10 s) - 1) / (e^10 - 1): 2^(s x 10 / ln 2), normalised by e^10 - 1
// rounded to one decimal.
constexpr float kFadeExponentScale = 14.42695f;
constexpr float kFadeNormaliser = 22025.5f;
constexpr float kMinSmoothTime = 1e-12f;

// Fast 2^t from a rational fit of the fractional part written straight into the float's bits.
inline float FastPow2(float t) {
  const float clipped = t < -126.f ? -126.f : t;
  const float z = clipped - static_cast<float>(static_cast<int32_t>(clipped)) + (clipped < 0.f ? 1.f : 0.f);
  const float bits = (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.f;
  return std::bit_cast<float>(static_cast<uint32_t>(bits));
}

inline float Wrap(float f) {
  const float x = f - std::floor(f);
  return x < 1.f ? x : 0.f;
}

inline float Shape(int32_t waveform, float f) {
  const float x = Wrap(f);
  switch (waveform) {
  case LFO::kTriangle:
    return x < 0.25f ? 4.f * x : (x < 0.75f ? 2.f - 4.f * x : 4.f * x - 4.f);
  case LFO::kSawDown:
    return 1.f - 2.f * x;
  case LFO::kSawUp:
    return 2.f * x - 1.f;
  case LFO::kSquare:
    return x >= 0.5f ? -1.f : 1.f;
  default:
    return std::sin(x * kTwoPi);
  }
}

inline float* OutputChannel(const ProcessContext& context, uint32_t channel) {
  return context.mOutputs != nullptr && channel < context.mNbOutputs ? context.mOutputs[channel] : nullptr;
}

} // namespace

LFO::LFO(std::string name) : IGenerator(std::move(name), 3, 2, kParamCount) {
  const auto& names = ParamNames::LFO;
  const auto nameOf = [&names](uint32_t index) { return std::string(names[index - kGeneratorParamCount]); };
  AddParameter(ModuleParam(nameOf(kWaveform), 6u, 0.f, 1.f));
  AddParameter(ModuleParam(nameOf(kAmp)));
  AddParameter(ModuleParam(nameOf(kSmooth)));
  AddParameter(ModuleParam(nameOf(kSmoothRateLinked), 2u, 0.f, 1.f));
  AddParameter(ModuleParam(nameOf(kFade)));
  AddParameter(ModuleParam(nameOf(kStereo)));
  AddParameter(ModuleParam(nameOf(kStereoSpread), 1, 0.f, 360.f, 1.f));
  AddParameter(ModuleParam(nameOf(kSnHStereoMode), 2u, 0.f, 1.f));
  AddParameter(ModuleParam(nameOf(kUnipolar)));
  AddParameter(ModuleParam(nameOf(kCurrentPhaseFeedback)));
  AddParameter(ModuleParam(nameOf(kCurrentValueLFeedback), 1, -1.f, 1.f, 1.f));

  mParams[kMode].SetPlain(2.f);
  mRateModulation = kRateModPerBlock;
  mRateModInput = 0;
  mParams[kAmp].SetNormalized(1.f);
  mParams[kSnHStereoMode].SetPlain(0.f);
  for (SmootherLPF& smoother : mSmoothers)
    smoother = SmootherLPF(kMinSmoothTime, 1);
}

void LFO::OnPrepare(float sampleRate, uint32_t blockSize) {
  IGenerator::OnPrepare(sampleRate, blockSize);
  UpdateStepFactor();
}

void LFO::UpdateStepFactor() {
  const bool controlRate = mParams[kControlRate].GetNormalized() >= 0.5f;
  mStepFactor = controlRate ? static_cast<float>(mMaxBlockSize) : 1.f;
  for (SmootherLPF& smoother : mSmoothers)
    smoother.SetSampleRate(mSampleRate, static_cast<uint32_t>(mStepFactor));
}

void LFO::UpdateFadeIncrement() {
  const float time = mParams[kFade].GetPlain();
  if (time > 0.f)
    mFadeIncrement = mStepFactor / (time * mSampleRate);
  else
    mFadePosition = 1.f;
}

void LFO::OnReset(bool markChanged) {
  IGenerator::OnReset(markChanged);
  for (SmootherLPF& smoother : mSmoothers)
    smoother.Jump(0.f);
  const float value = mRandom.NextBipolar();
  mSnHLeft = value;
  mSnHRight = mSnHStereoMode == 1 ? -value : value;
  mRightUpdated = false;
}

void LFO::Restart() {
  IGenerator::Restart();
  const float value = mRandom.NextBipolar();
  mSnHLeft = value;
  // The inverted copy holds from the restart on, not only from the next cycle start.
  mSnHRight = mSnHStereoMode == 1 ? -value : value;
  mFadePosition = mParams[kFade].GetPlain() <= 0.f ? 1.f : 0.f;
}

void LFO::SetSmoothTime(float seconds) {
  mSmoothOn = seconds > 0.f;
  const double time = seconds > kMinSmoothTime ? static_cast<double>(seconds) : static_cast<double>(kMinSmoothTime);
  for (SmootherLPF& smoother : mSmoothers) {
    if (smoother.mTime != time) {
      smoother.mTime = time;
      smoother.UpdateCoefficients();
    }
  }
}

bool LFO::UpdateParameters(ProcessContext& context) {
  IGenerator::UpdateParameters(context);
  if (!mAnyChanged)
    return true;
  // The samples one value stands for follow the control-rate switch at once, so that fade and
  // smoothing keep their times when it changes after Prepare.
  if (IsChanged(kControlRate))
    UpdateStepFactor();
  if (IsChanged(kStereo))
    mChannelCount = mParams[kStereo].GetNormalized() <= 0.5f ? 1 : 2;
  if (IsChanged(kWaveform))
    mWaveform = std::clamp(static_cast<int32_t>(mParams[kWaveform].GetPlain()), 0, static_cast<int32_t>(kSampleAndHold));
  if (IsChanged(kSnHStereoMode)) {
    mSnHStereoMode = mParams[kSnHStereoMode].GetPlain() >= 1.f ? 1 : 0;
    if (mSnHStereoMode == 1)
      mSnHRight = -mSnHLeft;
  }
  if (IsChanged(kSmooth) || IsChanged(kSmoothRateLinked)) {
    mSmoothRateLinked = mParams[kSmoothRateLinked].GetNormalized() > 0.5f;
    if (!mSmoothRateLinked)
      SetSmoothTime(mParams[kSmooth].GetPlain());
  }
  if (IsChanged(kFade) || IsChanged(kControlRate))
    UpdateFadeIncrement();
  if (IsChanged(kUnipolar))
    mUnipolar = mParams[kUnipolar].GetNormalized() > 0.5f;
  return true;
}

void LFO::StepSampleAndHold(float phase, float spread, bool trigger, bool rightActive) {
  mPreviousSnH = mSnHLeft;
  if (trigger) {
    mSnHLeft = mRandom.NextBipolar();
    if (mSnHStereoMode == 1)
      mSnHRight = -mSnHLeft;
    mRightUpdated = false;
  }
  if (!rightActive || mSnHStereoMode != 0)
    return;
  // The delayed copy: the right value takes the left one 2 x spread cycles after the left's
  // cycle start (a spread of 180 degrees or more delays by one whole cycle).
  const float advance = Wrap(phase + 1.f - mPreviousPhase);
  const float delay = 2.f * spread;
  if (delay <= advance || delay >= 1.f) {
    if (trigger) {
      mSnHRight = delay >= 1.f ? mPreviousSnH : mSnHLeft;
      mRightUpdated = false;
    }
  } else if (std::clamp(1.f - delay, 0.f, 1.f) + phase >= 1.f && !mRightUpdated) {
    mSnHRight = mPreviousSnH;
    mRightUpdated = true;
  }
  mPreviousPhase = phase;
}

void LFO::Render(ProcessContext& context) {
  const uint32_t count = context.mNbFrames;
  if (count == 0)
    return;
  const float* phase = GetPhases();
  const float* trigger = GetTriggers();

  const float* ampInput = ActiveModulationInput(context, 1);
  const float amp = ampInput != nullptr ? mParams[kAmp].GetModulated(ampInput[0]) : mParams[kAmp].GetPlain();

  if (mSmoothRateLinked) {
    float cyclesPerSecond = GetRates()[0];
    if (mSynced)
      cyclesPerSecond = 0.004166667f / cyclesPerSecond * mTempo;
    const float time = mParams[kSmooth].GetPlain() / cyclesPerSecond;
    // A standing LFO has no period to scale by: keep the last time.
    if (cyclesPerSecond > 0.f && std::isfinite(time))
      SetSmoothTime(time);
  }

  float offset = 0.f;
  if (const float* phaseInput = ActiveModulationInput(context, 2))
    offset = (mParams[kPhaseInit].GetModulated(phaseInput[0]) - mParams[kPhaseInit].GetPlain()) * kDegreesToCycles + 1.f;

  const int32_t channels = mChannelCount;
  const bool stereo = channels > 1;
  const float spread = stereo ? mParams[kStereoSpread].GetPlain() * kDegreesToCycles : 0.f;
  float* outputs[2] = {OutputChannel(context, 0), stereo ? OutputChannel(context, 1) : nullptr};
  const bool fading = mFadePosition < 1.f;
  float firstLeft = 0.f;

  for (uint32_t j = 0; j < count; ++j) {
    float fade = 1.f;
    if (fading) {
      // Full level from the end of the fade on, also when it ends inside the block.
      const float position = static_cast<float>(j) * mFadeIncrement + mFadePosition;
      if (position < 1.f)
        fade = std::min((FastPow2(position * kFadeExponentScale) - 1.f) / kFadeNormaliser, 1.f);
    }
    if (mWaveform == kSampleAndHold)
      StepSampleAndHold(phase[j], spread, trigger[j] > 0.5f, stereo);
    for (int32_t ch = 0; ch < channels; ++ch) {
      float y;
      if (mWaveform == kSampleAndHold)
        y = ch == 0 ? mSnHLeft : mSnHRight;
      else
        y = Shape(mWaveform, phase[j] + (ch == 0 ? 0.f : spread) + offset);
      if (mUnipolar)
        y = (y + 1.f) * 0.5f;
      y *= amp;
      if (mSmoothOn) {
        mSmoothers[ch].SetTarget(y);
        y = mSmoothers[ch].Next();
      }
      if (fading)
        y *= fade;
      if (outputs[ch] != nullptr)
        outputs[ch][j] = y;
      if (ch == 0 && j == 0)
        firstLeft = y;
    }
  }
  if (fading)
    mFadePosition += static_cast<float>(count) * mFadeIncrement;

  mParams[kCurrentPhaseFeedback].SetPlain(Wrap(offset + phase[0]));
  mParams[kCurrentValueLFeedback].SetPlain(firstLeft);
}

} // namespace Norvane::dsp
