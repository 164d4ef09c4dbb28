#include "dsp/EnvFollower.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;
using F = EnvFollower;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// A follower prepared at 48 kHz with `setup` applied before preparing.
template <class Setup>
std::vector<Signal> Follow(const std::vector<Signal>& inputs, Setup setup, uint32_t outputs = 1) {
  F follower("EnvFollower");
  setup(follower);
  follower.Prepare(kRate, kBlock);
  return ::Norvane::Test::Render(follower, inputs, outputs, kBlock);
}

Signal Constant(float value, size_t length) { return Signal(length, value); }

// The first index from `begin` at which the predicate holds, or the length.
template <class Predicate>
size_t FirstWhere(const Signal& s, size_t begin, Predicate predicate) {
  for (size_t i = begin; i < s.size(); ++i)
    if (predicate(s[i]))
      return i;
  return s.size();
}

TEST(EnvFollowerTest, PeakAttackAndReleaseReachTheirMarkInTheirTime) {
  // Within one sample; for times near a second the single-precision envelope rounds its last
  // small steps, which costs a few samples (recorded: 4 of 48000 at 1 s).
  struct Case {
    float mAttack;
    float mRelease;
    double mTolerance;
  };
  for (const Case& c : {Case{0.005f, 0.01f, 1.0}, Case{0.1f, 0.2f, 1.0}, Case{0.25f, 0.002f, 1.0},
                        Case{1.f, 0.05f, 6.0}}) {
    SCOPED_TRACE(testing::Message() << "attack " << c.mAttack << " release " << c.mRelease);
    const size_t rise = static_cast<size_t>(kRate * 6.f * c.mAttack);
    const size_t fall = static_cast<size_t>(kRate * 2.f * c.mRelease);
    const size_t length = (rise + fall) / kBlock * kBlock + kBlock;
    Signal input(length, 0.f);
    std::fill(input.begin(), input.begin() + static_cast<long>(rise), 0.5f);
    const Signal env = Follow({input}, [&](F& f) {
      f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
      f.SetParameterPlain(F::kFixedLinearGain, 1.f);
      f.SetParameterPlain(F::kAttack, c.mAttack);
      f.SetParameterPlain(F::kRelease, c.mRelease);
    })[0];
    const float mark = 1.f - std::exp(-5.f);
    // Sample i holds the envelope after i + 1 steps.
    const double riseAt = static_cast<double>(FirstWhere(env, 0, [&](float v) { return v >= 0.5f * mark; })) + 1.0;
    EXPECT_NEAR(riseAt, c.mAttack * kRate, c.mTolerance);
    const float top = env[rise - 1];
    EXPECT_NEAR(top, 0.5f, 0.5f * 2e-3f);
    const double fallAt =
        static_cast<double>(FirstWhere(env, rise, [&](float v) { return v <= top * (1.f - mark); })) + 1.0 -
        static_cast<double>(rise);
    EXPECT_NEAR(fallAt, c.mRelease * kRate, c.mTolerance);
  }
}

TEST(EnvFollowerTest, RmsOfAFullScaleSineSettlesAtOne) {
  const Signal env =
      Follow({::Norvane::Test::Sine(1000.0, kRate, 1.0, 9600)}, [](F&) {})[0]; // the defaults: 10 ms, x 1.4142135
  for (size_t i = 9600 - 480; i < 9600; ++i)
    ASSERT_NEAR(env[i], 1.f, 0.01f) << i;
}

TEST(EnvFollowerTest, WindowOfOneSampleOrLessIsPeakDetection) {
  const Signal input = ::Norvane::Test::Sine(300.0, kRate, 0.7, 4800);
  auto follow = [&](float ms, bool& rms) {
    F follower("EnvFollower");
    follower.SetParameterPlain(F::kRMSWindowDurationMs, ms);
    follower.Prepare(kRate, kBlock);
    Signal env = ::Norvane::Test::Render(follower, {input}, 1, kBlock)[0];
    rms = follower.IsRmsMode();
    return env;
  };
  bool rms = true;
  const Signal peak = follow(0.f, rms);
  EXPECT_FALSE(rms);
  EXPECT_EQ(follow(0.03f, rms), peak); // 1.44 samples: one
  EXPECT_FALSE(rms);
  EXPECT_NE(follow(0.05f, rms), peak); // 2.4 samples: two
  EXPECT_TRUE(rms);
}

