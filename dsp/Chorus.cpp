#include "dsp/Chorus.h"

#include "dsp/LoadTimeTables.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.14159265f;

// Work area layout, in strides.
constexpr size_t kLfoLeft = 0;  // 3 buffers
constexpr size_t kLfoRight = 3; // 3 buffers
constexpr size_t kDryWetBuffer = 6;
constexpr size_t kDepthBuffer = 7;
constexpr size_t kDelayBuffer = 8;
constexpr size_t kDryGain = 9;
constexpr size_t kWetGain = 10;
constexpr size_t kFeedbackBuffer = 11;
constexpr size_t kWorkBuffers = 12;

ModuleParam Linear(const char* name, float min, float max, float value) {
  ModuleParam param(name, kLinear, min, max, 1.f);
  param.SetPlain(value);
  return param;
}

ModuleParam Stepped(const char* name, uint32_t count, float start) { return ModuleParam(name, count, start, 1.f); }

// The prepared cutoff must stay below Nyquist, where the prewarped tangent turns over.
float UsableCutoff(float cutoff, float sampleRate) { return std::clamp(cutoff, 1.f, 0.49f * sampleRate); }

float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  if (const float* modulation = ActiveModulationInput(context, input))
    return param.GetModulated(modulation[0]);
  return param.GetPlain();
}

} // namespace

Chorus::Chorus(std::string name) : UnitModule(std::move(name), 5, 2, kParamCount) {
  AddParameter(Linear("DryWet", 0.f, 1.f, 0.5f));
  AddParameter(Linear("Delay", 0.6f, 20.f, 5.f));
  AddParameter(Linear("Depth", 0.f, 10.f, 2.2f));
  ModuleParam freq("Freq", kExponential, 0.1f, 5.f, 1.f);
  freq.SetPlain(0.99f);
  AddParameter(std::move(freq));
  AddParameter(Linear("Feedback", 0.f, 0.9f, 0.f));
  AddParameter(Stepped("FBPolarity", 2, 0.f));
  AddParameter(Stepped("StereoMode", 2, 0.f));
  AddParameter(Stepped("Voices", 3, 1.f));
  AddParameter(Stepped("LFOShape", 2, 0.f));
  AddParameter(Stepped("MidiSync", 2, 0.f));
  AddParameter(Stepped("RateSyncedType", 3, 0.f));
  AddParameter(Stepped("RateSynced", static_cast<uint32_t>(kSyncedRates.size()), 0.f));
  AddParameter(Linear("LPFfc", 20.f, 20000.f, 20.f));
  AddParameter(Linear("HPFfc", 20.f, 10000.f, 20.f));
  AddParameter(Stepped("LPFOn", 2, 0.f));
  AddParameter(Stepped("HPFOn", 2, 0.f));

  for (Voice& voice : mVoices) {
    voice.mLfo.SetParameter(IGenerator::kControlRate, 1.f);
    voice.mLfo.SetParameter(IGenerator::kGateIn, 1.f);
    voice.mLfo.SetParameter(LFO::kStereo, 0.f);
    for (SmootherInterpLPF& smoother : voice.mLfoSmoothers)
      smoother = SmootherInterpLPF(0.01);
  }
}

// Samples per millisecond in double precision, so that whole-millisecond delays at the common
// rates come out as whole samples.
double Chorus::SamplesPerMs() const { return static_cast<double>(mSampleRate) * 0.001; }

float Chorus::DelaySamples() {
  const double delay = std::min(mParams[kDelay].GetPlain(), mDelayMax);
  return std::max(static_cast<float>(SamplesPerMs() * delay), 2.f);
}

float Chorus::DepthSamples() {
  const double depth = std::min(mParams[kDepth].GetPlain(), mDepthMax);
  return std::clamp(static_cast<float>(SamplesPerMs() * depth), 0.f, DelaySamples() - 2.f);
}

void Chorus::UpdateLowPass(float cutoff) {
  mLowPassFc = cutoff;
  const float k = 1.f / std::tan(kPi * UsableCutoff(cutoff, mSampleRate) * mInvSampleRate);
  mLowPass.mB0 = mLowPass.mB1 = 1.f / (1.f + k);
  mLowPass.mA1 = (1.f - k) / (1.f + k);
}

