// The band-limited square on crafted phase inputs (exact residual values at edges and restarts)
// and behind real phase generators (aliasing measured on 1 s renders, pitch, agreement of the
// four-lane and scalar paths, block-size independence, a robustness sweep of hard sync and FM,
// contexts that lack switched inputs, allocation-free processing).

#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/PolyBlepResiduals.h"
#include "dsp/PolyBlepSquare.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/oscillators/OscillatorRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace Norvane::dsp {
namespace {

using PhaseGen = PolyBlepPhaseGenBase<1>;
using Square = PolyBlepSquareBase<1>;
using Rig = ::Norvane::Test::OscillatorRig;
using PolyBlep::BlepResidual;

constexpr float kRate = 48000.f;
constexpr float kNone = FLT_MAX;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SquareSettings {
  bool aa = true;
  bool slave = false;
  bool fm = false;
  bool pwm = false;
  float width = 0.5f;
  float restartPhase = 0.f;
};

void Configure(Square& square, const SquareSettings& s) {
  square.SetParameterPlain(Square::kOn, 1.f);
  square.SetParameterPlain(Square::kAAOn, s.aa ? 1.f : 0.f);
  square.SetParameterPlain(Square::kHSSlave, s.slave ? 1.f : 0.f);
  square.SetParameterPlain(Square::kFMOn, s.fm ? 1.f : 0.f);
  square.SetParameterPlain(Square::kPWMOn, s.pwm ? 1.f : 0.f);
  square.SetParameterPlain(Square::kPulseWidth, s.width);
  square.SetParameterPlain(Square::kHSPhase0, s.restartPhase);
}

// One block of crafted shape inputs (phase-generator outputs and a width).
struct ShapeInputs {
  std::vector<float> phase, increment, restart, toNext, since, width;

