// The envelope measured on its output: segment timing and shape, retrigger and legato, the
// attack-decay-release mode, the linked release, the end of the release, sustain changes, the
// control-rate mode, zero times and time modulation.

#include "dsp/ADSR.h"
#include "dsp/PolyModulations.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

constexpr float kRate = 44100.f;

// An envelope prepared at 44.1 kHz with straight segments, run block by block as its parent does.
class EnvelopeRig {
public:
  explicit EnvelopeRig(uint32_t block = 64) : mBlock(block), mOut(block, 0.f) {
    for (uint32_t k = 0; k < ADSR::kNbInputs; ++k)
      mChannels[k].assign(block + 4, 0.f);
    for (uint32_t index : {ADSR::kAttackCurve, ADSR::kDecayCurve, ADSR::kReleaseCurve})
      mEnv.SetParameterPlain(index, 0.f);
    mEnv.Prepare(kRate, block);
  }

  void Set(uint32_t index, float plain) { mEnv.SetParameterPlain(index, plain); }
  void Gate(bool on) { mEnv.SetParameter(ADSR::kGateIn, on ? 1.f : 0.f); }
  // A note start as the voice makes it: reset (the sustain level jumps to "Sustain"), gate on.
  void Start() {
    mEnv.Reset(false);
    Gate(true);
  }
  // Input k carries `value` from now on, active when `marker` is non-zero.
  void Modulate(uint32_t k, float value, float marker = kModulationMarker) {
    std::fill(mChannels[k].begin() + 4, mChannels[k].end(), value);
    mChannels[k][3] = marker;
    mInputs[k] = mChannels[k].data() + 4;
  }

  // Runs whole blocks for at least `frames` samples and returns the output.
  std::vector<float> Run(uint32_t frames) {
    std::vector<float> out;
    for (uint32_t done = 0; done < frames; done += mBlock) {
      Block();
      out.insert(out.end(), mOut.begin(), mOut.end());
    }
    return out;
  }
  void Block() {
    float* outputs[1] = {mOut.data()};
    ProcessContext context = ProcessContext{}.WithChannels(mInputs.data(), ADSR::kNbInputs, outputs, 1);
    context.mNbFrames = mBlock;
    RunChild(mEnv, context);
  }
  int State() { return static_cast<int>(std::lround(mEnv.GetParameter(ADSR::kOutState) * 4.f)); }

  ADSR mEnv{"ADSR"};
  uint32_t mBlock;
  std::vector<float> mOut;
  std::array<std::vector<float>, ADSR::kNbInputs> mChannels;
  std::array<float*, ADSR::kNbInputs> mInputs{};
};

TEST(ADSR, StraightAttackRisesInStepsOfOne441thThenDecays) {
  // A curvature below 0.01 draws the same straight line as 0.
  for (float curve : {0.f, 0.005f, -0.005f}) {
    EnvelopeRig rig;
    rig.Set(ADSR::kAttackCurve, curve);
    rig.Set(ADSR::kAttack, 0.01f);
    rig.Set(ADSR::kDecay, 0.1f);
    rig.Set(ADSR::kSustain, 0.5f);
    rig.Start();
    const std::vector<float> out = rig.Run(640);
    for (uint32_t n = 0; n < 441; ++n)
      ASSERT_NEAR(out[n], static_cast<float>(n) / 441.f, 2e-6f) << "curve " << curve << " sample " << n;
    EXPECT_EQ(out[441], 1.f) << "the decay starts at full level";
    EXPECT_LT(out[442], 1.f);
    EXPECT_NEAR(out[441] - out[442], 0.5f / 4410.f, 1e-6f) << "straight decay toward 0.5 over 0.1 s";
    EXPECT_EQ(rig.State(), ADSR::kDecaySegment);
  }
}

