// The modules of one vocoder channel wired as the channel wires them (preamps, analysis bank,
// followers, patch bay, VCAs, synthesis bank, gate, hiss/buzz follower), run for ten seconds
// with parameters and modulations moving: the audio path allocates nothing and the chain
// carries the modulator's bands onto the carrier.

#include "processor/AnalyzerFilterBank.h"
#include "processor/AnalyzerRectifiers.h"
#include "processor/PatchBay.h"
#include "processor/Preamps.h"
#include "processor/RectifierFollower.h"
#include "processor/SynthesizerFilterBank.h"
#include "processor/SynthesizerVCABank.h"
#include "processor/VCAGate.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

struct Channel {
  Channel()
      : mModulator(1, kBlock), mCarrier(2, kBlock), mPreamped(1, kBlock), mCarrierPreamped(1, kBlock),
        mAnalysed(1, kBlock), mBands(16, kBlock), mVcaOut(16, kBlock), mSynthOut(1, kBlock), mGated(1, kBlock),
        mHissBuzz(1, kBlock), mControl(1, kBlock), mModulation(kBlock, 0.f) {
    for (dsp::Module* module : std::initializer_list<dsp::Module*>{&mPreamp, &mCarrierPreamp, &mAnalyzer, &mAnalysis,
                                                                   &mRectifiers, &mPatchBay, &mVcas, &mSynthesis,
                                                                   &mGate, &mHissBuzzFollower})
      module->Prepare(kRate, kBlock);
    mPreamp.SetParameterPlain(PreampBase::kLevel, -6.f);
    mCarrierPreamp.SetParameterPlain(PreampBase::kLevel, -20.f);
    mSynthesis.SetParameterPlain(SynthesizerFilterBank::kShiftId, 0.f);
    mSynthesis.SetParameterPlain(SynthesizerFilterBank::kWidthId, 0.f);
    mGate.mInputScale = 12.019231f;
    mGate.mOutputScale = 20000.f;
    mGate.SetParameterPlain(VCAGate::kFcGateAttack, 200.f);
    mGate.SetParameterPlain(VCAGate::kFcGateRelease, 17.683884f);
  }

  // One block: modulator a 1 kHz tone (band 8), carrier a bright pulse train.
  void Block() {
    for (uint32_t i = 0; i < kBlock; ++i) {
      mModulator[0][i] = Sine(1000.0, kRate, mTime + i, 0.5);
      mCarrier[0][i] = ((mTime + i) % 219) < 20 ? 1.f : -0.1f;
      mControl[0][i] = (mTime / 24000) % 2 == 0 ? -3.f : 1.f;
    }
    mTime += kBlock;

    float* preampIn[2] = {mModulator[0], mModulation.Data()};
    auto preampContext = MakeContext(preampIn, 2, mPreamped.Pointers(), 1, kBlock);
    dsp::RunChild(mPreamp, preampContext);
    auto carrierContext = MakeContext(mCarrier.Pointers(), 1, mCarrierPreamped.Pointers(), 1, kBlock);
    dsp::RunChild(mCarrierPreamp, carrierContext);
    auto analyzerContext = MakeContext(mPreamped.Pointers(), 1, mAnalysed.Pointers(), 1, kBlock);
    dsp::RunChild(mAnalyzer, analyzerContext);
    auto analysisContext = MakeContext(mAnalysed.Pointers(), 1, mBands.Pointers(), 16, kBlock);
    dsp::RunChild(mAnalysis, analysisContext);

    std::array<float*, 18> rectifierIn{};
    for (uint32_t k = 0; k < 16; ++k)
      rectifierIn[k] = mBands[k];
    rectifierIn[16] = rectifierIn[17] = mModulation.Data();
    auto rectifierContext =
        MakeContext(rectifierIn.data(), 18, mPatchBay.GetSourceBuffers(), 32, kBlock);
    dsp::RunChild(mRectifiers, rectifierContext);

    float* holdIn[1] = {mModulation.Data()};
    auto patchContext = MakeContext(holdIn, 0, nullptr, 0, kBlock);
    dsp::RunChild(mPatchBay, patchContext);

    std::array<float*, 34> vcaIn{};
    for (uint32_t slot = 0; slot < 32; ++slot)
      vcaIn[slot] = mPatchBay.GetOutputBuffers()[slot];
    vcaIn[32] = mCarrierPreamped[0];
    vcaIn[33] = mCarrierPreamped[0];
    auto vcaContext = MakeContext(vcaIn.data(), 34, mVcaOut.Pointers(), 16, kBlock);
    dsp::RunChild(mVcas, vcaContext);

    std::array<float*, 18> synthIn{};
    for (uint32_t k = 0; k < 16; ++k)
      synthIn[k] = mVcaOut[k];
    synthIn[16] = synthIn[17] = mModulation.Data();
    auto synthContext = MakeContext(synthIn.data(), 18, mSynthOut.Pointers(), 1, kBlock);
    dsp::RunChild(mSynthesis, synthContext);

    float* gateIn[2] = {mSynthOut[0], mControl[0]};
    auto gateContext = MakeContext(gateIn, 2, mGated.Pointers(), 1, kBlock);
    dsp::RunChild(mGate, gateContext);
    auto hissBuzzContext = MakeContext(mAnalysed.Pointers(), 1, mHissBuzz.Pointers(), 1, kBlock);
    dsp::RunChild(mHissBuzzFollower, hissBuzzContext);
  }