  explicit ShapeInputs(std::vector<float> phases, float inc = 0.01f)
      : phase(std::move(phases)), increment(phase.size(), inc), restart(phase.size(), 0.f),
        toNext(phase.size(), kNone), since(phase.size(), kNone), width(phase.size(), 0.5f) {}
};

// Runs one square over the crafted inputs in one block; `nbInputs` limits the context. The
// output starts as NaN so that unwritten samples show.
std::vector<float> RunSquare(const SquareSettings& settings, const ShapeInputs& in, uint32_t nbInputs = 6) {
  const auto n = static_cast<uint32_t>(in.phase.size());
  Square square;
  Rig rig(n);
  std::vector<int> inputs;
  const std::vector<float>* sources[6] = {&in.phase, &in.increment, &in.restart, &in.toNext, &in.since, &in.width};
  for (uint32_t j = 0; j < nbInputs; ++j) {
    inputs.push_back(rig.Buffer());
    std::copy(sources[j]->begin(), sources[j]->end(), rig.Data(inputs.back()));
  }
  const int out = rig.Buffer();
  std::fill_n(rig.Data(out), n, kNaN);
  rig.Add(square, inputs, {out});
  Configure(square, settings);
  rig.Prepare(kRate);
  rig.Block();
  return {rig.Data(out), rig.Data(out) + n};
}

float Clamp1(float x) { return std::min(std::max(x, -1.f), 1.f); }

TEST(PolyBlepSquare, WithoutAntiAliasingTheSquareIsExactlyNaive) {
  std::vector<float> phases;
  for (int i = 0; i < 64; ++i)
    phases.push_back(static_cast<float>(i) / 64.f);
  for (const bool fm : {false, true}) {
    const std::vector<float> out = RunSquare({.aa = false, .fm = fm}, ShapeInputs(phases));
    for (int i = 0; i < 64; ++i)
      EXPECT_EQ(out[i], phases[i] < 0.5f ? 1.f : -1.f) << i;
  }
}

TEST(PolyBlepSquare, FreeEdgesGetTheStepResidualOnBothSides) {
  // Half a sample on either side of the wrap and of the falling edge at 0.5, increment 0.01.
  const std::vector<float> phases = {0.975f, 0.985f, 0.995f, 0.005f, 0.015f, 0.025f, 0.035f, 0.045f,
                                     0.475f, 0.485f, 0.495f, 0.505f, 0.515f, 0.525f, 0.535f, 0.545f};
  for (const bool fm : {false, true}) {
    for (const float inc : {0.01f, -0.01f}) {
      const std::vector<float> out = RunSquare({.fm = fm}, ShapeInputs(phases, inc));
      EXPECT_NEAR(out[2], -0.5696f, 1e-4f);
      EXPECT_NEAR(out[3], 0.5696f, 1e-4f);
      EXPECT_NEAR(out[1], -1.f - BlepResidual(1.5f), 1e-5f);
      EXPECT_NEAR(out[4], 1.f + BlepResidual(1.5f), 1e-5f);
      EXPECT_EQ(out[0], -1.f);
      EXPECT_EQ(out[5], 1.f);
      EXPECT_NEAR(out[10], 0.5696f, 1e-4f);
      EXPECT_NEAR(out[11], -0.5696f, 1e-4f);
    }
  }
}

// Both edges coincide at w = 0 or 1 and their residuals cancel: a constant, also at high pitch.
TEST(PolyBlepSquare, FullAndEmptyWidthsAreConstantWithAntiAliasing) {
  for (const float width : {0.f, 1.f}) {
    for (const bool fm : {false, true}) {
      PhaseGen gen;
      Square square;
      PolyBlepPostFilter post;
      Rig rig(44);
      int g[5];
      for (int& id : g)
        id = rig.Buffer();
      const int out = rig.Buffer(), fmIn = rig.Buffer(), filtered = rig.Buffer();
      rig.Add(gen, {Rig::kNone, Rig::kNone, Rig::kNone, fmIn}, {g[0], g[1], g[2], g[3], g[4]});
      rig.Add(square, {g[0], g[1], g[2], g[3], g[4]}, {out});
      rig.Add(post, {out}, {filtered});
      gen.SetParameterPlain(PhaseGen::kOn, 1.f);
      gen.SetParameterPlain(PhaseGen::kFrequency, 7777.f);
      gen.SetParameterPlain(PhaseGen::kFMOn, fm ? 1.f : 0.f);
      Configure(square, {.fm = fm, .width = width});
      post.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
      rig.Prepare(kRate);
      const std::vector<float> y = rig.Record(out, 4400, [&](uint32_t start, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
          rig.Data(fmIn)[i] = 3000.f * std::sin(0.001f * static_cast<float>(start + i));
      });
      for (float v : y)
        ASSERT_EQ(v, width == 0.f ? -1.f : 1.f);
      EXPECT_NEAR(rig.Data(filtered)[43], width == 0.f ? -1.f : 1.f, 1e-5f);
    }
  }
}

// A slave restart seen from both sides, on crafted timing with a slow increment so that no
// natural edge lies near the restart: before it at tau_n = 1.5 and 0.5, after it at tau_s = 0.5
// and 1.5. Each case gives the expected residual R on those four samples.
struct RestartCase {
  const char* what;
  float width, restartPhase, before; // `before`: the phase just before the restart
  float increment;
  float residualBefore[2]; // R at tau_n = 1.5, 0.5
  float residualAfter[2];  // R at tau_s = 0.5, 1.5
};

ShapeInputs RestartInputs(const RestartCase& c) {
  // Samples 0-2 lie 2.5, 1.5 and 0.5 samples before the restart, 3-5 at 0.5, 1.5, 2.5 after it.
  const float toNext[3] = {2.5f, 1.5f, 0.5f};
  const float since[3] = {0.5f, 1.5f, 2.5f};
  std::vector<float> phases(8);
  for (int i = 0; i < 3; ++i)
    phases[i] = PolyBlep::WrapPhase(c.before - c.increment * toNext[i]);
  for (int i = 0; i < 5; ++i)
    phases[3 + i] = PolyBlep::WrapPhase(c.restartPhase + c.increment * (since[0] + static_cast<float>(i)));
  ShapeInputs in(phases, c.increment);
  for (int i = 0; i < 3; ++i)
    in.toNext[i] = toNext[i];
  in.restart[3] = 1.f;
  for (int i = 0; i < 5; ++i)
    in.since[3 + i] = since[0] + static_cast<float>(i);
  return in;
}

const float P05 = BlepResidual(0.5f);
const float P15 = BlepResidual(1.5f);

const RestartCase kRestartCases[] = {
    // From the low level to h on the high level: a rising jump.
    {"low to high", 0.5f, 0.1f, 0.8f, 0.001f, {P15, P05}, {-P05, -P15}},
    {"low to high, falling phase", 0.5f, 0.1f, 0.8f, -0.001f, {P15, P05}, {-P05, -P15}},
    {"high to low", 0.5f, 0.7f, 0.3f, 0.001f, {-P15, -P05}, {P05, P15}},
    // Landing on the level it left: nothing to correct.
    {"high to high", 0.5f, 0.1f, 0.3f, 0.001f, {0.f, 0.f}, {0.f, 0.f}},
    {"low to low", 0.5f, 0.9f, 0.6f, 0.001f, {0.f, 0.f}, {0.f, 0.f}},
    {"low to low, falling phase", 0.5f, 0.9f, 0.6f, -0.001f, {0.f, 0.f}, {0.f, 0.f}},
    // The phase reaches w exactly at the restart: the falling edge it was about to make is
    // pre-empted, so the level before the restart is high (on exact binary phases).
    {"edge pre-empted, to low", 0.5f, 0.75f, 0.5f, 0.015625f, {-P15, -P05}, {P05, P15}},
    {"edge pre-empted, to w itself", 0.5f, 0.5f, 0.5f, 0.015625f, {-P15, -P05}, {P05, P15}},
    {"edge pre-empted, to high", 0.5f, 0.25f, 0.5f, 0.015625f, {0.f, 0.f}, {0.f, 0.f}},
};

TEST(PolyBlepSquare, SlaveRestartsAreCorrectedOnBothSidesWhenTheLevelJumps) {
  for (const RestartCase& c : kRestartCases) {
    const ShapeInputs in = RestartInputs(c);
    for (const bool fm : {false, true}) {
      const std::vector<float> out = RunSquare({.slave = true, .fm = fm, .width = c.width, .restartPhase = c.restartPhase}, in);
      auto naive = [&](int i) { return in.phase[i] < c.width ? 1.f : -1.f; };
      auto expect = [&](int i, float r) {
        EXPECT_NEAR(out[i], Clamp1(naive(i) - r), 1e-6f) << c.what << (fm ? " FM" : "") << " sample " << i;
      };
      expect(0, 0.f);
      expect(1, c.residualBefore[0]);
      expect(2, c.residualBefore[1]);
      expect(3, c.residualAfter[0]);
      expect(4, c.residualAfter[1]);
      expect(5, 0.f);
    }
  }
}

// Behind a generator that is neither master nor slave the restart inputs say "none": the slave
// residual is the free one, clamped.
TEST(PolyBlepSquare, SlaveBehindAFreeGeneratorGivesTheClampedFreeResidual) {
  for (const bool fm : {false, true}) {
    PhaseGen gen;
    Square free, slave;
    Rig rig(44);
    int g[5];
    for (int& id : g)
      id = rig.Buffer();
    const int freeOut = rig.Buffer(), slaveOut = rig.Buffer(), width = rig.Buffer();
    rig.Add(gen, {}, {g[0], g[1], g[2], g[3], g[4]});
    rig.Add(free, {g[0], g[1], g[2], g[3], g[4], width}, {freeOut});
    rig.Add(slave, {g[0], g[1], g[2], g[3], g[4], width}, {slaveOut});
    gen.SetParameterPlain(PhaseGen::kOn, 1.f);
    gen.SetParameterPlain(PhaseGen::kFrequency, 9000.f);
    Configure(free, {.fm = fm, .pwm = true});
    Configure(slave, {.slave = true, .fm = fm, .pwm = true, .restartPhase = 0.3f});
    rig.Prepare(kRate);
    for (int block = 0; block < 50; ++block) {
      for (int i = 0; i < 44; ++i) // narrow pulses make the two edges' residuals overlap
        rig.Data(width)[i] = 0.02f + 0.1f * static_cast<float>((block * 44 + i) % 17) / 17.f;
      rig.Block();
      for (int i = 0; i < 44; ++i) {
        ASSERT_NEAR(rig.Data(slaveOut)[i], Clamp1(rig.Data(freeOut)[i]), 1e-6f) << block << " " << i;
      }
    }
  }
}

// The smallest block the vector paths fill, and a block with a partial last group.
TEST(PolyBlepSquare, ShortBlocksAreFilledByEveryPath) {
  const std::vector<float> phases = {0.993f, 0.003f, 0.013f, 0.023f, 0.493f, 0.503f, 0.513f, 0.523f};
  ShapeInputs eight(phases, 0.01f);
  eight.toNext = {kNone, kNone, kNone, kNone, 1.3f, 0.3f, kNone, kNone};
  eight.restart[6] = 1.f;
  eight.since = {5.f, 6.f, 7.f, 8.f, 9.f, 10.f, 0.7f, 1.7f};
  for (const bool slave : {false, true}) {
    for (const bool fm : {false, true}) {
      const SquareSettings settings{.slave = slave, .fm = fm, .restartPhase = 0.25f};
      const std::vector<float> reference = RunSquare(settings, eight);
      for (const uint32_t n : {4u, 6u}) {
        ShapeInputs part = eight;
        for (auto* v : {&part.phase, &part.increment, &part.restart, &part.toNext, &part.since, &part.width})
          v->resize(n);
        const std::vector<float> out = RunSquare(settings, part);
        for (uint32_t i = 0; i < n; ++i)
          EXPECT_NEAR(out[i], reference[i], 1e-6f) << slave << fm << " n=" << n << " i=" << i;
      }
    }
  }
}

// The lanes of a free FM block whose increment is exactly 0 (or below the smallest normal float)
// have no residual, and no infinite distance reaches the output through them.
TEST(PolyBlepSquare, ZeroIncrementLanesUnderFmStayNaiveAndFinite) {
  ShapeInputs in({0.f, 0.f, 0.999f, 0.5f, 0.f, 0.25f, 0.001f, 0.5f}, 0.f);
  in.increment = {0.f, 0.01f, 0.f, -0.f, 1e-39f, 0.f, 0.01f, 0.01f};
  for (const bool slave : {false, true}) {
    const std::vector<float> out = RunSquare({.slave = slave, .fm = true}, in);
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(std::isfinite(out[i])) << slave << " " << i;
      if (std::fabs(in.increment[i]) < FLT_MIN) {
        EXPECT_EQ(out[i], in.phase[i] < 0.5f ? 1.f : -1.f) << i;
      }
    }
    EXPECT_NEAR(out[1], 1.f + BlepResidual(0.f), 1e-6f); // at the wrap itself
  }
}

