#include "dsp/Delay.h"

#include "tests/lumicore/effects/SpaceEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Norvane::dsp {
namespace {

namespace rig = ::Norvane::Test;
using rig::Signal;

constexpr float kRate = 44100.f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Loop filters open, no feedback, wet only, free time 500 ms.
std::unique_ptr<Delay> OpenDelay() {
  auto delay = std::make_unique<Delay>();
  delay->SetParameterPlain(Delay::kHPFreq, 20.f);
  delay->SetParameterPlain(Delay::kLPFreq, 20000.f);
  delay->SetParameterPlain(Delay::kFeedback, 0.f);
  delay->SetParameterPlain(Delay::kWet, 1.f);
  delay->SetParameterPlain(Delay::kDelayTimeMs, 500.f);
  return delay;
}

struct TimeCase {
  const char* name;
  bool synced;
  float index; // note-table step when synced
  float type;  // 0 straight, 1 triplet, 2 dotted
  float tempo;
  float fineMs;
  size_t echoAt;
};

TEST(DelayTest, EchoLandsWhereTheTimeSettingsPutIt) {
  const TimeCase cases[] = {
      {"500 ms", false, 0, 0, 120.f, 0.f, 22050},
      {"quarter at 120", true, 3, 0, 120.f, 0.f, 22050},
      {"dotted quarter at 120", true, 3, 2, 120.f, 0.f, 33075},
      {"triplet quarter at 120", true, 3, 1, 120.f, 0.f, 14700},
      {"8 whole notes at 60", true, 8, 0, 60.f, 0.f, 88200},
      {"whole note at 60", true, 5, 0, 60.f, 0.f, 176400},
      {"dotted whole at 60", true, 5, 2, 60.f, 0.f, 132300},
      {"tempo 0", true, 3, 0, 0.f, 0.f, 88},
      {"tempo -120", true, 3, 0, -120.f, 0.f, 88},
      {"tempo NaN", true, 3, 0, kNaN, 0.f, 88},
      {"500 ms + 50 fine", false, 0, 0, 120.f, 50.f, 24255},
  };
  const Signal probe = rig::Noise(256, 11);
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto delay = OpenDelay();
    delay->SetParameterPlain(Delay::kMidiSync, c.synced ? 1.f : 0.f);
    delay->SetParameterPlain(Delay::kDelayTimeSynced, c.index);
    delay->SetParameterPlain(Delay::kRateSyncedType, c.type);
    delay->SetParameterPlain(Delay::kDelayFineMs, c.fineMs);
    delay->Prepare(kRate, 44);
    Signal input(c.echoAt + 44 * 20, 0.f);
    std::copy(probe.begin(), probe.end(), input.begin());
    rig::RenderOptions options;
    options.tempo = c.tempo;
    const auto out = rig::RenderBlocks(*delay, {input, input}, 2, options);
    const size_t lag = rig::BestLag(probe, out[0], out[0].size() - probe.size());
    EXPECT_NEAR(static_cast<double>(lag), static_cast<double>(c.echoAt), 1.0);
    EXPECT_TRUE(rig::AllFinite(out[0]) && rig::AllFinite(out[1]));
  }
}

TEST(DelayTest, SyncedTimesKeepBelowFourSecondsAndAboveTheFloor) {
  EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(3, Delay::kStraight, 120.f), 0.5);
  EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(8, Delay::kStraight, 60.f), 2.0);
  EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(5, Delay::kStraight, 60.f), 4.0);
  EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(5, Delay::kDotted, 60.f), 3.0);
  // At 1 BPM even the shortest entry (7.5 s) is too long: nothing fits, the floor remains.
  EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(0, Delay::kStraight, 1.f), 1e-4);
  for (float tempo : {0.f, -120.f, kNaN, std::numeric_limits<float>::infinity()})
    EXPECT_DOUBLE_EQ(Delay::SyncedSeconds(3, Delay::kStraight, tempo), 1e-4) << tempo;
}