  Preamp mPreamp;
  CarrierPreamp mCarrierPreamp;
  PreampAnalyzer mAnalyzer;
  AnalyzerFilterBank mAnalysis;
  AnalyzerRectifiers mRectifiers;
  PatchBay mPatchBay;
  SynthesizerVCABank mVcas;
  SynthesizerFilterBank mSynthesis;
  VCAGate mGate;
  RectifierFollowerHissBuzz mHissBuzzFollower;
  ChannelSet mModulator, mCarrier, mPreamped, mCarrierPreamped, mAnalysed, mBands, mVcaOut, mSynthOut, mGated,
      mHissBuzz, mControl;
  ModulationBuffer mModulation;
  uint64_t mTime = 0;
};

TEST(VocoderChannelModules, TenSecondsAllocateNothing) {
  ::Norvane::Test::DenormalFlushScope flush;
  Channel channel;
  std::array<double, 16> bandSums{};
  ::Norvane::Test::AllocationScope scope;
  const uint32_t blocks = static_cast<uint32_t>(10 * kRate) / kBlock;
  for (uint32_t b = 0; b < blocks; ++b) {
    // Parameters and modulations move between blocks, as the engine moves them.
    const uint32_t phase = b / 500;
    channel.mModulation.Data()[0] = 0.05f * static_cast<float>(phase % 5);
    channel.mPatchBay.SetParameter(PatchBay::kActivated, phase % 3 == 1 ? 1.f : 0.f);
    channel.mPatchBay.SetParameter(PatchBay::SwitchIndex(phase % 16, (phase * 7) % 16), phase % 2 == 0 ? 1.f : 0.f);
    channel.mPatchBay.SetParameter(PatchBay::kSampleHold, phase % 4 == 3 ? 1.f : 0.f);
    channel.mPatchBay.SetParameterPlain(PatchBay::kGainBand + phase % 16, 0.5f);
    channel.mSynthesis.SetParameter(SynthesizerFilterBank::kShiftId, 0.1f * static_cast<float>(phase % 10));
    channel.mSynthesis.SetParameter(SynthesizerFilterBank::kWidthId, 0.05f * static_cast<float>(phase % 20));
    channel.mRectifiers.SetParameter(AnalyzerRectifiers::kReleaseId, 0.02f * static_cast<float>(phase % 7));
    channel.mGate.SetParameter(VCAGate::kPot, 0.1f * static_cast<float>(phase % 10));
    if (b % 2000 == 1999)
      channel.mRectifiers.Reset(true);
    channel.Block();
    if (b >= 200 && b < 400) { // direct connection, no hold: band 8 carries the tone
      for (uint32_t k = 0; k < 16; ++k)
        bandSums[k] += channel.mRectifiers.GetBlockValues()[k];
    }
  }
  EXPECT_EQ(scope.Count(), 0);
  // 1 kHz lies in band 8, its neighbours taking the skirts of the analysis bands.
  for (uint32_t k = 0; k < 16; ++k) {
    if (k != 8) {
      EXPECT_LT(bandSums[k], bandSums[8]) << "band " << k;
    }
    if (k < 7 || k > 10) {
      EXPECT_LT(bandSums[k], 0.1 * bandSums[8]) << "band " << k;
    }
  }
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_TRUE(std::isfinite(channel.mGated[0][i]));
}

} // namespace
} // namespace Norvane::Processor
