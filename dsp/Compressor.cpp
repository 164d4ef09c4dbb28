#include "dsp/Compressor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr float kSilenceDb = -140.f;
constexpr float kMinDetectable = 1e-7f;
constexpr float kDbPerNeper = 8.685889f;

ModuleParam Switch(const char* name) { return ModuleParam(name, 2u, 0.f, 1.f); }

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

float DbToGain(float db) { return std::pow(10.f, 0.05f * db); }

} // namespace

void Compressor::GainLine::Overwrite(int32_t delay, float value) {
  if (mSize <= 0)
    return;
  int32_t index = mWrite - HeldDelay(delay);
  if (index < 0)
    index += mSize;
  if (index >= mUnwrittenStart && index < mUnwrittenEnd)
    return;
  mData[index] = value;
}

Compressor::Compressor(std::string name) : DynamicsModuleInterface(std::move(name), 8, 2) {
  AddParameter(ModuleParam("Wet"));
  AddParameter(ModuleParam("InGainCompensated", kLinear, -36.f, 36.f, 1.f));
  AddParameter(ModuleParam("InputGain", kLinear, -18.f, 18.f, 1.f));
  AddParameter(ModuleParam("OutputGain", kLinear, -36.f, 36.f, 1.f));
  AddParameter(ModuleParam("Attack", kExponential, 0.01f, 1000.f, 10.f));
  AddParameter(ModuleParam("Release", kExponential, 1.f, 2000.f, 3.f));
  AddParameter(ModuleParam("Threshold", kLinear, -80.f, 0.f, 1.f));
  AddParameter(ModuleParam("Ratio", kExponential, 1.f, 100.f, 9.f));
  AddParameter(Switch("RatioInfinite"));
  AddParameter(ModuleParam("KneeWidth", kLinear, 0.f, 20.f, 1.f));
  AddParameter(Switch("Makeup"));
  AddParameter(Switch("StereoMode"));
  AddParameter(ModuleParam("OutGainReduction"));
  AddParameter(Switch("LevelMeasureSmoothAR"));
  AddParameter(ModuleParam("LevelMeasureAtMs", kLinear, 0.01f, 1000.f, 1.f));
  AddParameter(ModuleParam("LevelMeasureReMs", kLinear, 0.01f, 1000.f, 1.f));
  AddParameter(Switch("LookaheadEnable"));
  AddParameter(ModuleParam("LookaheadTimeMs", kExponential, 0.01f, 10.f, 3.f));
  AddParameter(Switch("ConfStereo"));
  AddParameter(Switch("SideChain"));
  AddParameter(Switch("GRLimitEnable"));
  AddParameter(ModuleParam("GRLimit", kLinear, -140.f, 0.f, 1.f));

  SetParameterPlain(kInGainCompensated, 0.f);
  SetParameterPlain(kInputGain, 0.f);
  SetParameterPlain(kLevelMeasureAtMs, 0.1f);
  SetParameterPlain(kLevelMeasureReMs, 1.f);
  SetParameter(kConfStereo, 1.f);

  RegisterCallback(kLevelMeasureAtMs,
                   [this](float ms) { LevelFollower().mAttack = TimeToCoefficient(ms, mSampleRate); });
  RegisterCallback(kLevelMeasureReMs,
                   [this](float ms) { LevelFollower().mRelease = TimeToCoefficient(ms, mSampleRate); });
  RegisterCallback(kAttack, [this](float ms) { GainFollower().mAttack = TimeToCoefficient(ms, mSampleRate); });
}

void Compressor::OnPrepareDynamics(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mWetBuffer.assign(blockSize, 0.f);
  mWetSmoother.SetSampleRate(sampleRate, 1);
  mWetSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  for (SmootherLPF* smoother : {&mInputGainSmoother, &mOutputGainSmoother, &mRatioSmoother, &mThresholdSmoother})
    smoother->SetSampleRate(sampleRate, blockSize);
  const int32_t size = 5 + static_cast<int32_t>(std::floor(0.01f * sampleRate));
  for (auto& line : mAudioLines)
    line.Resize(size);
  for (auto& line : mGainLines)
    line.Resize(size);
}

void Compressor::ClearLines() {
  for (auto& line : mAudioLines)
    line.Clear();
  for (auto& line : mGainLines)
    line.Clear();
}

void Compressor::OnResetDynamics(bool /*markChanged*/) {
  const float compensation = PlainOf(kInGainCompensated);
  mInputGainSmoother.Jump(DbToGain(compensation + PlainOf(kInputGain)));
  mOutputGainSmoother.Jump(DbToGain(PlainOf(kOutputGain) - compensation));
  mRatioSmoother.Jump(PlainOf(kRatio));
  mThresholdSmoother.Jump(PlainOf(kThreshold));
  mWetSmoother.Jump(PlainOf(kWet));
  SetParameterPlain(kOutGainReduction, 0.f);
  ClearLines();
}