TEST(DelayTest, VibratoAndTempoExtremesAreClampedIntoTheLine) {
  struct Case {
    float tempo;
    float vibrato;
    float expected;
  };
  const float minimum = 88.f;
  const float maximum = 176400.f;
  const Case cases[] = {{120.f, 1e9f, maximum}, {120.f, -1e9f, minimum}, {120.f, kNaN, minimum},
                        {kNaN, 0.f, minimum},   {-120.f, 0.f, minimum},  {120.f, std::numeric_limits<float>::infinity(), maximum}};
  for (const Case& c : cases) {
    auto delay = OpenDelay();
    delay->SetParameterPlain(Delay::kMidiSync, 1.f);
    delay->SetParameterPlain(Delay::kDelayTimeSynced, 3.f);
    delay->Prepare(kRate, 44);
    rig::RenderOptions options;
    options.tempo = c.tempo;
    options.extraInputs = 8;
    options.beforeBlock = [&](uint32_t, rig::SpaceBlock& in) { in.Modulate(Delay::kVibratoInput, c.vibrato); };
    const auto out = rig::RenderBlocks(*delay, {rig::Noise(44 * 50, 2), rig::Noise(44 * 50, 3)}, 2, options);
    EXPECT_EQ(delay->GetDelayTarget(), c.expected) << c.tempo << " " << c.vibrato;
    EXPECT_TRUE(rig::AllFinite(out[0]) && rig::AllFinite(out[1]));
  }
}

// A 1 kHz burst of 2048 samples, echoed every 100 ms (4410 samples).
struct EchoSetup {
  float wet = 1.f;
  float feedback = 0.f;
  bool pingPong = false;
  float width = 1.f;
  bool monoInput = false;
  bool leftOnly = false;
};

std::vector<Signal> RenderEchoes(const EchoSetup& setup, size_t repeats) {
  auto delay = OpenDelay();
  delay->SetParameterPlain(Delay::kDelayTimeMs, 100.f);
  delay->SetParameterPlain(Delay::kWet, setup.wet);
  delay->SetParameterPlain(Delay::kFeedback, setup.feedback);
  delay->SetParameterPlain(Delay::kStereoMode, setup.pingPong ? 1.f : 0.f);
  delay->SetParameterPlain(Delay::kStereoWidthPP, setup.width);
  delay->Prepare(kRate, 44);
  const size_t length = (repeats + 1) * 4410 + 44 * 10;
  const Signal burst = rig::SineBurst(1000.0, kRate, 2048, length);
  const Signal silence(length, 0.f);
  if (setup.monoInput)
    return rig::RenderBlocks(*delay, {burst}, 2);
  return rig::RenderBlocks(*delay, {burst, setup.leftOnly ? silence : burst}, 2);
}

// What is left in a window without a repeat: the tail of the loop's 20 Hz high-pass, no echo.
constexpr double kSilentDb = -80.0;

// Level in dB of window k (the dry burst is window 0, echo k starts at k x 4410).
double WindowDb(const Signal& signal, size_t k) {
  return rig::DbOf(rig::RmsOf(signal, k * 4410, k * 4410 + 2048) / (0.5 / std::sqrt(2.0)));
}

TEST(DelayTest, WetControlKeepsDryAndEchoAtFullLevelInTheMiddle) {
  {
    auto delay = OpenDelay();
    delay->SetParameterPlain(Delay::kWet, 0.f);
    delay->SetParameterPlain(Delay::kFeedback, 0.7f);
    delay->Prepare(kRate, 44);
    const Signal left = rig::Noise(44 * 1000, 1);
    const Signal right = rig::Noise(44 * 1000, 2);
    const auto out = rig::RenderBlocks(*delay, {left, right}, 2);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
  }
  EchoSetup half;
  half.wet = 0.5f;
  const auto mixed = RenderEchoes(half, 1);
  const auto wetOnly = RenderEchoes(EchoSetup{}, 1);
  for (uint32_t side = 0; side < 2; ++side) {
    EXPECT_NEAR(WindowDb(mixed[side], 0), 0.0, 0.1) << side;
    EXPECT_NEAR(WindowDb(mixed[side], 1), 0.0, 0.1) << side;
    EXPECT_LT(WindowDb(wetOnly[side], 0), -120.0) << side;
    EXPECT_NEAR(WindowDb(wetOnly[side], 1), 0.0, 0.1) << side;
  }
}

TEST(DelayTest, ResetEmptiesTheLines) {
  auto delay = OpenDelay();
  delay->SetParameterPlain(Delay::kDelayTimeMs, 100.f);
  delay->Prepare(kRate, 44);
  const Signal burst = rig::SineBurst(1000.0, kRate, 2048, 44 * 50);
  rig::RenderBlocks(*delay, {burst, burst}, 2);
  delay->Reset(false);
  const Signal silence(44 * 200, 0.f);
  const auto out = rig::RenderBlocks(*delay, {silence, silence}, 2);
  EXPECT_EQ(rig::RmsOf(out[0], 0, out[0].size()), 0.0);
  EXPECT_EQ(rig::RmsOf(out[1], 0, out[1].size()), 0.0);
}