// Switched inputs the context lacks (fewer inputs, or null entries) switch their feature off.
TEST(PolyBlepSquare, MissingSwitchedInputsTurnTheirFeatureOff) {
  ShapeInputs in({0.94f, 0.96f, 0.98f, 0.0f, 0.02f, 0.04f, 0.3f, 0.49f}, 0.02f);
  in.restart = std::vector<float>(8, 1.f);
  in.toNext = std::vector<float>(8, 0.5f);
  in.since = std::vector<float>(8, 0.5f);
  in.width = std::vector<float>(8, 0.05f);
  const std::vector<float> free = RunSquare({.slave = false}, in);
  // Slave with its timing inputs cut off: the free residual, unclamped.
  EXPECT_EQ(RunSquare({.slave = true, .restartPhase = 0.7f}, in, 2), free);
  EXPECT_EQ(RunSquare({.slave = true, .fm = true, .restartPhase = 0.7f}, in, 4), RunSquare({.fm = true}, in));
  // PWM without input 5: the width parameter.
  EXPECT_EQ(RunSquare({.pwm = true}, in, 5), free);
  // Without phase or increment there is nothing to shape: silence.
  for (float v : RunSquare({}, in, 1))
    EXPECT_EQ(v, 0.f);
  // Null entries count as missing.
  Square square;
  Rig rig(8);
  const int phase = rig.Buffer(), inc = rig.Buffer(), out = rig.Buffer();
  std::copy(in.phase.begin(), in.phase.end(), rig.Data(phase));
  std::copy(in.increment.begin(), in.increment.end(), rig.Data(inc));
  rig.Add(square, {phase, inc, Rig::kNone, Rig::kNone, Rig::kNone, Rig::kNone}, {out});
  Configure(square, {.slave = true, .pwm = true, .restartPhase = 0.7f});
  rig.Prepare(kRate);
  rig.Block();
  EXPECT_EQ(std::vector<float>(rig.Data(out), rig.Data(out) + 8), free);
}

