#include "dsp/Smoothers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <ostream>
#include <vector>

namespace Norvane::dsp {
namespace {

// A slew limiter whose step is exactly 0.25: range 1 over 1 s at 4 Hz, one sample per step.
SmootherSRL QuarterStepSRL(float from, float to) {
  SmootherSRL srl(1.f, 1.f, 1);
  srl.SetSampleRate(4.f);
  srl.Jump(from);
  srl.SetTarget(to);
  return srl;
}

TEST(SmootherSRL, StepsByNextAndByBlock) {
  EXPECT_FLOAT_EQ(QuarterStepSRL(0.f, 1.f).mStep, 0.25f);
  struct Case {
    float from, to;
    std::vector<float> expected;
  };
  const Case cases[] = {{0.f, 1.f, {0.25f, 0.5f, 0.75f, 1.f, 1.f, 1.f, 1.f, 1.f}},
                        {1.f, 0.f, {0.75f, 0.5f, 0.25f, 0.f, 0.f, 0.f, 0.f, 0.f}},
                        {0.f, 0.6f, {0.25f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    SmootherSRL byNext = QuarterStepSRL(c.from, c.to);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_FLOAT_EQ(byNext.Next(), c.expected[i]) << "step " << i;

    SmootherSRL byBlock = QuarterStepSRL(c.from, c.to);
    float block[8];
    byBlock.ProcessBlock(block, 8);
    for (size_t i = 0; i < 8; ++i)
      EXPECT_FLOAT_EQ(block[i], c.expected[i]) << "value " << i;
    EXPECT_FLOAT_EQ(byBlock.GetCurrent(), c.to);
  }
}

TEST(SmootherSRL, FullRangeMoveTakesItsTime) {
  // 0.05 s at 48 kHz is 2400 samples, by Next, by blocks, and when one step stands for a block.
  SmootherSRL srl(0.05f, 1.f, 1);
  srl.SetSampleRate(48000.f);
  srl.Jump(0.f);
  srl.SetTarget(1.f);
  int samples = 0;
  while (srl.Next() != 1.f && samples < 10000)
    ++samples;
  EXPECT_NEAR(samples + 1, 2400, 1);

  srl.Jump(1.f);
  srl.SetTarget(0.f);
  std::vector<float> out(44 * 60);
  for (size_t b = 0; b < 60; ++b)
    srl.ProcessBlock(out.data() + 44 * b, 44);
  size_t firstAtTarget = 0;
  while (firstAtTarget < out.size() && out[firstAtTarget] != 0.f)
    ++firstAtTarget;
  EXPECT_NEAR(static_cast<double>(firstAtTarget + 1), 2400.0, 1.0);
  for (size_t i = 1; i < out.size(); ++i)
    ASSERT_LE(out[i], out[i - 1]) << "falls monotonically";

  SmootherSRL perBlock(0.05f, 1.f, 44);
  perBlock.SetSampleRate(48000.f, 44);
  perBlock.Jump(0.f);
  perBlock.SetTarget(1.f);
  int steps = 1;
  while (perBlock.Next() != 1.f && steps < 1000)
    ++steps;
  EXPECT_NEAR(steps * 44, 2400, 44);
}

TEST(SmootherLPF, JumpDecaysToEMinusFiveThenLandsExactly) {
  for (const double time : {0.005, 0.01, 0.1}) {
    SCOPED_TRACE(time);
    SmootherLPF lpf(time);
    lpf.SetSampleRate(48000.0);
    lpf.Jump(0.f);
    lpf.SetTarget(1.f);
    const int samples = static_cast<int>(std::lround(time * 48000.0));
    float value = 0.f;
    for (int i = 0; i < samples; ++i)
      value = lpf.Next();
    const double left = 1.0 - lpf.mCurrent;
    EXPECT_NEAR(left / std::exp(-5.0), 1.0, 1e-4);
    EXPECT_LT(value, 1.f);

    int more = 0;
    while (lpf.mCurrent != 1.0 && more < 1000000) {
      lpf.Next();
      ++more;
    }
    ASSERT_EQ(lpf.mCurrent, 1.0) << "lands on the target";
    for (int i = 0; i < 1000; ++i)
      ASSERT_EQ(lpf.Next(), 1.f);
  }
}

TEST(SmootherLPF, SettingTheSameTargetChangesNothing) {
  SmootherLPF a(0.01);
  a.SetSampleRate(44100.0);
  a.Jump(0.f);
  a.SetTarget(0.5f);
  for (int i = 0; i < 100; ++i)
    a.Next();
  SmootherLPF b = a;
  b.SetTarget(0.5f);
  EXPECT_EQ(b.mThreshold, a.mThreshold);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(a.Next(), b.Next()) << "step " << i;
}

TEST(SmootherInterpLPF, SetTargetComparesWithTheRampValue) {
  // Mid-ramp, the target equals the new value but the ramp value does not: the ramp restarts
  // from where it stands.
  SmootherInterpLPF s(0.01);
  s.SetSampleRate(44100.0);
  s.SetRampLength(10);
  s.Jump(0.f);
  s.SetTarget(1.f);
  for (int i = 0; i < 4; ++i)
    s.Next();
  EXPECT_NEAR(s.mRampValue, 0.4, 1e-12);
  s.SetTarget(1.f);
  EXPECT_EQ(s.mRampPos, 0);
  EXPECT_NEAR(s.mRampIncrement, 0.06, 1e-12);
  // Once the ramp value is on the target, the same value changes nothing.
  for (int i = 0; i < 20; ++i)
    s.Next();
  EXPECT_EQ(s.mRampValue, 1.0);
  const int pos = s.mRampPos;
  s.SetTarget(1.f);
  EXPECT_EQ(s.mRampPos, pos);
}

struct BlockCase {
  const char* name;
  int rampLength; // 0: plain SmootherLPF
  uint32_t blockSize;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class SmootherBlockForm : public ::testing::TestWithParam<BlockCase> {};

std::unique_ptr<SmootherLPF> MakeSmoother(const BlockCase& c) {
  std::unique_ptr<SmootherLPF> s;
  if (c.rampLength == 0) {
    s = std::make_unique<SmootherLPF>(0.005);
  } else {
    auto interp = std::make_unique<SmootherInterpLPF>(0.005);
    interp->SetRampLength(c.rampLength);
    s = std::move(interp);
  }
  s->SetSampleRate(44100.0);
  s->Jump(0.f);
  return s;
}

TEST_P(SmootherBlockForm, EqualsNextCalls) {
  const BlockCase& c = GetParam();
  auto byBlock = MakeSmoother(c);
  auto byNext = MakeSmoother(c);
  const float targets[] = {1.f, -0.5f, -0.5f, 0.25f, 3.f, 0.f};
  std::vector<float> block(c.blockSize);
  double worst = 0.0;
  for (const float target : targets) {
    byBlock->SetTarget(target);
    byNext->SetTarget(target);
    // Long enough to land: the settled path is part of the comparison.
    for (uint32_t b = 0; b < 3000 / c.blockSize; ++b) {
      byBlock->ProcessBlock(block.data(), c.blockSize);
      for (uint32_t i = 0; i < c.blockSize; ++i) {
        const float expected = byNext->Next();
        worst = std::max(worst, static_cast<double>(std::fabs(block[i] - expected)));
        ASSERT_NEAR(block[i], expected, 1e-6) << "target " << target << " block " << b << " value " << i;
      }
      ASSERT_NEAR(byBlock->mCurrent, byNext->mCurrent, 1e-6);
    }
    EXPECT_EQ(byBlock->mCurrent, static_cast<double>(target)) << "landed";
  }
  if (c.rampLength > 0) {
    const auto& a = static_cast<const SmootherInterpLPF&>(*byBlock);
    const auto& b = static_cast<const SmootherInterpLPF&>(*byNext);
    EXPECT_EQ(a.mRampPos, b.mRampPos);
    EXPECT_NEAR(a.mRampValue, b.mRampValue, 1e-9);
  }
  RecordProperty("worst", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(
    Smoothers, SmootherBlockForm,
    ::testing::Values(BlockCase{"Lpf44", 0, 44}, BlockCase{"Lpf8", 0, 8}, BlockCase{"Lpf6", 0, 6},
                      BlockCase{"InterpRamp1", 1, 44}, BlockCase{"InterpRampOnBlockBoundary", 44, 44},
                      BlockCase{"InterpRampOnSecondBoundary", 16, 8},
                      // A ramp ending inside a block: the block stops the ramp where Next does.
                      BlockCase{"InterpRampEndsInsideBlock", 30, 8}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(SmootherInterpLPF, RampAndLagAreMeasurable) {
  // A ramp of 441 steps (10 ms at 44.1 kHz) through a fast filter: the output reaches half the
  // jump near the ramp's middle and stays behind the ramp by about its steady lag.
  SmootherInterpLPF s(0.0005);
  s.SetSampleRate(44100.0);
  s.SetRampLength(441);
  s.Jump(0.f);
  s.SetTarget(1.f);
  std::vector<float> out(44 * 16);
  for (size_t b = 0; b < 16; ++b)
    s.ProcessBlock(out.data() + 44 * b, 44);
  const double p = std::exp(-5.0 / (44100.0 * 0.0005));
  const double lag = p * (1.0 / 441.0) / (1.0 - p);
  EXPECT_NEAR(out[299], 300.0 / 441.0 - lag, 1e-5);
  EXPECT_GT(out[440], 0.99f);
  EXPECT_LE(*std::max_element(out.begin(), out.end()), 1.f) << "no overshoot";
  EXPECT_EQ(out.back(), 1.f);
}

} // namespace
} // namespace Norvane::dsp