void Chorus::UpdateHighPass(float cutoff) {
  mHighPassFc = cutoff;
  const float k = mSampleRate / (kPi * UsableCutoff(cutoff, mSampleRate));
  mHighPass.mB0 = k / (1.f + k);
  mHighPass.mB1 = -k / (1.f + k);
  mHighPass.mA1 = (1.f - k) / (1.f + k);
}

void Chorus::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mInvSampleRate = 1.f / sampleRate;
  mDelayMax = mParams[kDelay].GetMax();
  mDepthMax = mParams[kDepth].GetMax();
  mFreqMin = mParams[kFreq].GetMin();
  mFreqMax = mParams[kFreq].GetMax();

  const double k = SamplesPerMs();
  const auto span = static_cast<int32_t>(std::ceil((static_cast<double>(mDelayMax) + mDepthMax) * k));
  const auto spacing = static_cast<int32_t>(std::ceil(k * 5.0));
  for (int32_t j = 0; j < kMaxVoices; ++j) {
    Voice& voice = mVoices[static_cast<size_t>(j)];
    voice.mLfo.Prepare(sampleRate, blockSize);
    voice.mLfo.GetParam(IGenerator::kRateUnSynced).Configure(kExponential, mFreqMin, mFreqMax, 1.f, 0.5f, false);
    voice.mLfo.SetParameterPlain(LFO::kStereoSpread, 90.f);
    for (DelayLineBase<float>& line : voice.mLines)
      line.Resize(span + 5 + j * spacing);
    voice.mOffset = j * spacing;
    for (SmootherInterpLPF& smoother : voice.mLfoSmoothers) {
      smoother.SetSampleRate(sampleRate);
      smoother.SetRampLength(static_cast<int32_t>(blockSize));
    }
  }

  mMaxBlockSize = blockSize;
  mStride = (static_cast<size_t>(blockSize) + 3) & ~size_t{3};
  mWork.Resize(0);
  mWork.Resize(mStride * kWorkBuffers);

  mDryWetSmoother.SetSampleRate(sampleRate);
  mDryWetSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mDelaySmoother.SetSampleRate(sampleRate);
  mDepthSmoother.SetSampleRate(sampleRate);
  mFeedbackSmoother.SetSampleRate(sampleRate);
  mLowPassCutoff.mRange = mParams[kLPFfc].GetMax() - mParams[kLPFfc].GetMin();
  mLowPassCutoff.SetSampleRate(sampleRate, blockSize);
  mHighPassCutoff.mRange = mParams[kHPFfc].GetMax() - mParams[kHPFfc].GetMin();
  mHighPassCutoff.SetSampleRate(sampleRate, blockSize);
}

void Chorus::OnReset(bool markChanged) {
  for (Voice& voice : mVoices) {
    for (int c = 0; c < 2; ++c) {
      voice.mLines[c].Clear();
      voice.mLowPassState[c] = 0.f;
      voice.mHighPassState[c] = 0.f;
    }
    voice.mLfo.OnReset(markChanged);
    voice.mLfo.mFirstBlock = true;
    if (markChanged)
      voice.mLfo.SetParametersChanged(true);
  }
  mDryWetSmoother.Jump(mParams[kDryWet].GetPlain());
  mDelaySmoother.Jump(DelaySamples());
  mDepthSmoother.Jump(DepthSamples());

  mLowPassCutoff.Jump(mParams[kLPFfc].GetPlain());
  mHighPassCutoff.Jump(mParams[kHPFfc].GetPlain());
  UpdateLowPass(mLowPassCutoff.GetCurrent());
  UpdateHighPass(mHighPassCutoff.GetCurrent());

  mFeedbackSign = mParams[kFBPolarity].GetNormalized() >= 0.5f ? -1.f : 1.f;
  mFeedbackSmoother.Jump(mFeedbackSign * mParams[kFeedback].GetPlain());
  mGainsCurrent = false;
}

bool Chorus::UpdateParameters(ProcessContext& /*context*/) {
  if (mAnyChanged)
    ApplyChangedParameters();
  // A cutoff glides only while its filter is on, one step per block; coefficients follow at
  // most once per block.
  if (mLowPassOn) {
    const float fc = mLowPassCutoff.Next();
    if (fc != mLowPassFc)
      UpdateLowPass(fc);
  }
  if (mHighPassOn) {
    const float fc = mHighPassCutoff.Next();
    if (fc != mHighPassFc)
      UpdateHighPass(fc);
  }
  return true;
}

