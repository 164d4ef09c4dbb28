#include "dsp/TubeScreamer808.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr float kLevelScale = 0.9783966f;

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

} // namespace

TubeScreamer808::TubeScreamer808() : UnitModule("TS808", 6, 2, kParamCount) {
  const auto& names = ParamNames::TubeScreamer808;
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (i == kInGainCompensated)
      AddParameter(ModuleParam(std::string(names[i]), kLinear, -40.f, 40.f, 1.f));
    else
      AddParameter(ModuleParam(std::string(names[i])));
  }
  SetParameter(kStereo, 1.f);
  SetParameterPlain(kInGainCompensated, 0.f);
}

float TubeScreamer808::WrightOmega(float x) {
  if (x > 20.f)
    return x - std::log(x);
  if (x > 0.f)
    return ((((-1.6799623e-6f * x + 0.00014539552f) * x - 0.004629406f) * x + 0.07086761f) * x + 0.36189625f) * x +
           0.56714326f;
  if (x >= -7.f)
    return ((((-1.7108663e-5f * x + 0.000116507035f) * x + 0.008224752f) * x + 0.08612126f) * x + 0.36189625f) * x +
           0.56714326f;
  return 0.f;
}

void TubeScreamer808::OnPrepare(float sampleRate, uint32_t blockSize) {
  const float a = 2.f * sampleRate;
  const float n = a * 0.013797f;
  mHpB0 = 0.01377f * a / (1.f + n);
  mHpA1 = (1.f - n) / (1.f + n);

  const float z1 = 1e6f / a;
  mK1 = z1 / (z1 + 10000.f);
  const float z2 = 21276596.f / a;
  mK2 = 2.f * z2 / (z2 + 4700.f);
  mK3 = 0.5f / z2;
  mZ3 = 1.9607843e10f / a;

  const float d = 0.0121f * a;
  mP0 = (1.0648e-4f * a + 4.9324f) * a + 11000.f;
  mP1 = (d + 58.3f) * a;
  mP2 = (-60.5f - d) * a;
  mQ0 = 0.484f * a + 10000.f;
  mQ1 = 57.2f * a;
  mQ2 = -55.f * a;
  mQ3 = 10000.f - 0.484f * a;
  mS0 = 22000.f - 2.1296e-4f * a * a;
  mS1 = 0.0242f * a * a;
  mT0 = (1.0648e-4f * a - 4.9324f) * a + 11000.f;
  mT1 = (d - 58.3f) * a;
  mT2 = (60.5f - d) * a;

  UpdateTone(mLastTone < 0.f ? 0.f : mLastTone);
  mEnvelopeCoefficient = 1.f - std::exp(-5.f / sampleRate);
  for (SmootherLPF& smoother : mSmoothers)
    smoother.SetSampleRate(sampleRate, blockSize);
}

void TubeScreamer808::UpdateDrive(float drive) {
  mR = 500000.f * drive + 51000.f;
  mRho = mR / (mZ3 + mR);
  const float h = mZ3 * mRho + 0.568f;
  const float k = 5.5620887e-8f * h;
  mTheta = std::log(k) + k;
  // The diode term 5.04e-9 h, taken through the same omega approximation as the current, so that
  // the clipper passes zero at zero volts: the exact term leaves a step of about 1e-4 at every
  // zero crossing, a crossover distortion that swamps quiet signals.
  mSigma = 0.09061344f * WrightOmega(mTheta);
  mLambda = 0.5f * mZ3 * mRho / h;
}

void TubeScreamer808::UpdateTone(float t) {
  const float a = 1.f / ((mP2 * t + mP1) * t + mP0);
  const float b = (mQ2 * t + mQ1) * t;
  mB0 = (b + mQ0) * a;
  mB1 = 20000.f * a;
  mB2 = (mQ3 - b) * a;
  mA1 = ((t - 1.f) * mS1 * t + mS0) * a;
  mA2 = ((mT2 * t + mT1) * t + mT0) * a;
}