float Compressor::ModulatedPlain(uint32_t id, const ProcessContext& context, uint32_t input) {
  const float* modulation = ActiveModulationInput(context, input);
  return modulation != nullptr ? GetParam(id).GetModulated(modulation[0]) : PlainOf(id);
}

bool Compressor::OnUpdateDynamics(ProcessContext& /*context*/) {
  if (IsChanged(kConfStereo))
    mStereo = PlainOf(kConfStereo) > 0.5f;
  if (IsChanged(kStereoMode)) {
    mLinked = NormalizedOf(kStereoMode) >= 0.5f;
    mDetectionChannels = mLinked ? 1 : 2;
  }
  if (IsChanged(kKneeWidth)) {
    mKneeWidth = std::max(PlainOf(kKneeWidth), 0.f);
    mHardKnee = mKneeWidth <= 0.f;
  }
  if (IsChanged(kRatioInfinite))
    mRatioInfinite = NormalizedOf(kRatioInfinite) >= 0.5f;
  if (IsChanged(kMakeup))
    mMakeupOn = NormalizedOf(kMakeup) >= 0.5f;
  if (IsChanged(kLookaheadEnable) || IsChanged(kLookaheadTimeMs)) {
    if (NormalizedOf(kLookaheadEnable) <= 0.5f) {
      mLookahead = 0;
    } else {
      // Switching on mid-stream starts from cleared lines; a new length keeps their content.
      if (IsChanged(kLookaheadEnable) && !mFirstBlock)
        ClearLines();
      const int32_t frames = static_cast<int32_t>(std::floor(PlainOf(kLookaheadTimeMs) * mSampleRate * 0.001f));
      mLookahead = std::clamp(frames, 0, mAudioLines[0].GetSize() - 1);
    }
  }
  const float compensation = PlainOf(kInGainCompensated);
  if (IsChanged(kInputGain) || IsChanged(kInGainCompensated))
    mInputGainSmoother.SetTarget(DbToGain(compensation + PlainOf(kInputGain)));
  if (IsChanged(kOutputGain) || IsChanged(kInGainCompensated))
    mOutputGainSmoother.SetTarget(DbToGain(PlainOf(kOutputGain) - compensation));
  if (mFirstBlock) {
    mInputGainSmoother.Jump(mInputGainSmoother.GetTarget());
    mOutputGainSmoother.Jump(mOutputGainSmoother.GetTarget());
  }
  mInputGain = mInputGainSmoother.Next();
  mOutputGain = mOutputGainSmoother.Next();
  if (IsChanged(kLevelMeasureSmoothAR))
    mLevelSmoothing = PlainOf(kLevelMeasureSmoothAR) > 0.5f;
  if (IsChanged(kSideChain))
    mSideChain = PlainOf(kSideChain) > 0.5f;
  if (IsChanged(kGRLimitEnable))
    mFloorOn = PlainOf(kGRLimitEnable) > 0.5f;
  if (IsChanged(kGRLimit))
    mFloorDb = PlainOf(kGRLimit);
  return true;
}

float Compressor::GainReduction(float level, float threshold, float slope) const {
  const float d = level - threshold;
  const float amount = 1.f - slope;
  if (mHardKnee)
    return d > 0.f ? amount * d : 0.f;
  const float w = mKneeWidth;
  if (std::fabs(2.f * d) <= w) {
    const float x = d + 0.5f * w;
    return amount * x * x / (2.f * w);
  }
  return 2.f * d > w ? amount * d : 0.f;
}

float Compressor::LookaheadGain(uint32_t channel, float gain) {
  GainLine& line = mGainLines[channel];
  const int32_t d = mLookahead;
  line.Write(gain);
  const float delayed = line.Sample(d + 1);
  if (gain < line.Sample(2)) {
    // Lower the pending gains toward a straight ramp from the delayed gain to the new one, so
    // that the reduction is complete when the loud frame reaches the output.
    const float span = gain - delayed;
    const float invD = 1.f / static_cast<float>(d);
    for (int32_t i = 1; i < d; ++i) {
      const float ramp = (1.f - static_cast<float>(i) * invD) * span + delayed;
      if (line.Sample(i + 1) > ramp)
        line.Overwrite(i + 1, ramp);
      else
        break;
    }
  }
  return delayed;
}

