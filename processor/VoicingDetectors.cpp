#include "processor/VoicingDetectors.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/PairedChildren.h"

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

// One block of a discriminator: the two band filters (on copies, so that their history stays
// in registers) and the comparison of the followed bands.
struct HissBuzzDiscriminator::Block {
  Block(HissBuzzDiscriminator& discriminator, const dsp::ProcessContext& context)
      : d(discriminator), in(Input(context, 0)), buzz(Output(context, 0)), hiss(Output(context, 1)),
        high(discriminator.mHighBand), low(discriminator.mLowBand) {}
  bool Ready() const { return in != nullptr && buzz != nullptr && hiss != nullptr && d.mHigh != nullptr; }
  [[gnu::always_inline]] void Step(uint32_t n) {
    d.mHigh[n] = high.Run(in[n]) * 2.f;
    d.mLow[n] = low.Run(in[n]) * 1.5909f;
  }
  void Finish() {
    d.mHighBand = high;
    d.mLowBand = low;
  }
  void Compare(uint32_t frames) const {
    for (uint32_t n = 0; n < frames; ++n) {
      const float difference = d.mLowEnvelope[n] + d.mBias - d.mHighEnvelope[n];
      const float control = (std::fabs(difference) < 1e-4f || difference >= 0.f) ? kBuzz : kHiss;
      buzz[n] = control;
      hiss[n] = -control;
    }
  }

  HissBuzzDiscriminator& d;
  const float* in;
  float* buzz;
  float* hiss;
  CookbookBiquad high, low;
};

// The followers' channels: each band into its envelope.
struct HissBuzzDiscriminator::FollowerWiring {
  FollowerWiring(HissBuzzDiscriminator& d, const dsp::ProcessContext& context)
      : highIn{d.mHigh}, highOut{d.mHighEnvelope}, lowIn{d.mLow}, lowOut{d.mLowEnvelope},
        high(context.WithChannels(highIn, 1, highOut, 1)), low(context.WithChannels(lowIn, 1, lowOut, 1)) {}
  float* highIn[1];
  float* highOut[1];
  float* lowIn[1];
  float* lowOut[1];
  dsp::ProcessContext high, low;
};

bool HissBuzzDiscriminator::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  {
    Block block(*this, context);
    if (!block.Ready())
      return true;
    // (Both outputs are written in full: no need to clear them first.)
    for (uint32_t n = 0; n < frames; ++n)
      block.Step(n);
    block.Finish();
  }
  // The two followers in one loop: their recursions are independent.
  FollowerWiring wiring(*this, context);
  RunChildPair(mHighFollower, wiring.high, mLowFollower, wiring.low, [&] {
    RectifierFollowerHissBuzz::ProcessTogether<2>({&mHighFollower, &mLowFollower}, {mHigh, mLow},
                                                  {mHighEnvelope, mLowEnvelope}, frames);
  });
  Block(*this, context).Compare(frames);
  return true;
}

