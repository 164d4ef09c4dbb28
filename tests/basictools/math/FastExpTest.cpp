// The fast exponential and logarithm of the envelope curves: accuracy over the curve range, the
// exact points the curves rely on, and the ends of the float range.

#include "basictools/math/FastExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Norvane {
namespace {

TEST(FastExp, TracksTheExponentialOverTheCurveRange) {
  double worst = 0.0;
  for (float x = -25.f; x <= 25.f; x += 0.0173f) {
    const double exact = std::exp(static_cast<double>(x));
    worst = std::max(worst, std::fabs(fastexp(x) - exact) / exact);
  }
  EXPECT_LT(worst, 1e-4);
  EXPECT_NEAR(fastexp(0.f), 1.f, 1e-4f);
  EXPECT_NEAR(fastexp(1.f), 2.7182817f, 3e-4f);
}

TEST(FastExp, IsMonotonicAcrossIntegerPowersOfTwo) {
  // The correction restarts at every power of two (positive and negative side alike).
  for (float x = -10.f; x < 10.f; x += 0.001f)
    ASSERT_LE(fastexp(x), fastexp(x + 0.001f)) << x;
}

TEST(FastExp, EndsOfTheRangeStayFiniteAndPositive) {
  for (float x : {-1000.f, -200.f, -88.f, 88.f, 89.f, 200.f, 1e30f, std::nanf("")}) {
    const float y = fastexp(x);
    EXPECT_TRUE(std::isfinite(y)) << x;
    EXPECT_GE(y, 0.f) << x;
  }
  EXPECT_LT(fastexp(-200.f), 1e-37f);
  EXPECT_GT(fastexp(200.f), 1e38f);
}

TEST(FastLog, TracksTheLogarithmAndInvertsFastExp) {
  for (float x = 1e-6f; x < 1e6f; x *= 1.037f)
    ASSERT_NEAR(fastlog(x), std::log(x), 2e-4f * std::max(1.f, std::fabs(std::log(x)))) << x;
  for (float x = -15.f; x <= 15.f; x += 0.25f)
    ASSERT_NEAR(fastlog(fastexp(x)), x, 1e-3f) << x;
}

} // namespace
} // namespace Norvane
