#include "engine/Glider.h"

#include "dsp/ProcessContext.h"
#include "engine/TuningClient.h"
#include "tests/lumicore/voices/TunableMts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace Norvane::engine {
namespace {

using ::testing::ElementsAre;

// 48-frame blocks at 48 kHz: 1000 blocks a second.
class GliderTest : public ::testing::Test {
protected:
  GliderTest() {
    mGlider.Prepare(48000.f, 48);
    mGlider.SetParameter(KeyboardGlider::kOn, 1.f);
    mGlider.SetParameter(KeyboardGlider::kTime, 1.f); // 1 s
    Block();
  }

  void Block(float* modulation = nullptr) {
    dsp::ProcessContext context;
    context.mNbFrames = 48;
    float* inputs[] = {modulation};
    if (modulation != nullptr) {
      context.mInputs = inputs;
      context.mNbInputs = 1;
    }
    dsp::RunChild(mGlider, context);
  }
  // Blocks until the voice's pitch reads `target` (at most 5000).
  int BlocksUntil(uint32_t voice, float target, float* modulation = nullptr) {
    for (int n = 1; n <= 5000; ++n) {
      Block(modulation);
      if (mGlider.GetVoicePitch(voice) == target)
        return n;
    }
    return -1;
  }
  // A first note, then a second one gliding from it.
  void Legato(float from, float to) {
    mGlider.Reset(false);
    mGlider.StartGlide(0, from, nullptr, 0);
    Block();
    mGlider.StartGlide(0, to, nullptr, 0);
  }

  KeyboardGlider mGlider;
};

TEST_F(GliderTest, FirstNoteAfterAResetStartsOnItsTarget) {
  mGlider.StartGlide(0, 60.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(0), 60.f);
  Block();
  EXPECT_EQ(mGlider.GetVoicePitch(0), 60.f);
  mGlider.Reset(false);
  mGlider.StartGlide(0, 72.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(0), 72.f);
}

TEST_F(GliderTest, GlideTimesBySpeedMode) {
  struct Case {
    float mSpeed, mFrom, mTo;
    int mBlocks;
  };
  for (const Case& c : {Case{0.f, 60.f, 72.f, 1000}, Case{1.f, 60.f, 72.f, 1000}, Case{1.f, 60.f, 84.f, 2000},
                        Case{0.f, 60.f, 84.f, 1000}, Case{1.f, 72.f, 66.f, 500}}) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.mSpeed << ", " << c.mFrom << " to " << c.mTo);
    mGlider.SetParameter(KeyboardGlider::kSpeed, c.mSpeed);
    Block();
    Legato(c.mFrom, c.mTo);
    EXPECT_NEAR(BlocksUntil(0, c.mTo), c.mBlocks, 1);
  }
}

TEST_F(GliderTest, ANewVoiceGlidesFromWhereTheLastPlayedVoiceIs) {
  Legato(60.f, 72.f);
  for (int i = 0; i < 500; ++i)
    Block();
  const float middle = mGlider.GetVoicePitch(0);
  EXPECT_NEAR(middle, 66.f, 0.02f);
  mGlider.StartGlide(1, 48.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(1), middle);
  // Or from the last note's target.
  mGlider.SetParameter(KeyboardGlider::kStartFromLastTarget, 1.f);
  mGlider.StartGlide(2, 48.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(2), 48.f); // voice 1's target
  mGlider.StartGlide(3, 50.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(3), 48.f);
}

TEST_F(GliderTest, QuantizeHoldsEverySemitonePassed) {
  mGlider.SetParameter(KeyboardGlider::kQuantize, 1.f);
  for (auto [from, to] : {std::pair{60.f, 64.f}, std::pair{64.f, 60.f}}) {
    Legato(from, to);
    std::vector<float> steps{mGlider.GetVoicePitch(0)};
    for (int i = 0; i < 1100; ++i) {
      Block();
      const float pitch = mGlider.GetVoicePitch(0);
      ASSERT_EQ(pitch, std::floor(pitch));
      if (pitch != steps.back())
        steps.push_back(pitch);
    }
    if (from < to)
      EXPECT_THAT(steps, ElementsAre(60.f, 61.f, 62.f, 63.f, 64.f));
    else
      EXPECT_THAT(steps, ElementsAre(64.f, 63.f, 62.f, 61.f, 60.f));
  }
}

TEST_F(GliderTest, TimeFollowsItsModulationInput) {
  mGlider.SetParameter(KeyboardGlider::kTime, 0.5f);
  std::array<float, 49> buffer{};
  buffer[0] = 1.23456f; // a route feeds this input
  buffer[1] = 0.5f;
  Legato(60.f, 72.f);
  EXPECT_NEAR(BlocksUntil(0, 72.f, buffer.data() + 1), 1000, 1);
  buffer[0] = 0.f; // no route: the input is ignored
  Legato(60.f, 72.f);
  EXPECT_NEAR(BlocksUntil(0, 72.f, buffer.data() + 1), 500, 1);
}

TEST_F(GliderTest, WithGlideOffThePitchIsTheTargetAtOnce) {
  mGlider.SetParameter(KeyboardGlider::kOn, 0.f);
  Legato(60.f, 72.f);
  EXPECT_EQ(mGlider.GetVoicePitch(0), 72.f);
  Block();
  EXPECT_EQ(mGlider.GetVoicePitch(0), 72.f);
}

TEST_F(GliderTest, RetunedTargetsStayWithinTheNoteRange) {
  const auto& mts = ::Norvane::Test::TunableMts::Fresh();
  TuningClient client(mts.Binding());
  mts.SetFrequency(126, client.GetReferenceFrequency(126) * std::exp2(3.0 / 12.0));
  mGlider.StartGlide(0, 126.f, &client, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(0), 127.f);
  mts.SetFrequency(60, client.GetReferenceFrequency(60) * std::exp2(0.5 / 12.0));
  mGlider.Reset(false);
  mGlider.StartGlide(0, 60.f, &client, 0);
  EXPECT_NEAR(mGlider.GetVoicePitch(0), 60.5f, 1e-5);
  // A broken master frequency must not turn the pitch into NaN.
  for (double hz : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    mts.SetFrequency(60, hz);
    mGlider.Reset(false);
    mGlider.StartGlide(0, 60.f, &client, 0);
    EXPECT_EQ(mGlider.GetVoicePitch(0), 60.f) << hz;
  }
}

TEST_F(GliderTest, VoicesPastTheKeyboardAreIgnored) {
  mGlider.StartGlide(0, 60.f, nullptr, 0);
  mGlider.StartGlide(32, 70.f, nullptr, 0);
  mGlider.StartGlide(56, 70.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(32), -1.f);
  mGlider.StartGlide(1, 64.f, nullptr, 0);
  EXPECT_EQ(mGlider.GetVoicePitch(1), 60.f); // still glides from voice 0
}

TEST_F(GliderTest, ContinuousTuningIsOnUntilSwitchedOff) {
  EXPECT_TRUE(mGlider.IsContinuousTuning());
  mGlider.SetParameter(KeyboardGlider::kContinuousTuning, 0.f);
  Block();
  EXPECT_FALSE(mGlider.IsContinuousTuning());
}

} // namespace
} // namespace Norvane::engine
