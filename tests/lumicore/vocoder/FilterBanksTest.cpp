// The two vocoder filter banks measured on signals: the analysis layout and band gains, the
// synthesis bank's "Shift" glide and "Width" jump, their modulation inputs, and the summing of
// the bands.

#include "processor/AnalyzerFilterBank.h"
#include "processor/SynthesizerFilterBank.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace Norvane::Processor {
namespace {

using Bank = ParallelCascadedBiquadsSIMD<16, 2>;
using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;
using ::Norvane::Test::ToneMeter;

float Plain(Bank& bank, uint32_t group, uint32_t channel, uint32_t stage) {
  return bank.FindParam(Bank::ParamIndex(group, channel, stage))->GetPlain();
}

// Band centres of the fixed layout: sqrt(lo x up), edges a third of an octave apart from 159 Hz.
double Centre(uint32_t band) { return 159.0 * std::pow(2.0, (band - 0.5) / 3.0); }

// ---- Analysis bank

// Runs the analysis bank on a tone for 1.5 s and measures every band in the last 0.5 s.
std::array<double, 16> AnalysisGains(double frequency, float sampleRate = 48000.f) {
  constexpr uint32_t kBlock = 48;
  AnalyzerFilterBank bank;
  bank.Prepare(sampleRate, kBlock);
  ChannelSet in(1, kBlock), out(16, kBlock);
  auto context = MakeContext(in.Pointers(), 1, out.Pointers(), 16, kBlock);
  std::vector<ToneMeter> meters(16, ToneMeter(frequency, sampleRate));
  const uint64_t total = static_cast<uint64_t>(1.5 * sampleRate) / kBlock * kBlock;
  const uint64_t measureFrom = total - static_cast<uint64_t>(sampleRate) / 2;
  for (uint64_t t0 = 0; t0 < total; t0 += kBlock) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = Sine(frequency, sampleRate, t0 + i);
    dsp::RunChild(bank, context);
    if (t0 >= measureFrom)
      for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t i = 0; i < kBlock; ++i)
          meters[k].Add(out[k][i], t0 + i);
  }
  std::array<double, 16> gains{};
  for (uint32_t k = 0; k < 16; ++k)
    gains[k] = std::fabs(meters[k].Amplitude());
  return gains;
}

TEST(AnalyzerFilterBank, LayoutReadsBackAsTheBandTable) {
  AnalyzerFilterBank bank;
  Bank& filters = bank.GetBank();
  EXPECT_EQ(bank.mName, "AnalyzerFilterBank");
  EXPECT_EQ(filters.mName, "FilterBank");
  EXPECT_EQ(bank.GetParameterCount(), 128u);

  for (uint32_t stage = 0; stage < 2; ++stage) {
    EXPECT_EQ(Plain(filters, 0, 0, stage), 0.f);
    EXPECT_NEAR(Plain(filters, 1, 0, stage), 191.57, 0.01);
    EXPECT_FLOAT_EQ(Plain(filters, 2, 0, stage), 0.7416f);
    EXPECT_EQ(Plain(filters, 3, 0, stage), 1.f);
  }
  struct Row {
    uint32_t band;
    double below, above;
  };
  for (const Row& row : {Row{1, 162.72, 195.75}, Row{8, 820.04, 986.53}, Row{15, 4132.74, 4971.79}}) {
    EXPECT_NEAR(Plain(filters, 1, row.band, 0), row.below, 0.01) << "band " << row.band;
    EXPECT_NEAR(Plain(filters, 1, row.band, 1), row.above, 0.01) << "band " << row.band;
  }
  for (uint32_t k = 1; k < 16; ++k) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      EXPECT_EQ(Plain(filters, 0, k, stage), 1.f);
      EXPECT_NEAR(Plain(filters, 2, k, stage), 7.5633760, 1e-5);
      EXPECT_FLOAT_EQ(Plain(filters, 3, k, stage), -1.7857f);
    }
    // Third-octave spacing, the sections symmetric around the band's centre.
    EXPECT_NEAR(std::sqrt(Plain(filters, 1, k, 0) * Plain(filters, 1, k, 1)), Centre(k), Centre(k) * 1e-5);
  }
}

