#include "basictools/math/mapping/CurveInterpolate.h"

#include <gtest/gtest.h>

#include <limits>

namespace Norvane::MappingTools {
namespace {

TEST(CurveInterpolate, DegenerateSegmentGivesTheMean) {
  EXPECT_EQ(CurveInterpolate(0.5f, 0.f, 0.5f, 1.f, 0.5f, 3.f), 0.5f);
  EXPECT_EQ(CurveInterpolate(2.f, -4.f, 2.f, 8.f, 7.f, 0.f), 2.f);
  EXPECT_EQ(CurveInterpolate(std::numeric_limits<float>::quiet_NaN(), 0.f, 1.f, 1.f, 0.5f, 0.f), 0.5f);
}

TEST(CurveInterpolate, CurveZeroIsTheUnlimitedStraightLine) {
  for (float x : {0.f, 0.25f, 0.5f, 1.f, 1.5f, -0.5f})
    EXPECT_FLOAT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, x, 0.f), x);
  EXPECT_FLOAT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, 0.25f, std::numeric_limits<float>::quiet_NaN()), 0.25f);
  EXPECT_FLOAT_EQ(CurveInterpolate(10.f, 2.f, 20.f, -2.f, 15.f, 0.f), 0.f);
}

TEST(CurveInterpolate, ExtremeCurvesAreSteps) {
  for (float x : {0.f, 0.01f, 0.5f, 0.99f, 1.f}) {
    EXPECT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, x, 1000.f), 0.f);
    EXPECT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, x, 5000.f), 0.f);
    EXPECT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, x, -1000.f), 1.f);
  }
}

TEST(CurveInterpolate, CurvesMeetTheEndsAndBendTheirWay) {
  struct Segment {
    float x0, y0, x1, y1;
  };
  for (const Segment& s : {Segment{0.f, 0.f, 1.f, 1.f}, Segment{2.f, 10.f, 6.f, -5.f}}) {
    for (float curve : {-5.f, -0.5f, 0.5f, 5.f, 999.f, -999.f}) {
      SCOPED_TRACE(curve);
      EXPECT_EQ(CurveInterpolate(s.x0, s.y0, s.x1, s.y1, s.x0, curve), s.y0);
      EXPECT_EQ(CurveInterpolate(s.x0, s.y0, s.x1, s.y1, s.x1, curve), s.y1);
      // Within the segment the curve stays between its end values and moves one way.
      float previous = s.y0;
      for (int i = 1; i <= 20; ++i) {
        const float x = s.x0 + (s.x1 - s.x0) * static_cast<float>(i) / 20.f;
        const float y = CurveInterpolate(s.x0, s.y0, s.x1, s.y1, x, curve);
        EXPECT_GE((y - previous) * (s.y1 - s.y0), 0.f) << "x = " << x;
        previous = y;
      }
    }
  }
  // A negative curve moves fast near x0: above the line at the middle; a positive one below.
  const float fast = CurveInterpolate(0.f, 0.f, 1.f, 1.f, 0.5f, -5.f);
  const float slow = CurveInterpolate(0.f, 0.f, 1.f, 1.f, 0.5f, 5.f);
  EXPECT_GT(fast, 0.5f);
  EXPECT_LT(slow, 0.5f);
  EXPECT_NEAR(fast, 1.f - slow, 1e-6f); // mirror images
  EXPECT_NEAR(fast, 0.9241418f, 1e-6f); // (1 - e^-2.5) / (1 - e^-5)
  // Outside the segment a curve is limited to the end values.
  EXPECT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, 2.f, -5.f), 1.f);
  EXPECT_EQ(CurveInterpolate(0.f, 0.f, 1.f, 1.f, -1.f, -5.f), 0.f);
}

} // namespace
} // namespace Norvane::MappingTools