TEST(EnvFollowerTest, ConstantInputSettlesWithoutOvershootAndSilenceDecaysToZero) {
  for (float ms : {0.f, 10.f}) {
    SCOPED_TRACE(ms);
    Signal input(48000, 0.3f);
    std::fill(input.begin() + 24000, input.end(), 0.f);
    const Signal env = Follow({input}, [&](F& f) { f.SetParameterPlain(F::kRMSWindowDurationMs, ms); })[0];
    const float level = 0.3f * 1.4142135f;
    EXPECT_NEAR(env[23999], level, level * 1e-4f);
    for (size_t i = 0; i < 24000; ++i)
      ASSERT_LE(env[i], level * (1.f + 1e-6f)) << i;
    const size_t zeroAt = FirstWhere(env, 24000, [](float v) { return v == 0.f; });
    ASSERT_LT(zeroAt, env.size());
    for (size_t i = zeroAt; i < env.size(); ++i)
      ASSERT_EQ(env[i], 0.f) << i;
  }
}

// Levels under 1e-6 snap to 0 anyway, so the gate at -120 dB could only show on a level just
// above it: an envelope falling from a loud part toward such a level keeps it, unless gated.
TEST(EnvFollowerTest, GateAtItsMinimumDoesNotGate) {
  Signal input(48000, 1.05e-6f);
  std::fill(input.begin(), input.begin() + 4800, 0.5f);
  auto follow = [&](bool active, float threshold) {
    return Follow({input}, [&](F& f) {
      f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
      f.SetParameterPlain(F::kFixedLinearGain, 1.f);
      f.SetParameter(F::kThresholdActive, active ? 1.f : 0.f);
      f.SetParameterPlain(F::kThreshold, threshold);
    })[0];
  };
  const Signal open = follow(false, -120.f);
  EXPECT_NEAR(open.back(), 1.05e-6f, 1e-8f);
  EXPECT_EQ(follow(true, -120.f), open);
  EXPECT_EQ(follow(true, -119.f).back(), 0.f); // just above its minimum the gate works
}

TEST(EnvFollowerTest, GateZeroesLevelsAtOrUnderTheThreshold) {
  auto follow = [&](float value) {
    return Follow({Constant(value, 4800)}, [](F& f) {
             f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
             f.SetParameterPlain(F::kFixedLinearGain, 1.f);
             f.SetParameter(F::kThresholdActive, 1.f);
             f.SetParameterPlain(F::kThreshold, -20.f);
           })[0]
        .back();
  };
  EXPECT_EQ(follow(0.05f), 0.f);
  EXPECT_NEAR(follow(0.2f), 0.2f, 1e-4f);
}

TEST(EnvFollowerTest, ControlRateWritesTheBlocksFirstEnvelopeOnly) {
  const Signal input = ::Norvane::Test::Sine(200.0, kRate, 0.8, kBlock * 20);
  const Signal full = Follow({input}, [](F& f) { f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f); })[0];

  F follower("EnvFollower");
  follower.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
  follower.SetParameter(F::kConfCntrlRateOutput, 1.f);
  follower.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(1, kBlock);
  ::Norvane::Test::BlockChannels out(1, kBlock);
  for (uint32_t block = 0; block < 20; ++block) {
    std::fill(out[0], out[0] + kBlock, -7.f);
    std::copy_n(input.begin() + block * kBlock, kBlock, in[0]);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(follower, context);
    EXPECT_EQ(out[0][0], full[block * kBlock]) << block;
    for (uint32_t i = 1; i < kBlock; ++i)
      ASSERT_EQ(out[0][i], -7.f);
  }
}

