#include "dsp/Delay.h"

#include "dsp/LoadTimeTables.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Norvane::dsp {

namespace {

constexpr float kTripletFactor = 0.6666667f;
constexpr double kMinSeconds = 1e-4;

float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  const float* channel = ActiveModulationInput(context, input);
  return channel != nullptr ? param.GetModulated(channel[0]) : param.GetPlain();
}

float Clamp01(float x) { return std::min(std::max(x, 0.f), 1.f); }

} // namespace

Delay::Delay(std::string name) : UnitModule(std::move(name), 10, 2, kParamCount) {
  AddParameter(ModuleParam("DelayTimeMs", 4, 2.f, 2000.f, 3.f));
  AddParameter(ModuleParam("Feedback", 1, 0.f, 1.f, 0.f));
  AddParameter(ModuleParam("Wet", 1, 0.f, 1.f, 0.f));
  AddParameter(ModuleParam("HPFreq", 4, 20.f, 10000.f, 6.f));
  AddParameter(ModuleParam("LPFreq", 4, 250.f, 20000.f, 6.f));
  AddParameter(ModuleParam("StereoWidth", 1, 0.f, 0.2f, 0.f));
  AddParameter(ModuleParam("StereoWidthPP", 1, 0.f, 1.f, 0.f));
  AddParameter(ModuleParam("StereoMode", 2u, 0.f, 1.f));
  AddParameter(ModuleParam("MidiSync", 2u, 0.f, 1.f));
  AddParameter(ModuleParam("RateSyncedType", 3u, 0.f, 1.f));
  AddParameter(ModuleParam("DelayTimeSynced", static_cast<uint32_t>(kSyncedLengths.size()), 0.f, 1.f));
  AddParameter(ModuleParam("DelayFineMs", 6, -50.f, 50.f, 3.f));
  AddParameter(ModuleParam("VibratoMaxAmount", 1, 0.f, 100.f, 0.f));

  mParams[kDelayTimeMs].SetPlain(2.f);
  mParams[kHPFreq].SetPlain(20.f);
  mParams[kLPFreq].SetPlain(250.f);
  mParams[kDelayFineMs].SetPlain(0.f);
  mParams[kVibratoMaxAmount].SetPlain(100.f);
  std::copy(kSyncedLengths.begin(), kSyncedLengths.end(), mNoteTable.begin());
}

double Delay::SyncedSeconds(uint32_t index, int32_t type, float tempo) {
  if (!(tempo > 0.f) || !std::isfinite(tempo))
    return kMinSeconds;
  const double factor = type == kTriplet ? static_cast<double>(kTripletFactor) : (type == kDotted ? 1.5 : 1.0);
  const auto entry = [&](uint32_t k) { return static_cast<double>(kSyncedLengths[k]) * 4.0 * 60.0 / tempo * factor; };
  double seconds = entry(std::min<uint32_t>(index, static_cast<uint32_t>(kSyncedLengths.size() - 1)));
  if (seconds > kMaxSeconds) {
    double longest = 0.0;
    for (uint32_t k = 0; k < kSyncedLengths.size(); ++k) {
      const double candidate = entry(k);
      if (candidate < kMaxSeconds && candidate > longest)
        longest = candidate;
    }
    seconds = longest;
  }
  return seconds <= kMinSeconds ? kMinSeconds : seconds;
}

void Delay::ComputeHighPass(float frequency) {
  const double f = std::min(static_cast<double>(frequency), 0.49 * mSampleRate);
  const double w = 2.0 * std::numbers::pi * f * mInvSampleRate;
  const double cosW = std::cos(w);
  const double alpha = std::sin(w) * 0.70710355;
  const double a0 = 1.0 + alpha;
  mHighPass.mB0 = mHighPass.mB2 = static_cast<float>((1.0 + cosW) / (2.0 * a0));
  mHighPass.mB1 = static_cast<float>(-(1.0 + cosW) / a0);
  mHighPass.mA1 = static_cast<float>(-2.0 * cosW / a0);
  mHighPass.mA2 = static_cast<float>((1.0 - alpha) / a0);
}