void HissBuzzDiscriminator::ProcessPair(HissBuzzDiscriminator& a, dsp::ProcessContext& ca, HissBuzzDiscriminator& b,
                                        dsp::ProcessContext& cb) {
  const uint32_t frames = ca.mNbFrames;
  {
    Block blockA(a, ca), blockB(b, cb);
    if (!blockA.Ready() || !blockB.Ready() || frames != cb.mNbFrames) {
      a.Process(ca);
      b.Process(cb);
      return;
    }
    StepTogether(blockA, blockB, frames);
    blockA.Finish();
    blockB.Finish();
  }
  // The four followers in one loop.
  FollowerWiring wiringA(a, ca), wiringB(b, cb);
  RunChildrenTogether<4>({&a.mHighFollower, &a.mLowFollower, &b.mHighFollower, &b.mLowFollower},
                         {&wiringA.high, &wiringA.low, &wiringB.high, &wiringB.low}, [&] {
                           RectifierFollowerHissBuzz::ProcessTogether<4>(
                               {&a.mHighFollower, &a.mLowFollower, &b.mHighFollower, &b.mLowFollower},
                               {a.mHigh, a.mLow, b.mHigh, b.mLow},
                               {a.mHighEnvelope, a.mLowEnvelope, b.mHighEnvelope, b.mLowEnvelope}, frames);
                         });
  Block(a, ca).Compare(frames);
  Block(b, cb).Compare(frames);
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

// One block of an HF channel: the level and the two high-pass stages in front of the gate, the
// stage with the gain and the low-pass behind it, each stage on a copy so that its history stays
// in registers.
struct HFChannel::Block {
  Block(HFChannel& channel, const dsp::ProcessContext& context)
      : c(channel), in(Input(context, 0)), out(Output(context, 0)), level(channel.mLevelSmoother),
        first(channel.mStages[0]), second(channel.mStages[1]), third(channel.mStages[2]), fourth(channel.mStages[3]),
        gain(channel.mStage3Gain) {}
  bool Ready() const { return in != nullptr && out != nullptr && c.mBand != nullptr; }
  [[gnu::always_inline]] void Front(uint32_t n) {
    const float g = level.Next();
    c.mBand[n] = 0.8912f * second.Run(first.Run(in[n], g));
  }
  [[gnu::always_inline]] void Back(uint32_t n) { out[n] = fourth.Run(third.Run(c.mGated[n], gain)); }
  void Finish() {
    c.mLevelSmoother = level;
    c.mStages[0] = first;
    c.mStages[1] = second;
    c.mStages[2] = third;
    c.mStages[3] = fourth;
  }

  HFChannel& c;
  const float* in;
  float* out;
  dsp::SmootherLPF level; // copies, so that their state stays in registers
  CookbookBiquad first, second, third, fourth;
  const float gain;
};

// The gate's channels: the band and the control (input 1 in gate mode 0, else held open).
struct HFChannel::GateWiring {
  GateWiring(HFChannel& channel, const dsp::ProcessContext& context)
      : in{channel.mBand, channel.mGateMode == 0 ? const_cast<float*>(Input(context, 1)) : channel.mOpenControl},
        out{channel.mGated} {
    if (in[1] == nullptr)
      in[1] = channel.mOpenControl;
    gate = context.WithChannels(in, 2, out, 1);
  }
  float* in[2];
  float* out[1];
  dsp::ProcessContext gate;
};

bool HFChannel::Process(dsp::ProcessContext& context) {
  Block block(*this, context);
  if (!block.Ready())
    return true;
  const uint32_t frames = context.mNbFrames;
  for (uint32_t n = 0; n < frames; ++n)
    block.Front(n);
  GateWiring wiring(*this, context);
  dsp::RunChild(mGate, wiring.gate);
  for (uint32_t n = 0; n < frames; ++n)
    block.Back(n);
  block.Finish();
  return true;
}

void HFChannel::ProcessPair(HFChannel& a, dsp::ProcessContext& ca, HFChannel& b, dsp::ProcessContext& cb) {
  const uint32_t frames = ca.mNbFrames;
  {
    Block blockA(a, ca), blockB(b, cb);
    if (!blockA.Ready() || !blockB.Ready() || frames != cb.mNbFrames) {
      a.Process(ca);
      b.Process(cb);
      return;
    }
    StepTogether(blockA, blockB, frames, &Block::Front);
    blockA.Finish();
    blockB.Finish();
  }
  GateWiring wiringA(a, ca), wiringB(b, cb);
  RunChildPair(a.mGate, wiringA.gate, b.mGate, wiringB.gate,
               [&] { VCAGate::ProcessPair(a.mGate, wiringA.gate, b.mGate, wiringB.gate); });
  Block blockA(a, ca), blockB(b, cb);
  StepTogether(blockA, blockB, frames, &Block::Back);
  blockA.Finish();
  blockB.Finish();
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

// One block of a balance, its two paths on copies so that their state stays in registers.
struct NoiseCarrierBalance::Block {
  Block(NoiseCarrierBalance& balance, const dsp::ProcessContext& context)
      : m(balance), carrier(Input(context, 0)), noise(Input(context, 1)), out0(Output(context, 0)),
        out1(Output(context, 1)), smoother(balance.mBalanceSmoother), b0(balance.mB0), b1(balance.mB1),
        a1(balance.mA1), carrierPath(balance.mCarrierPath), noisePath(balance.mNoisePath), mix(balance.mMix) {}
  bool Ready() const { return carrier != nullptr && noise != nullptr && out0 != nullptr && out1 != nullptr; }
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float beta = smoother.Next();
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
  void Finish() {
    m.mCarrierPath = carrierPath;
    m.mNoisePath = noisePath;
    m.mBalanceSmoother = smoother;
  }

  NoiseCarrierBalance& m;
  const float* carrier;
  const float* noise;
  float* out0;
  float* out1;
  dsp::SmootherLPF smoother; // a copy, so that its value stays in a register
  const float b0, b1, a1;
  FirstOrder carrierPath, noisePath;
  const bool mix;
};

bool NoiseCarrierBalance::Process(dsp::ProcessContext& context) {
  Block block(*this, context);
  if (!block.Ready())
    return true;
  for (uint32_t n = 0; n < context.mNbFrames; ++n)
    block.Step(n);
  block.Finish();
  return true;
}

void NoiseCarrierBalance::ProcessPair(NoiseCarrierBalance& a, dsp::ProcessContext& ca, NoiseCarrierBalance& b,
                                     dsp::ProcessContext& cb) {
  Block blockA(a, ca), blockB(b, cb);
  if (!blockA.Ready() || !blockB.Ready() || ca.mNbFrames != cb.mNbFrames) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  StepTogether(blockA, blockB, ca.mNbFrames);
  blockA.Finish();
  blockB.Finish();
}

} // namespace Norvane::Processor
