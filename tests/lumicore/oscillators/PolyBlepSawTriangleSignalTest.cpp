// The saw and the triangle behind real phase generators: aliasing measured on 1 s renders,
// level and pitch, agreement of the FM and constant-increment paths, block-length independence,
// a robustness sweep of hard sync, FM and widths, lanes standing still under FM, and
// allocation-free processing.

#include "dsp/PolyBlepSaw.h"
#include "dsp/PolyBlepTriangle.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/oscillators/ShapeTestKit.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::kHasWidth;
using ::Norvane::Test::kShapeRate;
using ::Norvane::Test::RunShape;
using ::Norvane::Test::ShapeInputs;
using ::Norvane::Test::ShapeVoice;
using ::Norvane::Test::ShapeVoiceSettings;

constexpr double kPi = std::numbers::pi;

struct SawTraits {
  using Shape = PolyBlepSawBase<1>;
  static constexpr const char* kName = "saw";
  static constexpr double kMinAliasGainDb = 15.0;
  static constexpr double kMinSyncAliasGainDb = 15.0;
  // The ideal saw's fundamental has amplitude 2/pi.
  static double FundamentalPower() { return 2.0 / (kPi * kPi); }
};

struct TriangleTraits {
  using Shape = PolyBlepTriangleBase<1>;
  static constexpr const char* kName = "triangle";
  static constexpr double kMinAliasGainDb = 12.0;
  // A synced triangle's restart jumps are often small, so its naive aliasing can already be low:
  // the anti-aliased ratio is held to an absolute floor instead (see the test).
  static constexpr double kMinSyncAliasGainDb = 2.0;
  // The symmetric triangle's fundamental has amplitude 8/pi^2.
  static double FundamentalPower() { return 32.0 / (kPi * kPi * kPi * kPi); }
};

template <class Traits>
class PolyBlepSawTriangle : public ::testing::Test {};

using ShapeTypes = ::testing::Types<SawTraits, TriangleTraits>;
TYPED_TEST_SUITE(PolyBlepSawTriangle, ShapeTypes);

TYPED_TEST(PolyBlepSawTriangle, AntiAliasingImprovesTheSignalToAliasRatio) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float f0 : {1150.f, 3150.f, 5150.f, 8150.f}) {
    double ratio[2];
    for (const bool aa : {false, true}) {
      ShapeVoice<Shape> voice({.slaveHz = f0, .aa = aa});
      const std::vector<float> y = voice.Render(voice.shape, 48000);
      ratio[aa ? 1 : 0] = ::Norvane::Test::MeasureAliasing(y, f0, kShapeRate).RatioDb();
    }
    std::printf("[ aliasing ] %-8s %6.0f Hz: signal-to-alias %.1f dB naive, %.1f dB anti-aliased, +%.1f dB\n",
                TypeParam::kName, f0, ratio[0], ratio[1], ratio[1] - ratio[0]);
    this->RecordProperty(std::string("SAR_gain_dB_") + TypeParam::kName + "_" + std::to_string(static_cast<int>(f0)),
                         std::to_string(ratio[1] - ratio[0]));
    EXPECT_GE(ratio[1] - ratio[0], TypeParam::kMinAliasGainDb) << f0;
  }
}

// A hard-synced oscillator repeats with the master's cycle: its aliases fall between the
// master's harmonics, and the restart corrections must lower them too, to at least 27 dB below
// the signal.
TYPED_TEST(PolyBlepSawTriangle, AntiAliasingLowersTheAliasesOfHardSync) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  const struct {
    float masterHz, slaveHz, width, restartPhase;
  } cases[] = {{1150.f, 2737.f, 0.5f, 0.f}, {1150.f, -2737.f, 0.5f, 0.f}, {2150.f, 3311.f, 0.3f, 0.6f},
               {2150.f, -3311.f, 0.7f, 0.2f}};
  for (const auto& c : cases) {
    for (const bool fm : {false, true}) {
      double ratio[2];
      for (const bool aa : {false, true}) {
        ShapeVoice<Shape> voice({.masterHz = c.masterHz,
                                 .slaveHz = c.slaveHz,
                                 .fm = fm,
                                 .shapeFm = fm,
                                 .aa = aa,
                                 .width = c.width,
                                 .restartPhase = c.restartPhase});
        const std::vector<float> y = voice.Render(voice.shape, 48000);
        ratio[aa ? 1 : 0] = ::Norvane::Test::MeasureAliasing(y, c.masterHz, kShapeRate).RatioDb();
      }
      std::printf("[ aliasing ] %-8s sync %6.0f -> %6.0f Hz%s: %.1f dB naive, %.1f dB anti-aliased, +%.1f dB\n",
                  TypeParam::kName, c.masterHz, c.slaveHz, fm ? " FM" : "", ratio[0], ratio[1], ratio[1] - ratio[0]);
      EXPECT_GE(ratio[1] - ratio[0], TypeParam::kMinSyncAliasGainDb) << c.masterHz << " " << c.slaveHz << " " << fm;
      EXPECT_GE(ratio[1], 27.0) << c.masterHz << " " << c.slaveHz << " " << fm;
    }
  }
}

