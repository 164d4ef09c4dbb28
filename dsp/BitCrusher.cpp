#include "dsp/BitCrusher.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr int32_t kReversedLinear = 13;
constexpr uint32_t kSeedReplacement = 0x9E3779B9u;
// pi x 10 Hz: the bilinear term (2 pi fc / 2) of the 10 Hz DC blocker.
constexpr float kDcBlockerTerm = 31.415928f;
// tan(x) grows without bound at pi / 2; the argument is held where it stands at fc = fs.
constexpr float kMaxTanArgument = 1.5671835f;

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

float Sign(float x) { return x < 0.f ? -1.f : 1.f; }

} // namespace

BitCrusher::BitCrusher(std::string name) : BitCrusher(std::move(name), ClockSeed()) {}

BitCrusher::BitCrusher(std::string name, uint32_t seed) : UnitModule(std::move(name), 10, 4, kParamCount) {
  const auto& names = ParamNames::BitCrusher;
  auto add = [&](uint32_t id, int32_t kind, float min, float max, float curve) {
    AddParameter(ModuleParam(std::string(names[id]), kind, min, max, curve));
  };
  auto identity = [&](uint32_t id) { AddParameter(ModuleParam(std::string(names[id]))); };
  auto stepped = [&](uint32_t id) { AddParameter(ModuleParam(std::string(names[id]), 2u, 0.f, 1.f)); };
  identity(kWet);
  add(kBitdepth, kReversedLinear, 1.5f, 16.f, 1.f);
  add(kDownsample, kExponential, 1.f, 80.f, 3.f);
  add(kFrequency, kExponential, 200.f, 44100.f, 5.4f);
  identity(kStereoBC);
  add(kAliasing, kExponential, 0.f, 1.f, 3.f);
  add(kJitter, kLinear, 0.f, 100.f, 1.f);
  add(kJitterRate, kLinear, 20.f, 3000.f, 1.f);
  stepped(kJitterMode);
  stepped(kMode);
  add(kScale, kLinear, 0.1f, 255.f, 1.f);
  stepped(kConfDownSample);
  identity(kConfAliasing);
  identity(kConfScale);
  identity(kConfFeedbackOn);
  add(kInGainCompensated, kLinear, -40.f, 40.f, 1.f);

  SetParameterPlain(kBitdepth, 1.5f);
  SetParameter(kStereoBC, 1.f);
  SetParameterPlain(kJitterRate, 100.f);
  SetParameterPlain(kInGainCompensated, 0.f);
  SetSeed(seed);
}

uint32_t BitCrusher::ClockSeed() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  const uint32_t seed = static_cast<uint32_t>(ms.count() / 10);
  return seed != 0 ? seed : kSeedReplacement;
}

void BitCrusher::SetSeed(uint32_t seed) { mRandomState = seed != 0 ? seed : kSeedReplacement; }

uint32_t BitCrusher::NextRandom() {
  uint32_t x = mRandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mRandomState = x;
  return x;
}

float BitCrusher::FastLog2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
  const float e = static_cast<float>(bits) * 1.1920929e-7f;
  return e - 124.22552f - 1.4980303f * m - 1.72588f / (m + 0.35208872f);
}

float BitCrusher::PolyLog2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 127);
  const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
  return ((m * 0.16404256f - 1.0988653f) * m + 3.148298f) * m + exponent - 2.2134752f;
}

float BitCrusher::FastExp2(float w) {
  if (w < -126.f)
    return 0.f;
  const float i = std::floor(std::min(w, 127.f));
  const float f = w - i;
  const float mantissa = ((f * 0.07944154f + 0.22741129f) * f + 0.6931472f) * f + 1.f;
  const uint32_t bits = std::bit_cast<uint32_t>(mantissa) + (static_cast<uint32_t>(static_cast<int32_t>(i)) << 23);
  return std::bit_cast<float>(bits);
}

void BitCrusher::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mInvSampleRate = 1.f / sampleRate;
  mBlockSize = blockSize;
  mWetBuffer.assign(blockSize, 0.f);
  mWetSmoother.SetSampleRate(sampleRate, 1);
  mWetSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mDcB = sampleRate / (sampleRate + kDcBlockerTerm);
  mDcA1 = (kDcBlockerTerm - sampleRate) / (sampleRate + kDcBlockerTerm);
  UpdateAntiAlias();
  mScaleMin = mParams[kScale].GetMin();
}