void Chorus::ApplyChangedParameters() {

  if (IsChanged(kDelay) || IsChanged(kDepth) || IsChanged(kFreq) || IsChanged(kVoices)) {
    if (IsChanged(kDelay) || IsChanged(kDepth)) {
      mDepthSmoother.SetTarget(DepthSamples());
      mDelaySmoother.SetTarget(DelaySamples());
    }
    if (IsChanged(kFreq))
      mLfoRate = mParams[kFreq].GetPlain();
    if (IsChanged(kVoices)) {
      // Only three voice slots exist: a wider "Voices" range (the flanger's) stops at three.
      mVoiceCount = std::clamp(static_cast<int32_t>(mParams[kVoices].GetPlain()), 1, kMaxVoices);
      mDryScale = 1.f / static_cast<float>(mVoiceCount);
      mWetScale = std::sqrt(mDryScale);
      for (int32_t j = 0; j < mVoiceCount; ++j) {
        LFO& lfo = mVoices[static_cast<size_t>(j)].mLfo;
        lfo.OnReset(false);
        lfo.mFirstBlock = true;
      }
    }
    const float rate = std::clamp(mLfoRate, mFreqMin, mFreqMax);
    for (int32_t j = 0; j < mVoiceCount; ++j) {
      LFO& lfo = mVoices[static_cast<size_t>(j)].mLfo;
      lfo.SetParameterPlain(IGenerator::kRateUnSynced, rate);
      lfo.SetParameterPlain(IGenerator::kPhaseInit, static_cast<float>(j) * (1.f / static_cast<float>(mVoiceCount)) * 360.f);
    }
  }
  if (IsChanged(kDryWet))
    mDryWetSmoother.SetTarget(mParams[kDryWet].GetPlain());
  if (IsChanged(kFBPolarity))
    mFeedbackSign = mParams[kFBPolarity].GetNormalized() >= 0.5f ? -1.f : 1.f;
  if (IsChanged(kStereoMode)) {
    const float stereo = mParams[kStereoMode].GetNormalized();
    mStereo = stereo > 0.5f;
    mChannelCount = mStereo ? 2 : 1;
    for (Voice& voice : mVoices)
      voice.mLfo.SetParameter(LFO::kStereo, stereo);
  }
  if (IsChanged(kLFOShape)) {
    const float waveform = mParams[kLFOShape].GetPlain() >= 1.f ? 1.f : 0.f;
    for (Voice& voice : mVoices)
      voice.mLfo.SetParameterPlain(LFO::kWaveform, waveform);
  }
  if (IsChanged(kLPFOn))
    mLowPassOn = mParams[kLPFOn].GetNormalized() > 0.5f;
  if (IsChanged(kHPFOn))
    mHighPassOn = mParams[kHPFOn].GetNormalized() > 0.5f;
  if (IsChanged(kLPFfc))
    mLowPassCutoff.SetTarget(mParams[kLPFfc].GetPlain());
  if (IsChanged(kHPFfc))
    mHighPassCutoff.SetTarget(mParams[kHPFfc].GetPlain());
  if (IsChanged(kMidiSync))
    for (Voice& voice : mVoices)
      voice.mLfo.SetParameter(IGenerator::kMidiSync, mParams[kMidiSync].GetNormalized());
  if (IsChanged(kRateSynced))
    for (Voice& voice : mVoices)
      voice.mLfo.SetParameterPlain(IGenerator::kRateSynced, mParams[kRateSynced].GetPlain());
  if (IsChanged(kRateSyncedType))
    for (Voice& voice : mVoices)
      voice.mLfo.SetParameter(IGenerator::kRateSyncedType, mParams[kRateSyncedType].GetNormalized());
}

float Chorus::FeedbackTarget(const ProcessContext& context) {
  return ModulatedPlain(mParams[kFeedback], context, 4) * mFeedbackSign;
}