void Delay::ComputeLowPass(float frequency) {
  // Kept below Nyquist, where the design stays stable at every rate.
  const double f = std::min(static_cast<double>(frequency), 0.49 * mSampleRate);
  const double w = 2.0 * std::numbers::pi * f * mInvSampleRate;
  const double cosW = std::cos(w);
  const double alpha = std::sin(w) * 0.70710355;
  const double a0 = 1.0 + alpha;
  mLowPass.mB0 = mLowPass.mB2 = static_cast<float>((1.0 - cosW) / (2.0 * a0));
  mLowPass.mB1 = static_cast<float>((1.0 - cosW) / a0);
  mLowPass.mA1 = static_cast<float>(-2.0 * cosW / a0);
  mLowPass.mA2 = static_cast<float>((1.0 - alpha) / a0);
}

inline float Delay::Run(const Biquad& c, BiquadState& s, float x) {
  const float y = c.mB0 * x + c.mB1 * s.mX1 + c.mB2 * s.mX2 - c.mA1 * s.mY1 - c.mA2 * s.mY2;
  s.mX2 = s.mX1;
  s.mX1 = x;
  s.mY2 = s.mY1;
  s.mY1 = y;
  return y;
}

void Delay::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate > 0.f && std::isfinite(sampleRate) ? sampleRate : 44100.0;
  mInvSampleRate = 1.0 / mSampleRate;
  mSamplesPerMs = mSampleRate * 0.001;
  mBlockSize = blockSize;

  const ModuleParam& time = mParams[kDelayTimeMs];
  const double maxMs = std::max(static_cast<double>(time.GetMax()), kMaxSeconds * 1000.0);
  const auto maxDelay = static_cast<int32_t>(maxMs * 0.001 * mSampleRate);
  const auto minDelay = std::max(static_cast<int32_t>(time.GetMin() * mSamplesPerMs), 2);
  mMaxDelay = static_cast<float>(maxDelay);
  mMinDelay = static_cast<float>(std::min(minDelay, maxDelay));
  mLeftLine.Resize(maxDelay + 5);
  const double widthMax = mParams[kStereoWidth].GetMax();
  mRightCapacity = static_cast<int32_t>((1.0 + widthMax) * maxDelay) + 5;
  mRightLine.Resize(mRightCapacity);

  mTimeSmoother.SetSampleRate(mSampleRate);
  mWidthSmoother.SetSampleRate(mSampleRate);
  mWetSmoother.SetSampleRate(mSampleRate);
  mWetSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mPingPongWidthSmoother.SetSampleRate(mSampleRate);
  mPingPongWidthSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  const uint32_t step = blockSize > 0 ? blockSize : 1u;
  mLowPassSmoother.mTime = mHighPassSmoother.mTime = 0.004f;
  mLowPassSmoother.mRange = mParams[kLPFreq].GetMax() - mParams[kLPFreq].GetMin();
  mHighPassSmoother.mRange = mParams[kHPFreq].GetMax() - mParams[kHPFreq].GetMin();
  mLowPassSmoother.SetSampleRate(static_cast<float>(mSampleRate), step);
  mHighPassSmoother.SetSampleRate(static_cast<float>(mSampleRate), step);

  for (AlignedFloatBuffer* buffer : {&mDelays, &mWidths, &mPingPongWidths, &mWetGains, &mDryGains})
    buffer->Resize(blockSize);
  mHighPassFrequency = mParams[kHPFreq].GetPlain();
  mLowPassFrequency = mParams[kLPFreq].GetPlain();
  ComputeHighPass(mHighPassFrequency);
  ComputeLowPass(mLowPassFrequency);
}