void Compressor::OnProcessDynamics(ProcessContext& context) {
  const uint32_t n = std::min<uint32_t>(context.mNbFrames, static_cast<uint32_t>(mWetBuffer.size()));
  const float* in0 = Channel(context.mInputs, context.mNbInputs, 0);
  const float* in1 = Channel(context.mInputs, context.mNbInputs, 1);
  float* out0 = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* out1 = Channel(context.mOutputs, context.mNbOutputs, 1);
  if (in0 == nullptr || out0 == nullptr) {
    if (out0 != nullptr)
      std::fill_n(out0, context.mNbFrames, 0.f);
    if (out1 != nullptr)
      std::fill_n(out1, context.mNbFrames, 0.f);
    return;
  }

  const bool stereo = mStereo && in1 != nullptr && out1 != nullptr;
  // Without a side-chain signal the detector listens to the audio inputs.
  const float* side0 = Channel(context.mInputs, context.mNbInputs, kSideChainLeft);
  const float* side1 = Channel(context.mInputs, context.mNbInputs, kSideChainRight);
  const bool sideChain = mSideChain && side0 != nullptr;
  const bool stereoSideChain = sideChain && stereo && side1 != nullptr;

  mWetSmoother.SetTarget(ModulatedPlain(kWet, context, kWetInput));
  mThresholdSmoother.SetTarget(ModulatedPlain(kThreshold, context, kThresholdInput));
  mRatioSmoother.SetTarget(ModulatedPlain(kRatio, context, kRatioInput));
  if (mFirstBlock) {
    mWetSmoother.Jump(mWetSmoother.GetTarget());
    mThresholdSmoother.Jump(mThresholdSmoother.GetTarget());
    mRatioSmoother.Jump(mRatioSmoother.GetTarget());
  }
  GainFollower().mRelease = TimeToCoefficient(ModulatedPlain(kRelease, context, kReleaseInput), mSampleRate);
  mWetSmoother.ProcessBlock(mWetBuffer.data(), n);

  const float ratio = std::max(mRatioSmoother.Next(), 1.f);
  const float threshold = mThresholdSmoother.Next();
  const float slope = mRatioInfinite ? 0.f : 1.f / ratio;

  if (mMakeupOn) {
    const float w = mKneeWidth;
    float makeupDb;
    if (std::fabs(threshold) >= 0.5f * w) {
      makeupDb = -threshold * (1.f - slope) / std::numbers::sqrt2_v<float>;
    } else {
      const float x = 0.5f * w - threshold;
      makeupDb = (1.f - slope) * x * x / (2.f * w) / std::numbers::sqrt2_v<float>;
    }
    mMakeupGain = DbToGain(makeupDb);
  } else {
    mMakeupGain = 1.f;
  }

  const float gi = mInputGain;
  const float staticGain = mOutputGain * gi * mMakeupGain;
  const uint32_t channels = stereo ? mDetectionChannels : 1;
  const int32_t d = mLookahead;
  float meter = 0.f;
  for (uint32_t c = 0; c < channels; ++c) {
    const float* own = c == 0 ? in0 : in1;
    float* out = c == 0 ? out0 : out1;
    for (uint32_t t = 0; t < n; ++t) {
      const float x0 = in0[t];
      const float x1 = stereo ? in1[t] : 0.f;
      float x;
      if (sideChain)
        x = stereoSideChain ? gi * std::max(std::fabs(side0[t]), std::fabs(side1[t])) : std::fabs(gi * side0[t]);
      else if (mLinked && stereo)
        x = std::max(std::fabs(gi * x0), std::fabs(gi * x1));
      else
        x = std::fabs(gi * (c == 0 ? x0 : x1));
      if (mLevelSmoothing)
        x = LevelFollower().Step(c, x);
      const float level = x >= kMinDetectable ? std::log(x) * kDbPerNeper : kSilenceDb;
      const float reduction = GainFollower().Step(c, GainReduction(level, threshold, slope));
      float db = -reduction;
      if (mFloorOn)
        db = std::max(db, mFloorDb);
      const float g = DbToGain(db);
      const float applied = d > 0 ? LookaheadGain(c, g) : g;
      const float w = mWetBuffer[t];
      const float factor = w * (staticGain * applied) + (1.f - w);
      if (!mLinked) {
        float xc = own[t];
        if (d > 0) {
          mAudioLines[c].Write(xc);
          xc = mAudioLines[c].Sample(d + 1);
        }
        out[t] = factor * xc;
      } else {
        float a = x0;
        float b = x1;
        if (d > 0) {
          mAudioLines[0].Write(a);
          a = mAudioLines[0].Sample(d + 1);
          if (stereo) {
            mAudioLines[1].Write(b);
            b = mAudioLines[1].Sample(d + 1);
          }
        }
        out0[t] = factor * a;
        if (stereo)
          out1[t] = factor * b;
      }
    }
    meter = std::max(meter, GainFollower().mState[c]);
  }
  // Mono: the right output, when there is one, repeats the left.
  if (!stereo && out1 != nullptr && out1 != out0)
    std::copy_n(out0, n, out1);

  const float reading = ((meter * 3.465e-06f - 0.000511f) * meter + 0.03486f) * meter;
  SetParameterPlain(kOutGainReduction, std::clamp(reading, 0.f, 1.f));
}

} // namespace Norvane::dsp