TEST(ADSR, CurvedSegmentsBendTheWayTheirSignSays) {
  EnvelopeRig rig;
  rig.Set(ADSR::kAttackCurve, 5.f);
  rig.Set(ADSR::kAttack, 0.02f); // 882 samples
  rig.Set(ADSR::kSustain, 1.f);
  rig.Start();
  const std::vector<float> out = rig.Run(960);
  // e^(5/2) - 1 over e^5 - 1: slow start, fast finish.
  EXPECT_NEAR(out[441], 0.0758581f, 1e-3f);
  for (uint32_t n = 1; n < 882; ++n)
    ASSERT_GT(out[n], out[n - 1]) << n;
  EXPECT_EQ(out[882], 1.f);

  EnvelopeRig falling;
  falling.Set(ADSR::kAttackCurve, -5.f);
  falling.Set(ADSR::kAttack, 0.02f);
  falling.Start();
  EXPECT_NEAR(falling.Run(960)[441], 1.f - 0.0758581f, 1e-3f);
}

TEST(ADSR, GateOnWhileReleasingResumesOrRestartsTheAttack) {
  struct Case {
    float hardRetrig;
    float attackCurve;
  };
  for (const Case c : {Case{0.f, 0.f}, Case{0.f, 5.f}, Case{0.f, -3.f}, Case{1.f, 0.f}}) {
    EnvelopeRig rig;
    rig.Set(ADSR::kHardRetrig, c.hardRetrig);
    rig.Set(ADSR::kAttackCurve, c.attackCurve);
    rig.Set(ADSR::kAttack, 0.01f);
    rig.Set(ADSR::kSustain, 0.6f);
    rig.Set(ADSR::kRelease, 1.f);
    rig.Start();
    rig.Run(4410);
    ASSERT_EQ(rig.mOut.back(), 0.6f);
    rig.Gate(false);
    const float before = rig.Run(64).back();
    ASSERT_EQ(rig.State(), ADSR::kReleaseSegment);
    ASSERT_NEAR(before, 0.6f, 0.01f);
    rig.Gate(true);
    const std::vector<float> out = rig.Run(64);
    if (c.hardRetrig > 0.5f) {
      EXPECT_EQ(out[0], 0.f) << "hard retrigger starts from zero";
      EXPECT_NEAR(out[1], 1.f / 441.f, 1e-6f);
    } else {
      // Legato: the attack resumes at the phase that gives the current level, so no jump.
      EXPECT_NEAR(out[0], before, 2e-3f) << "curve " << c.attackCurve;
      EXPECT_GT(out[1], out[0]);
      if (c.attackCurve == 0.f) {
        EXPECT_NEAR(out[1] - out[0], 1.f / 441.f, 1e-5f);
      }
    }
  }
}

TEST(ADSR, AttackDecayReleaseModeRunsItsCourseAfterAnEarlyGateOff) {
  for (float adr : {0.f, 1.f}) {
    EnvelopeRig rig(16);
    rig.Set(ADSR::kADRMode, adr);
    rig.Set(ADSR::kAttack, 0.01f);
    rig.Set(ADSR::kDecay, 0.01f);
    rig.Set(ADSR::kSustain, 0.5f);
    rig.Set(ADSR::kRelease, 0.01f);
    rig.Start();
    std::vector<int> states;
    float peak = 0.f;
    for (int block = 0; block < 400; ++block) {
      if (block == 6)
        rig.Gate(false); // during the attack
      rig.Block();
      peak = std::max(peak, *std::max_element(rig.mOut.begin(), rig.mOut.end()));
      if (states.empty() || states.back() != rig.State())
        states.push_back(rig.State());
    }
    if (adr > 0.5f) {
      EXPECT_EQ(states, (std::vector<int>{1, 2, 4, 0}));
      EXPECT_EQ(peak, 1.f);
    } else {
      EXPECT_EQ(states, (std::vector<int>{1, 4, 0}));
      EXPECT_LT(peak, 0.3f);
    }
    EXPECT_EQ(rig.mOut.back(), 0.f);
  }
}

// Samples from gate off until the envelope reads idle, and the level halfway through.
struct ReleaseMeasure {
  uint32_t length;
  float middle;
};