// At a low pitch the band-limited shape keeps the ideal waveform's level and fundamental, and
// its pitch is the generator's (with and without FM, before and after the post filter).
TYPED_TEST(PolyBlepSawTriangle, LevelAndPitchMatchTheIdealWaveform) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float fmHz : {0.f, 50.f}) {
    ShapeVoice<Shape> voice({.slaveHz = 150.f, .fm = true, .shapeFm = fmHz != 0.f, .fmAt = [fmHz](uint32_t) { return fmHz; }});
    const std::vector<float> y = voice.Render(voice.shape, 48000);
    double power = 0.0;
    for (float v : y)
      power += static_cast<double>(v) * v;
    power /= static_cast<double>(y.size());
    const double f0 = 150.0 + fmHz;
    EXPECT_NEAR(10.0 * std::log10(power), 10.0 * std::log10(1.0 / 3.0), 0.1) << fmHz; // RMS 1/sqrt(3)
    const double fundamental = ::Norvane::Test::ComponentPower(y, f0, kShapeRate);
    EXPECT_NEAR(10.0 * std::log10(fundamental), 10.0 * std::log10(TypeParam::FundamentalPower()), 0.05) << fmHz;
    EXPECT_NEAR(::Norvane::Test::MeasureFrequency(y, kShapeRate), f0, 0.01) << fmHz;
    ShapeVoice<Shape> filtered({.slaveHz = 1000.f, .fm = true, .fmAt = [fmHz](uint32_t) { return fmHz; }});
    std::vector<float> z = filtered.Render(filtered.filtered, 48000);
    z.erase(z.begin(), z.begin() + 480); // past the filter's start from silence
    EXPECT_NEAR(::Norvane::Test::MeasureFrequency(z, kShapeRate), 1000.0 + fmHz, 0.05) << fmHz;
  }
}

// With a constant increment the FM paths (four lanes when free, scalar when slave) compute the
// same samples as the FM-off four-lane paths.
TYPED_TEST(PolyBlepSawTriangle, FmPathsAgreeWithTheConstantIncrementPaths) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float hz : {1234.f, -2345.f, 0.f}) {
    for (const float masterHz : {0.f, 700.f, 3100.f}) {
      for (const bool pwm : {false, true}) {
        if (pwm && !kHasWidth<Shape>)
          continue;
        ShapeVoiceSettings s{.masterHz = masterHz, .slaveHz = hz, .pwm = pwm, .width = 0.4f, .restartPhase = 0.35f};
        s.widthAt = [](uint32_t i) { return 0.5f + 0.45f * std::sin(0.01f * static_cast<float>(i)); };
        ShapeVoice<Shape> constant(s);
        s.shapeFm = true;
        ShapeVoice<Shape> modulated(s);
        const std::vector<float> a = constant.Render(constant.shape, 4800);
        const std::vector<float> b = modulated.Render(modulated.shape, 4800);
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_NEAR(a[i], b[i], 4e-6f * std::max(1.f, std::fabs(a[i]))) << hz << " " << masterHz << " " << pwm << " " << i;
      }
    }
  }
}

// B0 and B1 carry restarts across block boundaries; a block longer than prepared goes through
// in parts; a block that is not a multiple of 4 is filled to its end.
TYPED_TEST(PolyBlepSawTriangle, RenderingDoesNotDependOnTheBlockLength) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const bool shapeFm : {false, true}) {
    ShapeVoiceSettings s{.masterHz = 1370.f, .slaveHz = 3010.f, .fm = true, .shapeFm = shapeFm, .width = 0.3f, .restartPhase = 0.6f};
    s.fmAt = [](uint32_t) { return 0.f; };
    ShapeVoice<Shape> reference(s);
    const std::vector<float> expected = reference.Render(reference.shape, 4800);
    for (const uint32_t block : {4u, 6u, 44u, 512u}) {
      s.block = block;
      s.preparedBlock = block == 512 ? 64 : 0;
      ShapeVoice<Shape> voice(s);
      const std::vector<float> y = voice.Render(voice.shape, 4800);
      for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-5f) << shapeFm << " block " << block << " sample " << i;
    }
  }
}