// ---------------------------------------------------------------------------------------------
// Behind real phase generators.

struct VoiceSettings {
  float masterHz = 0.f; // 0: no master, the generator runs free
  float slaveHz = 1000.f;
  bool slaveIsMaster = false;
  bool fm = false;
  bool squareFm = false;
  bool aa = true;
  bool pwm = false;
  float width = 0.5f;
  float restartPhase = 0.f;
  uint32_t block = 48;
  uint32_t preparedBlock = 0;
  std::function<float(uint32_t)> fmAt = {};    // FM in Hz on the slave, by sample
  std::function<float(uint32_t)> widthAt = {}; // input 5, by sample
};

// A master generator (optional), the oscillator's generator, its square and a post filter.
struct Voice {
  explicit Voice(const VoiceSettings& s) : settings(s), rig(s.block) {
    for (int& id : m)
      id = rig.Buffer();
    for (int& id : g)
      id = rig.Buffer();
    fm = rig.Buffer();
    width = rig.Buffer();
    shape = rig.Buffer();
    filtered = rig.Buffer();
    const bool sync = s.masterHz != 0.f;
    if (sync)
      rig.Add(master, {}, {m[0], m[1], m[2], m[3], m[4]});
    rig.Add(gen, {m[2], m[3], m[4], fm}, {g[0], g[1], g[2], g[3], g[4]});
    rig.Add(square, {g[0], g[1], g[2], g[3], g[4], width}, {shape});
    rig.Add(post, {shape}, {filtered});
    master.SetParameterPlain(PhaseGen::kOn, 1.f);
    master.SetParameterPlain(PhaseGen::kFrequency, s.masterHz);
    master.SetParameterPlain(PhaseGen::kHSMaster, 1.f);
    gen.SetParameterPlain(PhaseGen::kOn, 1.f);
    gen.SetParameterPlain(PhaseGen::kFrequency, s.slaveHz);
    gen.SetParameterPlain(PhaseGen::kHSSlave, sync ? 1.f : 0.f);
    gen.SetParameterPlain(PhaseGen::kHSMaster, s.slaveIsMaster ? 1.f : 0.f);
    gen.SetParameterPlain(PhaseGen::kHSPhase0, s.restartPhase);
    gen.SetParameterPlain(PhaseGen::kFMOn, s.fm ? 1.f : 0.f);
    Configure(square, {.aa = s.aa,
                       .slave = sync,
                       .fm = s.squareFm,
                       .pwm = s.pwm,
                       .width = s.width,
                       .restartPhase = s.restartPhase});
    post.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
    rig.Prepare(kRate, s.preparedBlock);
  }