bool Chorus::Process(ProcessContext& context) {
  const uint32_t n = context.mNbFrames;
  float* out0 = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  float* out1 = context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
  const float* in0 = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  const float* in1 = context.mNbInputs > 1 && context.mInputs != nullptr ? context.mInputs[1] : nullptr;
  if (n > mMaxBlockSize || in0 == nullptr) {
    for (float* out : {out0, out1})
      if (out != nullptr)
        std::fill_n(out, n, 0.f);
    return n == 0;
  }

  float* work = mWork.Data();
  const auto area = [work, this](size_t index) { return work + index * mStride; };
  float* dryWet = area(kDryWetBuffer);
  float* depth = area(kDepthBuffer);
  float* delay = area(kDelayBuffer);
  float* dryGain = area(kDryGain);
  float* wetGain = area(kWetGain);
  float* feedback = area(kFeedbackBuffer);

  mDryWetSmoother.SetTarget(ModulatedPlain(mParams[kDryWet], context, 2));
  if (!mDryWetSmoother.IsSettled())
    mGainsCurrent = false;
  mDryWetSmoother.ProcessBlock(dryWet, n);

  mFeedbackSmoother.SetTarget(FeedbackTarget(context));
  mFeedbackSmoother.ProcessBlock(feedback, n);
  mDelaySmoother.ProcessBlock(delay, n);
  mDepthSmoother.ProcessBlock(depth, n);

  float* rateModulation = const_cast<float*>(ActiveModulationInput(context, 3));
  for (int32_t j = 0; j < mVoiceCount; ++j) {
    Voice& voice = mVoices[static_cast<size_t>(j)];
    float* lfoIn[2] = {rateModulation, nullptr};
    float* lfoOut[2] = {area(kLfoLeft + static_cast<size_t>(j)), area(kLfoRight + static_cast<size_t>(j))};
    ProcessContext lfoContext = context.WithChannels(lfoIn, 2, lfoOut, 2);
    RunChild(voice.mLfo, lfoContext);
    for (int c = 0; c < 2; ++c) {
      SmootherInterpLPF& smoother = voice.mLfoSmoothers[c];
      if (mFirstBlock)
        smoother.Jump(lfoOut[c][0]);
      smoother.SetTarget(lfoOut[c][0]);
      smoother.ProcessBlock(lfoOut[c], n);
    }
  }

  if (!mGainsCurrent) {
    const uint32_t groups = n & ~uint32_t{3};
    for (uint32_t t = 0; t < groups; ++t) {
      dryGain[t] = std::cos(kHalfPi * dryWet[t]);
      wetGain[t] = std::sin(kHalfPi * dryWet[t]);
    }
    mGainsCurrent = mDryWetSmoother.IsSettled();
  }

  const bool monoSum = !mStereo && in1 != nullptr;
  for (uint32_t t = 0; t < n; ++t) {
    // Every input of the frame is read before any output is written (in-place processing).
    float x[2];
    x[0] = monoSum ? (in0[t] + in1[t]) * 0.5f : in0[t];
    x[1] = in1 != nullptr ? in1[t] : in0[t];
    float acc[2] = {0.f, 0.f};
    const float dry = dryGain[t] * mDryScale;
    const float wet = wetGain[t] * mWetScale;
    for (int32_t c = 0; c < mChannelCount; ++c) {
      const size_t lfoBase = c == 0 ? kLfoLeft : kLfoRight;
      for (int32_t j = 0; j < mVoiceCount; ++j) {
        Voice& voice = mVoices[static_cast<size_t>(j)];
        if (delay[t] <= depth[t])
          depth[t] = delay[t] - 1.f;
        const float p = area(lfoBase + static_cast<size_t>(j))[t] * depth[t] + delay[t] + static_cast<float>(voice.mOffset);
        const float whole = std::floor(p);
        const auto i = static_cast<int32_t>(whole);
        const float f = p - whole;
        DelayLineBase<float>& line = voice.mLines[c];
        float y = i > 0 ? line.ReadAllpass(i, f) : x[c];
        if (mLowPassOn) {
          float& s = voice.mLowPassState[c];
          const float in = y;
          y = mLowPass.mB0 * in + s;
          s = mLowPass.mB1 * in - mLowPass.mA1 * y;
        }
        if (mHighPassOn) {
          float& s = voice.mHighPassState[c];
          const float in = y;
          y = mHighPass.mB0 * in + s;
          s = mHighPass.mB1 * in - mHighPass.mA1 * y;
        }
        acc[c] += x[c] * dry + wet * y;
        line.Write(x[c] - y * feedback[t]);
      }
    }
    if (out0 != nullptr)
      out0[t] = acc[0];
    if (out1 != nullptr)
      out1[t] = mStereo ? acc[1] : acc[0];
  }
  return true;
}

} // namespace Norvane::dsp
