// The band-limited triangle on crafted phase inputs: the naive shape and its width, the ramp
// residual of its corners, the jump and corner of hard-sync restarts, and the width range that
// keeps the slopes finite.

#include "dsp/PolyBlepResiduals.h"
#include "dsp/PolyBlepTriangle.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/oscillators/ShapeTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using Triangle = PolyBlepTriangleBase<1>;
using ::Norvane::Test::ClampUnitSigned;
using ::Norvane::Test::RestartInputs;
using ::Norvane::Test::RunShape;
using ::Norvane::Test::ShapeInputs;
using ::Norvane::Test::ShapeVoice;
using PolyBlep::BlampResidual;
using PolyBlep::BlepResidual;

TEST(PolyBlepTriangle, WithoutAntiAliasingTheSymmetricTriangleIsExact) {
  const ShapeInputs in({0.f, 0.25f, 0.5f, 0.75f, 0.125f, 0.625f, 0.9375f, 0.375f});
  for (const bool slave : {false, true}) {
    for (const bool fm : {false, true}) {
      const std::vector<float> out = RunShape<Triangle>({.aa = false, .slave = slave, .fm = fm}, in);
      const float expected[8] = {-1.f, 0.f, 1.f, 0.f, -0.5f, 0.5f, -0.75f, 0.5f};
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << slave << fm << " " << i;
    }
  }
}

// Half a sample on either side of the wrap corner and of the peak at 0.5: the corner value is
// lifted (or lowered) by S Q(0.5), S = bc |increment| = 0.04.
TEST(PolyBlepTriangle, FreeCornersGetTheRampResidualInEitherDirection) {
  const std::vector<float> phases = {0.985f, 0.995f, 0.005f, 0.015f, 0.485f, 0.495f, 0.505f, 0.515f};
  const float s = 0.04f;
  for (const bool fm : {false, true}) {
    for (const float inc : {0.01f, -0.01f}) {
      const std::vector<float> out = RunShape<Triangle>({.fm = fm}, ShapeInputs(phases, inc));
      EXPECT_NEAR(out[2], -0.97417f, 1e-5f) << fm << inc;
      EXPECT_GT(out[2], -0.98f);
      EXPECT_NEAR(out[1], -0.98f + s * BlampResidual(0.5f), 1e-5f);
      EXPECT_NEAR(out[0], -0.94f + s * BlampResidual(1.5f), 1e-5f);
      EXPECT_NEAR(out[5], 0.98f - s * BlampResidual(0.5f), 1e-5f); // the peak is rounded off
      EXPECT_NEAR(out[6], 0.98f - s * BlampResidual(0.5f), 1e-5f);
      EXPECT_LT(out[5], 0.98f);
    }
  }
}

// Restarts on crafted timing at increment 0.01 (S = 0.04 at w = 0.5), far from any natural
// corner: the expected residual R on the samples 1.5 and 0.5 before and 0.5 and 1.5 after.
TEST(PolyBlepTriangle, SlaveRestartAddsAJumpAndACornerOnBothSides) {
  const float s = 0.04f;
  const struct {
    const char* what;
    float before, restartPhase, increment;
    float jumpBefore, cornerBefore; // R before = jumpBefore P(tau_n) + cornerBefore S Q(tau_n)
    float jumpAfter, cornerAfter;   // R after = jumpAfter P(tau_s) + cornerAfter S Q(tau_s)
  } cases[] = {
      // From the falling part (v = 0) to h = 0 (v = -1): J = -1, slope change +2bc.
      {"0.75 to 0", 0.75f, 0.f, 0.01f, -0.5f, -1.f, 0.5f, -1.f},
      // Both on the rising part: a jump of 2b (h - B) = -0.4, no corner.
      {"0.2 to 0.1, rising part", 0.2f, 0.1f, 0.01f, -0.2f, 0.f, 0.2f, 0.f},
      // From the rising part to the falling part at the same value: a corner only (-2bc).
      {"0.25 to 0.75", 0.25f, 0.75f, 0.01f, 0.f, 1.f, 0.f, 1.f},
      // Falling phase from the rising part to the falling part: +2bc in the direction of travel.
      {"0.25 to 0.75, falling phase", 0.25f, 0.75f, -0.01f, 0.f, -1.f, 0.f, -1.f},
      {"0.4 to 0.4, nothing", 0.4f, 0.4f, 0.01f, 0.f, 0.f, 0.f, 0.f},
  };
  for (const auto& c : cases) {
    const ShapeInputs in = RestartInputs(c.before, c.restartPhase, c.increment);
    for (const bool fm : {false, true}) {
      const std::vector<float> out = RunShape<Triangle>({.slave = true, .fm = fm, .restartPhase = c.restartPhase}, in);
      auto naive = [&](int i) {
        const float p = in.phase[i];
        return p < 0.5f ? 4.f * p - 1.f : 3.f - 4.f * p;
      };
      auto expect = [&](int i, float r) {
        EXPECT_NEAR(out[i], ClampUnitSigned(naive(i) - r), 1e-5f) << c.what << (fm ? " FM" : "") << " sample " << i;
      };
      expect(0, 0.f);
      expect(1, c.jumpBefore * BlepResidual(1.5f) + c.cornerBefore * s * BlampResidual(1.5f));
      expect(2, c.jumpBefore * BlepResidual(0.5f) + c.cornerBefore * s * BlampResidual(0.5f));
      expect(3, c.jumpAfter * BlepResidual(0.5f) + c.cornerAfter * s * BlampResidual(0.5f));
      expect(4, c.jumpAfter * BlepResidual(1.5f) + c.cornerAfter * s * BlampResidual(1.5f));
      expect(5, 0.f);
    }
  }
}