TEST(DelayTest, StereoRepeatsFallByTheFeedbackAndHoldAtFeedbackOne) {
  EchoSetup half;
  half.feedback = 0.5f;
  const auto out = RenderEchoes(half, 4);
  for (uint32_t side = 0; side < 2; ++side)
    for (size_t k = 2; k <= 4; ++k)
      EXPECT_NEAR(WindowDb(out[side], k) - WindowDb(out[side], k - 1), -6.0206, 0.1) << side << " " << k;

  EchoSetup full;
  full.feedback = 1.f;
  const auto held = RenderEchoes(full, 11);
  for (size_t k = 2; k <= 11; ++k)
    EXPECT_NEAR(WindowDb(held[0], k), WindowDb(held[0], 1), 0.1) << k;
}

TEST(DelayTest, PingPongAlternatesSidesAndWidthZeroCentresThem) {
  EchoSetup pingPong;
  pingPong.pingPong = true;
  pingPong.feedback = 0.5f;
  pingPong.leftOnly = true;
  const auto out = RenderEchoes(pingPong, 4);
  const double half = rig::DbOf(0.5);
  const double halfF = rig::DbOf(0.25);
  EXPECT_NEAR(WindowDb(out[0], 1), half, 0.1);
  EXPECT_LT(WindowDb(out[1], 1), kSilentDb);
  EXPECT_NEAR(WindowDb(out[1], 2), half, 0.1);
  EXPECT_LT(WindowDb(out[0], 2), kSilentDb);
  EXPECT_NEAR(WindowDb(out[0], 3), halfF, 0.1);
  EXPECT_LT(WindowDb(out[1], 3), kSilentDb);
  EXPECT_NEAR(WindowDb(out[1], 4), halfF, 0.1);
  EXPECT_LT(WindowDb(out[0], 4), kSilentDb);

  pingPong.width = 0.f;
  const auto centred = RenderEchoes(pingPong, 4);
  for (size_t k = 1; k <= 4; ++k) {
    EXPECT_GT(WindowDb(centred[0], k), -20.0) << k;
    for (size_t i = k * 4410; i < k * 4410 + 2048; ++i)
      ASSERT_EQ(centred[0][i], centred[1][i]) << k << " " << i;
  }
}

TEST(DelayTest, PingPongWithoutARightInputRepeatsOnce) {
  EchoSetup mono;
  mono.pingPong = true;
  mono.feedback = 0.9f;
  mono.monoInput = true;
  const auto out = RenderEchoes(mono, 4);
  // Half the input reaches the left line and nothing comes back: one repeat, on the left.
  EXPECT_NEAR(WindowDb(out[0], 1), rig::DbOf(0.5), 0.1);
  for (size_t k = 2; k <= 4; ++k) {
    EXPECT_LT(WindowDb(out[0], k), kSilentDb) << k;
    EXPECT_LT(WindowDb(out[1], k), kSilentDb) << k;
  }
}

TEST(DelayTest, LongFeedbackTailStaysFiniteAndNothingAllocatesWhileEveryParameterMoves) {
  {
    auto delay = OpenDelay();
    delay->SetParameterPlain(Delay::kFeedback, 0.9f);
    delay->Prepare(kRate, 44);
    const size_t length = static_cast<size_t>(60 * kRate) / 44 * 44;
    Signal impulse(length, 0.f);
    impulse[0] = 1.f;
    const auto out = rig::RenderBlocks(*delay, {impulse, impulse}, 2);
    EXPECT_TRUE(rig::AllFinite(out[0]) && rig::AllFinite(out[1]));
  }
  Delay delay;
  delay.Prepare(kRate, 44);
  rig::SpaceBlock in(10, 44);
  rig::SpaceBlock out(2, 44);
  const Signal noise = rig::Noise(88, 4);
  std::copy(noise.begin(), noise.begin() + 44, in[0]);
  std::copy(noise.begin() + 44, noise.end(), in[1]);
  ProcessContext context;
  context.mInputs = in.List();
  context.mNbInputs = 10;
  context.mOutputs = out.List();
  context.mNbOutputs = 2;
  context.mNbFrames = 44;
  uint32_t seed = 5;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  bool finite = true;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t b = 0; b < 3000; ++b) {
    for (uint32_t p = 0; p < Delay::kParamCount; ++p)
      delay.SetParameter(p, next());
    for (uint32_t m = 2; m < 10; ++m) {
      if ((b & 1) != 0)
        in.Modulate(m, 2.f * next() - 1.f);
      else
        in.Deactivate(m);
    }
    context.mTempo = 40.f + 200.f * next();
    RunChild(delay, context);
    for (uint32_t i = 0; i < 44; ++i)
      finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(finite);
}

} // namespace
} // namespace Norvane::dsp
