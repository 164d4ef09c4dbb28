#include "processor/VoicingDetectors.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Norvane::Processor {

namespace {

constexpr float kTwoPi = 6.2831855f;

uint32_t PaddedLength(uint32_t blockSize) { return blockSize == 0 ? 4u : ((blockSize - 1) & ~3u) + 4u; }

// Sizes `buffer` to `size`, giving memory back when it shrank.
void SizeScratch(dsp::AlignedFloatBuffer& buffer, size_t size) {
  if (size == 0) {
    buffer.Release();
    return;
  }
  if (size < buffer.Capacity())
    buffer.Reallocate(size);
  buffer.Resize(size);
}

dsp::ModuleParam Linear(std::string_view name, float min, float max, float value) {
  dsp::ModuleParam param{std::string(name)};
  param.Configure(MappingTools::PotardMappingUtils::kMappingLinear, min, max, 1.f, 0.5f, false);
  param.SetPlain(value);
  return param;
}

float SafeQ(float q) { return std::isfinite(q) && q > CookbookBiquad::kMinQ ? q : CookbookBiquad::kMinQ; }

float* Output(const dsp::ProcessContext& context, uint32_t k) {
  return context.mOutputs != nullptr && context.mNbOutputs > k ? context.mOutputs[k] : nullptr;
}

const float* Input(const dsp::ProcessContext& context, uint32_t k) {
  return context.mInputs != nullptr && context.mNbInputs > k ? context.mInputs[k] : nullptr;
}

} // namespace

void CookbookBiquad::SetHighPass(float frequency, float q, float sampleRate) {
  const float w = kTwoPi * frequency / sampleRate;
  const float s = std::sin(w), c = std::cos(w);
  const float alpha = s * 0.5f / SafeQ(q);
  b0 = b2 = (1.f + c) * 0.5f;
  b1 = -(1.f + c);
  a0 = 1.f + alpha;
  a1 = -2.f * c;
  a2 = 1.f - alpha;
}

void CookbookBiquad::SetLowPass(float frequency, float q, float sampleRate) {
  const float w = kTwoPi * frequency / sampleRate;
  const float s = std::sin(w), c = std::cos(w);
  const float alpha = s * 0.5f / SafeQ(q);
  b0 = b2 = (1.f - c) * 0.5f;
  b1 = 1.f - c;
  a0 = 1.f + alpha;
  a1 = -2.f * c;
  a2 = 1.f - alpha;
}

// ---- HissBuzzDiscriminator

HissBuzzDiscriminator::HissBuzzDiscriminator() : dsp::UnitModule("HissBuzzDiscriminator", 1, 2, kParamCount) {
  namespace names = dsp::ParamNames;
  AddParameter(Linear(names::HissBuzzDiscriminator[kFcLP], 1.f, 24000.f, 1833.142f));
  AddParameter(Linear(names::HissBuzzDiscriminator[kQLP], 0.f, 2.f, 0.73082f));
  AddParameter(Linear(names::HissBuzzDiscriminator[kFcHP], 1.f, 24000.f, 1860.4652f));
  AddParameter(Linear(names::HissBuzzDiscriminator[kQHP], -20.f, 2.f, 0.72008f));
  dsp::ModuleParam trimmer{std::string(names::HissBuzzDiscriminator[kHissBuzzTrimmer])};
  trimmer.SetNormalized(1.f);
  AddParameter(std::move(trimmer));
}

void HissBuzzDiscriminator::OnPrepare(float sampleRate, uint32_t blockSize) {
  for (RectifierFollowerHissBuzz* follower : {&mHighFollower, &mLowFollower})
    follower->Prepare(sampleRate, blockSize);
  mSampleRate = sampleRate;
  const uint32_t length = PaddedLength(blockSize);
  SizeScratch(mScratch, size_t{4} * length);
  mHigh = mScratch.Data();
  mLow = mHigh + length;
  mHighEnvelope = mLow + length;
  mLowEnvelope = mHighEnvelope + length;
}

void HissBuzzDiscriminator::OnReset(bool markChanged) {
  mHighFollower.Reset(markChanged);
  mLowFollower.Reset(markChanged);
  mHighBand.Clear();
  mLowBand.Clear();
}

bool HissBuzzDiscriminator::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kHissBuzzTrimmer)) {
    const float t = mParams[kHissBuzzTrimmer].GetPlain();
    mBias = (0.070484f - 0.140968f * t) / (0.047232f * t * (t - 1.f) - 1.f);
  }
  if (IsChanged(kFcHP) || IsChanged(kQHP))
    mHighBand.SetHighPass(mParams[kFcHP].GetPlain(), mParams[kQHP].GetPlain(), mSampleRate);
  if (IsChanged(kFcLP) || IsChanged(kQLP))
    mLowBand.SetLowPass(mParams[kFcLP].GetPlain(), mParams[kQLP].GetPlain(), mSampleRate);
  return true;
}

