#include "processor/BodeDozadazMono.h"

#include "basictools/math/mapping/PotardMappingUtils.h"
#include "dsp/ParamNameLists.h"
#include "processor/PairedChildren.h"
#include "processor/PreampBlocks.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

// The channel lists of one block's children, as Process wires them.
struct BodeDozadazMono::Wiring {
  Wiring(BodeDozadazMono& m, const dsp::ProcessContext& context)
      : context(context), in(context.mInputs), out(context.mOutputs), preampIn{in[1], in[8]}, preampOut{out[2]},
        analyzerOut{m.mAnalyzed}, hfIn{m.mAnalyzed, m.mControl[0]}, hfOut{m.mHF}, noiseOut{m.mNoise},
        noiseGateIn{m.mNoise, m.mControl[0]}, noiseGateOut{m.mNoiseGated}, carrierIn{in[0], in[7]},
        carrierOut{out[1]}, carrierGateIn{out[1], m.mOpenControl}, carrierGateOut{m.mCarrierGated},
        balanceIn{m.mCarrierGated, m.mNoiseGated, in[4]}, preamp(Child(preampIn, 2, preampOut, 1)),
        analyzer(Child(preampOut, 1, analyzerOut, 1)), discriminator(Child(analyzerOut, 1, m.mControl, 2)),
        hf(Child(hfIn, 2, hfOut, 1)), noise(Child(noiseIn, 1, noiseOut, 1)),
        noiseGate(Child(noiseGateIn, 2, noiseGateOut, 1)), carrier(Child(carrierIn, 2, carrierOut, 1)),
        carrierGate(Child(carrierGateIn, 2, carrierGateOut, 1)), balance(Child(balanceIn, 3, m.mBalance, 2)) {}

  dsp::ProcessContext Child(float** inputs, uint32_t nbInputs, float** outputs, uint32_t nbOutputs) const {
    return context.WithChannels(inputs, nbInputs, outputs, nbOutputs);
  }

  const dsp::ProcessContext& context;
  float** in;
  float** out;
  float* preampIn[2];
  float* preampOut[1];
  float* analyzerOut[1];
  float* hfIn[2];
  float* hfOut[1];
  float* noiseIn[1] = {nullptr}; // no colour modulation
  float* noiseOut[1];
  float* noiseGateIn[2];
  float* noiseGateOut[1];
  float* carrierIn[2];
  float* carrierOut[1];
  float* carrierGateIn[2];
  float* carrierGateOut[1];
  float* balanceIn[3];
  dsp::ProcessContext preamp, analyzer, discriminator, hf, noise, noiseGate, carrier, carrierGate, balance;
};

void BodeDozadazMono::TrackBuzz() {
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
}

// The noise high-pass of one block, frame by frame, its history in registers.
struct BodeDozadazMono::NoiseHighPass {
  explicit NoiseHighPass(BodeDozadazMono& channel)
      : m(channel), b0(channel.mNb0), b1(channel.mNb1), b2(channel.mNb2), a1(channel.mNa1), a2(channel.mNa2),
        x1(channel.mNx1), x2(channel.mNx2), y1(channel.mNy1), y2(channel.mNy2) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float y = m.mNoise[n];
    const float z = b0 * y + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = y;
    y2 = y1;
    y1 = z;
    m.mNoise[n] = z;
  }
  void Finish() { m.mNx1 = x1, m.mNx2 = x2, m.mNy1 = y1, m.mNy2 = y2; }

  BodeDozadazMono& m;
  const float b0, b1, b2, a1, a2;
  float x1, x2, y1, y2;
};

// The inverting, DC-blocking output stage of one block.
struct BodeDozadazMono::OutputStage {
  OutputStage(BodeDozadazMono& channel, float* result)
      : m(channel), result(result), b0(channel.mOb0), b1(channel.mOb1), a1(channel.mOa1), x1(channel.mOx1),
        y1(channel.mOy1) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float x = -(m.mHF[n] + m.mSynthesis[n]);
    const float y = b0 * x + b1 * x1 - a1 * y1;
    x1 = x;
    y1 = y;
    result[n] = y;
  }
  void Finish() {
    m.mOx1 = x1;
    m.mOy1 = y1;
  }

  BodeDozadazMono& m;
  float* result;
  const float b0, b1, a1;
  float x1, y1;
};

