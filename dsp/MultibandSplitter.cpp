#include "dsp/MultibandSplitter.h"

#include "dsp/ParamNameLists.h"

#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;

// Keeps the prewarped tangent finite and positive: a crossover at or past Nyquist (possible
// once an owner widens the range, or at a low rate) would give an unstable section.
float UsableFrequency(float frequency, float sampleRate) {
  const float top = 0.49f * sampleRate;
  if (!(frequency >= 1.f))
    return 1.f;
  return frequency < top ? frequency : top;
}

} // namespace

void MultibandSplitter::Crossover::ClearStates() {
  for (Section* path : {mLowPass, mHighPass})
    for (int i = 0; i < 2; ++i)
      for (Section::State& state : path[i].mState)
        state = Section::State{};
}

void MultibandSplitter::Crossover::SetFrequency(float frequency, float sampleRate) {
  const float f = UsableFrequency(frequency, sampleRate);
  const float w = 6.2831855f * f;
  const float w2 = f * f * 39.47842f;
  const float t = std::tan(0.5f / sampleRate * w);
  const float k = w / t;
  const float k2 = k * k;
  const float e = 1.f / (1.4142135f * k * w + k2 + w2);
  const float a1 = 2.f * (w2 - k2) * e;
  const float a2 = (k2 - 1.4142135f * k * w + w2) * e;
  for (int i = 0; i < 2; ++i) {
    Section& low = mLowPass[i];
    low.mB0 = w2 * e;
    low.mB1 = 2.f * w2 * e;
    low.mB2 = w2 * e;
    low.mA1 = a1;
    low.mA2 = a2;
    Section& high = mHighPass[i];
    high.mB0 = k2 * e;
    high.mB1 = -2.f * k2 * e;
    high.mB2 = k2 * e;
    high.mA1 = a1;
    high.mA2 = a2;
  }
}

MultibandSplitter::MultibandSplitter(std::string name) : UnitModule(std::move(name), 2, 6, kParamCount) {
  const auto& names = ParamNames::MultibandSplitter;
  AddParameter(ModuleParam(std::string(names[kLowMidCrossover]), kLinear, 30.f, 3000.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kMidHighCrossover]), kLinear, 300.f, 15000.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kLowOnOff]), 2u, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kHighOnOff]), 2u, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kStereo]), 2u, 0.f, 1.f));
  SetParameter(kStereo, 1.f);
}

void MultibandSplitter::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  // The coefficients follow in the next update: preparing marks every parameter changed.
  mSampleRate = sampleRate;
}

void MultibandSplitter::OnReset(bool /*markChanged*/) {
  mCrossoverA.ClearStates();
  mCrossoverB.ClearStates();
}

bool MultibandSplitter::UpdateParameters(ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  if (IsChanged(kStereo))
    mChannelCount = mParams[kStereo].GetPlain() <= 0.5f ? 1 : 2;
  if (IsChanged(kLowOnOff)) {
    mCrossoverAOn = mParams[kLowOnOff].GetPlain() > 0.5f;
    mCrossoverA.ClearStates();
  }
  if (IsChanged(kHighOnOff)) {
    mCrossoverBOn = mParams[kHighOnOff].GetPlain() > 0.5f;
    mCrossoverB.ClearStates();
  }
  if (IsChanged(kLowMidCrossover))
    mCrossoverA.SetFrequency(mParams[kLowMidCrossover].GetPlain(), mSampleRate);
  if (IsChanged(kMidHighCrossover))
    mCrossoverB.SetFrequency(mParams[kMidHighCrossover].GetPlain(), mSampleRate);
  return true;
}

bool MultibandSplitter::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  // Missing channels are skipped rather than dereferenced.
  auto output = [&context](uint32_t index) -> float* {
    return index < context.mNbOutputs && context.mOutputs != nullptr ? context.mOutputs[index] : nullptr;
  };
  for (uint32_t channel = 0; channel < static_cast<uint32_t>(mChannelCount); ++channel) {
    const float* input =
        channel < context.mNbInputs && context.mInputs != nullptr ? context.mInputs[channel] : nullptr;
    float* low = output(channel);
    float* mid = output(2 + channel);
    float* high = output(4 + channel);
    if (input == nullptr)
      continue;
    // Per sample, the input is read before any output of that sample is written (a band that is
    // off receives zeros), so outputs may share the input's buffer.
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = input[i];
      float m = x;
      float l = 0.f;
      if (mCrossoverAOn) {
        l = mCrossoverA.mLowPass[1].Tick(mCrossoverA.mLowPass[0].Tick(x, channel), channel);
        m = mCrossoverA.mHighPass[1].Tick(mCrossoverA.mHighPass[0].Tick(x, channel), channel);
      }
      float h = 0.f;
      if (mCrossoverBOn) {
        h = mCrossoverB.mHighPass[1].Tick(mCrossoverB.mHighPass[0].Tick(x, channel), channel);
        m = mCrossoverB.mLowPass[1].Tick(mCrossoverB.mLowPass[0].Tick(m, channel), channel);
      }
      if (mid != nullptr)
        mid[i] = m;
      if (low != nullptr)
        low[i] = l;
      if (high != nullptr)
        high[i] = h;
    }
  }
  return true;
}

} // namespace Norvane::dsp
