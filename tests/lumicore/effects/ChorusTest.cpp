#include "dsp/Chorus.h"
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

// The chorus as a plain multi-tap delay: no sweep, no feedback, no filters, wet only.
void MakeDelay(Chorus& chorus, float voices) {
  chorus.SetParameterPlain(Chorus::kDepth, 0.f);
  chorus.SetParameterPlain(Chorus::kFeedback, 0.f);
  chorus.SetParameterPlain(Chorus::kDryWet, 1.f);
  chorus.SetParameterPlain(Chorus::kDelay, 5.f);
  chorus.SetParameterPlain(Chorus::kVoices, voices);
}

TEST(ChorusTest, DelayTapsPerVoiceAt48k) {
  for (int voices = 1; voices <= 3; ++voices) {
    Chorus chorus;
    MakeDelay(chorus, static_cast<float>(voices));
    const Signal impulse = Impulse(48 * 40);
    const auto out = PrepareAndRender(chorus, kRate48, {impulse, impulse}, 2);
    const float tap = 1.f / std::sqrt(static_cast<float>(voices));
    for (size_t i = 0; i < impulse.size(); ++i) {
      const bool isTap = i % 240 == 0 && i > 0 && i <= 240u * static_cast<size_t>(voices);
      for (int c = 0; c < 2; ++c) {
        if (isTap)
          EXPECT_NEAR(out[c][i], tap, 1e-4) << "voices " << voices << " sample " << i;
        else
          ASSERT_LT(std::fabs(out[c][i]), 1e-3f) << "voices " << voices << " sample " << i;
      }
    }
  }
}

