#include "dsp/Phaser.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr float kTwoPi = 6.2831855f;

// Work area layout, in strides.
enum WorkBuffer : size_t { kFeedbackBuffer = 0, kCompensation, kGainBuffer, kNorm, kCoefLeft, kCoefRight, kLfoLeft, kLfoRight, kWorkBuffers };

float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  if (const float* modulation = ActiveModulationInput(context, input))
    return param.GetModulated(modulation[0]);
  return param.GetPlain();
}

} // namespace

const float Phaser::kFeedbackCompensation[101] = {
    1.05925f, 1.05844f, 1.05763f, 1.05682f, 1.05601f, 1.05520f, 1.05439f, 1.05358f, 1.05277f, 1.05196f, 1.05115f,
    1.05035f, 1.04954f, 1.04874f, 1.04793f, 1.04713f, 1.04633f, 1.04552f, 1.04472f, 1.04392f, 1.04312f, 1.04232f,
    1.04152f, 1.04072f, 1.03992f, 1.03912f, 1.03648f, 1.03384f, 1.03121f, 1.02858f, 1.02597f, 1.02336f, 1.02075f,
    1.01815f, 1.01556f, 1.01298f, 1.01040f, 1.00783f, 1.00526f, 1.00271f, 1.00015f, 0.99761f, 0.99507f, 0.99254f,
    0.99001f, 0.98749f, 0.98498f, 0.98247f, 0.97997f, 0.97748f, 0.97499f, 0.96924f, 0.96353f, 0.95786f, 0.95221f,
    0.94660f, 0.94102f, 0.93548f, 0.92997f, 0.92449f, 0.91904f, 0.91271f, 0.90643f, 0.90019f, 0.89399f, 0.88784f,
    0.88173f, 0.87566f, 0.86963f, 0.86364f, 0.85770f, 0.84853f, 0.83946f, 0.83049f, 0.82161f, 0.81283f, 0.80291f,
    0.79311f, 0.78343f, 0.77387f, 0.76442f, 0.75278f, 0.74131f, 0.72778f, 0.71231f, 0.69716f, 0.68444f, 0.67194f,
    0.65564f, 0.63582f, 0.61660f, 0.59452f, 0.57324f, 0.54639f, 0.52079f, 0.49166f, 0.45709f, 0.41687f, 0.36308f,
    0.28730f, 0.28730f};

Phaser::Phaser() : ModuleContainer<LFO>("Phaser", 6, 2) {
  AddParameter(ModuleParam("Gain", kLinear, 0.f, 1.f, 1.f));
  AddParameter(ModuleParam("Freq", kExponential, 30.f, 15000.f, 6.f));
  AddParameter(ModuleParam("NPoles", 6u, 2.f, 2.f));
  AddParameter(ModuleParam("Feedback", kLinear, 0.f, 0.99f, 1.f));
  AddParameter(ModuleParam("LFOAmount", kExponential, 0.f, 1.f, 2.6f));
  AddParameter(ModuleParam("Stereo", kLinear, 0.f, 180.f, 1.f));
  AddParameter(ModuleParam("LFOWaveform", 6u, 0.f, 1.f));

  LFO& lfo = GetLFO();
  lfo.SetParameter(LFO::kStereo, 1.f);
  lfo.SetParameter(IGenerator::kControlRate, 1.f);
  lfo.SetParameterPlain(IGenerator::kPhaseInit, 0.f);
  lfo.GetParam(IGenerator::kRateUnSynced).Configure(kExponential, 0.1f, 10.f, 6.f, 0.5f, false);
  lfo.SetParametersChanged(true);
}

float Phaser::Coefficient(float frequency) const {
  const float omega = kTwoPi * frequency;
  return (mTwoSampleRate - omega) / (mTwoSampleRate + omega);
}

void Phaser::ClearStages() {
  for (Channel& channel : mChannels)
    channel = Channel{};
}

void Phaser::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mTwoSampleRate = 2.f * sampleRate;
  // The container has prepared the LFO already.
  mMaxBlockSize = blockSize;
  mStride = (static_cast<size_t>(blockSize) + 3) & ~size_t{3};
  mWork.Resize(0);
  mWork.Resize(mStride * kWorkBuffers);
  for (SmootherSRL& smoother : mCoefficientSmoothers)
    smoother.SetSampleRate(sampleRate, 1);
  for (SmootherInterpLPF* smoother : {&mFeedbackSmoother, &mGainSmoother}) {
    smoother->SetSampleRate(sampleRate);
    smoother->SetRampLength(static_cast<int32_t>(blockSize));
  }
}

void Phaser::OnReset(bool /*markChanged*/) {
  mFeedbackSmoother.Jump(mParams[kFeedback].GetPlain());
  mGainSmoother.Jump(mParams[kGain].GetPlain());
  mOmega = kTwoPi * mParams[kFreq].GetPlain();
  mA0 = Coefficient(mParams[kFreq].GetPlain());
  for (SmootherSRL& smoother : mCoefficientSmoothers)
    smoother.Jump(mA0);
  ClearStages();
}