void Delay::OnReset(bool /*markChanged*/) {
  mLeftLine.Clear();
  mRightLine.Clear();
  mWidthSmoother.Jump(mParams[kStereoWidth].GetPlain());
  mWetSmoother.Jump(2.f * mParams[kWet].GetPlain());
  mLowPassSmoother.Jump(mParams[kLPFreq].GetPlain());
  mHighPassSmoother.Jump(mParams[kHPFreq].GetPlain());
  mHighPassState = {};
  mLowPassState = {};
}

float Delay::TargetDelay(const ProcessContext& context) {
  double delay;
  if (mSynced) {
    const float step = ModulatedPlain(mParams[kDelayTimeSynced], context, kTimeInput);
    const auto index = static_cast<uint32_t>(std::clamp(step, 0.f, static_cast<float>(mNoteTable.size() - 1)));
    delay = SyncedSeconds(index, mSyncedType, mTempo) * mSampleRate;
  } else {
    delay = ModulatedPlain(mParams[kDelayTimeMs], context, kTimeInput) * mSamplesPerMs;
  }
  delay += ModulatedPlain(mParams[kDelayFineMs], context, kFineInput) * mSamplesPerMs;
  if (const float* vibrato = ActiveModulationInput(context, kVibratoInput))
    delay += mSamplesPerMs * mVibratoAmount * vibrato[0];
  // Within the line, whatever the tempo and the vibrato signal bring (not a number: the minimum).
  if (!(delay >= mMinDelay))
    return mMinDelay;
  return delay > mMaxDelay ? mMaxDelay : static_cast<float>(delay);
}

bool Delay::UpdateParameters(ProcessContext& context) {
  mTempo = context.mTempo;
  if (IsChanged(kStereoMode))
    mStereo = mParams[kStereoMode].GetPlain() < 0.5f;
  if (IsChanged(kHPFreq)) {
    mHighPassFrequency = mParams[kHPFreq].GetPlain();
    ComputeHighPass(mHighPassFrequency);
  }
  if (IsChanged(kLPFreq)) {
    mLowPassFrequency = mParams[kLPFreq].GetPlain();
    ComputeLowPass(mLowPassFrequency);
  }
  if (IsChanged(kMidiSync))
    mSynced = mParams[kMidiSync].GetPlain() >= 0.5f;
  if (IsChanged(kRateSyncedType))
    mSyncedType = static_cast<int32_t>(mParams[kRateSyncedType].GetPlain());
  if (IsChanged(kVibratoMaxAmount))
    mVibratoAmount = mParams[kVibratoMaxAmount].GetPlain();
  if (mFirstBlock)
    mTimeSmoother.Jump(TargetDelay(context));
  return true;
}

