#include "dsp/DelayLineBase.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Norvane::dsp {
namespace {

using Line = DelayLineBase<float>;

void WriteRamp(Line& line, int count, float start) {
  for (int i = 0; i < count; ++i)
    line.Write(start + static_cast<float>(i));
}

TEST(DelayLineTest, UnwrittenPositionsReadTheFillValueAfterResizeAndClear) {
  Line line;
  line.Resize(16);
  for (int d = 0; d <= 16; ++d)
    EXPECT_EQ(line.Sample(d), 0.f) << d;
  WriteRamp(line, 5, 1.f); // 1 .. 5, the newest at delay 1
  for (int d = 1; d <= 5; ++d)
    EXPECT_EQ(line.Sample(d), static_cast<float>(6 - d)) << d;
  for (int d = 6; d <= 16; ++d)
    EXPECT_EQ(line.Sample(d), 0.f) << d;

  WriteRamp(line, 40, 100.f); // wraps: every position written
  EXPECT_EQ(line.Sample(16), 124.f);
  line.Clear();
  for (int d = 0; d <= 16; ++d)
    EXPECT_EQ(line.Sample(d), 0.f) << d;
  WriteRamp(line, 3, 7.f);
  EXPECT_EQ(line.Sample(1), 9.f);
  EXPECT_EQ(line.Sample(3), 7.f);
  EXPECT_EQ(line.Sample(4), 0.f);
  EXPECT_EQ(line.Sample(16), 0.f);

  line.Resize(8);
  for (int d = 0; d <= 8; ++d)
    EXPECT_EQ(line.Sample(d), 0.f) << d;
}

TEST(DelayLineTest, LinearReadSpansDelayDToDPlusOne) {
  Line line;
  line.Resize(32);
  WriteRamp(line, 20, 0.f); // delay d holds 20 - d
  EXPECT_EQ(line.ReadLinear(4, 0.f), 16.f);
  EXPECT_EQ(line.ReadLinear(4, 1.f), 15.f);
  EXPECT_EQ(line.ReadLinear(4, 0.25f), 15.75f);
  // Polynomial reads meet the samples at both ends too.
  EXPECT_EQ(line.ReadPolynomial(4, 0.f), 16.f);
  EXPECT_NEAR(line.ReadPolynomial(4, 1.f), 15.f, 1e-5f);
}

// A 1 kHz sine at 48 kHz read half a sample between taps, against the ideal delay. Linear
// interpolation loses 1 - cos(pi / 48) of the amplitude; the polynomial is far closer and the
// allpass keeps the amplitude with a small phase error.
TEST(DelayLineTest, FractionalReadsOfASineMatchTheIdealDelay) {
  constexpr double kRate = 48000.0;
  constexpr double kW = 2.0 * std::numbers::pi * 1000.0 / kRate;
  constexpr int kDelay = 10;
  Line line;
  line.Resize(64);
  double linearError = 0.0, polynomialError = 0.0, allpassError = 0.0;
  for (int n = 0; n < 4800; ++n) {
    line.Write(static_cast<float>(std::sin(kW * n)));
    // Delay 1 is sample n, so delay d + 0.5 is sample n + 1 - d - 0.5.
    const double ideal = std::sin(kW * (n + 1 - kDelay - 0.5));
    const double linear = line.ReadLinear(kDelay, 0.5f);
    const double polynomial = line.ReadPolynomial(kDelay, 0.5f);
    const double allpass = line.ReadAllpass(kDelay, 0.5f);
    if (n >= 480) {
      linearError = std::max(linearError, std::fabs(linear - ideal));
      polynomialError = std::max(polynomialError, std::fabs(polynomial - ideal));
      allpassError = std::max(allpassError, std::fabs(allpass - ideal));
    }
  }
  EXPECT_LT(linearError, 2.3e-3);
  EXPECT_GT(linearError, 1.5e-3); // it is the lossy one
  EXPECT_LT(polynomialError, 2e-5);
  EXPECT_LT(polynomialError, linearError / 50.0);
  EXPECT_LT(allpassError, 1e-3);
}

// Wrapping by one addition holds only for delays within the line: longer (and negative) taps are
// held to it.
TEST(DelayLineTest, TapsOutsideTheLineAreHeldToIt) {
  Line line;
  line.Resize(8);
  WriteRamp(line, 13, 1.f); // delay d holds 14 - d for d in 1 .. 8
  EXPECT_EQ(line.Sample(8), 6.f);
  EXPECT_EQ(line.Sample(9), 6.f);
  EXPECT_EQ(line.Sample(1000000), 6.f);
  EXPECT_EQ(line.Sample(-1), line.Sample(0));
  EXPECT_EQ(line.Sample(-2000000000), line.Sample(0));
  EXPECT_TRUE(std::isfinite(line.ReadPolynomial(1, 0.5f)));
  EXPECT_TRUE(std::isfinite(line.ReadLinear(2147483647, 0.5f)));

  Line empty;
  empty.Write(3.f);
  EXPECT_EQ(empty.Sample(1), 0.f);
  EXPECT_EQ(empty.ReadAllpass(3, 0.2f), 0.f);
}

TEST(DelayLineTest, CopiesOwnTheirStorage) {
  Line line;
  line.Resize(4);
  WriteRamp(line, 2, 1.f);
  Line copy = line;
  copy.Write(50.f);
  EXPECT_EQ(copy.Sample(1), 50.f);
  EXPECT_EQ(line.Sample(1), 2.f);
  Line moved = std::move(copy);
  EXPECT_EQ(moved.Sample(1), 50.f);
}

TEST(DelayLineTest, ReadsAndWritesAllocateNothing) {
  Line line;
  line.Resize(4800);
  ::Norvane::Test::AllocationScope scope;
  float sum = 0.f;
  for (int i = 0; i < 20000; ++i) {
    line.Write(static_cast<float>(i % 17));
    sum += line.ReadLinear(i % 5000, 0.3f) + line.ReadAllpass(100, 0.7f) + line.ReadPolynomial(2000, 0.5f);
    if (i == 10000)
      line.Clear();
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

} // namespace
} // namespace Norvane::dsp