void BitCrusher::OnReset(bool /*markChanged*/) {
  for (ChannelState& state : mStates) {
    const float factor = state.mFactor;
    state = ChannelState{};
    state.mFactor = factor;
  }
  mJitterCounter = 0.f;
}

float BitCrusher::ModulatedPlain(uint32_t id, const ProcessContext& context, uint32_t input) {
  const float* modulation = ActiveModulationInput(context, input);
  return modulation != nullptr ? mParams[id].GetModulated(modulation[0]) : mParams[id].GetPlain();
}

void BitCrusher::UpdateAntiAlias() {
  const float fc = (44100.f - mRate) * mAliasing + mRate;
  const float g = std::tan(std::min(1.5671835f * fc * mInvSampleRate, kMaxTanArgument));
  mAaA1 = 1.f / ((g + 1.4142071f) * g + 1.f);
  mAaA2 = mAaA1 * g;
  mAaA3 = mAaA2 * g;
}

bool BitCrusher::UpdateParameters(ProcessContext& context) {
  if (mFirstBlock)
    mWetSmoother.Jump(ModulatedPlain(kWet, context, kWetInput));
  if (IsChanged(kConfDownSample))
    mConfDownSample = static_cast<int32_t>(mParams[kConfDownSample].GetPlain());
  if (IsChanged(kConfAliasing))
    mAntiAlias = mParams[kConfAliasing].GetPlain() > 0.5f;
  if (IsChanged(kConfScale))
    mLogScale = mParams[kConfScale].GetPlain() > 0.5f;
  if (IsChanged(kStereoBC))
    mChannels = std::clamp(static_cast<uint32_t>(std::max(mParams[kStereoBC].GetPlain(), 0.f)) + 1, 1u, 2u);
  if (IsChanged(kMode))
    mMode = static_cast<int32_t>(mParams[kMode].GetPlain());
  if (IsChanged(kJitterRate))
    mJitterPeriod = mSampleRate / std::max(mParams[kJitterRate].GetPlain(), 1.f);
  if (IsChanged(kJitterMode))
    mJitterMode = static_cast<int32_t>(mParams[kJitterMode].GetPlain());

  mWetSmoother.SetTarget(ModulatedPlain(kWet, context, kWetInput));
  const uint32_t frames = std::min<uint32_t>(context.mNbFrames, static_cast<uint32_t>(mWetBuffer.size()));
  mWetSmoother.ProcessBlock(mWetBuffer.data(), frames);

  const float bits = ModulatedPlain(kBitdepth, context, kBitdepthInput);
  if (bits != mLastBitDepth) {
    mDeadZone = bits > 8.f ? std::exp2(-bits) : 1.f / 256.f;
    const float levels = std::exp2(bits);
    mHalfLevels = 0.5f * levels;
    mInvLevels = 1.f / levels;
    mStep = 2.f / levels;
    mLastBitDepth = bits;
  }

  if (mConfDownSample == 1)
    mRate = ModulatedPlain(kFrequency, context, kRateInput);
  else
    mRate = 44100.f / std::max(ModulatedPlain(kDownsample, context, kRateInput), 1.f);
  mRate = std::max(mRate, 1.f);

  mJitter = ModulatedPlain(kJitter, context, kJitterInput);
  mAliasing = ModulatedPlain(kAliasing, context, kAliasingInput);
  mScale = ModulatedPlain(kScale, context, kScaleInput);
  if (mAntiAlias)
    UpdateAntiAlias();

  if (IsChanged(kConfFeedbackOn))
    mFeedback = mParams[kConfFeedbackOn].GetPlain() > 0.5f;
  if (IsChanged(kInGainCompensated)) {
    const float db = mParams[kInGainCompensated].GetPlain();
    mInputGain = std::pow(10.f, db * 0.05f);
    mOutputGain = std::pow(10.f, -db * 0.05f);
  }
  return true;
}