TEST(EnvFollowerTest, GainInDecibelsAndItsModulationScaleTheLevel) {
  const Signal input = Constant(0.25f, 4800);
  auto setup = [](F& f) {
    f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
    f.SetParameterPlain(F::kFixedLinearGain, 1.f);
    f.SetParameterPlain(F::kGain, 6.f);
  };
  EXPECT_NEAR(Follow({input}, setup)[0].back(), 0.25f * std::pow(10.f, 0.3f), 1e-4f);

  // +0.125 normalised on the -24 .. 24 range is +6 dB more.
  F follower("EnvFollower");
  setup(follower);
  follower.Prepare(kRate, kBlock);
  const Signal env = ::Norvane::Test::Render(
      follower, {input, input}, 1, kBlock,
      [](uint32_t, ::Norvane::Test::BlockChannels& in) {
        in.SetMarker(2, ::Norvane::Test::kModulationMarker);
        in[2][0] = 0.125f;
      },
      1)[0];
  EXPECT_NEAR(env.back(), 0.25f * std::pow(10.f, 0.6f), 1e-3f);
}

TEST(EnvFollowerTest, StereoAveragesAndSourceSelectsTheAuxiliaryInputs) {
  auto peak = [](F& f) {
    f.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
    f.SetParameterPlain(F::kFixedLinearGain, 1.f);
  };
  const Signal left = Constant(0.4f, 960);
  const Signal right = Constant(-0.2f, 960);
  EXPECT_NEAR(Follow({left, right}, peak)[0].back(), 0.4f, 1e-4f);
  EXPECT_NEAR(Follow({left, right}, [&](F& f) { peak(f); f.SetParameter(F::kStereoInput, 1.f); })[0].back(), 0.3f,
              1e-4f);
  // One input with "StereoInput" on averages the left signal with itself.
  EXPECT_NEAR(Follow({left}, [&](F& f) { peak(f); f.SetParameter(F::kStereoInput, 1.f); })[0].back(), 0.4f, 1e-4f);

  F follower("EnvFollower");
  peak(follower);
  follower.SetParameter(F::kSource, 1.f);
  follower.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(1, kBlock);
  ::Norvane::Test::BlockChannels aux(1, kBlock);
  ::Norvane::Test::BlockChannels out(1, kBlock);
  std::fill(in[0], in[0] + kBlock, 0.1f);
  std::fill(aux[0], aux[0] + kBlock, 0.6f);
  for (int block = 0; block < 20; ++block) {
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    if (block >= 10) {
      context.mAuxInputs = aux.List();
      context.mNbAuxInputs = 1;
    }
    RunChild(follower, context);
    if (block == 9) {
      EXPECT_NEAR(out[0][kBlock - 1], 0.1f, 1e-4f); // no auxiliary inputs: the main ones
    }
  }
  EXPECT_NEAR(out[0][kBlock - 1], 0.6f, 1e-4f);
}

TEST(EnvFollowerTest, FeedbacksCopyTheGainedSignalAndTheEnvelope) {
  F follower("EnvFollower");
  follower.SetParameterPlain(F::kRMSWindowDurationMs, 0.f);
  follower.SetParameterPlain(F::kGain, 6.0206f);
  follower.SetParameter(F::kEnableFeedbacks, 1.f);
  follower.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(1, kBlock);
  ::Norvane::Test::BlockChannels out(1, kBlock);
  ::Norvane::Test::BlockChannels auxOut(2, kBlock);
  for (uint32_t i = 0; i < kBlock; ++i)
    in[0][i] = std::sin(0.3f * static_cast<float>(i));
  ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
  context.mAuxOutputs = auxOut.List();
  context.mNbAuxOutputs = 2;
  RunChild(follower, context);
  for (uint32_t i = 0; i < kBlock; ++i) {
    EXPECT_NEAR(auxOut[0][i], 2.f * in[0][i], 1e-4f);
    EXPECT_EQ(auxOut[1][i], out[0][i]);
  }
  // Without auxiliary outputs nothing is copied (and nothing breaks).
  ProcessContext bare = ::Norvane::Test::MakeContext(in, out, kBlock);
  EXPECT_TRUE(RunChild(follower, bare));
}

