// The band-limited saw on crafted phase inputs: the naive ramp, the residual of the wrap in
// either direction, and the corrections of hard-sync restarts on both sides.

#include "dsp/PolyBlepResiduals.h"
#include "dsp/PolyBlepSaw.h"

#include "tests/lumicore/oscillators/ShapeTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using Saw = PolyBlepSawBase<1>;
using ::Norvane::Test::ClampUnitSigned;
using ::Norvane::Test::RestartInputs;
using ::Norvane::Test::RunShape;
using ::Norvane::Test::ShapeInputs;
using PolyBlep::BlepResidual;

TEST(PolyBlepSaw, WithoutAntiAliasingTheSawIsExactlyTheRamp) {
  std::vector<float> phases;
  for (int i = 0; i < 64; ++i)
    phases.push_back(static_cast<float>(i) / 64.f + 0.003f);
  for (const bool slave : {false, true}) {
    for (const bool fm : {false, true}) {
      const std::vector<float> out = RunShape<Saw>({.aa = false, .slave = slave, .fm = fm}, ShapeInputs(phases));
      for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 2.f * phases[i] - 1.f) << i;
    }
  }
}

// Half a sample on either side of the wrap: only the magnitude of the increment enters.
TEST(PolyBlepSaw, FreeWrapGetsTheStepResidualOnBothSidesInEitherDirection) {
  const std::vector<float> phases = {0.975f, 0.985f, 0.995f, 0.005f, 0.015f, 0.025f, 0.3f, 0.7f};
  for (const bool fm : {false, true}) {
    for (const float inc : {0.01f, -0.01f}) {
      const std::vector<float> out = RunShape<Saw>({.fm = fm}, ShapeInputs(phases, inc));
      EXPECT_NEAR(out[2], 0.5596f, 1e-4f) << fm << inc;
      EXPECT_NEAR(out[3], -0.5596f, 1e-4f) << fm << inc;
      EXPECT_NEAR(out[1], 0.97f + BlepResidual(1.5f), 1e-5f);
      EXPECT_NEAR(out[4], -0.97f - BlepResidual(1.5f), 1e-5f);
      EXPECT_NEAR(out[0], 0.95f, 1e-6f); // 2.5 samples away: naive
      EXPECT_NEAR(out[5], -0.95f, 1e-6f);
      EXPECT_NEAR(out[6], -0.4f, 1e-6f);
    }
  }
}

// Restarts on crafted timing, far from any wrap: the sample tau_s after a restart from B to h
// changes R by (B - h) P(tau_s), the sample tau_n before it by -(B - h) P(tau_n).
TEST(PolyBlepSaw, SlaveRestartJumpIsCorrectedOnBothSides) {
  const struct {
    const char* what;
    float before, restartPhase, increment;
  } cases[] = {
      {"0.75 to 0, a jump of -1.5", 0.75f, 0.f, 0.001f},
      {"0.2 to 0.6, rising jump", 0.2f, 0.6f, 0.001f},
      {"0.3 to 0.6, falling phase", 0.3f, 0.6f, -0.001f},
      {"B equal to h", 0.4f, 0.4f, 0.001f},
      {"B equal to h, falling phase", 0.4f, 0.4f, -0.001f},
      {"standing phase", 0.75f, 0.f, 0.f},
      {"standing phase, rising jump", 0.1f, 0.7f, 0.f},
  };
  for (const auto& c : cases) {
    const ShapeInputs in = RestartInputs(c.before, c.restartPhase, c.increment);
    const float jumpHalf = c.before - c.restartPhase; // -J/2
    for (const bool fm : {false, true}) {
      const std::vector<float> out = RunShape<Saw>({.slave = true, .fm = fm, .restartPhase = c.restartPhase}, in);
      auto expect = [&](int i, float r) {
        EXPECT_NEAR(out[i], ClampUnitSigned(in.phase[i] - (1.f - in.phase[i]) - r), 2e-6f)
            << c.what << (fm ? " FM" : "") << " sample " << i;
      };
      expect(0, 0.f);
      expect(1, -jumpHalf * BlepResidual(1.5f));
      expect(2, -jumpHalf * BlepResidual(0.5f));
      expect(3, jumpHalf * BlepResidual(0.5f));
      expect(4, jumpHalf * BlepResidual(1.5f));
      expect(5, 0.f);
    }
  }
}

// A restart just after a natural wrap: the wrap's residual is kept on both sides of it, and the
// wrap a restart pre-empts gets none.
TEST(PolyBlepSaw, SlaveKeepsTheWrapsARestartDoesNotCancel) {
  // Wrap half a sample before a restart to h = 0.5 (tau_n = 0.5 after the wrap sample).
  ShapeInputs in({0.985f, 0.995f, 0.005f, 0.505f, 0.515f, 0.525f, 0.535f, 0.545f}, 0.01f);
  in.toNext = {2.f + 0.5f, 1.5f, 0.5f, ::Norvane::Test::kNoRestart, 9.f, 9.f, 9.f, 9.f};
  in.restart[3] = 1.f;
  in.since = {9.f, 9.f, 9.f, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  const std::vector<float> out = RunShape<Saw>({.slave = true, .restartPhase = 0.5f}, in);
  // Before the restart: the restart's jump (B1 = 0.01, h = 0.5) and the wrap 0.5 samples ahead of
  // sample 1; after the wrap, the wrap 0.5 samples behind sample 2.
  const float b1 = 0.01f;
  EXPECT_NEAR(out[1], ClampUnitSigned(0.99f + BlepResidual(0.5f) + (b1 - 0.5f) * BlepResidual(1.5f)), 1e-5f);
  EXPECT_NEAR(out[2], ClampUnitSigned(-0.99f - BlepResidual(0.5f) + (b1 - 0.5f) * BlepResidual(0.5f)), 1e-5f);
  // After the restart: its jump, and the wrap now 1.5 and 2.5 samples behind.
  EXPECT_NEAR(out[3], ClampUnitSigned(0.01f - (b1 - 0.5f) * BlepResidual(0.5f) - BlepResidual(1.5f)), 1e-5f);
  EXPECT_NEAR(out[4], ClampUnitSigned(0.03f - (b1 - 0.5f) * BlepResidual(1.5f)), 1e-5f);
}

} // namespace
} // namespace Norvane::dsp