bool HissBuzzDiscriminator::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* in = Input(context, 0);
  float* buzz = Output(context, 0);
  float* hiss = Output(context, 1);
  if (in == nullptr || buzz == nullptr || hiss == nullptr || mHigh == nullptr)
    return true;
  // (Both outputs are written in full below: no need to clear them first.)
  CookbookBiquad high = mHighBand, low = mLowBand;
  for (uint32_t n = 0; n < frames; ++n) {
    mHigh[n] = high.Run(in[n]) * 2.f;
    mLow[n] = low.Run(in[n]) * 1.5909f;
  }
  mHighBand = high;
  mLowBand = low;
  // The two followers in one loop: their recursions are independent.
  float* highIn[1] = {mHigh};
  float* highOut[1] = {mHighEnvelope};
  dsp::ProcessContext highContext = context.WithChannels(highIn, 1, highOut, 1);
  float* lowIn[1] = {mLow};
  float* lowOut[1] = {mLowEnvelope};
  dsp::ProcessContext lowContext = context.WithChannels(lowIn, 1, lowOut, 1);
  const bool highReady = mHighFollower.UpdateParameters(highContext);
  const bool lowReady = mLowFollower.UpdateParameters(lowContext);
  if (highReady && lowReady) {
    RectifierFollowerHissBuzz::ProcessPair(mHighFollower, mHigh, mHighEnvelope, mLowFollower, mLow, mLowEnvelope,
                                           frames);
    for (RectifierFollowerHissBuzz* follower : {&mHighFollower, &mLowFollower}) {
      follower->mFirstBlock = false;
      follower->SetParametersChanged(false);
    }
  } else {
    dsp::RunChild(mHighFollower, highContext);
    dsp::RunChild(mLowFollower, lowContext);
  }
  for (uint32_t n = 0; n < frames; ++n) {
    const float d = mLowEnvelope[n] + mBias - mHighEnvelope[n];
    const float control = (std::fabs(d) < 1e-4f || d >= 0.f) ? kBuzz : kHiss;
    buzz[n] = control;
    hiss[n] = -control;
  }
  return true;
}

// ---- HFChannel

HFChannel::HFChannel() : dsp::UnitModule("HFChannel", 2, 1, kParamCount), mGate("VCAGate") {
  namespace names = dsp::ParamNames;
  AddParameter(Linear(names::HFChannel[kFcHP], 1.f, 24000.f, 5028.5923f));
  AddParameter(Linear(names::HFChannel[kQHP], 0.f, 2.f, 0.7102f));
  AddParameter(Linear(names::HFChannel[kH0HP], -10.f, 10.f, 1.592f));
  AddParameter(Linear(names::HFChannel[kFcLP], 1.f, 24000.f, 15005.f));
  AddParameter(Linear(names::HFChannel[kQLP], 0.f, 2.f, 0.70711f));
  dsp::ModuleParam mode{std::string(names::HFChannel[kHFMode]), 2u, 0.f, 1.f};
  mode.SetPlain(0.f);
  AddParameter(std::move(mode));
  AddParameter(dsp::ModuleParam{std::string(names::HFChannel[kHFLevel])});
  AddParameter(Linear(names::HFChannel[kAttackHF], 0.1f, 1600.f, 0.1f));
  AddParameter(Linear(names::HFChannel[kReleaseHF], 0.1f, 50.f, 0.1f));
  mGate.SetParameterPlain(VCAGate::kPot, 0.087402f);
  mGate.mInputScale = 10.438414f;
  mGate.mOutputScale = 39000.f;
}

void HFChannel::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mGate.Prepare(sampleRate, blockSize);
  mLevelSmoother.SetSampleRate(sampleRate, 1);
  const uint32_t length = PaddedLength(blockSize);
  SizeScratch(mScratch, size_t{3} * length);
  mBlockSize = blockSize;
  mBand = mScratch.Data();
  mGated = mBand + length;
  mOpenControl = mGated + length;
  std::fill_n(mOpenControl, blockSize, HissBuzzDiscriminator::kHiss);
}

void HFChannel::OnReset(bool markChanged) {
  mGate.Reset(markChanged);
  mLevelSmoother.Jump(mParams[kHFLevel].GetPlain());
  for (CookbookBiquad& stage : mStages)
    stage.Clear();
}

bool HFChannel::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kHFLevel))
    mLevelSmoother.SetTarget(mParams[kHFLevel].GetPlain());
  if (IsChanged(kFcHP) || IsChanged(kQHP)) {
    CookbookBiquad highPass;
    highPass.SetHighPass(mParams[kFcHP].GetPlain(), mParams[kQHP].GetPlain(), mSampleRate);
    for (uint32_t k = 0; k < 3; ++k) {
      CookbookBiquad& stage = mStages[k];
      stage.b0 = highPass.b0, stage.b1 = highPass.b1, stage.b2 = highPass.b2;
      stage.a0 = highPass.a0, stage.a1 = highPass.a1, stage.a2 = highPass.a2;
    }
  }
  if (IsChanged(kH0HP))
    mStage3Gain = mParams[kH0HP].GetPlain();
  if (IsChanged(kFcLP) || IsChanged(kQLP)) {
    CookbookBiquad& stage = mStages[3];
    CookbookBiquad lowPass;
    lowPass.SetLowPass(mParams[kFcLP].GetPlain(), mParams[kQLP].GetPlain(), mSampleRate);
    stage.b0 = lowPass.b0, stage.b1 = lowPass.b1, stage.b2 = lowPass.b2;
    stage.a0 = lowPass.a0, stage.a1 = lowPass.a1, stage.a2 = lowPass.a2;
  }
  if (IsChanged(kHFMode))
    mGateMode = static_cast<int32_t>(mParams[kHFMode].GetPlain());
  if (IsChanged(kAttackHF))
    mGate.SetParameterPlain(VCAGate::kFcGateAttack, mParams[kAttackHF].GetPlain());
  if (IsChanged(kReleaseHF))
    mGate.SetParameterPlain(VCAGate::kFcGateRelease, mParams[kReleaseHF].GetPlain());
  return true;
}