TEST(ChorusTest, VoicesAre221SamplesApartAt44k) {
  Chorus chorus;
  MakeDelay(chorus, 3.f);
  const Signal impulse = Impulse(44 * 40);
  const auto out = PrepareAndRender(chorus, kRate44, {impulse, impulse}, 1);
  // A half-sample read smears each tap; its peak and its energy mark the voice.
  std::vector<size_t> peaks;
  std::vector<double> energies;
  for (size_t start : {100u, 321u, 542u}) {
    const auto begin = out[0].begin() + static_cast<std::ptrdiff_t>(start);
    const auto peak = std::max_element(begin, begin + 200, [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    peaks.push_back(static_cast<size_t>(peak - out[0].begin()));
    double energy = 0.0;
    for (auto it = begin; it != begin + 200; ++it)
      energy += static_cast<double>(*it) * *it;
    energies.push_back(energy);
  }
  EXPECT_EQ(peaks[1] - peaks[0], 221u);
  EXPECT_EQ(peaks[2] - peaks[1], 221u);
  for (double energy : energies)
    EXPECT_NEAR(energy, 1.0 / 3.0, 0.01);
}

TEST(ChorusTest, DryPathStereoMonoAndHalfMix) {
  for (Rate rate : {kRate48, kRate44}) {
    const Signal left = Noise(rate.mBlock * 50, 1);
    const Signal right = Noise(rate.mBlock * 50, 2);
    {
      Chorus chorus;
      chorus.SetParameterPlain(Chorus::kDryWet, 0.f);
      chorus.SetParameterPlain(Chorus::kStereoMode, 1.f);
      chorus.SetParameterPlain(Chorus::kFeedback, 0.5f);
      const auto out = PrepareAndRender(chorus, rate, {left, right}, 2);
      EXPECT_EQ(out[0], left);
      EXPECT_EQ(out[1], right);
    }
    {
      Chorus chorus;
      chorus.SetParameterPlain(Chorus::kDryWet, 0.f);
      const auto out = PrepareAndRender(chorus, rate, {left, right}, 2);
      for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(out[0][i], (left[i] + right[i]) * 0.5f) << i;
        ASSERT_EQ(out[1][i], out[0][i]) << i;
      }
    }
  }
  Chorus chorus;
  MakeDelay(chorus, 1.f);
  chorus.SetParameterPlain(Chorus::kDryWet, 0.5f);
  const Signal impulse = Impulse(48 * 20);
  const auto out = PrepareAndRender(chorus, kRate48, {impulse, impulse}, 2);
  EXPECT_NEAR(out[0][0], 0.70710678f, 1e-5);
  EXPECT_NEAR(out[0][240], 0.70710678f, 1e-5);
}

TEST(ChorusTest, DryWetModulationInputActsOnlyWithItsMarker) {
  for (bool marked : {false, true}) {
    Chorus chorus;
    MakeDelay(chorus, 1.f);
    chorus.SetParameterPlain(Chorus::kDryWet, 0.f);
    // The impulse comes after the dry/wet glide toward the modulated value has settled.
    Signal impulse(48 * 120, 0.f);
    impulse[4800] = 1.f;
    const auto out = PrepareAndRender(
        chorus, kRate48, {impulse, impulse}, 1,
        [marked](uint32_t, BlockChannels& in) {
          in.SetMarker(2, marked ? kModulationMarker : 0.f);
          std::fill_n(in[2], 48, 1.f);
        },
        1);
    // Offset 1 on "DryWet" 0: wet only.
    EXPECT_NEAR(out[0][4800], marked ? 0.f : 1.f, 1e-6) << marked;
    EXPECT_NEAR(out[0][5040], marked ? 1.f : 0.f, 1e-4) << marked;
  }
}

// Runs the same busy chorus with separate buffers and in place; the in-place run also with the
// right input absent.
TEST(ChorusTest, InPlaceMatchesSeparateBuffers) {
  const auto configure = [](Chorus& chorus) {
    chorus.SetParameterPlain(Chorus::kVoices, 3.f);
    chorus.SetParameterPlain(Chorus::kStereoMode, 1.f);
    chorus.SetParameterPlain(Chorus::kDepth, 4.f);
    chorus.SetParameterPlain(Chorus::kFeedback, 0.6f);
    chorus.SetParameterPlain(Chorus::kLPFOn, 1.f);
    chorus.SetParameterPlain(Chorus::kHPFOn, 1.f);
    chorus.SetParameterPlain(Chorus::kLPFfc, 5000.f);
    chorus.SetParameterPlain(Chorus::kHPFfc, 200.f);
    chorus.SetParameterPlain(Chorus::kFreq, 3.f);
  };
  for (bool stereoMode : {false, true}) {
    for (uint32_t inputs : {2u, 1u}) {
      const uint32_t block = 48;
      const Signal left = Noise(block * 200, 3);
      const Signal right = Noise(block * 200, 4);
      Chorus separate;
      Chorus inPlace;
      for (Chorus* chorus : {&separate, &inPlace}) {
        configure(*chorus);
        chorus->SetParameterPlain(Chorus::kStereoMode, stereoMode ? 1.f : 0.f);
        chorus->Prepare(48000.f, block);
      }
      std::vector<float> a(block), b(block), outA(block), outB(block), c(block), d(block);
      for (size_t start = 0; start < left.size(); start += block) {
        std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(start), block, a.begin());
        std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(start), block, b.begin());
        c = a;
        d = b;
        float* in1[2] = {a.data(), b.data()};
        float* out1[2] = {outA.data(), outB.data()};
        ProcessContext separateContext;
        separateContext.mInputs = in1;
        separateContext.mNbInputs = inputs;
        separateContext.mOutputs = out1;
        separateContext.mNbOutputs = 2;
        separateContext.mNbFrames = block;
        RunChild(separate, separateContext);
        // In place: the outputs are the input buffers (the right output alone when input 1 is
        // absent).
        float* in2[2] = {c.data(), d.data()};
        ProcessContext inPlaceContext = separateContext.WithChannels(in2, inputs, in2, 2);
        RunChild(inPlace, inPlaceContext);
        ASSERT_EQ(c, outA) << "block at " << start;
        ASSERT_EQ(d, outB) << "block at " << start;
      }
    }
  }
}

