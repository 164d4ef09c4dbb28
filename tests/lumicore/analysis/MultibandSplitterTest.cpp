#include "dsp/MultibandSplitter.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;
using S = MultibandSplitter;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr size_t kIrLength = 24000;

enum Band { kLow = 0, kMid = 2, kHigh = 4 };

// The six outputs for a stereo impulse.
std::vector<Signal> Split(bool aOn, float a, bool bOn, float b, const Signal& input = {}) {
  S splitter;
  splitter.SetParameter(S::kLowOnOff, aOn ? 1.f : 0.f);
  splitter.SetParameter(S::kHighOnOff, bOn ? 1.f : 0.f);
  splitter.SetParameterPlain(S::kLowMidCrossover, a);
  splitter.SetParameterPlain(S::kMidHighCrossover, b);
  splitter.Prepare(kRate, kBlock);
  const Signal x = input.empty() ? ::Norvane::Test::Impulse(kIrLength) : input;
  return ::Norvane::Test::Render(splitter, {x, x}, 6, kBlock);
}

Signal Sum(const Signal& a, const Signal& b) {
  Signal s(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    s[i] = a[i] + b[i];
  return s;
}

double GainDb(const Signal& ir, double f) { return ::Norvane::Test::MagnitudeDbAt(ir, f, kRate); }

TEST(MultibandSplitterTest, CrossoverBandsSumFlatAndMeetSixDbDown) {
  struct Case {
    bool mAOn;
    bool mBOn;
    float mFrequency;
    Band mLower;
    Band mUpper;
  };
  // Crossover A alone splits low from mid; crossover B alone splits mid from high.
  for (const Case& c : {Case{true, false, 1000.f, kLow, kMid}, Case{true, false, 300.f, kLow, kMid},
                        Case{false, true, 2500.f, kMid, kHigh}}) {
    SCOPED_TRACE(testing::Message() << c.mFrequency << " Hz, A " << c.mAOn);
    const std::vector<Signal> out = Split(c.mAOn, c.mAOn ? c.mFrequency : 30.f, c.mBOn, c.mBOn ? c.mFrequency : 300.f);
    const Signal sum = Sum(out[c.mLower], out[c.mUpper]);
    for (double f : ::Norvane::Test::LogFrequencies(20.0, 20000.0, 40))
      EXPECT_NEAR(GainDb(sum, f), 0.0, 0.01) << f << " Hz";
    EXPECT_NEAR(GainDb(out[c.mLower], c.mFrequency), -6.02, 0.02);
    EXPECT_NEAR(GainDb(out[c.mUpper], c.mFrequency), -6.02, 0.02);
    // Fourth order: two octaves away each band is more than 40 dB down.
    EXPECT_LT(GainDb(out[c.mLower], c.mFrequency * 4.0), -40.0);
    EXPECT_LT(GainDb(out[c.mUpper], c.mFrequency / 4.0), -40.0);
    // The right channel is split alike.
    EXPECT_EQ(out[c.mLower + 1], out[c.mLower]);
  }
}

TEST(MultibandSplitterTest, BothCrossoversOffPassTheInputToMid) {
  const Signal input = ::Norvane::Test::Sine(440.0, kRate, 0.7, kBlock * 10);
  const std::vector<Signal> out = Split(false, 500.f, false, 5000.f, input);
  EXPECT_EQ(out[kMid], input);
  EXPECT_EQ(out[kMid + 1], input);
  for (Band b : {kLow, kHigh})
    for (float v : out[b])
      ASSERT_EQ(v, 0.f);
}

TEST(MultibandSplitterTest, OnlyCrossoverBLeavesLowSilent) {
  const std::vector<Signal> out = Split(false, 500.f, true, 3000.f);
  for (float v : out[kLow])
    ASSERT_EQ(v, 0.f);
  EXPECT_NEAR(GainDb(out[kMid], 100.0), 0.0, 0.01);
  EXPECT_NEAR(GainDb(out[kHigh], 15000.0), 0.0, 0.01);
}

TEST(MultibandSplitterTest, ThreeBandsEachPassTheirRange) {
  const std::vector<Signal> out = Split(true, 300.f, true, 4000.f);
  EXPECT_NEAR(GainDb(out[kLow], 30.0), 0.0, 0.05);
  EXPECT_LT(GainDb(out[kLow], 4000.0), -60.0);
  EXPECT_NEAR(GainDb(out[kMid], 1100.0), 0.0, 0.5);
  EXPECT_NEAR(GainDb(out[kHigh], 18000.0), 0.0, 0.05);
  EXPECT_LT(GainDb(out[kHigh], 300.0), -60.0);
}

TEST(MultibandSplitterTest, MonoLeavesTheRightOutputsUntouched) {
  S splitter;
  splitter.SetParameter(S::kLowOnOff, 1.f);
  splitter.SetParameter(S::kHighOnOff, 1.f);
  splitter.SetParameter(S::kStereo, 0.f);
  splitter.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(2, kBlock);
  ::Norvane::Test::BlockChannels out(6, kBlock);
  for (uint32_t c = 0; c < 6; ++c)
    for (uint32_t i = 0; i < kBlock; ++i)
      out[c][i] = 9.f;
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 100; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = in[1][i] = std::sin(0.2f * static_cast<float>(block * kBlock + i));
    if (block == 50)
      splitter.SetParameterPlain(S::kLowMidCrossover, 800.f);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(splitter, context);
  }
  EXPECT_EQ(scope.Count(), 0);
  for (uint32_t c : {1u, 3u, 5u})
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_EQ(out[c][i], 9.f);
  EXPECT_NE(out[0][3], 9.f);
}

TEST(MultibandSplitterTest, CrossoverAtOrPastNyquistStaysStable) {
  S splitter;
  splitter.FindParam(S::kMidHighCrossover)->Configure(1, 300.f, 40000.f, 1.f, 0.5f, false);
  splitter.SetParameter(S::kHighOnOff, 1.f);
  splitter.SetParameterPlain(S::kMidHighCrossover, 30000.f);
  splitter.Prepare(kRate, kBlock);
  const std::vector<Signal> out =
      ::Norvane::Test::Render(splitter, {::Norvane::Test::Impulse(4800), Signal(4800, 0.f)}, 6, kBlock);
  for (float v : out[kMid])
    ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(std::fabs(out[kMid].back()), 1e-6f);
}

} // namespace
} // namespace Norvane::dsp