bool BodeDozadazMono::HostBuffersApart(const Wiring& w, uint32_t frames) const {
  // The two preamps' buffers from the host: neither output in the way of the other's input or
  // output, so that the preamps may run in one loop (each reads a frame before it writes it).
  const std::less<const float*> before;
  const auto overlap = [&](const float* x, const float* y) {
    return x != nullptr && y != nullptr && before(x, y + frames) && before(y, x + frames);
  };
  const float* modulatorIn = w.in[1];
  const float* carrierIn = w.in[0];
  const float* modulatorOut = w.out[2];
  const float* carrierOut = w.out[1];
  return !overlap(carrierOut, modulatorIn) && !overlap(modulatorOut, carrierIn) && !overlap(carrierOut, modulatorOut) &&
         !overlap(carrierOut, mNoise) && !overlap(modulatorOut, mNoise);
}

void BodeDozadazMono::RunBands(const Wiring& w) {
  float** in = w.in;
  const auto run = [&w](dsp::Module& child, float** inputs, uint32_t nbInputs, float** outputs, uint32_t nbOutputs) {
    dsp::ProcessContext childContext = w.Child(inputs, nbInputs, outputs, nbOutputs);
    dsp::RunChild(child, childContext);
  };
  float* analyzerOut[1] = {mAnalyzed};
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
}

bool BodeDozadazMono::Process(dsp::ProcessContext& context) {
  if (mNoise == nullptr || context.mInputs == nullptr || context.mOutputs == nullptr)
    return true;
  const uint32_t frames = context.mNbFrames;
  Wiring w(*this, context);
  dsp::RunChild(GetPreamp(), w.preamp);
  dsp::RunChild(GetChild<1>(), w.analyzer);
  dsp::RunChild(GetDiscriminator(), w.discriminator);
  TrackBuzz();
  dsp::RunChild(GetHFChannel(), w.hf);
  dsp::RunChild(GetNoiseGenerator(), w.noise);
  // The shaping filter, then the noise high-pass, each over the block.
  mNoiseShaping.Process(mNoise, frames);
  NoiseHighPass highPass(*this);
  for (uint32_t n = 0; n < frames; ++n)
    highPass.Step(n);
  highPass.Finish();
  dsp::RunChild(mNoiseGate, w.noiseGate);
  dsp::RunChild(GetCarrierPreamp(), w.carrier);
  dsp::RunChild(mCarrierGate, w.carrierGate);
  dsp::RunChild(GetBalance(), w.balance);
  RunBands(w);
  OutputStage output(*this, w.out[0]);
  for (uint32_t n = 0; n < frames; ++n)
    output.Step(n);
  output.Finish();
  return true;
}