bool Phaser::UpdateParameters(ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  if (IsChanged(kFreq)) {
    mOmega = kTwoPi * mParams[kFreq].GetPlain();
    mA0 = Coefficient(mParams[kFreq].GetPlain());
  }
  if (IsChanged(kNPoles)) {
    mPoleCount = std::clamp(static_cast<int32_t>(mParams[kNPoles].GetPlain()), 1, kMaxPoles);
    ClearStages();
  }
  if (IsChanged(kLFOAmount)) {
    mLfoAmount = mParams[kLFOAmount].GetPlain() * 0.5f;
    mLfoOn = mLfoAmount != 0.f;
  }
  if (IsChanged(kStereo))
    GetLFO().SetParameterPlain(LFO::kStereoSpread, mParams[kStereo].GetPlain());
  if (IsChanged(kLFOWaveform)) {
    mWaveform = std::clamp(static_cast<int32_t>(mParams[kLFOWaveform].GetPlain()), 0, 5);
    GetLFO().SetParameterPlain(LFO::kWaveform, static_cast<float>(mWaveform));
  }
  return true;
}

bool Phaser::Process(ProcessContext& context) {
  const uint32_t n = context.mNbFrames;
  float* outputs[2] = {context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr,
                       context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr};
  const float* in0 = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  const float* in1 = context.mNbInputs > 1 && context.mInputs != nullptr ? context.mInputs[1] : nullptr;
  if (n > mMaxBlockSize || in0 == nullptr) {
    for (float* out : outputs)
      if (out != nullptr)
        std::fill_n(out, n, 0.f);
    return n == 0;
  }
  // A missing right input is taken as the left one.
  const float* inputs[2] = {in0, in1 != nullptr ? in1 : in0};

  float* work = mWork.Data();
  const auto area = [work, this](size_t index) { return work + index * mStride; };
  float* gain = area(kGainBuffer);
  float* norm = area(kNorm);
  float* feedback = area(kFeedbackBuffer);
  float* compensation = area(kCompensation);

  mGainSmoother.SetTarget(ModulatedPlain(mParams[kGain], context, 2));
  mGainSmoother.ProcessBlock(gain, n);
  for (uint32_t t = 0; t < n; ++t)
    norm[t] = 1.f / (1.f + gain[t]);

  mFeedbackSmoother.SetTarget(ModulatedPlain(mParams[kFeedback], context, 4));
  mFeedbackSmoother.ProcessBlock(feedback, n);
  for (uint32_t t = 0; t < n; ++t) {
    const float position = std::clamp(100.f * feedback[t], 0.f, 100.f);
    const int32_t i = std::min(static_cast<int32_t>(position), 99);
    compensation[t] = kFeedbackCompensation[i] + (kFeedbackCompensation[i + 1] - kFeedbackCompensation[i]) * (position - static_cast<float>(i));
  }

  float offsets[2] = {0.f, 0.f};
  if (mLfoOn) {
    float* lfoIn[1] = {const_cast<float*>(ActiveModulationInput(context, 3))};
    float* lfoOut[2] = {area(kLfoLeft), area(kLfoRight)};
    ProcessContext lfoContext = context.WithChannels(lfoIn, 1, lfoOut, 2);
    RunChild(GetLFO(), lfoContext);
    offsets[0] = mLfoAmount * lfoOut[0][0];
    offsets[1] = mLfoAmount * lfoOut[1][0];
  }
  const float* frequencyInput = ActiveModulationInput(context, 5);
  if (frequencyInput != nullptr) {
    offsets[0] += frequencyInput[0];
    offsets[1] += frequencyInput[0];
  }

  float* coefficients[2] = {area(kCoefLeft), area(kCoefRight)};
  for (int c = 0; c < 2; ++c) {
    const float target =
        mLfoOn || frequencyInput != nullptr ? Coefficient(mParams[kFreq].GetModulated(offsets[c])) : mA0;
    mCoefficientSmoothers[c].SetTarget(target);
    mCoefficientSmoothers[c].ProcessBlock(coefficients[c], n);
  }

  // Both channels frame by frame (each has its own states): a frame reads both inputs before
  // writing either output, so in-place processing is safe.
  float results[2];
  const int32_t poles = mPoleCount;
  for (uint32_t t = 0; t < n; ++t) {
    for (int c = 0; c < 2; ++c) {
      Channel& channel = mChannels[c];
      const float x = inputs[c][t];
      const float a = coefficients[c][t];
      const float u = x + feedback[t] * channel.mStages[poles - 1];
      float stageInput = u;
      float previousInput = channel.mPreviousInput;
      for (int32_t k = 0; k < poles; ++k) {
        const float y = -a * stageInput + previousInput + a * channel.mStages[k];
        previousInput = channel.mStages[k];
        channel.mStages[k] = y;
        stageInput = y;
      }
      channel.mPreviousInput = u;
      results[c] = (x + gain[t] * compensation[t] * stageInput) * norm[t];
    }
    for (int c = 0; c < 2; ++c)
      if (outputs[c] != nullptr)
        outputs[c][t] = results[c];
  }
  return true;
}

} // namespace Norvane::dsp