  // `frames` of buffer `id`, block by block.
  std::vector<float> Render(int id, uint32_t frames) {
    return rig.Record(id, frames, [this](uint32_t start, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        rig.Data(fm)[i] = settings.fmAt ? settings.fmAt(start + i) : 0.f;
        rig.Data(width)[i] = settings.widthAt ? settings.widthAt(start + i) : settings.width;
      }
    });
  }

  VoiceSettings settings;
  PhaseGen master, gen;
  Square square;
  PolyBlepPostFilter post;
  Rig rig;
  int m[5], g[5], fm, width, shape, filtered;
};

TEST(PolyBlepSquare, AntiAliasingLowersTheAliasesByAtLeast15dB) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float f0 : {1150.f, 3150.f, 5150.f, 8150.f}) {
    double ratio[2];
    for (const bool aa : {false, true}) {
      Voice voice({.slaveHz = f0, .aa = aa});
      const std::vector<float> y = voice.Render(voice.shape, 48000);
      ratio[aa ? 1 : 0] = ::Norvane::Test::MeasureAliasing(y, f0, kRate).RatioDb();
    }
    std::printf("[ aliasing ] %6.0f Hz: signal-to-alias %.1f dB naive, %.1f dB anti-aliased, +%.1f dB\n", f0,
                ratio[0], ratio[1], ratio[1] - ratio[0]);
    RecordProperty("SAR_gain_dB_" + std::to_string(static_cast<int>(f0)), std::to_string(ratio[1] - ratio[0]));
    EXPECT_GE(ratio[1] - ratio[0], 15.0) << f0;
  }
}