TEST(AnalyzerFilterBank, EachBandPassesItsCentre) {
  ::Norvane::Test::DenormalFlushScope flush;
  double previous = 2.0;
  for (uint32_t k = 1; k < 16; ++k) {
    const auto gains = AnalysisGains(Centre(k));
    if (k <= 8) {
      EXPECT_NEAR(gains[k], 1.08, 0.01) << "band " << k;
    }
    if (k == 15) {
      EXPECT_NEAR(gains[k], 0.99, 0.01);
    }
    // Above band 8 the bilinear warping lowers the gain band by band.
    if (k > 8) {
      EXPECT_LT(gains[k], previous) << "band " << k;
    }
    previous = gains[k];
  }
}

TEST(AnalyzerFilterBank, OneKilohertzFallsBetweenBandsEightAndNine) {
  ::Norvane::Test::DenormalFlushScope flush;
  const auto gains = AnalysisGains(1000.0);
  EXPECT_NEAR(gains[8], 0.98, 0.01);
  EXPECT_NEAR(gains[9], 0.82, 0.01);
  for (uint32_t k = 0; k < 16; ++k)
    if (k != 8 && k != 9) {
      EXPECT_LT(gains[k], 0.13) << "band " << k;
    }
}

TEST(AnalyzerFilterBank, DirectCurrentReachesOnlyTheLowBand) {
  ::Norvane::Test::DenormalFlushScope flush;
  const auto gains = AnalysisGains(0.0);
  EXPECT_NEAR(gains[0], 1.0, 1e-3);
  for (uint32_t k = 1; k < 16; ++k)
    EXPECT_LT(gains[k], 1e-4) << "band " << k;
}

// ---- Synthesis bank

constexpr uint32_t kShiftId = SynthesizerFilterBank::kShiftId;
constexpr uint32_t kWidthId = SynthesizerFilterBank::kWidthId;

// A synthesis bank driven block by block, with 16 band inputs and the two modulation inputs.
class SynthesisRig {
public:
  explicit SynthesisRig(float sampleRate = 48000.f, uint32_t block = 48)
      : mSampleRate(sampleRate), mBlock(block), mIn(16, block), mOut(1, block), mShiftMod(block, 0.f, false),
        mWidthMod(block, 0.f, false) {
    for (uint32_t k = 0; k < 16; ++k)
      mInputs[k] = mIn[k];
    mInputs[16] = mShiftMod.Data();
    mInputs[17] = mWidthMod.Data();
    mContext = MakeContext(mInputs.data(), 18, mOut.Pointers(), 1, block);
  }

  void Prepare(float shift, float width) {
    mBank.SetParameterPlain(kShiftId, shift);
    mBank.SetParameterPlain(kWidthId, width);
    mBank.Prepare(mSampleRate, mBlock);
  }
  void Block() { dsp::RunChild(mBank, mContext); }
  float LowPassCutoff() { return Plain(mBank.GetBank(), 1, 0, 0); }

  // The summed output's amplitude for a tone fed into the bands of the mask.
  double Gain(double frequency, uint32_t bandMask, double seconds = 1.0) {
    const auto blocks = static_cast<uint64_t>(seconds * mSampleRate) / mBlock;
    const uint64_t measuredBlocks = static_cast<uint64_t>(mSampleRate) / 4 / mBlock;
    ToneMeter meter(frequency, mSampleRate);
    for (uint64_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < mBlock; ++i) {
        const float x = Sine(frequency, mSampleRate, mTime + i);
        for (uint32_t k = 0; k < 16; ++k)
          mIn[k][i] = ((bandMask >> k) & 1u) != 0 ? x : 0.f;
      }
      Block();
      if (b + measuredBlocks >= blocks)
        for (uint32_t i = 0; i < mBlock; ++i)
          meter.Add(mOut[0][i], mTime + i);
      mTime += mBlock;
    }
    return meter.Amplitude();
  }

  float mSampleRate;
  uint32_t mBlock;
  SynthesizerFilterBank mBank;
  ChannelSet mIn, mOut;
  ModulationBuffer mShiftMod, mWidthMod;
  std::array<float*, 18> mInputs{};
  dsp::ProcessContext mContext;
  uint64_t mTime = 0;
};