// With the phase standing still only the restart's jump is corrected (the slope in time is 0).
TEST(PolyBlepTriangle, StandingSlaveCorrectsOnlyTheJump) {
  const ShapeInputs in = RestartInputs(0.75f, 0.f, 0.f);
  for (const bool fm : {false, true}) {
    const std::vector<float> out = RunShape<Triangle>({.slave = true, .fm = fm}, in);
    EXPECT_NEAR(out[1], 0.f + 0.5f * BlepResidual(1.5f), 1e-6f);
    EXPECT_NEAR(out[2], 0.f + 0.5f * BlepResidual(0.5f), 1e-6f);
    EXPECT_NEAR(out[3], -1.f - 0.5f * BlepResidual(0.5f), 1e-6f);
    EXPECT_NEAR(out[4], -1.f - 0.5f * BlepResidual(1.5f), 1e-6f);
    EXPECT_EQ(out[5], -1.f);
  }
}

// Input 5 is wrapped into [0, 1) and kept in [0.001, 0.999]; the peak (value +1) lands at the
// width, and the midpoints of both slopes cross 0.
TEST(PolyBlepTriangle, ModulatedWidthIsWrappedAndClamped) {
  const struct {
    float input, width;
  } cases[] = {{1.3f, 0.3f}, {0.f, 0.001f}, {-0.2f, 0.8f}, {0.5f, 0.5f}, {2.9995f, 0.999f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Triangle::WidthFromInput(c.input), c.width, 1e-6f) << c.input;
    ShapeInputs in({c.width, c.width / 2.f, (1.f + c.width) / 2.f, 0.f, 0.f, 0.f, 0.f, 0.f});
    in.width = std::vector<float>(8, c.input);
    for (const bool aa : {false, true}) {
      in.increment = std::vector<float>(8, 1e-7f); // far from every corner with anti-aliasing
      const std::vector<float> out = RunShape<Triangle>({.aa = aa, .pwm = true, .width = 0.5f}, in);
      EXPECT_NEAR(out[0], 1.f, 1e-3f) << c.input;
      EXPECT_NEAR(out[1], 0.f, 1e-3f) << c.input;
      EXPECT_NEAR(out[2], 0.f, 1e-3f) << c.input;
      EXPECT_NEAR(out[3], -1.f, 1e-3f);
    }
  }
  EXPECT_EQ(Triangle::WidthFromInput(std::nanf("")), 0.001f);
}

// A width parameter of 0 or 1 (or beyond) would make a slope infinite: it is kept in
// [0.001, 0.999], and every path renders finite samples.
TEST(PolyBlepTriangle, WidthParameterIsKeptInsideTheOpenRange) {
  ::Norvane::Test::DenormalFlushScope ftz;
  const struct {
    float param, width;
  } cases[] = {{0.f, 0.001f}, {1.f, 0.999f}, {-3.f, 0.001f}, {7.f, 0.999f}, {0.25f, 0.25f}};
  for (const auto& c : cases) {
    for (const float masterHz : {0.f, 900.f}) {
      for (const bool fm : {false, true}) {
        ShapeVoice<Triangle> voice({.masterHz = masterHz, .slaveHz = 2345.f, .fm = fm, .shapeFm = fm, .width = c.param});
        const std::vector<float> y = voice.Render(voice.shape, 4800);
        EXPECT_NEAR(voice.osc.GetWidth(), c.width, 1e-7f);
        for (size_t i = 0; i < y.size(); ++i)
          ASSERT_TRUE(std::isfinite(y[i])) << c.param << " " << masterHz << " " << fm << " " << i;
      }
    }
  }
}

// At w = 0.001 the triangle is nearly a falling saw: away from its edges it follows 1 - 2p.
TEST(PolyBlepTriangle, NarrowestModulatedWidthIsNearlyAFallingSaw) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float masterHz : {0.f, 700.f}) {
    for (const bool fm : {false, true}) {
      ShapeVoice<Triangle> voice({.masterHz = masterHz,
                                  .slaveHz = 1500.f,
                                  .fm = fm,
                                  .shapeFm = fm,
                                  .pwm = true,
                                  .restartPhase = 0.4f,
                                  .widthAt = [](uint32_t) { return 5.f; }});
      const std::vector<float> y = voice.Render(voice.shape, 4800);
      // The same voice again, for its phase.
      ShapeVoice<Triangle> again(voice.settings);
      const std::vector<float> p = again.Render(again.g[0], 4800);
      int compared = 0;
      for (size_t i = 0; i < y.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y[i])) << i;
        ASSERT_LE(std::fabs(y[i]), masterHz != 0.f ? 1.f : 1.1f) << i;
        // Restarts jump anywhere in the cycle: compare the free-running saw only.
        if (masterHz == 0.f && p[i] > 0.1f && p[i] < 0.9f) {
          EXPECT_NEAR(y[i], 1.f - 2.f * p[i], 3e-3f) << i;
          ++compared;
        }
      }
      if (masterHz == 0.f) {
        EXPECT_GT(compared, 3000);
      }
    }
  }
}

} // namespace
} // namespace Norvane::dsp
