#include "dsp/ParamEq.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Norvane::dsp {
namespace {

using Eq = ParamEq<5>;
using ::Norvane::Test::Signal;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr size_t kIrLength = 16384;

struct BandSetting {
  uint32_t mBand;
  int mMode;
  float mGain;
  float mCutoff;
  float mQ;
};

void SetBand(Eq& eq, const BandSetting& s) {
  eq.SetParameter(Eq::kOn + s.mBand, 1.f);
  eq.SetParameterPlain(Eq::kMode + s.mBand, static_cast<float>(s.mMode));
  eq.SetParameterPlain(Eq::kGain + s.mBand, s.mGain);
  eq.SetParameterPlain(Eq::kCutoff + s.mBand, s.mCutoff);
  eq.SetParameterPlain(Eq::kQ + s.mBand, s.mQ);
}

// The left impulse response of an equaliser prepared with these bands.
Signal ImpulseResponse(float scale, const std::vector<BandSetting>& bands) {
  Eq eq;
  eq.SetParameter(Eq::kScale, scale);
  for (const BandSetting& band : bands)
    SetBand(eq, band);
  eq.Prepare(kRate, kBlock);
  return ::Norvane::Test::Render(eq, {::Norvane::Test::Impulse(kIrLength), Signal(kIrLength, 0.f)}, 2, kBlock)[0];
}

double GainDb(const Signal& ir, double frequency) { return ::Norvane::Test::MagnitudeDbAt(ir, frequency, kRate); }

TEST(ParamEqTest, ShelvesAndPeakAreFlatAtScaleZero) {
  const Signal ir = ImpulseResponse(0.f, {{0, Eq::kLowShelf, 20.f, 200.f, 0.7f},
                                          {1, Eq::kPeak, -20.f, 1000.f, 4.f},
                                          {2, Eq::kHighShelf, 15.f, 6000.f, 1.f}});
  for (double f : ::Norvane::Test::LogFrequencies(20.0, 20000.0, 40))
    EXPECT_NEAR(GainDb(ir, f), 0.0, 0.01) << f << " Hz";
}

TEST(ParamEqTest, PeakReachesItsGainAtTheCentre) {
  const Signal ir = ImpulseResponse(1.f, {{0, Eq::kPeak, 12.f, 1000.f, 1.f}});
  EXPECT_NEAR(GainDb(ir, 1000.0), 12.0, 0.1);
  EXPECT_NEAR(GainDb(ir, 20.0), 0.0, 0.1);
  EXPECT_NEAR(GainDb(ir, 20000.0), 0.0, 0.1);
}

TEST(ParamEqTest, ShelvesReachTheirGainAtTheirEndAndUnityAtTheOther) {
  const Signal low = ImpulseResponse(1.f, {{0, Eq::kLowShelf, -12.f, 1000.f, 0.7071f}});
  EXPECT_NEAR(GainDb(low, 20.0), -12.0, 0.1);
  EXPECT_NEAR(GainDb(low, 20000.0), 0.0, 0.1);
  const Signal high = ImpulseResponse(1.f, {{0, Eq::kHighShelf, -12.f, 1000.f, 0.7071f}});
  EXPECT_NEAR(GainDb(high, 20000.0), -12.0, 0.1);
  EXPECT_NEAR(GainDb(high, 20.0), 0.0, 0.1);
}

TEST(ParamEqTest, FilterModesAreThreeDbDownAtTheCutoffWhateverTheGain) {
  for (int mode : {Eq::kLowPass, Eq::kBandPass, Eq::kHighPass}) {
    SCOPED_TRACE(mode);
    const Signal quiet = ImpulseResponse(1.f, {{0, mode, -20.f, 2000.f, 0.7071f}});
    const Signal loud = ImpulseResponse(1.f, {{0, mode, 20.f, 2000.f, 0.7071f}});
    EXPECT_NEAR(GainDb(quiet, 2000.0), -3.01, 0.01);
    EXPECT_EQ(quiet, loud);
  }
}

TEST(ParamEqTest, AllBandsOffPassesTheSignalBitExactly) {
  Eq eq;
  eq.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(2, kBlock);
  ::Norvane::Test::BlockChannels out(2, kBlock);
  const float odd[] = {1e-40f, -0.f, std::numeric_limits<float>::max(), -1.5f};
  for (uint32_t i = 0; i < kBlock; ++i) {
    in[0][i] = odd[i % 4];
    in[1][i] = static_cast<float>(i) * 0.01f;
  }
  ProcessContext copy = ::Norvane::Test::MakeContext(in, out, kBlock);
  ASSERT_TRUE(RunChild(eq, copy));
  EXPECT_EQ(std::memcmp(in[0], out[0], kBlock * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(in[1], out[1], kBlock * sizeof(float)), 0);

  // In place.
  const std::vector<float> before0(in[0], in[0] + kBlock);
  ProcessContext inPlace = ::Norvane::Test::MakeContext(in, in, kBlock);
  ASSERT_TRUE(RunChild(eq, inPlace));
  EXPECT_EQ(std::memcmp(before0.data(), in[0], kBlock * sizeof(float)), 0);
}

TEST(ParamEqTest, MonoLeavesTheRightOutputUnwritten) {
  Eq eq;
  SetBand(eq, {0, Eq::kPeak, 6.f, 500.f, 1.f});
  eq.SetParameter(Eq::kStereo, 0.f);
  eq.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(2, kBlock);
  ::Norvane::Test::BlockChannels out(2, kBlock);
  for (uint32_t i = 0; i < kBlock; ++i) {
    in[0][i] = in[1][i] = std::sin(0.1f * static_cast<float>(i));
    out[1][i] = 42.f;
  }
  for (int block = 0; block < 4; ++block) {
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(eq, context);
  }
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_EQ(out[1][i], 42.f);
  EXPECT_NE(out[0][5], in[0][5]);
}

// Blocks of a steady sine; the band parameters may change before a block.
struct BlockRun {
  Eq mEq;
  ::Norvane::Test::BlockChannels mIn{2, kBlock};
  ::Norvane::Test::BlockChannels mOut{2, kBlock};
  uint64_t mSample = 0;

  Signal Next() {
    for (uint32_t i = 0; i < kBlock; ++i, ++mSample)
      mIn[0][i] = mIn[1][i] = static_cast<float>(std::sin(0.07 * static_cast<double>(mSample)));
    ProcessContext context = ::Norvane::Test::MakeContext(mIn, mOut, kBlock);
    RunChild(mEq, context);
    return Signal(mOut[0], mOut[0] + kBlock);
  }
  Signal G() const { return Buffer(ParamEqBand::kG); }
  Signal Buffer(ParamEqBand::Buffer which) const {
    const float* b = mEq.GetBand(0).GetBuffer(which);
    return Signal(b, b + kBlock);
  }
};

TEST(ParamEqTest, CutoffStepRampsLinearlyOverOneBlockThenHolds) {
  BlockRun run;
  SetBand(run.mEq, {0, Eq::kLowPass, 0.f, 500.f, 0.7071f});
  run.mEq.Prepare(kRate, kBlock);
  for (int i = 0; i < 4; ++i)
    run.Next();
  const float before = run.G()[0];
  run.mEq.SetParameterPlain(Eq::kCutoff, 4000.f);
  run.Next();
  const Signal ramp = run.G();
  run.Next();
  const Signal held = run.G();
  const float after = held[0];
  EXPECT_NEAR(after, std::tan(3.1415927f * 4000.f / kRate), 1e-5f);
  EXPECT_EQ(ramp[0], before);
  for (uint32_t j = 0; j < kBlock; ++j)
    EXPECT_NEAR(ramp[j], before + (after - before) * static_cast<float>(j) / kBlock, 1e-5f) << j;
  for (float g : held)
    EXPECT_EQ(g, after);
  run.Next();
  EXPECT_EQ(run.G(), held);
}

TEST(ParamEqTest, SmoothingGlidesTheCutoffOverItsTime) {
  BlockRun run;
  SetBand(run.mEq, {0, Eq::kLowPass, 0.f, 500.f, 0.7071f});
  run.mEq.SetParameter(Eq::kSmoothOn, 1.f);
  run.mEq.Prepare(kRate, kBlock);
  run.Next();
  const float start = run.G()[0];
  run.mEq.SetParameterPlain(Eq::kCutoff, 4000.f);
  const float end = std::tan(3.1415927f * 4000.f / kRate);
  // 0.02 s is 20 blocks of 1 ms: e^-5 of the (frequency) step is left then.
  std::vector<float> blockEnds;
  for (int i = 0; i < 30; ++i) {
    run.Next();
    blockEnds.push_back(run.G()[kBlock - 1]);
  }
  EXPECT_LT(blockEnds[0], start + 0.5f * (end - start));
  EXPECT_GT(blockEnds[18], start + 0.97f * (end - start));
  EXPECT_NEAR(blockEnds[29], end, 0.01f * (end - start));
  for (size_t i = 1; i < blockEnds.size(); ++i)
    EXPECT_GE(blockEnds[i], blockEnds[i - 1]);
}

TEST(ParamEqTest, ModeChangeClearsTheBandAndTakesItsCoefficientsAtOnce) {
  BlockRun run;
  SetBand(run.mEq, {0, Eq::kLowPass, 0.f, 800.f, 2.f});
  run.mEq.Prepare(kRate, kBlock);
  for (int i = 0; i < 10; ++i)
    run.Next();
  run.mEq.SetParameterPlain(Eq::kMode, static_cast<float>(Eq::kHighPass));
  const uint64_t switchSample = run.mSample;
  const Signal switched = run.Next();
  for (auto which : {ParamEqBand::kLowMix, ParamEqBand::kHighMix, ParamEqBand::kR, ParamEqBand::kG}) {
    const Signal b = run.Buffer(which);
    for (float v : b)
      EXPECT_EQ(v, b[0]) << which;
  }

  // A fresh high-pass band, started on the same block, gives the same samples.
  BlockRun fresh;
  SetBand(fresh.mEq, {0, Eq::kHighPass, 0.f, 800.f, 2.f});
  fresh.mEq.Prepare(kRate, kBlock);
  fresh.mSample = switchSample;
  EXPECT_EQ(fresh.Next(), switched);
}

// Leaving the peak mode recomputes the damping (which depends on the peak's gain) and the
// frequency factor: the band then answers like one set up in the new mode.
TEST(ParamEqTest, ModeChangeFromPeakAnswersLikeAFreshBand) {
  struct Case {
    int mFrom;
    int mTo;
  };
  for (const Case& c : {Case{Eq::kPeak, Eq::kLowShelf}, Case{Eq::kPeak, Eq::kLowPass},
                        Case{Eq::kLowShelf, Eq::kPeak}, Case{Eq::kHighShelf, Eq::kBandPass},
                        Case{Eq::kLowShelf, Eq::kHighPass}}) {
    SCOPED_TRACE(testing::Message() << c.mFrom << " -> " << c.mTo);
    Eq eq;
    eq.SetParameter(Eq::kScale, 1.f);
    SetBand(eq, {0, c.mFrom, 9.f, 1500.f, 0.7071f});
    eq.Prepare(kRate, kBlock);
    ::Norvane::Test::Render(eq, {Signal(kBlock * 4, 0.5f), Signal(kBlock * 4, 0.5f)}, 2, kBlock);
    eq.SetParameterPlain(Eq::kMode, static_cast<float>(c.mTo));
    // The mode change clears the state, so the impulse meets a band at rest.
    const Signal switched =
        ::Norvane::Test::Render(eq, {::Norvane::Test::Impulse(kIrLength), Signal(kIrLength, 0.f)}, 2, kBlock)[0];
    const Signal fresh = ImpulseResponse(1.f, {{0, c.mTo, 9.f, 1500.f, 0.7071f}});
    for (double f : ::Norvane::Test::LogFrequencies(30.0, 20000.0, 12))
      EXPECT_NEAR(GainDb(switched, f), GainDb(fresh, f), 0.01) << f << " Hz";
  }
}

TEST(ParamEqTest, ModulationInputsMoveTheirParameterOncePerBlock) {
  // Cutoff 1 modulated by +0.25 (normalised) answers like the cutoff set there.
  Eq reference;
  SetBand(reference, {0, Eq::kLowPass, 0.f, 1000.f, 0.7071f});
  const float base = reference.GetParameter(Eq::kCutoff);
  reference.SetParameter(Eq::kCutoff, base + 0.25f);
  reference.Prepare(kRate, kBlock);
  const Signal expected =
      ::Norvane::Test::Render(reference, {::Norvane::Test::Impulse(4800), Signal(4800, 0.f)}, 2, kBlock)[0];

  auto render = [&](float marker) {
    Eq eq;
    SetBand(eq, {0, Eq::kLowPass, 0.f, 1000.f, 0.7071f});
    eq.Prepare(kRate, kBlock);
    return ::Norvane::Test::Render(
        eq, {::Norvane::Test::Impulse(4800), Signal(4800, 0.f)}, 2, kBlock,
        [marker](uint32_t, ::Norvane::Test::BlockChannels& in) {
          in.SetMarker(Eq::kCutoffInput, marker);
          in[Eq::kCutoffInput][0] = 0.25f;
        },
        Eq::kQInput + 5 - 2)[0];
  };
  EXPECT_EQ(render(::Norvane::Test::kModulationMarker), expected);
  EXPECT_NE(render(0.f), expected); // no route: the marker is 0 and the input is ignored
}

TEST(ParamEqTest, LongBlockRunsAsConsecutivePreparedBlocks) {
  const Signal input = ::Norvane::Test::Sine(440.0, kRate, 0.5, kBlock * 40);
  auto render = [&](uint32_t block) {
    Eq eq;
    SetBand(eq, {0, Eq::kPeak, 8.f, 700.f, 3.f});
    SetBand(eq, {3, Eq::kHighShelf, -6.f, 3000.f, 0.7f});
    eq.SetParameter(Eq::kScale, 1.f);
    eq.Prepare(kRate, kBlock);
    return ::Norvane::Test::Render(eq, {input, input}, 2, block)[0];
  };
  EXPECT_EQ(render(kBlock * 4), render(kBlock));
}

TEST(ParamEqTest, UpdateAndProcessAllocateNothing) {
  ::Norvane::Test::DenormalFlushScope flush;
  Eq eq;
  for (uint32_t b = 0; b < 5; ++b)
    SetBand(eq, {b, static_cast<int>(b), 3.f, 200.f * static_cast<float>(b + 1), 1.f});
  eq.SetParameter(Eq::kScale, 1.f);
  eq.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(18, kBlock);
  ::Norvane::Test::BlockChannels out(2, kBlock);
  in.SetMarker(Eq::kGainInput + 2, ::Norvane::Test::kModulationMarker);
  in[Eq::kGainInput + 2][0] = 0.1f;
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 500; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = in[1][i] = std::sin(0.05f * static_cast<float>(block * kBlock + i));
    if (block % 50 == 10)
      eq.SetParameterPlain(Eq::kMode + static_cast<uint32_t>(block / 50) % 5, static_cast<float>(block % 6));
    if (block % 7 == 0)
      eq.SetParameterPlain(Eq::kCutoff + 1, 100.f + static_cast<float>(block));
    if (block == 200)
      eq.SetParameter(Eq::kSmoothOn, 1.f);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(eq, context);
  }
  EXPECT_EQ(scope.Count(), 0);
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_TRUE(std::isfinite(out[0][i]));
}

} // namespace
} // namespace Norvane::dsp
