#include "processor/BodeDozadazMono.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>

namespace Norvane::Processor {

namespace {

constexpr float kBuzzThreshold = -1.7626f; // below it the VCA gate starts to conduct

dsp::ModuleParam LinearParam(std::string_view name, float min, float max) {
  dsp::ModuleParam param{std::string(name)};
  param.Configure(MappingTools::PotardMappingUtils::kMappingLinear, min, max, 1.f, 0.5f, false);
  return param;
}

void SetupGate(VCAGate& gate) {
  gate.SetParameterPlain(VCAGate::kPot, 0.05178f);
  gate.mInputScale = 12.019231f;
  gate.mOutputScale = 20000.f;
}

} // namespace

BodeDozadazMono::BodeDozadazMono(std::string name) : BodeDozadazMonoChildren(std::move(name), 10, 3) {
  namespace names = dsp::ParamNames;
  dsp::ModuleParam noiseLevel{std::string(names::BodeDozadazMono[kNoiseLevel])};
  noiseLevel.Configure(MappingTools::PotardMappingUtils::kMappingExp, -24.f, 24.f, -3.f, 0.5f, false);
  noiseLevel.SetNormalized(0.f);
  AddParameter(std::move(noiseLevel));
  AddParameter(LinearParam(names::BodeDozadazMono[kNoiseGateAttack], 0.1f, 1600.f));
  AddParameter(LinearParam(names::BodeDozadazMono[kNoiseGateRelease], 0.1f, 50.f));
  AddParameter(LinearParam(names::BodeDozadazMono[kHFAttack], 0.1f, 1600.f));
  AddParameter(LinearParam(names::BodeDozadazMono[kHFRelease], 0.1f, 50.f));
  AddParameter(dsp::ModuleParam{std::string(names::BodeDozadazMono[kBuzzSwitched])});
  AddParameter(dsp::ModuleParam{std::string(names::BodeDozadazMono[kUnvoicedMode]), 2u, 0.f, 1.f});
  const uint32_t own = kChildParamCount;
  SetParameterPlain(own + kNoiseGateAttack, 40.5f);
  SetParameterPlain(own + kNoiseGateRelease, 1.95f);
  SetParameterPlain(own + kHFAttack, 37.7f);
  SetParameterPlain(own + kHFRelease, 3.43f);
  SetParameter(own + kBuzzSwitched, 0.f);

  GetNoiseGenerator().SetParameterPlain(dsp::NoiseGenerator::kNoiseType, 1.f);
  SetupGate(mCarrierGate);
  SetupGate(mNoiseGate);
  mCarrierGate.SetParameterPlain(VCAGate::kFcGateAttack, kFixedGateAttack);
  mCarrierGate.SetParameterPlain(VCAGate::kFcGateRelease, kFixedGateRelease);
}

void BodeDozadazMono::OnPrepare(float sampleRate, uint32_t blockSize) {
  mBlockSize = blockSize;
  mCarrierGate.Prepare(sampleRate, blockSize);
  mNoiseGate.Prepare(sampleRate, blockSize);
  mBuzzAttack.SetSampleRate(sampleRate, blockSize);
  mBuzzRelease.SetSampleRate(sampleRate, blockSize);
  mNoiseLevelSmoother.SetSampleRate(sampleRate, 1);

  const size_t length = blockSize == 0 ? 4u : ((blockSize - 1) & ~3u) + 4u;
  const size_t total = kBuffers * length;
  if (total < mScratch.Capacity())
    mScratch.Reallocate(total);
  mScratch.Resize(total);
  dsp::BufferAreas areas(mScratch.Data(), mScratch.Size(), length);
  mNoise = areas.Next();
  mBalance[0] = areas.Next();
  mBalance[1] = areas.Next();
  for (float*& band : mBands)
    band = areas.Next();
  for (float*& vca : mVcaOut)
    vca = areas.Next();
  mSynthesis = areas.Next();
  mControl[0] = areas.Next();
  mControl[1] = areas.Next();
  mAnalyzed = areas.Next();
  mHF = areas.Next();
  mCarrierGated = areas.Next();
  mNoiseGated = areas.Next();
  mOpenControl = areas.Next();
  std::fill_n(mOpenControl, blockSize, HissBuzzDiscriminator::kHiss);

  mNoiseShaping.Prepare(sampleRate);

  const float t = std::tan(5.0265484f / sampleRate);
  const float e = 1.f / (t + 1.f);
  mOb0 = e;
  mOb1 = -e;
  mOa1 = (t - 1.f) * e;

  const float w = 14451.326f / sampleRate;
  const float s = std::sin(w), c = std::cos(w);
  const float g = s * 0.70710355f;
  const float h = 1.f / (g + 1.f);
  mNb0 = mNb2 = (1.f + c) * 0.5f * h;
  mNb1 = -(1.f + c) * h;
  mNa1 = -2.f * c * h;
  mNa2 = (1.f - g) * h;
}

void BodeDozadazMono::OnReset(bool markChanged) {
  mCarrierGate.Reset(markChanged);
  mNoiseGate.Reset(markChanged);
  mBuzz = 1.f;
  mBuzzAttack.Jump(1.f);
  mBuzzRelease.Jump(1.f);
  mNoiseLevelSmoother.Jump(std::pow(10.f, mParams[kNoiseLevel].GetPlain() * 0.05f));
  mNoiseShaping.Clear();
  mNx1 = mNx2 = mNy1 = mNy2 = 0.f;
  mOx1 = mOy1 = 0.f;
}

bool BodeDozadazMono::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kUnvoicedMode))
    mGateTimingMode = static_cast<int32_t>(mParams[kUnvoicedMode].GetPlain());
  if (IsChanged(kNoiseGateAttack))
    mNoiseGateAttack = mParams[kNoiseGateAttack].GetPlain();
  if (IsChanged(kNoiseGateRelease))
    mNoiseGateRelease = mParams[kNoiseGateRelease].GetPlain();
  if (IsChanged(kHFAttack))
    mHFAttack = mParams[kHFAttack].GetPlain();
  if (IsChanged(kHFRelease))
    mHFRelease = mParams[kHFRelease].GetPlain();
  if (IsChanged(kNoiseLevel))
    mNoiseLevelSmoother.SetTarget(std::pow(10.f, mParams[kNoiseLevel].GetPlain() * 0.05f));
  if (IsChanged(kBuzzSwitched))
    mBuzzSwitched = mParams[kBuzzSwitched].GetPlain() > 0.5f;

  const bool fixed = mGateTimingMode == 0;
  mNoiseGate.SetParameterPlain(VCAGate::kFcGateAttack, fixed ? kFixedGateAttack : mNoiseGateAttack);
  mNoiseGate.SetParameterPlain(VCAGate::kFcGateRelease, fixed ? kFixedGateRelease : mNoiseGateRelease);
  HFChannel& hf = GetHFChannel();
  hf.SetParameterPlain(HFChannel::kAttackHF, fixed ? kFixedGateAttack : mHFAttack);
  hf.SetParameterPlain(HFChannel::kReleaseHF, fixed ? kFixedGateRelease : mHFRelease);

  const auto stretched = [](float time) {
    const float t = 5.f * time;
    return t > 1e-12f ? t : 1e-12f;
  };
  mBuzzAttack.mTime = stretched(GetRectifiers().GetAttack());
  mBuzzRelease.mTime = stretched(GetRectifiers().GetRelease());
  mBuzzAttack.UpdateCoefficients();
  mBuzzRelease.UpdateCoefficients();
  return true;
}