bool HFChannel::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* in = Input(context, 0);
  float* out = Output(context, 0);
  if (in == nullptr || out == nullptr || mBand == nullptr)
    return true;
  float* control = mGateMode == 0 ? const_cast<float*>(Input(context, 1)) : mOpenControl;
  if (control == nullptr)
    control = mOpenControl;
  // The stages run on copies, so that their history stays in registers across the stores.
  CookbookBiquad first = mStages[0], second = mStages[1];
  for (uint32_t n = 0; n < frames; ++n) {
    const float g = mLevelSmoother.Next();
    mBand[n] = 0.8912f * second.Run(first.Run(in[n], g));
  }
  mStages[0] = first;
  mStages[1] = second;
  float* gateIn[2] = {mBand, control};
  float* gateOut[1] = {mGated};
  dsp::ProcessContext gateContext = context.WithChannels(gateIn, 2, gateOut, 1);
  dsp::RunChild(mGate, gateContext);
  CookbookBiquad third = mStages[2], fourth = mStages[3];
  const float gain = mStage3Gain;
  for (uint32_t n = 0; n < frames; ++n)
    out[n] = fourth.Run(third.Run(mGated[n], gain));
  mStages[2] = third;
  mStages[3] = fourth;
  return true;
}

// ---- NoiseCarrierBalance

NoiseCarrierBalance::NoiseCarrierBalance() : dsp::UnitModule("NoiseCarrierBalance", 3, 2, kParamCount) {
  namespace names = dsp::ParamNames;
  AddParameter(dsp::ModuleParam{std::string(names::NoiseCarrierBalance[kBalance])});
  AddParameter(dsp::ModuleParam{std::string(names::NoiseCarrierBalance[kNoiseMix])});
  SetParameter(kNoiseMix, 0.f);
}

void NoiseCarrierBalance::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  mBalanceSmoother.SetSampleRate(sampleRate, 1);
  const float t = std::tan(49.998447f / sampleRate);
  const float c = 1.f / (1.f + t);
  mB0 = c;
  mB1 = -c;
  mA1 = -(1.f - t) * c;
}

void NoiseCarrierBalance::OnReset(bool /*markChanged*/) {
  mCarrierPath = {};
  mNoisePath = {};
}

bool NoiseCarrierBalance::UpdateParameters(dsp::ProcessContext& context) {
  const float* modulation = dsp::ActiveModulationInput(context, kBalanceModulationInput);
  const float balance =
      modulation != nullptr ? mParams[kBalance].GetModulated(modulation[0]) : mParams[kBalance].GetPlain();
  if (mFirstBlock)
    mBalanceSmoother.Jump(balance);
  mBalanceSmoother.SetTarget(balance);
  if (IsChanged(kNoiseMix))
    mMix = mParams[kNoiseMix].GetPlain() > 0.5f;
  return true;
}

bool NoiseCarrierBalance::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float* carrier = Input(context, 0);
  const float* noise = Input(context, 1);
  float* out0 = Output(context, 0);
  float* out1 = Output(context, 1);
  if (carrier == nullptr || noise == nullptr || out0 == nullptr || out1 == nullptr)
    return true;
  // The paths run on copies, so that their state stays in registers across the stores.
  const float b0 = mB0, b1 = mB1, a1 = mA1;
  FirstOrder carrierPath = mCarrierPath, noisePath = mNoisePath;
  const bool mix = mMix;
  for (uint32_t n = 0; n < frames; ++n) {
    const float beta = mBalanceSmoother.Next();
    const float gainA = std::clamp(2.f * beta, 0.f, 1.f);
    const float gainB = std::clamp(2.f * (1.f - beta), 0.f, 1.f);
    const float a = gainA * carrier[n];
    const float yA = b0 * a + b1 * carrierPath.x1 - a1 * carrierPath.y1;
    carrierPath = {a, yA};
    const float b = gainB * noise[n];
    const float yB = b0 * b + b1 * noisePath.x1 - a1 * noisePath.y1;
    noisePath = {b, yB};
    if (mix) {
      out0[n] = yA + yB;
      out1[n] = 0.f;
    } else {
      out0[n] = yA;
      out1[n] = yB;
    }
  }
  mCarrierPath = carrierPath;
  mNoisePath = noisePath;
  return true;
}

} // namespace Norvane::Processor
