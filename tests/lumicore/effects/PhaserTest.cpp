#include "dsp/Phaser.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace Norvane::dsp {
namespace {

using namespace ::Norvane::Test;
using namespace ::Norvane::Test::ModulationEffects;

constexpr uint32_t Own(uint32_t index) { return LFO::kParamCount + index; }

// The static phaser: mix 1, no feedback, no LFO.
void MakeStatic(Phaser& phaser, float freq, float poles) {
  phaser.SetParameterPlain(Own(Phaser::kGain), 1.f);
  phaser.SetParameterPlain(Own(Phaser::kFeedback), 0.f);
  phaser.SetParameterPlain(Own(Phaser::kLFOAmount), 0.f);
  phaser.SetParameterPlain(Own(Phaser::kFreq), freq);
  phaser.SetParameterPlain(Own(Phaser::kNPoles), poles);
}

Signal ImpulseResponse(Phaser& phaser, Rate rate) {
  const Signal impulse = Impulse(rate.mBlock * 100);
  return PrepareAndRender(phaser, rate, {impulse, impulse}, 2)[1];
}

struct Notch {
  double mFrequency;
  double mDepthDb;
};

// The level of the (decayed, so truncated) impulse response at a frequency; the phasor turns
// by one multiplication per sample.
double LevelDb(const Signal& response, double frequency, double sampleRate) {
  const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
  std::complex<double> phasor = 1.0, sum = 0.0;
  for (size_t i = 0; i < std::min<size_t>(response.size(), 4096); ++i) {
    sum += static_cast<double>(response[i]) * phasor;
    phasor *= turn;
  }
  return Db(std::abs(sum));
}

// Local minima deeper than -10 dB on a 10 Hz grid, each refined by golden-section search.
std::vector<Notch> FindNotches(const Signal& response, double sampleRate) {
  const auto level = [&](double f) { return LevelDb(response, f, sampleRate); };
  std::vector<Notch> notches;
  const double step = 10.0;
  double previous = level(step), current = level(2 * step);
  for (double f = 3 * step; f < sampleRate * 0.5 - step; f += step) {
    const double next = level(f);
    if (current < -10.0 && current <= previous && current <= next) {
      double a = f - 2 * step, b = f;
      const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
      for (int i = 0; i < 40; ++i) {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (level(c) < level(d))
          b = d;
        else
          a = c;
      }
      const double center = 0.5 * (a + b);
      notches.push_back({center, level(center)});
    }
    previous = current;
    current = next;
  }
  return notches;
}

TEST(PhaserTest, TwoPolesNotchAtBilinearPosition) {
  const double expectedDepth = 20.0 * std::log10(std::fabs(1.0 - 1.05925) / 2.0);
  for (const auto& [freq, expected, tolerance] : {std::tuple{1000.f, 998.6, 0.5}, std::tuple{10000.f, 8855.0, 3.0}}) {
    Phaser phaser;
    MakeStatic(phaser, freq, 2.f);
    const Signal response = ImpulseResponse(phaser, kRate48);
    const double bilinear = 48000.0 / std::numbers::pi * std::atan(std::numbers::pi * freq / 48000.0);
    const auto notches = FindNotches(response, 48000.0);
    ASSERT_EQ(notches.size(), 1u) << freq;
    EXPECT_NEAR(notches[0].mFrequency, expected, tolerance) << freq;
    EXPECT_NEAR(notches[0].mFrequency, bilinear, tolerance) << freq;
    EXPECT_NEAR(notches[0].mDepthDb, expectedDepth, 0.2) << freq;
    EXPECT_NEAR(expectedDepth, -30.6, 0.05);
    // Far from the notch the compensated mix sits at +0.25 dB.
    EXPECT_NEAR(MagnitudeDbAt(response, freq / 60.0, 48000.0), 20.0 * std::log10((1.0 + 1.05925) / 2.0), 0.05) << freq;
    EXPECT_NEAR(20.0 * std::log10((1.0 + 1.05925) / 2.0), 0.25, 0.01);
  }
}

TEST(PhaserTest, PoleCountGivesHalfAsManyNotches) {
  for (Rate rate : {kRate48, kRate44}) {
    for (float poles : {4.f, 8.f, 12.f}) {
      Phaser phaser;
      MakeStatic(phaser, 1000.f, poles);
      const auto notches = FindNotches(ImpulseResponse(phaser, rate), rate.mSampleRate);
      EXPECT_EQ(notches.size(), static_cast<size_t>(poles / 2)) << poles << " poles at " << rate.mSampleRate;
    }
  }
}

TEST(PhaserTest, ZeroGainPassesInputBitExact) {
  Phaser phaser;
  phaser.SetParameterPlain(Own(Phaser::kGain), 0.f);
  phaser.SetParameterPlain(Own(Phaser::kNPoles), 12.f);
  phaser.SetParameterPlain(Own(Phaser::kFeedback), 0.8f);
  phaser.SetParameterPlain(Own(Phaser::kLFOAmount), 1.f);
  phaser.SetParameterPlain(Own(Phaser::kFreq), 2500.f);
  phaser.SetParameterPlain(Own(Phaser::kStereo), 90.f);
  phaser.SetParameter(IGenerator::kRateUnSynced, 0.7f);
  for (Rate rate : {kRate48, kRate44}) {
    const Signal left = Noise(rate.mBlock * 300, 7);
    const Signal right = Noise(rate.mBlock * 300, 8);
    const auto out = PrepareAndRender(phaser, rate, {left, right}, 2);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);
  }
}