void BodeDozadazMono::ProcessPair(BodeDozadazMono& a, dsp::ProcessContext& ca, BodeDozadazMono& b,
                                  dsp::ProcessContext& cb) {
  const auto ready = [](const BodeDozadazMono& m, const dsp::ProcessContext& c) {
    return m.mNoise != nullptr && c.mInputs != nullptr && c.mOutputs != nullptr;
  };
  const uint32_t frames = ca.mNbFrames;
  if (!ready(a, ca) || !ready(b, cb) || frames != cb.mNbFrames) {
    a.Process(ca);
    b.Process(cb);
    return;
  }
  // The steps of Process, each for both channels, the scalar recursions of the two in one loop;
  // the paths that do not wait for each other (modulator preamp, carrier preamp and noise
  // shaping; modulator high-pass and noise high-pass) also share their loops.
  Wiring wa(a, ca), wb(b, cb);
  dsp::RunChild(a.GetNoiseGenerator(), wa.noise);
  dsp::RunChild(b.GetNoiseGenerator(), wb.noise);
  const bool fused = a.HostBuffersApart(wa, frames) && b.HostBuffersApart(wb, frames);
  bool shaped = false;
  RunChildrenTogether<4>({&a.GetPreamp(), &b.GetPreamp(), &a.GetCarrierPreamp(), &b.GetCarrierPreamp()},
                         {&wa.preamp, &wb.preamp, &wa.carrier, &wb.carrier}, [&] {
                           if (!fused || !a.GetPreamp().IsPrepared() || !b.GetPreamp().IsPrepared()) {
                             Preamp::ProcessPair(a.GetPreamp(), wa.preamp, b.GetPreamp(), wb.preamp);
                             CarrierPreamp::ProcessPair(a.GetCarrierPreamp(), wa.carrier, b.GetCarrierPreamp(),
                                                        wb.carrier);
                             return;
                           }
                           Preamp::Block preampA(a.GetPreamp(), wa.preamp), preampB(b.GetPreamp(), wb.preamp);
                           CarrierPreamp::Block carrierA(a.GetCarrierPreamp(), wa.carrier),
                               carrierB(b.GetCarrierPreamp(), wb.carrier);
                           NoiseShapingFilter::Block noiseA(a.mNoiseShaping, a.mNoise),
                               noiseB(b.mNoiseShaping, b.mNoise);
                           for (uint32_t n = 0; n < frames; ++n) {
                             preampA.Step(n);
                             preampB.Step(n);
                             carrierA.Step(n);
                             carrierB.Step(n);
                             noiseA.Step(n);
                             noiseB.Step(n);
                           }
                           preampA.Finish(frames);
                           preampB.Finish(frames);
                           carrierA.Finish(frames);
                           carrierB.Finish(frames);
                           noiseA.Finish();
                           noiseB.Finish();
                           shaped = true;
                         });
  if (!shaped)
    NoiseShapingFilter::ProcessPair(a.mNoiseShaping, a.mNoise, b.mNoiseShaping, b.mNoise, frames);
  bool highPassed = false;
  RunChildPair(a.GetChild<1>(), wa.analyzer, b.GetChild<1>(), wb.analyzer, [&] {
    if (!a.GetChild<1>().IsPrepared() || !b.GetChild<1>().IsPrepared()) {
      PreampAnalyzer::ProcessPair(a.GetChild<1>(), wa.analyzer, b.GetChild<1>(), wb.analyzer);
      return;
    }
    PreampAnalyzer::Block analyzerA(a.GetChild<1>(), wa.analyzer), analyzerB(b.GetChild<1>(), wb.analyzer);
    NoiseHighPass noiseA(a), noiseB(b);
    for (uint32_t n = 0; n < frames; ++n) {
      analyzerA.Step(n);
      analyzerB.Step(n);
      noiseA.Step(n);
      noiseB.Step(n);
    }
    analyzerA.Finish();
    analyzerB.Finish();
    noiseA.Finish();
    noiseB.Finish();
    highPassed = true;
  });
  if (!highPassed) {
    NoiseHighPass noiseA(a), noiseB(b);
    StepTogether(noiseA, noiseB, frames);
    noiseA.Finish();
    noiseB.Finish();
  }
  RunChildPair(a.GetDiscriminator(), wa.discriminator, b.GetDiscriminator(), wb.discriminator, [&] {
    HissBuzzDiscriminator::ProcessPair(a.GetDiscriminator(), wa.discriminator, b.GetDiscriminator(), wb.discriminator);
  });
  a.TrackBuzz();
  b.TrackBuzz();
  RunChildPair(a.GetHFChannel(), wa.hf, b.GetHFChannel(), wb.hf,
               [&] { HFChannel::ProcessPair(a.GetHFChannel(), wa.hf, b.GetHFChannel(), wb.hf); });
  RunChildPair(a.mNoiseGate, wa.noiseGate, b.mNoiseGate, wb.noiseGate,
               [&] { VCAGate::ProcessPair(a.mNoiseGate, wa.noiseGate, b.mNoiseGate, wb.noiseGate); });
  RunChildPair(a.mCarrierGate, wa.carrierGate, b.mCarrierGate, wb.carrierGate,
               [&] { VCAGate::ProcessPair(a.mCarrierGate, wa.carrierGate, b.mCarrierGate, wb.carrierGate); });
  RunChildPair(a.GetBalance(), wa.balance, b.GetBalance(), wb.balance,
               [&] { NoiseCarrierBalance::ProcessPair(a.GetBalance(), wa.balance, b.GetBalance(), wb.balance); });
  // The band modules run sixteen bands side by side already.
  a.RunBands(wa);
  b.RunBands(wb);
  OutputStage outputA(a, wa.out[0]), outputB(b, wb.out[0]);
  StepTogether(outputA, outputB, frames);
  outputA.Finish();
  outputB.Finish();
}

} // namespace Norvane::Processor