void TubeScreamer808::OnReset(bool /*markChanged*/) {
  UpdateDrive(0.f);
  UpdateTone(0.f);
  mStates = {};
  mLastDrive = 0.f;
  mLastTone = 0.f;
  mLevelProduct = 0.f;
  mEnvelope = 0.f;
  for (uint32_t i = 0; i < mSmoothers.size(); ++i)
    mSmoothers[i].Jump(mParams[kDryWet + i].GetNormalized());
  SetParameter(kClippingLED, 0.f);
}

bool TubeScreamer808::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kStereo))
    mChannels = mParams[kStereo].GetNormalized() >= 0.5f ? 2 : 1;
  if (IsChanged(kInGainCompensated)) {
    mInputGain = std::pow(10.f, 0.05f * mParams[kInGainCompensated].GetPlain());
    mInvInputGain = 1.f / mInputGain;
  }
  return true;
}

bool TubeScreamer808::Process(ProcessContext& context) {
  std::array<float, 4> smoothed{};
  for (uint32_t i = 0; i < mSmoothers.size(); ++i) {
    const float target = mParams[kDryWet + i].GetModulatedNormalized(context, kFirstModulationInput + i);
    mSmoothers[i].SetTarget(target);
    if (mFirstBlock)
      mSmoothers[i].Jump(target);
    smoothed[i] = mSmoothers[i].Next();
  }
  const float w = smoothed[0];
  const float v = smoothed[1];
  const float t = smoothed[2];
  if (v != mLastDrive) {
    UpdateDrive(v);
    mLastDrive = v;
  }
  if (t != mLastTone) {
    UpdateTone(t);
    mLastTone = t;
  }
  mLevelProduct = smoothed[3] * kLevelScale;
  const float wetGain = mLevelProduct * w * mInvInputGain;
  const float dryGain = 1.f - w;
  const float inputGain = mInputGain * mHpB0;

  const uint32_t n = context.mNbFrames;
  float* out0 = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* out1 = Channel(context.mOutputs, context.mNbOutputs, 1);
  for (uint32_t c = 0; c < mChannels; ++c) {
    const float* in = Channel(context.mInputs, context.mNbInputs, c);
    float* out = c == 0 ? out0 : out1;
    if (in == nullptr || out == nullptr)
      continue;
    ChannelState& s = mStates[c];
    for (uint32_t i = 0; i < n; ++i) {
      const float x = in[i];
      if (c == 0)
        mEnvelope += (std::fabs(x) - mEnvelope) * mEnvelopeCoefficient;
      const float o = inputGain * x;
      const float y1 = o + s.mHighPass;
      s.mHighPass = -(y1 * mHpA1 + o);

      const float m = (s.mStage1 + y1) * mK1;
      const float u = s.mStage1 + y1 - m;
      s.mStage1 -= 2.f * m;

      const float q = (s.mStage2 + u) * mK2;
      s.mStage2 -= q;

      float e = q * mK3 * mR;
      e = (e - s.mStage3) * mRho - e;
      float g;
      float current;
      if (e >= 0.f) {
        g = mSigma + e;
        current = 0.09061344f * WrightOmega(mTheta + 22.071781f * e);
      } else {
        g = e - mSigma;
        current = -0.09061344f * WrightOmega(mTheta - 22.071781f * e);
      }
      const float clipped = (e - (g - current)) * mLambda - e;
      s.mStage3 = 2.f * clipped - s.mStage3;

      const float r = clipped + u;
      const float y = mB0 * r + s.mTone1;
      s.mTone1 = mB1 * r - mA1 * y + s.mTone2;
      s.mTone2 = mB2 * r - mA2 * y;

      out[i] = y * wetGain + dryGain * x;
    }
  }
  // Mono: the right output, when there is one, repeats the left.
  if (mChannels == 1 && out0 != nullptr && out1 != nullptr && out1 != out0)
    std::copy_n(out0, n, out1);

  const float led = mParams[kDrive].GetNormalized() * mEnvelope * 3.1565657f - 0.010101011f;
  SetParameter(kClippingLED, std::clamp(led, 0.f, 1.f));
  return true;
}

} // namespace Norvane::dsp