// A hard-synced square repeats with the master's cycle: its aliases fall between the master's
// harmonics, and the restart corrections must lower them as the free ones do.
TEST(PolyBlepSquare, AntiAliasingLowersTheAliasesOfAHardSyncedSquare) {
  ::Norvane::Test::DenormalFlushScope ftz;
  const struct {
    float masterHz, slaveHz, width, restartPhase;
  } cases[] = {{1150.f, 2737.f, 0.5f, 0.f},   {1150.f, -2737.f, 0.5f, 0.f}, {2150.f, 3311.f, 0.3f, 0.6f},
               {2150.f, -3311.f, 0.7f, 0.2f}, {3150.f, 4999.f, 0.5f, 0.25f}};
  for (const auto& c : cases) {
    for (const bool fm : {false, true}) {
      double ratio[2];
      for (const bool aa : {false, true}) {
        Voice voice({.masterHz = c.masterHz,
                     .slaveHz = c.slaveHz,
                     .fm = fm,
                     .squareFm = fm,
                     .aa = aa,
                     .width = c.width,
                     .restartPhase = c.restartPhase});
        const std::vector<float> y = voice.Render(voice.shape, 48000);
        ratio[aa ? 1 : 0] = ::Norvane::Test::MeasureAliasing(y, c.masterHz, kRate).RatioDb();
      }
      std::printf("[ aliasing ] sync %6.0f Hz -> %6.0f Hz%s: %.1f dB naive, %.1f dB anti-aliased, +%.1f dB\n",
                  c.masterHz, c.slaveHz, fm ? " FM" : "", ratio[0], ratio[1], ratio[1] - ratio[0]);
      EXPECT_GE(ratio[1] - ratio[0], 15.0) << c.masterHz << " " << c.slaveHz << " " << fm;
    }
  }
}

TEST(PolyBlepSquare, MeasuredPitchFollowsTheGeneratorAndItsFm) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float fmHz : {0.f, 100.f}) {
    for (const bool post : {false, true}) {
      Voice voice({.slaveHz = 1000.f, .fm = true, .squareFm = true, .fmAt = [fmHz](uint32_t) { return fmHz; }});
      std::vector<float> y = voice.Render(post ? voice.filtered : voice.shape, 48000);
      y.erase(y.begin(), y.begin() + 480); // past the filter's start from silence
      EXPECT_NEAR(::Norvane::Test::MeasureFrequency(y, kRate), 1000.0 + fmHz, 0.05) << fmHz << " post " << post;
    }
  }
}

// With a constant increment the FM paths (four lanes when free, scalar when slave) compute the
// same square as the FM-off four-lane paths.
TEST(PolyBlepSquare, FmPathsAgreeWithTheConstantIncrementPaths) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float hz : {1234.f, -2345.f, 0.f}) {
    for (const float masterHz : {0.f, 700.f, 3100.f}) {
      for (const bool pwm : {false, true}) {
        VoiceSettings s{.masterHz = masterHz, .slaveHz = hz, .pwm = pwm, .width = 0.4f, .restartPhase = 0.35f};
        s.widthAt = [](uint32_t i) { return 0.5f + 0.45f * std::sin(0.01f * static_cast<float>(i)); };
        Voice constant(s);
        s.squareFm = true;
        Voice modulated(s);
        const std::vector<float> a = constant.Render(constant.shape, 4800);
        const std::vector<float> b = modulated.Render(modulated.shape, 4800);
        int residualSamples = 0;
        for (size_t i = 0; i < a.size(); ++i) {
          ASSERT_NEAR(a[i], b[i], 2e-6f) << hz << " " << masterHz << " " << pwm << " " << i;
          residualSamples += std::fabs(a[i]) != 1.f ? 1 : 0;
        }
        if (hz != 0.f) {
          EXPECT_GT(residualSamples, 0); // edges were corrected, so the comparison meant something
        }
      }
    }
  }
}