TEST(PhaserTest, FullFeedbackWithTwelvePolesStaysFinite) {
  Phaser phaser;
  phaser.SetParameterPlain(Own(Phaser::kGain), 1.f);
  phaser.SetParameter(Own(Phaser::kFeedback), 1.f);
  phaser.SetParameterPlain(Own(Phaser::kNPoles), 12.f);
  phaser.SetParameterPlain(Own(Phaser::kFreq), 800.f);
  EXPECT_FLOAT_EQ(phaser.GetParam(Phaser::kFeedback).GetPlain(), 0.99f);
  const size_t length = 44100 * 10;
  const Signal left = Noise(length, 9);
  const Signal right = Noise(length, 10);
  const auto out = PrepareAndRender(phaser, kRate44, {left, right}, 2);
  float peak = 0.f;
  for (const Signal& channel : out)
    for (float value : channel) {
      ASSERT_TRUE(std::isfinite(value));
      peak = std::max(peak, std::fabs(value));
    }
  EXPECT_LT(peak, 50.f);
  // The compensation (0.2873 at this feedback) keeps the level near the input's.
  EXPECT_LT(Rms(out[0], length / 2, length), 3.0 * Rms(left, length / 2, length));
}

TEST(PhaserTest, LfoSweepsTheCoefficientWithStereoOffset) {
  // With the LFO on the two channels differ ("Stereo" 180) and the notch moves over time.
  Phaser phaser;
  MakeStatic(phaser, 1000.f, 4.f);
  phaser.SetParameterPlain(Own(Phaser::kLFOAmount), 1.f);
  phaser.SetParameterPlain(Own(Phaser::kStereo), 180.f);
  phaser.SetParameter(IGenerator::kRateUnSynced, 1.f); // 10 Hz
  const Signal noise = Noise(48000, 11);
  const auto out = PrepareAndRender(phaser, kRate48, {noise, noise}, 2);
  double difference = 0.0;
  for (size_t i = 0; i < noise.size(); ++i)
    difference += std::fabs(out[0][i] - out[1][i]);
  EXPECT_GT(difference / static_cast<double>(noise.size()), 0.01);
}

TEST(PhaserTest, NoAllocationWhileEveryParameterMoves) {
  for (Rate rate : {kRate48, kRate44}) {
    Phaser phaser;
    phaser.Prepare(rate.mSampleRate, rate.mBlock);
    BlockChannels in(6, rate.mBlock);
    BlockChannels out(2, rate.mBlock);
    for (uint32_t m = 2; m < 6; ++m) {
      in.SetMarker(m, kModulationMarker);
      std::fill_n(in[m], rate.mBlock, 0.05f);
    }
    const Signal noise = Noise(rate.mBlock, 12);
    bool finite = true;
    int32_t polesSeen[13] = {};
    ::Norvane::Test::AllocationScope scope;
    for (uint32_t block = 0; block < 400; ++block) {
      for (uint32_t id = 0; id < Phaser::kParamCount; ++id)
        phaser.SetParameter(id, SweepValue(id, block));
      std::copy(noise.begin(), noise.end(), in[0]);
      std::copy(noise.begin(), noise.end(), in[1]);
      ProcessContext context = MakeContext(in, out, rate.mBlock);
      RunChild(phaser, context);
      ++polesSeen[phaser.GetPoleCount()];
      for (uint32_t i = 0; i < rate.mBlock; ++i)
        finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
    }
    EXPECT_EQ(scope.Count(), 0);
    EXPECT_TRUE(finite);
    EXPECT_GT(polesSeen[2], 0);
    EXPECT_GT(polesSeen[12], 0);
  }
}

} // namespace
} // namespace Norvane::dsp
