// The shared residuals and phase wrap: P's span from -1 to 0, Q as P's integral, the four-lane
// forms against the scalar ones.

#include "dsp/PolyBlepResiduals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace Norvane::dsp::PolyBlep {
namespace {

TEST(PolyBlepResiduals, StepResidualRisesFromMinusOneToZeroAcrossTwoSamples) {
  EXPECT_EQ(BlepResidual(0.f), -1.f);
  EXPECT_NEAR(BlepResidual(2.f), 0.f, 1e-6f);
  const struct {
    float x, p;
  } points[] = {{0.5f, -0.4304f}, {1.f, -0.1057f}, {1.5f, -0.0097f}};
  for (const auto& point : points)
    EXPECT_NEAR(BlepResidual(point.x), point.p, 1e-4f) << point.x;
  float previous = BlepResidual(0.f);
  for (int i = 1; i <= 200; ++i) {
    const float value = BlepResidual(i * 0.01f);
    EXPECT_GE(value, previous) << i;
    previous = value;
  }
}

TEST(PolyBlepResiduals, RampResidualIsTheIntegralOfTheStepResidual) {
  EXPECT_NEAR(BlampResidual(0.f), 0.4966703f, 1e-7f);
  EXPECT_NEAR(BlampResidual(2.f), 0.f, 1e-6f);
  // Its numerical slope matches P, and P integrates back to it.
  double integral = 0.0;
  const double h = 1e-3;
  for (int i = 1; i < 2000; ++i) {
    const double x = i * h;
    const double slope = (BlampResidual(static_cast<float>(x + h)) - BlampResidual(static_cast<float>(x - h))) / (2 * h);
    EXPECT_NEAR(slope, BlepResidual(static_cast<float>(x)), 2e-3) << x;
  }
  for (int i = 0; i < 2000; ++i)
    integral += BlepResidual(static_cast<float>((i + 0.5) * h)) * h; // from 0 to 2
  EXPECT_NEAR(integral, -BlampResidual(0.f), 1e-5);
}

TEST(PolyBlepResiduals, FourLaneFormsMatchTheScalarOnes) {
  const float xs[] = {0.f, 0.37f, 1.f, 1.999f, 0.5f, 1.25f, 0.001f, 1.75f};
  for (int g = 0; g < 2; ++g) {
    const Lanes4 x = Lanes4::Load(xs + 4 * g);
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(BlepResidual(x).Lane(lane), BlepResidual(xs[4 * g + lane]));
      EXPECT_EQ(BlampResidual(x).Lane(lane), BlampResidual(xs[4 * g + lane]));
    }
  }
}

TEST(PolyBlepResiduals, PhaseWrapStaysInsideZeroToOne) {
  const struct {
    float x, wrapped;
  } cases[] = {{0.25f, 0.25f},   {1.f, 0.f},      {1.75f, 0.75f},        {-0.25f, 0.75f},
               {-1.f, 0.f},      {-1.25f, 0.75f}, {-1e-9f, kBelowOne},   {8388608.f, 0.f},
               {-9e9f, 0.f},     {NAN, 0.f},      {INFINITY, 0.f},       {3.5f, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_EQ(WrapPhase(c.x), c.wrapped) << c.x;
    EXPECT_EQ(WrapPhase(Lanes4(c.x)).Lane(2), c.wrapped) << c.x;
  }
}

TEST(PolyBlepResiduals, RestartPhasePredictionFollowsTheDirectionOfTravel) {
  EXPECT_NEAR(PredictRestartPhase(0.9f, 0.1f, 1.5f), 0.05f, 1e-6f); // wraps before the restart
  EXPECT_NEAR(PredictRestartPhase(0.5f, 0.1f, 1.5f), 0.65f, 1e-6f);
  EXPECT_NEAR(PredictRestartPhase(0.05f, -0.1f, 1.f), 0.95f, 1e-6f);
  EXPECT_NEAR(PredictRestartPhase(0.5f, -0.1f, 1.f), 0.4f, 1e-6f);
  EXPECT_EQ(PredictRestartPhase(0.3f, 0.f, 1.f), 0.3f);
  EXPECT_TRUE(IsZeroIncrement(0.f));
  EXPECT_TRUE(IsZeroIncrement(1e-39f));
  EXPECT_TRUE(IsZeroIncrement(NAN));
  EXPECT_FALSE(IsZeroIncrement(FLT_MIN));
}

} // namespace
} // namespace Norvane::dsp::PolyBlep
