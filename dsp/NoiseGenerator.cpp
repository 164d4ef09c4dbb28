#include "dsp/NoiseGenerator.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Norvane::dsp {

namespace {
constexpr float kPi = 3.14159265f;
}

NoiseGenerator::NoiseGenerator() : UnitModule("NoiseGenerator", 1, 1, kParamCount) {
  AddParameter(ModuleParam{std::string(ParamNames::NoiseGenerator[kNoiseType]), 6u, 0.f, 1.f});
  AddParameter(ModuleParam{std::string(ParamNames::NoiseGenerator[kNoiseColor])});
}

void NoiseGenerator::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  const float r = sampleRate;
  const float q = r / 44100.f;
  const float correction = r <= 88200.f ? 3.5f * std::log2(q) : std::log2(r / 88200.f) + 3.5f;

  if (r <= 44100.f)
    mRisingGain = 0.4216965f;
  else if (r < 48000.f)
    mRisingGain = 0.4216965f * std::pow(10.f, (r - 44100.f) / 60000.f);
  else
    mRisingGain = 0.4216965f * std::pow(10.f, 6.5f * std::log2(q) / 20.f + 0.065f);

  const float d = 1.f / std::sqrt(q);
  mDarkerGain = 0.2238721f * d;
  mIntegratorGain = 0.029853828f * d;

  mPinkBandCount = 0;
  float gainSum = 0.f;
  for (float f = 1.7f; f < r / (2.f * kPi) - 1.f && mPinkBandCount < kMaxPinkBands; f *= 4.f) {
    const uint32_t j = mPinkBandCount++;
    mPinkCoefficients[j] = 2.f * kPi * f / r;
    mPinkGains[j] = std::pow(10.f, -6.f * static_cast<float>(j) / 20.f);
    gainSum += mPinkGains[j];
  }
  mPinkNormalization =
      gainSum > 0.f ? std::pow(10.f, correction / 20.f - std::log10(gainSum)) * 14.125375f : 0.f;

  const float h = r / (20.f * kPi);
  mBrownB = h / (1.f + h);
  mBrownA = (1.f - h) / (1.f + h);

  const float w = 2.f * kPi * 20000.f / r;
  const float alpha = std::sin(w) * 0.70710677f;
  const float n = 1.f / (1.f + alpha);
  const float c = std::cos(w);
  mLpB0 = mLpB2 = (1.f - c) * n / 2.f;
  mLpB1 = (1.f - c) * n;
  mLpA1 = -2.f * c * n;
  mLpA2 = (1.f - alpha) * n;
}

void NoiseGenerator::ClearFilters() {
  mPinkStates.fill(0.f);
  mBrownSum = 0.f;
  mPreviousInput = 0.f;
  mBrownState = 0.f;
  mLpZ1 = mLpZ2 = 0.f;
}

void NoiseGenerator::OnReset(bool /*markChanged*/) { ClearFilters(); }

bool NoiseGenerator::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kNoiseType)) {
    mType = static_cast<int32_t>(mParams[kNoiseType].GetPlain());
    ClearFilters();
  }
  if (IsChanged(kNoiseColor))
    mColor = mParams[kNoiseColor].GetNormalized();
  return true;
}

float NoiseGenerator::Pink(float white) {
  float sum = 0.f;
  for (uint32_t j = 0; j < mPinkBandCount; ++j) {
    mPinkStates[j] = (1.f - mPinkCoefficients[j]) * mPinkStates[j] + mPinkCoefficients[j] * white;
    sum += mPinkStates[j] * mPinkGains[j];
  }
  return sum * mPinkNormalization;
}

float NoiseGenerator::Brown(float white) {
  mBrownSum += white;
  const float u = mBrownSum * mIntegratorGain;
  const float out = mBrownB * u + mBrownState;
  mBrownState = -mBrownB * u - mBrownA * out;
  return out;
}

float NoiseGenerator::Rising(float white) {
  const float d = white - mPreviousInput;
  mPreviousInput = white;
  const float y = mLpB0 * d + mLpZ1;
  mLpZ1 = mLpB1 * d - mLpA1 * y + mLpZ2;
  mLpZ2 = mLpB2 * d - mLpA2 * y;
  return y * mRisingGain;
}

bool NoiseGenerator::Process(ProcessContext& context) {
  if (context.mOutputs == nullptr || context.mNbOutputs == 0 || context.mOutputs[0] == nullptr)
    return true;
  float* out = context.mOutputs[0];
  const uint32_t frames = context.mNbFrames;
  uint32_t g = mState.value;
  for (uint32_t n = 0; n < frames; ++n) {
    g ^= g << 13;
    g ^= g >> 17;
    g ^= g << 5;
    out[n] = static_cast<float>(g) * 2.3283064e-10f * 2.f - 1.f;
  }
  mState.value = g;

  switch (mType) {
  case kRising:
    for (uint32_t n = 0; n < frames; ++n)
      out[n] = Rising(out[n]);
    break;
  case kPink:
    for (uint32_t n = 0; n < frames; ++n)
      out[n] = Pink(out[n]);
    break;
  case kBrown:
    for (uint32_t n = 0; n < frames; ++n)
      out[n] = Brown(out[n]);
    break;
  case kDarker:
    for (uint32_t n = 0; n < frames; ++n)
      out[n] = Brown(Pink(out[n])) * mDarkerGain;
    break;
  case kVariable: {
    // A declared but absent colour input (null pointer) counts as no modulation.
    float v = mColor;
    if (context.mNbInputs > 0 && context.mInputs != nullptr && context.mInputs[0] != nullptr)
      v += context.mInputs[0][0];
    v = std::clamp(v, 0.f, 1.f);
    if (v < 0.25f) {
      const float m = 4.f * v;
      for (uint32_t n = 0; n < frames; ++n) {
        const float white = out[n];
        const float brown = Brown(white);
        out[n] = m * Pink(white) + (1.f - m) * brown;
      }
    } else if (v < 0.5f) {
      const float m = 4.f * (v - 0.25f);
      for (uint32_t n = 0; n < frames; ++n)
        out[n] = m * out[n] + (1.f - m) * Pink(out[n]);
    } else {
      const float m = 2.f * (v - 0.5f);
      for (uint32_t n = 0; n < frames; ++n)
        out[n] = m * Rising(out[n]) + (1.f - m) * out[n];
    }
    break;
  }
  default:
    break;
  }
  for (uint32_t n = 0; n < frames; ++n)
    out[n] = std::clamp(out[n], -1.f, 1.f);
  return true;
}

} // namespace Norvane::dsp