void BitCrusher::UpdateFactors() {
  const float base = mSampleRate / mRate;
  if (mJitter <= 0.f) {
    const float factor = std::max(base, 1.f);
    mStates[0].mFactor = factor;
    mStates[1].mFactor = factor;
    mStates[1].mPhase = mStates[0].mPhase; // the channels stay locked
  } else if (mJitterMode == 1) {
    mJitterOffset = 0.f;
    for (uint32_t c = 0; c < mChannels; ++c) {
      float factor = base;
      if (Uniform(100.f) < 0.9f * mJitter) {
        const float u1 = Uniform(0.6f);
        const float u2 = Uniform(0.6f);
        factor = base * (1.7f + u1 - u2);
      }
      mStates[c].mFactor = std::max(factor, 1.f);
    }
  } else {
    if (mJitterCounter > mJitterPeriod) {
      const float u1 = Uniform(0.005f);
      const float u2 = Uniform(0.005f);
      mJitterOffset = (u1 - u2) * mRate * mJitter;
      mJitterCounter = 0.f;
    }
    const float rate = std::max(mRate + mJitterOffset, 1e-3f);
    const float factor = std::max(mSampleRate / rate, 1.f);
    mStates[0].mFactor = factor;
    mStates[1].mFactor = factor;
  }
}

float BitCrusher::Crush(ChannelState& s, float w) const {
  const float p = w * mDcB;
  float v = p + s.mDcState;
  s.mDcState = -(v * mDcA1 + p);

  if (mAntiAlias) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      float& s1 = s.mFilter[2 * stage];
      float& s2 = s.mFilter[2 * stage + 1];
      const float u = v - s2;
      const float y1 = mAaA1 * s1 + mAaA2 * u;
      const float y2 = s2 + mAaA2 * s1 + mAaA3 * u;
      s1 = 2.f * y1 - s1;
      s2 = 2.f * y2 - s2;
      v = y2;
    }
  }

  s.mPhase += 1.f;
  if (s.mPhase > s.mFactor) {
    while (s.mPhase > s.mFactor)
      s.mPhase -= s.mFactor;
    if (mMode == 1)
      s.mHeld = v;
    else
      s.mSlope = (v - s.mHeld) / s.mFactor;
  }
  float sample = mMode == 1 ? s.mHeld : s.mHeld + s.mSlope;
  sample = std::clamp(sample, -1.f, 1.f);
  s.mHeld = sample;

  const bool logScale = mLogScale && mScale > mScaleMin;
  const float mu = mScale;
  if (logScale)
    sample = Sign(sample) * FastLog2(1.f + mu * std::fabs(sample)) / FastLog2(1.f + mu);

  float q;
  if (std::fabs(sample) < mDeadZone) {
    q = 0.f;
  } else {
    const float steps = std::trunc(sample * mHalfLevels) * mStep;
    q = sample > 0.f ? steps + mInvLevels : steps - mInvLevels;
  }

  if (logScale)
    q = Sign(q) * (FastExp2(std::fabs(q) * PolyLog2(1.f + mu)) - 1.f) / mu;
  return std::clamp(q, -1.f, 1.f);
}

bool BitCrusher::Process(ProcessContext& context) {
  const uint32_t n = std::min<uint32_t>(context.mNbFrames, static_cast<uint32_t>(mWetBuffer.size()));
  UpdateFactors();
  float* out0 = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* out1 = Channel(context.mOutputs, context.mNbOutputs, 1);
  for (uint32_t c = 0; c < mChannels; ++c) {
    const float* in = Channel(context.mInputs, context.mNbInputs, c);
    float* out = c == 0 ? out0 : out1;
    if (out == nullptr)
      continue;
    if (in == nullptr) {
      std::fill_n(out, n, 0.f);
      continue;
    }
    // A missing return reads as silence; a missing send is skipped.
    const float* feedback = mFeedback ? Channel(context.mInputs, context.mNbInputs, kFeedbackReturn + c) : nullptr;
    float* send = mFeedback ? Channel(context.mOutputs, context.mNbOutputs, kFeedbackSend + c) : nullptr;
    ChannelState& state = mStates[c];
    for (uint32_t t = 0; t < n; ++t) {
      const float x = in[t];
      float w = x * mInputGain;
      if (feedback != nullptr)
        w += feedback[t];
      const float crushed = Crush(state, w);
      if (send != nullptr)
        send[t] = crushed;
      const float wet = mWetBuffer[t];
      out[t] = (1.f - wet) * x + wet * mOutputGain * crushed;
    }
  }
  // Mono: the right output, when there is one, repeats the left.
  if (mChannels == 1 && out0 != nullptr && out1 != nullptr && out1 != out0)
    std::copy_n(out0, n, out1);
  mJitterCounter += static_cast<float>(context.mNbFrames);
  return true;
}

} // namespace Norvane::dsp
