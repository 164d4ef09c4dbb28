#include "dsp/Flanger.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using namespace ::Norvane::Test;
using namespace ::Norvane::Test::ModulationEffects;

constexpr uint32_t kDryWet = Chorus::kDryWet;
constexpr uint32_t kFeedback = Chorus::kFeedback;
constexpr uint32_t kMinDelay = Chorus::kParamCount + Flanger::kMinDelay;
constexpr uint32_t kDepthFlanger = Chorus::kParamCount + Flanger::kDepthFlanger;

// Filters off, wet only, no feedback (the flanger's own value is -1).
void MakeClean(Flanger& flanger) {
  flanger.SetParameterPlain(Chorus::kLPFOn, 0.f);
  flanger.SetParameterPlain(Chorus::kHPFOn, 0.f);
  flanger.SetParameterPlain(kDryWet, 1.f);
  flanger.SetParameterPlain(kFeedback, 0.f);
}

TEST(FlangerTest, ConstructionRetunesTheChorus) {
  Flanger flanger;
  Chorus& chorus = flanger.GetChorus();
  EXPECT_FLOAT_EQ(chorus.GetParam(Chorus::kFeedback).GetPlain(), -1.f);
  EXPECT_FLOAT_EQ(chorus.GetParam(Chorus::kDelay).GetMax(), 30.f);
  EXPECT_FLOAT_EQ(chorus.GetParam(Chorus::kVoices).GetPlain(), 1.f);
  EXPECT_FLOAT_EQ(chorus.GetParam(Chorus::kVoices).GetStepCount(), 8.f);
  EXPECT_GT(chorus.GetParam(Chorus::kLPFOn).GetNormalized(), 0.5f);
  EXPECT_GT(chorus.GetParam(Chorus::kHPFOn).GetNormalized(), 0.5f);
  EXPECT_EQ(flanger.GetParameterCount(), 18u);
}

struct SweepCase {
  float mMinDelay;
  float mDepth;
  int mLow;
  int mHigh;
};

// Delay of each impulse of a train (the peak of its echo) over one LFO period and a bit.
TEST(FlangerTest, DelaySweepFromImpulseTrain) {
  const SweepCase cases[] = {{0.f, 0.f, 2, 2}, {1.f, 0.f, 48, 48}, {1.f, 1.f, 48, 144}, {0.f, 1.f, 2, 94}};
  for (const SweepCase& sweep : cases) {
    Flanger flanger;
    MakeClean(flanger);
    flanger.SetParameterPlain(kMinDelay, sweep.mMinDelay);
    flanger.SetParameterPlain(kDepthFlanger, sweep.mDepth);
    // One period of the default 0.99 Hz sweep is 48485 samples.
    const size_t spacing = 240;
    const size_t length = 48 * 1100;
    Signal train(length, 0.f);
    for (size_t i = 0; i + spacing <= length; i += spacing)
      train[i] = 1.f;
    const auto out = PrepareAndRender(flanger, kRate48, {train, train}, 1);
    int low = 1 << 20;
    int high = -1;
    for (size_t i = 0; i + spacing <= length; i += spacing) {
      const auto begin = out[0].begin() + static_cast<std::ptrdiff_t>(i);
      const auto peak = std::max_element(begin, begin + static_cast<std::ptrdiff_t>(spacing),
                                         [](float a, float b) { return std::fabs(a) < std::fabs(b); });
      const int delay = static_cast<int>(peak - begin);
      low = std::min(low, delay);
      high = std::max(high, delay);
    }
    EXPECT_NEAR(low, sweep.mLow, 1) << sweep.mMinDelay << " / " << sweep.mDepth;
    EXPECT_NEAR(high, sweep.mHigh, 1) << sweep.mMinDelay << " / " << sweep.mDepth;
  }
}

// "Voices" reaches 8 through the flanger's range; the chorus has three voice slots and must
// play exactly three (taps 5 ms apart, each 1/sqrt(3)).
TEST(FlangerTest, EightVoicesPlayAsThree) {
  Flanger flanger;
  MakeClean(flanger);
  flanger.SetParameterPlain(Chorus::kVoices, 8.f);
  flanger.SetParameterPlain(kMinDelay, 1.f);
  const Signal impulse = Impulse(48 * 30);
  const auto out = PrepareAndRender(flanger, kRate48, {impulse, impulse}, 2);
  EXPECT_EQ(flanger.GetChorus().GetVoiceCount(), 3);
  const float tap = 1.f / std::sqrt(3.f);
  for (size_t i = 1; i < impulse.size(); ++i) {
    const bool isTap = i == 48 || i == 288 || i == 528;
    if (isTap)
      EXPECT_NEAR(out[0][i], tap, 1e-4) << i;
    else
      ASSERT_LT(std::fabs(out[0][i]), 1e-3f) << i;
  }
}

TEST(FlangerTest, MinDelayChangeRewritesChorusDelayAndDepth) {
  Flanger flanger;
  flanger.SetParameterPlain(kDepthFlanger, 0.5f);
  flanger.Prepare(48000.f, 48);
  // A direct write to the chorus's "Delay" is overridden at the next "MinDelay" change.
  flanger.SetParameterPlain(Chorus::kDelay, 20.f);
  flanger.SetParameterPlain(kMinDelay, 0.25f);
  ProcessContext context;
  flanger.UpdateParameters(context);
  EXPECT_FLOAT_EQ(flanger.GetChorus().GetParam(Chorus::kDelay).GetPlain(), 0.75f);
  EXPECT_FLOAT_EQ(flanger.GetChorus().GetParam(Chorus::kDepth).GetPlain(), 0.5f);
}

TEST(FlangerTest, NoAllocationWhileEveryParameterMoves) {
  for (Rate rate : {kRate48, kRate44}) {
    Flanger flanger;
    flanger.Prepare(rate.mSampleRate, rate.mBlock);
    BlockChannels in(5, rate.mBlock);
    BlockChannels out(2, rate.mBlock);
    for (uint32_t m = 2; m < 5; ++m) {
      in.SetMarker(m, kModulationMarker);
      std::fill_n(in[m], rate.mBlock, -0.1f);
    }
    const Signal noise = Noise(rate.mBlock, 6);
    bool finite = true;
    ::Norvane::Test::AllocationScope scope;
    for (uint32_t block = 0; block < 400; ++block) {
      for (uint32_t id = 0; id < Flanger::kParamCount; ++id)
        flanger.SetParameter(id, SweepValue(id, block));
      std::copy(noise.begin(), noise.end(), in[0]);
      std::copy(noise.begin(), noise.end(), in[1]);
      ProcessContext context = MakeContext(in, out, rate.mBlock);
      RunChild(flanger, context);
      for (uint32_t i = 0; i < rate.mBlock; ++i)
        finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
    }
    EXPECT_EQ(scope.Count(), 0);
    EXPECT_TRUE(finite);
  }
}

} // namespace
} // namespace Norvane::dsp