bool BodeDozadazMono::Process(dsp::ProcessContext& context) {
  if (mNoise == nullptr || context.mInputs == nullptr || context.mOutputs == nullptr)
    return true;
  const uint32_t frames = context.mNbFrames;
  float** in = context.mInputs;
  float** out = context.mOutputs;
  const auto run = [&context](dsp::Module& child, float** inputs, uint32_t nbInputs, float** outputs,
                              uint32_t nbOutputs) {
    dsp::ProcessContext childContext = context.WithChannels(inputs, nbInputs, outputs, nbOutputs);
    dsp::RunChild(child, childContext);
  };

  float* preampIn[2] = {in[1], in[8]};
  float* preampOut[1] = {out[2]};
  run(GetPreamp(), preampIn, 2, preampOut, 1);

  float* analyzerOut[1] = {mAnalyzed};
  run(GetChild<1>(), preampOut, 1, analyzerOut, 1);

  run(GetDiscriminator(), analyzerOut, 1, mControl, 2);

  // Discriminator output 1 is -15 while it reports buzz.
  const float voiced = mControl[1][0] < kBuzzThreshold ? 1.f : 0.f;
  if (voiced > mBuzz) {
    mBuzzAttack.SetTarget(voiced);
    mBuzz = mBuzzAttack.Next();
    mBuzzRelease.Jump(mBuzz);
  } else {
    mBuzzRelease.SetTarget(voiced);
    mBuzz = mBuzzRelease.Next();
    mBuzzAttack.Jump(mBuzz);
  }

  float* hfIn[2] = {mAnalyzed, mControl[0]};
  float* hfOut[1] = {mHF};
  run(GetHFChannel(), hfIn, 2, hfOut, 1);

  float* noiseIn[1] = {nullptr};
  float* noiseOut[1] = {mNoise};
  run(GetNoiseGenerator(), noiseIn, 1, noiseOut, 1);

  // The shaping filter, then the noise high-pass, each over the block with its history in
  // registers.
  mNoiseShaping.Process(mNoise, frames);
  {
    const float b0 = mNb0, b1 = mNb1, b2 = mNb2, a1 = mNa1, a2 = mNa2;
    float x1 = mNx1, x2 = mNx2, y1 = mNy1, y2 = mNy2;
    for (uint32_t n = 0; n < frames; ++n) {
      const float y = mNoise[n];
      const float z = b0 * y + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = y;
      y2 = y1;
      y1 = z;
      mNoise[n] = z;
    }
    mNx1 = x1, mNx2 = x2, mNy1 = y1, mNy2 = y2;
  }

  float* noiseGateIn[2] = {mNoise, mControl[0]};
  float* noiseGateOut[1] = {mNoiseGated};
  run(mNoiseGate, noiseGateIn, 2, noiseGateOut, 1);

  float* carrierIn[2] = {in[0], in[7]};
  float* carrierOut[1] = {out[1]};
  run(GetCarrierPreamp(), carrierIn, 2, carrierOut, 1);

  float* carrierGateIn[2] = {out[1], mOpenControl};
  float* carrierGateOut[1] = {mCarrierGated};
  run(mCarrierGate, carrierGateIn, 2, carrierGateOut, 1);

  float* balanceIn[3] = {mCarrierGated, mNoiseGated, in[4]};
  run(GetBalance(), balanceIn, 3, mBalance, 2);

  run(GetChild<2>(), analyzerOut, 1, mBands.data(), 16);

  PatchBay& patchBay = GetPatchBay();
  float* rectifierIn[18];
  std::copy(mBands.begin(), mBands.end(), rectifierIn);
  rectifierIn[16] = in[2];
  rectifierIn[17] = in[3];
  run(GetRectifiers(), rectifierIn, 18, patchBay.GetSourceBuffers(), PatchBay::kSlots);

  float* holdIn[1] = {in[9]};
  run(patchBay, holdIn, 1, nullptr, 0);

  float* vcaIn[34];
  std::copy_n(patchBay.GetOutputBuffers(), PatchBay::kSlots, vcaIn);
  vcaIn[SynthesizerVCABank::kCarrierA] = mBalance[0];
  vcaIn[SynthesizerVCABank::kCarrierB] = mBalance[1];
  run(GetChild<4>(), vcaIn, 34, mVcaOut.data(), 16);

  float* synthesisIn[18];
  std::copy(mVcaOut.begin(), mVcaOut.end(), synthesisIn);
  synthesisIn[16] = in[5];
  synthesisIn[17] = in[6];
  float* synthesisOut[1] = {mSynthesis};
  run(GetSynthesisBank(), synthesisIn, 18, synthesisOut, 1);

  float* result = out[0];
  const float b0 = mOb0, b1 = mOb1, a1 = mOa1;
  float x1 = mOx1, y1 = mOy1;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = -(mHF[n] + mSynthesis[n]);
    const float y = b0 * x + b1 * x1 - a1 * y1;
    x1 = x;
    y1 = y;
    result[n] = y;
  }
  mOx1 = x1;
  mOy1 = y1;
  return true;
}

} // namespace Norvane::Processor