TYPED_TEST(PolyBlepSawTriangle, HardSyncFmAndWidthSweepStaysFiniteAndInRange) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  const float ratios[] = {0.1f, 0.37f, 1.f, 2.5f, 10.f};
  const float widths[] = {0.001f, 0.3f, 0.999f};
  const uint32_t blocks[] = {4u, 44u, 512u};
  int runs = 0;
  for (float ratio : ratios) {
    for (int sign = -1; sign <= 1; ++sign) {
      for (const bool fm : {false, true}) {
        for (uint32_t block : blocks) {
          for (float width : widths) {
            const float masterHz = (runs & 4) != 0 ? 110.f : 2900.f;
            const float slaveHz = static_cast<float>(sign) * masterHz * ratio;
            ShapeVoiceSettings s{.masterHz = masterHz,
                                 .slaveHz = slaveHz,
                                 .slaveIsMaster = (runs & 1) != 0,
                                 .fm = fm,
                                 .shapeFm = fm,
                                 .pwm = (runs & 2) != 0,
                                 .width = width,
                                 .restartPhase = 0.13f * static_cast<float>(runs % 8),
                                 .block = block};
            // FM swings the increment through zero and back.
            s.fmAt = [=](uint32_t i) { return 1.3f * std::fabs(slaveHz + 50.f) * std::sin(0.002f * static_cast<float>(i)); };
            s.widthAt = [width](uint32_t i) { return width + 0.6f * std::sin(0.0031f * static_cast<float>(i)); };
            for (const bool sync : {true, false}) {
              ShapeVoiceSettings t = s;
              if (!sync)
                t.masterHz = 0.f;
              ShapeVoice<Shape> voice(t);
              const std::vector<float> y = voice.Render(voice.shape, 3000);
              for (size_t i = 0; i < y.size(); ++i) {
                ASSERT_TRUE(std::isfinite(y[i])) << runs << " sample " << i;
                if (sync) {
                  ASSERT_LE(std::fabs(y[i]), 1.f) << runs << " sample " << i;
                }
              }
              for (uint32_t i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(voice.rig.Data(voice.filtered)[i]));
            }
            ++runs;
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 5 * 3 * 2 * 3 * 3);
}

// The lanes of an FM block whose increment is exactly 0 (or below the smallest normal float)
// have no residual, and no infinite distance reaches the output through them.
TYPED_TEST(PolyBlepSawTriangle, ZeroIncrementLanesUnderFmStayNaiveAndFinite) {
  using Shape = typename TypeParam::Shape;
  ShapeInputs in({0.f, 0.f, 0.999f, 0.5f, 0.f, 0.25f, 0.001f, 0.5f}, 0.f);
  in.increment = {0.f, 0.01f, 0.f, -0.f, 1e-39f, 0.f, 0.01f, 0.01f};
  const std::vector<float> naive = RunShape<Shape>({.aa = false}, in);
  for (const bool slave : {false, true}) {
    const std::vector<float> out = RunShape<Shape>({.slave = slave, .fm = true}, in);
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(std::isfinite(out[i])) << slave << " " << i;
      if (std::fabs(in.increment[i]) < FLT_MIN) {
        EXPECT_NEAR(out[i], naive[i], 1e-6f) << i;
      }
    }
    EXPECT_NE(out[1], naive[1]); // at the wrap itself the residual is applied
  }
}

TYPED_TEST(PolyBlepSawTriangle, ProcessingAllocatesNothingInEveryMode) {
  using Shape = typename TypeParam::Shape;
  ::Norvane::Test::DenormalFlushScope ftz;
  ShapeVoice<Shape> voice({.masterHz = 440.f, .slaveHz = 1000.f, .fm = true, .block = 44});
  std::fill_n(voice.rig.Data(voice.width), 44, 0.3f);
  ::Norvane::Test::AllocationScope scope;
  for (int mode = 0; mode < 16; ++mode) {
    ::Norvane::Test::ConfigureShape(voice.osc, {.aa = (mode & 1) == 0,
                                                .slave = (mode & 2) != 0,
                                                .fm = (mode & 4) != 0,
                                                .pwm = (mode & 8) != 0,
                                                .width = 0.2f + 0.05f * static_cast<float>(mode),
                                                .restartPhase = 0.2f});
    voice.gen.SetParameterPlain(ShapeVoice<Shape>::PhaseGen::kFrequency, (mode & 4) != 0 ? -900.f : 1000.f);
    for (int block = 0; block < 30; ++block) {
      std::fill_n(voice.rig.Data(voice.fm), 44, 200.f * static_cast<float>(block % 3));
      voice.rig.Block();
    }
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