TEST(EnvFollowerTest, WindowChangeRestartsEnvelopeAndSum) {
  F follower("EnvFollower");
  follower.Prepare(kRate, kBlock);
  const Signal input = ::Norvane::Test::Sine(1000.0, kRate, 1.0, 9600);
  const Signal settled = ::Norvane::Test::Render(follower, {input}, 1, kBlock)[0];
  ASSERT_NEAR(settled.back(), 1.f, 0.01f);
  follower.SetParameterPlain(F::kRMSWindowDurationMs, 20.f);
  const Signal restarted = ::Norvane::Test::Render(follower, {input}, 1, kBlock)[0];
  EXPECT_LT(restarted[0], 0.05f);
  EXPECT_EQ(follower.GetWindowLength(), 960);
  EXPECT_NEAR(restarted.back(), 1.f, 0.01f);
}

// The line is sized at prepare from the parameter's range; an owner that widens the range
// afterwards gets the window held to the line until the next prepare.
TEST(EnvFollowerTest, WindowWiderThanTheLineIsHeldToIt) {
  F follower("EnvFollower");
  follower.Prepare(kRate, kBlock);
  EXPECT_EQ(follower.GetLineSize(), 4805u);
  follower.FindParam(F::kRMSWindowDurationMs)->Configure(1, 0.f, 1000.f, 1.f, 0.5f, false);
  follower.SetParameterPlain(F::kRMSWindowDurationMs, 1000.f);
  const Signal env =
      ::Norvane::Test::Render(follower, {::Norvane::Test::Sine(1000.0, kRate, 1.0, 48000)}, 1, kBlock)[0];
  EXPECT_EQ(follower.GetWindowLength(), 4805);
  EXPECT_TRUE(follower.IsRmsMode());
  EXPECT_NEAR(env.back(), 1.f, 0.01f);

  follower.Prepare(kRate, kBlock);
  EXPECT_EQ(follower.GetLineSize(), 48005u);
  ::Norvane::Test::Render(follower, {Signal(kBlock, 0.f)}, 1, kBlock);
  EXPECT_EQ(follower.GetWindowLength(), 48000);
}

TEST(EnvFollowerTest, LongBlockRunsLikeConsecutivePreparedBlocks) {
  const Signal input = ::Norvane::Test::Sine(700.0, kRate, 0.9, kBlock * 40);
  auto follow = [&](uint32_t block) {
    F follower("EnvFollower");
    follower.Prepare(kRate, kBlock);
    return ::Norvane::Test::Render(follower, {input}, 1, block)[0];
  };
  EXPECT_EQ(follow(kBlock * 5), follow(kBlock));
}

TEST(EnvFollowerTest, UpdateAndProcessAllocateNothing) {
  F follower("EnvFollower");
  follower.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(3, kBlock);
  ::Norvane::Test::BlockChannels out(1, kBlock);
  ::Norvane::Test::BlockChannels auxOut(2, kBlock);
  in.SetMarker(2, ::Norvane::Test::kModulationMarker);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 400; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = in[1][i] = std::sin(0.05f * static_cast<float>(block * kBlock + i));
    in[2][0] = 0.01f * static_cast<float>(block % 10);
    if (block % 40 == 5)
      follower.SetParameterPlain(F::kRMSWindowDurationMs, static_cast<float>(block % 100));
    if (block % 30 == 7)
      follower.SetParameterPlain(F::kAttack, 0.001f * static_cast<float>(block));
    if (block == 100)
      follower.SetParameter(F::kEnableFeedbacks, 1.f);
    if (block == 200)
      follower.SetParameter(F::kConfCntrlRateOutput, 1.f);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    context.mAuxOutputs = auxOut.List();
    context.mNbAuxOutputs = 2;
    RunChild(follower, context);
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