// B0 and B1 carry restarts across block boundaries; a block longer than prepared goes through
// in parts; a block that is not a multiple of 4 is filled to its end.
TEST(PolyBlepSquare, RenderingDoesNotDependOnTheBlockLength) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const bool squareFm : {false, true}) {
    VoiceSettings s{.masterHz = 1370.f, .slaveHz = 3010.f, .fm = true, .squareFm = squareFm, .restartPhase = 0.6f};
    s.fmAt = [](uint32_t) { return 0.f; };
    Voice reference(s);
    const std::vector<float> expected = reference.Render(reference.shape, 4800);
    for (const uint32_t block : {4u, 6u, 44u, 512u}) {
      s.block = block;
      s.preparedBlock = block == 512 ? 64 : 0;
      Voice voice(s);
      const std::vector<float> y = voice.Render(voice.shape, 4800);
      for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-5f) << squareFm << " block " << block << " sample " << i;
    }
  }
}

TEST(PolyBlepSquare, HardSyncAndFmSweepStaysFiniteAndInRange) {
  ::Norvane::Test::DenormalFlushScope ftz;
  const float ratios[] = {0.1f, 0.37f, 1.f, 2.5f, 10.f};
  const float masters[] = {110.f, 2900.f};
  const uint32_t blocks[] = {4u, 44u, 512u};
  int runs = 0;
  for (float masterHz : masters) {
    for (float ratio : ratios) {
      for (int sign = -1; sign <= 1; ++sign) {
        for (const bool fm : {false, true}) {
          for (uint32_t block : blocks) {
            const float slaveHz = static_cast<float>(sign) * masterHz * ratio;
            VoiceSettings s{.masterHz = masterHz,
                            .slaveHz = slaveHz,
                            .slaveIsMaster = (runs & 1) != 0,
                            .fm = fm,
                            .squareFm = fm,
                            .pwm = (runs & 2) != 0,
                            .restartPhase = 0.13f * static_cast<float>(runs % 8),
                            .block = block};
            // FM swings the increment through zero and back.
            s.fmAt = [=](uint32_t i) { return 1.3f * std::fabs(slaveHz + 50.f) * std::sin(0.002f * static_cast<float>(i)); };
            s.widthAt = [](uint32_t i) { return 0.5f + 0.6f * std::sin(0.0031f * static_cast<float>(i)); };
            Voice voice(s);
            const std::vector<float> y = voice.Render(voice.shape, 6000);
            for (size_t i = 0; i < y.size(); ++i) {
              ASSERT_TRUE(std::isfinite(y[i])) << runs << " sample " << i;
              ASSERT_LE(std::fabs(y[i]), 1.f) << runs << " sample " << i;
            }
            for (int j = 0; j < 5; ++j)
              for (uint32_t i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(voice.rig.Data(voice.g[j])[i]) ||
                            voice.rig.Data(voice.g[j])[i] == kNone);
            for (uint32_t i = 0; i < block; ++i)
              ASSERT_TRUE(std::isfinite(voice.rig.Data(voice.filtered)[i]));
            ++runs;
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 2 * 5 * 3 * 2 * 3);
}

TEST(PolyBlepSquare, ProcessingAllocatesNothingInEveryMode) {
  ::Norvane::Test::DenormalFlushScope ftz;
  Voice voice({.masterHz = 440.f, .slaveHz = 1000.f, .fm = true, .block = 44});
  std::fill_n(voice.rig.Data(voice.width), 44, 0.3f);
  ::Norvane::Test::AllocationScope scope;
  for (int mode = 0; mode < 16; ++mode) {
    Configure(voice.square, {.aa = (mode & 1) == 0,
                             .slave = (mode & 2) != 0,
                             .fm = (mode & 4) != 0,
                             .pwm = (mode & 8) != 0,
                             .restartPhase = 0.2f});
    voice.gen.SetParameterPlain(PhaseGen::kFrequency, (mode & 4) != 0 ? -900.f : 1000.f);
    for (int block = 0; block < 30; ++block) {
      std::fill_n(voice.rig.Data(voice.fm), 44, 200.f * static_cast<float>(block % 3));
      voice.rig.Block();
    }
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