bool Delay::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0)
    return true;
  float* outL = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  float* outR = context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
  const float* inL = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  const float* inR = context.mNbInputs > 1 && context.mInputs != nullptr ? context.mInputs[1] : nullptr;
  if (inL == nullptr || outL == nullptr || frames > mBlockSize) {
    for (float* out : {outL, outR})
      if (out != nullptr)
        std::fill(out, out + frames, 0.f);
    return false;
  }

  // 1. Delay time.
  float* delays = mDelays.Data();
  mTimeSmoother.SetTarget(TargetDelay(context));
  mTimeSmoother.ProcessBlock(delays, frames);

  // 2. Width of the current mode.
  float* widths = mWidths.Data();
  float* pingPongWidths = mPingPongWidths.Data();
  if (mStereo) {
    mWidthSmoother.SetTarget(ModulatedPlain(mParams[kStereoWidth], context, kWidthInput));
    mWidthSmoother.ProcessBlock(widths, frames);
  } else {
    const float zero = 0.f;
    FillConstant(widths, frames, &zero);
    mPingPongWidthSmoother.SetTarget(ModulatedPlain(mParams[kStereoWidthPP], context, kWidthInput));
    mPingPongWidthSmoother.ProcessBlock(pingPongWidths, frames);
  }

  // 3. Dry and wet gains: both at 1 in the middle of the range.
  float* wet = mWetGains.Data();
  float* dry = mDryGains.Data();
  mWetSmoother.SetTarget(2.f * ModulatedPlain(mParams[kWet], context, kWetInput));
  mWetSmoother.ProcessBlock(wet, frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const float w = wet[i];
    wet[i] = Clamp01(w);
    dry[i] = Clamp01(2.f - w);
  }

  // 4. Feedback and loop filters (one slew step per block).
  mFeedback = ModulatedPlain(mParams[kFeedback], context, kFeedbackInput);
  mHighPassSmoother.SetTarget(ModulatedPlain(mParams[kHPFreq], context, kHPFreqInput));
  const float highPass = mHighPassSmoother.Next();
  if (highPass != mHighPassFrequency) {
    mHighPassFrequency = highPass;
    ComputeHighPass(highPass);
  }
  mLowPassSmoother.SetTarget(ModulatedPlain(mParams[kLPFreq], context, kLPFreqInput));
  const float lowPass = mLowPassSmoother.Next();
  if (lowPass != mLowPassFrequency) {
    mLowPassFrequency = lowPass;
    ComputeLowPass(lowPass);
  }

  // 5. Whole-sample reads unless the time or the width moves.
  const bool fractional = ActiveModulationInput(context, kTimeInput) != nullptr ||
                          ActiveModulationInput(context, kVibratoInput) != nullptr ||
                          (mStereo && ActiveModulationInput(context, kWidthInput) != nullptr) ||
                          !mTimeSmoother.IsSettled() || (mStereo && !mWidthSmoother.IsSettled());
  const auto read = [fractional](const DelayLineBase<float>& line, float delay) {
    const auto whole = static_cast<int32_t>(delay);
    return fractional ? line.ReadPolynomial(whole, delay - static_cast<float>(whole)) : line.Sample(whole);
  };

  // 6. The loop. Filters and their histories live in locals: the output stores could otherwise
  // alias them, forcing a store and reload of every history on every sample.
  const float feedback = mFeedback;
  const Biquad highPassFilter = mHighPass;
  const Biquad lowPassFilter = mLowPass;
  BiquadState highPassState[2] = {mHighPassState[0], mHighPassState[1]};
  BiquadState lowPassState[2] = {mLowPassState[0], mLowPassState[1]};
  for (uint32_t i = 0; i < frames; ++i) {
    const float delay = delays[i];
    const float left = inL[i];
    const float right = inR != nullptr ? inR[i] : 0.f;
    const float tapL = read(mLeftLine, delay);
    const float tapR = inR != nullptr ? read(mRightLine, (1.f + widths[i]) * delay) : 0.f;
    float p = Run(lowPassFilter, lowPassState[0], Run(highPassFilter, highPassState[0], tapL));
    float q = Run(lowPassFilter, lowPassState[1], Run(highPassFilter, highPassState[1], tapR));
    if (mStereo) {
      mLeftLine.Write(p * feedback + left);
      mRightLine.Write(q * feedback + right);
    } else {
      // The right line holds filtered repeats already; its tap goes back to the left unfiltered.
      mRightLine.Write(p);
      mLeftLine.Write((left + right) * 0.5f + tapR * feedback);
      const float u = pingPongWidths[i];
      const float m = (p + tapR) * (1.f - u) * 0.5f;
      p = u * p + m;
      q = u * tapR + m;
    }
    outL[i] = p * wet[i] + left * dry[i];
    if (outR != nullptr)
      outR[i] = q * wet[i] + right * dry[i];
  }
  mHighPassState = {highPassState[0], highPassState[1]};
  mLowPassState = {lowPassState[0], lowPassState[1]};
  return true;
}

} // namespace Norvane::dsp