// Feedback echoes: with "FBPolarity" 0 the delayed signal is subtracted in the loop, with 1 added.
TEST(ChorusTest, FeedbackPolarityAlternatesOrKeepsEchoSigns) {
  for (float polarity : {0.f, 1.f}) {
    Chorus chorus;
    MakeDelay(chorus, 1.f);
    chorus.SetParameterPlain(Chorus::kFeedback, 0.5f);
    chorus.SetParameterPlain(Chorus::kFBPolarity, polarity);
    const Signal impulse = Impulse(48 * 20);
    const auto out = PrepareAndRender(chorus, kRate48, {impulse, impulse}, 1);
    const float sign = polarity == 0.f ? -1.f : 1.f;
    EXPECT_NEAR(out[0][240], 1.f, 1e-4);
    EXPECT_NEAR(out[0][480], 0.5f * sign, 1e-4) << polarity;
    EXPECT_NEAR(out[0][720], 0.25f, 1e-4) << polarity;
  }
}

// The loop low-pass shapes the wet tap like a one-pole at its cutoff; switched off it does
// nothing.
TEST(ChorusTest, LoopLowPassShapesTheTap) {
  for (float on : {0.f, 1.f}) {
    Chorus chorus;
    MakeDelay(chorus, 1.f);
    chorus.SetParameterPlain(Chorus::kLPFfc, 1000.f);
    chorus.SetParameterPlain(Chorus::kLPFOn, on);
    const Signal impulse = Impulse(48 * 100);
    const auto out = PrepareAndRender(chorus, kRate48, {impulse, impulse}, 1);
    const double low = MagnitudeDbAt(out[0], 50.0, 48000.0);
    const double atCutoff = MagnitudeDbAt(out[0], 1000.0, 48000.0);
    EXPECT_NEAR(low, 0.0, 0.05) << on;
    EXPECT_NEAR(atCutoff, on > 0.f ? -3.01 : 0.0, 0.1) << on;
  }
}

// In stereo the right path takes the right input and an LFO 90 degrees ahead; in mono both
// outputs are equal.
TEST(ChorusTest, StereoModeSeparatesThePaths) {
  for (float stereo : {0.f, 1.f}) {
    Chorus chorus;
    chorus.SetParameterPlain(Chorus::kStereoMode, stereo);
    chorus.SetParameterPlain(Chorus::kDryWet, 1.f);
    const Signal tone = Sine(500.0, 48000.0, 0.5, 48 * 1000);
    const auto out = PrepareAndRender(chorus, kRate48, {tone, tone}, 2);
    double difference = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
      difference = std::max(difference, std::fabs(static_cast<double>(out[0][i]) - out[1][i]));
    if (stereo > 0.f)
      EXPECT_GT(difference, 0.05);
    else
      EXPECT_EQ(difference, 0.0);
  }
}

TEST(ChorusTest, NoAllocationWhileEveryParameterMoves) {
  for (Rate rate : {kRate48, kRate44}) {
    Chorus chorus;
    chorus.Prepare(rate.mSampleRate, rate.mBlock);
    BlockChannels in(5, rate.mBlock);
    BlockChannels out(2, rate.mBlock);
    for (uint32_t m = 2; m < 5; ++m) {
      in.SetMarker(m, kModulationMarker);
      std::fill_n(in[m], rate.mBlock, 0.1f);
    }
    const Signal noise = Noise(rate.mBlock, 5);
    int32_t voicesSeen[4] = {};
    bool finite = true;
    ::Norvane::Test::AllocationScope scope;
    for (uint32_t block = 0; block < 400; ++block) {
      for (uint32_t id = 0; id < Chorus::kParamCount; ++id)
        chorus.SetParameter(id, SweepValue(id, block));
      std::copy(noise.begin(), noise.end(), in[0]);
      std::copy(noise.begin(), noise.end(), in[1]);
      ProcessContext context = MakeContext(in, out, rate.mBlock);
      RunChild(chorus, context);
      ++voicesSeen[chorus.GetVoiceCount()];
      for (uint32_t i = 0; i < rate.mBlock; ++i)
        finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
    }
    EXPECT_EQ(scope.Count(), 0);
    EXPECT_TRUE(finite);
    EXPECT_GT(voicesSeen[1], 0);
    EXPECT_GT(voicesSeen[3], 0);
  }
}

} // namespace
} // namespace Norvane::dsp