TEST(SynthesizerFilterBank, NeutralLayoutEqualsTheAnalysisLayout) {
  SynthesisRig rig;
  EXPECT_EQ(rig.mBank.GetParameterCount(), 130u);
  EXPECT_EQ(rig.mBank.GetBank().mName, "ParallelBiquadSIMD");
  rig.Prepare(0.f, 0.f);
  rig.Block();
  AnalyzerFilterBank analysis;
  for (uint32_t id = 0; id < Bank::kParamCount; ++id)
    EXPECT_EQ(rig.mBank.GetBank().FindParam(id)->GetPlain(), analysis.GetBank().FindParam(id)->GetPlain())
        << "id " << id;
}

TEST(SynthesizerFilterBank, ShiftGlidesOneStepPerBlockThenLands) {
  // 15 ms is 15.03 blocks of 44 frames at 44.1 kHz.
  SynthesisRig rig(44100.f, 44);
  rig.Prepare(0.f, 0.f);
  rig.Block();
  const double start = rig.LowPassCutoff();
  EXPECT_NEAR(start, 191.57, 0.01);

  SynthesisRig up(44100.f, 44);
  up.Prepare(1.f, 0.f);
  up.Block();
  const float target = up.LowPassCutoff();
  EXPECT_NEAR(target, 274.70, 0.01);
  SynthesisRig down(44100.f, 44);
  down.Prepare(-1.f, 0.f);
  down.Block();
  EXPECT_NEAR(down.LowPassCutoff(), 108.44, 0.01);

  rig.mBank.SetParameterPlain(kShiftId, 1.f);
  rig.Block();
  EXPECT_NEAR((rig.LowPassCutoff() - start) / (target - start), 0.2829, 1e-4) << "one step";
  uint32_t blocksToSettle = 1;
  while ((target - rig.LowPassCutoff()) / (target - start) > std::exp(-5.0) && blocksToSettle < 100) {
    rig.Block();
    ++blocksToSettle;
  }
  EXPECT_GE(blocksToSettle, 14u);
  EXPECT_LE(blocksToSettle, 16u);
  for (uint32_t b = 0; b < 200; ++b) // the smoother snaps once within 1e-12 of its target
    rig.Block();
  EXPECT_EQ(rig.LowPassCutoff(), target) << "lands exactly";
  EXPECT_EQ(rig.mBank.GetCurrentShift(), 1.f);
}

TEST(SynthesizerFilterBank, ShiftMovesTheTopBand) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float shift;
    double passes;
  };
  for (const Case& c : {Case{-1.f, 2566.0}, Case{1.f, 6500.0}}) {
    SynthesisRig rig;
    rig.Prepare(c.shift, 0.f);
    EXPECT_GE(rig.Gain(c.passes, 1u << 15), 0.85) << "shift " << c.shift;
    rig.Prepare(c.shift, 0.f);
    EXPECT_LT(rig.Gain(4532.89, 1u << 15), 0.15) << "shift " << c.shift;
  }
}

TEST(SynthesizerFilterBank, WidthAppliesInTheNextBlock) {
  ::Norvane::Test::DenormalFlushScope flush;
  SynthesisRig rig;
  rig.Prepare(0.f, 0.f);
  rig.Block();
  struct Case {
    float width;
    double q;
  };
  for (const Case& c : {Case{-1.f, 35.26}, Case{1.f, 4.354}}) {
    rig.mBank.SetParameterPlain(kWidthId, c.width);
    rig.Block();
    for (uint32_t k = 1; k < 16; ++k)
      EXPECT_NEAR(Plain(rig.mBank.GetBank(), 2, k, 0), c.q, 0.01) << "width " << c.width << " band " << k;
  }

  const double centre = Centre(8);
  struct Response {
    float width;
    double centreGain, offCentreGain;
  };
  std::vector<Response> responses;
  for (float width : {-1.f, 0.f, 1.f}) {
    SynthesisRig narrow;
    narrow.Prepare(0.f, width);
    const double atCentre = narrow.Gain(centre, 1u << 8);
    const double above = narrow.Gain(centre * 1.1, 1u << 8);
    responses.push_back({width, atCentre, above});
    EXPECT_NEAR(atCentre, 1.07, 0.02) << "width " << width;
  }
  EXPECT_LT(responses[0].offCentreGain, 0.1);
  EXPECT_LT(responses[0].offCentreGain, responses[1].offCentreGain);
  EXPECT_LT(responses[1].offCentreGain, responses[2].offCentreGain);
}