ReleaseMeasure MeasureRelease(float link, float decay, float release) {
  EnvelopeRig rig(4);
  rig.Set(ADSR::kReleaseLink, link);
  rig.Set(ADSR::kAttack, 0.f);
  rig.Set(ADSR::kDecay, decay);
  rig.Set(ADSR::kDecayCurve, 0.f);
  rig.Set(ADSR::kSustain, 0.5f);
  rig.Set(ADSR::kRelease, release);
  rig.Set(ADSR::kReleaseCurve, -5.f);
  rig.Start();
  rig.Run(static_cast<uint32_t>(decay * kRate) + 64);
  rig.Gate(false);
  std::vector<float> out;
  while (out.size() < 200000) {
    rig.Block();
    out.insert(out.end(), rig.mOut.begin(), rig.mOut.end());
    if (rig.State() == ADSR::kIdle)
      break;
  }
  return {static_cast<uint32_t>(out.size()), out[out.size() / 2]};
}

// A release starts at phase 0 from the level reached, once: a repeated gate off leaves a
// running release alone, and an "ADRMode" change that releases a decay running after an early
// gate off starts that release from the current level. Neither may step the output.
TEST(ADSR, ReleaseNeverStepsOnARepeatedGateOffOrAModeChange) {
  struct Case {
    const char* name;
    float adrMode;
    int gateOffBlock;
    int changeBlock; // the repeated gate off, or "ADRMode" turned off mid-decay
  };
  for (const Case c : {Case{"repeated gate off", 0.f, 20, 40}, Case{"mode change mid-decay", 1.f, 2, 40}}) {
    EnvelopeRig rig(16);
    rig.Set(ADSR::kADRMode, c.adrMode);
    rig.Set(ADSR::kAttack, 0.005f);
    rig.Set(ADSR::kDecay, 0.05f);
    rig.Set(ADSR::kSustain, 0.3f);
    rig.Set(ADSR::kRelease, 0.02f);
    rig.Start();
    float previous = 0.f, largestStep = 0.f;
    int stateAfterChange = -1;
    for (int block = 0; block < 120; ++block) {
      if (block == c.gateOffBlock)
        rig.Gate(false);
      if (block == c.changeBlock) {
        if (c.adrMode > 0.5f)
          rig.Set(ADSR::kADRMode, 0.f);
        else
          rig.Gate(false);
      }
      rig.Block();
      if (block == c.changeBlock)
        stateAfterChange = rig.State();
      for (float v : rig.mOut) {
        largestStep = std::max(largestStep, std::fabs(v - previous));
        previous = v;
      }
    }
    EXPECT_EQ(stateAfterChange, 4) << c.name;
    EXPECT_LT(largestStep, 0.01f) << c.name;
    EXPECT_EQ(rig.State(), 0) << c.name;
  }
}

TEST(ADSR, LinkedReleaseTakesTheDecaysTimeAndCurve) {
  const ReleaseMeasure linked = MeasureRelease(1.f, 0.05f, 1.f);
  EXPECT_NEAR(linked.length, 2205.0, 4.0); // blocks of 4
  EXPECT_NEAR(linked.middle, 0.25f, 0.01f) << "straight like the decay";
  const ReleaseMeasure own = MeasureRelease(0.f, 0.05f, 1.f);
  EXPECT_NEAR(own.length, 44100.0, 4.0);
  EXPECT_LT(own.middle, 0.1f) << "the release's own curvature of -5 falls fast";
}

TEST(ADSR, FinishedReleaseReadsIdleAndStaysSilent) {
  EnvelopeRig rig;
  rig.Set(ADSR::kAttack, 0.001f);
  rig.Set(ADSR::kSustain, 0.7f);
  rig.Set(ADSR::kRelease, 0.01f);
  rig.Start();
  rig.Run(640);
  rig.Gate(false);
  rig.Run(441 + 64);
  EXPECT_EQ(rig.mEnv.GetParameter(ADSR::kOutState), 0.f);
  EXPECT_EQ(rig.mEnv.GetParameter(ADSR::kOutStatePhase), 0.f);
  for (float v : rig.Run(6400))
    ASSERT_EQ(v, 0.f);
}

TEST(ADSR, SustainChangeGlidesWithoutAStep) {
  EnvelopeRig rig;
  rig.Set(ADSR::kAttack, 0.f);
  rig.Set(ADSR::kSustain, 0.8f);
  rig.Start();
  rig.Run(640);
  ASSERT_EQ(rig.mOut.back(), 0.8f);
  rig.Set(ADSR::kSustain, 0.3f);
  const std::vector<float> out = rig.Run(4410);
  float largestStep = std::fabs(out[0] - 0.8f);
  for (size_t i = 1; i < out.size(); ++i)
    largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
  EXPECT_LT(largestStep, 0.5f / 64.f) << "no larger than the one-block ramp";
  EXPECT_NEAR(out[441], 0.3f, 0.5f * 0.01f) << "settled within 0.01 s of the ramp";
  EXPECT_NEAR(out.back(), 0.3f, 1e-6f);
}

TEST(ADSR, ControlRateWritesOneValuePerBlockInTheFirstSample) {
  EnvelopeRig rig(64);
  rig.Set(ADSR::kControlRate, 1.f);
  rig.Set(ADSR::kAttack, 0.01f);
  rig.Set(ADSR::kSustain, 1.f);
  rig.Start();
  std::vector<float> firsts;
  for (int block = 0; block < 10; ++block) {
    std::fill(rig.mOut.begin(), rig.mOut.end(), -1.f);
    rig.Block();
    firsts.push_back(rig.mOut[0]);
    for (uint32_t i = 1; i < 64; ++i)
      ASSERT_EQ(rig.mOut[i], -1.f) << "block " << block;
  }
  // The attack advances a block's worth (64/441) per value.
  for (int block = 0; block < 7; ++block)
    EXPECT_NEAR(firsts[static_cast<size_t>(block)], static_cast<float>(block) * 64.f / 441.f, 1e-5f) << block;
  EXPECT_EQ(firsts[7], 1.f);
  EXPECT_EQ(firsts[9], 1.f);
}

TEST(ADSR, ZeroDecayAndReleaseEndAfterOneFiniteStep) {
  // The carrier voice's own setting: decay 0 s.
  EnvelopeRig rig(4);
  rig.Set(ADSR::kAttack, 0.001f); // 44.1 samples
  rig.Set(ADSR::kDecay, 0.f);
  rig.Set(ADSR::kDecayCurve, -20.f);
  rig.Set(ADSR::kSustain, 0.25f);
  rig.Set(ADSR::kRelease, 0.f);
  rig.Start();
  std::vector<float> out = rig.Run(64);
  EXPECT_EQ(out[45], 1.f) << "one decay step at full level";
  EXPECT_EQ(out[46], 0.25f) << "then the sustain";
  EXPECT_EQ(rig.State(), ADSR::kSustainSegment);
  rig.Gate(false);
  rig.Block();
  EXPECT_EQ(rig.mOut[0], 0.25f);
  EXPECT_EQ(rig.mOut[1], 0.f);
  EXPECT_EQ(rig.State(), ADSR::kIdle);
  for (float v : out)
    ASSERT_TRUE(std::isfinite(v));

  // The same under modulation and in control-rate mode.
  EnvelopeRig modulated(4);
  modulated.Set(ADSR::kDecay, 0.f);
  modulated.Modulate(2, -0.5f);
  modulated.Set(ADSR::kControlRate, 1.f);
  modulated.Start();
  for (float v : modulated.Run(64))
    ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(modulated.State(), ADSR::kSustainSegment);
}

TEST(ADSR, AttackModulationCountsOnlyWithItsMarker) {
  for (float marker : {kModulationMarker, 0.f}) {
    EnvelopeRig rig;
    rig.Set(ADSR::kAttack, 0.01f);
    rig.Set(ADSR::kSustain, 1.f);
    rig.Modulate(ADSR::kAttack, 0.09f, marker); // 0.1 s while active
    rig.Start();
    const std::vector<float> out = rig.Run(4480);
    const auto full = static_cast<uint32_t>(std::find(out.begin(), out.end(), 1.f) - out.begin());
    EXPECT_NEAR(full, marker != 0.f ? 4410.0 : 441.0, 1.0);
  }
}

} // namespace
} // namespace Norvane::dsp