TEST(SynthesizerFilterBank, ModulationInputs) {
  SynthesisRig plainHalf;
  plainHalf.Prepare(0.5f, 0.f);
  plainHalf.Block();
  SynthesisRig plainOne;
  plainOne.Prepare(1.f, 0.f);
  plainOne.Block();
  SynthesisRig plainZero;
  plainZero.Prepare(0.f, 0.f);
  plainZero.Block();

  struct Case {
    const char* what;
    float shift, modulation;
    bool marker;
    uint32_t inputs;
    SynthesisRig* reference;
  };
  const Case cases[] = {
      {"0.25 on plain 0 settles at plain 0.5", 0.f, 0.25f, true, 18, &plainHalf},
      {"past normalised 1 stops at plain 1", 0.6f, 0.75f, true, 18, &plainOne},
      {"16 inputs only: ignored", 0.f, 0.25f, true, 16, &plainZero},
      {"no marker: ignored", 0.f, 0.25f, false, 18, &plainZero},
  };
  for (const Case& c : cases) {
    SynthesisRig rig;
    ModulationBuffer shiftMod(rig.mBlock, c.modulation, c.marker);
    rig.mInputs[16] = shiftMod.Data();
    rig.mContext.mNbInputs = c.inputs;
    rig.Prepare(c.shift, 0.f);
    for (uint32_t b = 0; b < 200; ++b)
      rig.Block();
    for (uint32_t id = 0; id < Bank::kParamCount; ++id)
      ASSERT_EQ(rig.mBank.GetBank().FindParam(id)->GetPlain(), c.reference->mBank.GetBank().FindParam(id)->GetPlain())
          << c.what << ", id " << id;
  }
  // lo0 = 193.5 Hz at plain 0.5.
  EXPECT_NEAR(Plain(plainHalf.mBank.GetBank(), 1, 1, 0) * Plain(plainHalf.mBank.GetBank(), 1, 1, 1),
              193.5 * 193.5 * std::cbrt(2.0), 0.5);

  SynthesisRig widthRig;
  ModulationBuffer widthMod(widthRig.mBlock, 1.f);
  widthRig.mInputs[17] = widthMod.Data();
  widthRig.Prepare(0.f, 0.f); // normalised 0.5 + 1 stops at plain 1
  widthRig.Block();
  EXPECT_NEAR(Plain(widthRig.mBank.GetBank(), 2, 8, 0), 4.354, 0.01);
}

TEST(SynthesizerFilterBank, SumsWholeGroupsOfFourFrames) {
  SynthesisRig rig(48000.f, 48);
  rig.Prepare(0.f, 0.f);
  for (uint32_t k = 0; k < 16; ++k)
    for (uint32_t i = 0; i < 48; ++i)
      rig.mIn[k][i] = 1.f;
  rig.Block();
  std::fill(rig.mOut[0], rig.mOut[0] + 48, 7.f);
  rig.mContext.mNbFrames = 46;
  rig.Block();
  EXPECT_NE(rig.mOut[0][43], 0.f);
  EXPECT_EQ(rig.mOut[0][44], 0.f);
  EXPECT_EQ(rig.mOut[0][45], 0.f);
  EXPECT_EQ(rig.mOut[0][46], 7.f) << "nothing past the frame count";
  // A block longer than the prepared one is cut to the band buffer.
  std::vector<float> longOut(96, 7.f);
  float* outs[1] = {longOut.data()};
  std::vector<std::vector<float>> longIn(16, std::vector<float>(96, 1.f));
  float* ins[16];
  for (uint32_t k = 0; k < 16; ++k)
    ins[k] = longIn[k].data();
  auto longContext = MakeContext(ins, 16, outs, 1, 96);
  dsp::RunChild(rig.mBank, longContext);
  EXPECT_NE(longOut[47], 0.f);
  EXPECT_EQ(longOut[48], 0.f);
  EXPECT_EQ(longOut[95], 0.f);
}

} // namespace
} // namespace Norvane::Processor
