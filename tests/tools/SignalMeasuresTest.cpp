// The vocoder figures are only as good as the measures behind them: check them on signals whose
// answer is known.
#include "tests/tools/SignalMeasures.h"

#include "tools/host/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace Norvane::Test;
constexpr double kRate = 48000.0;

std::vector<float> Saw(double hz, size_t frames) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i)
    x[i] = static_cast<float>(2.0 * std::fmod(hz * i / kRate, 1.0) - 1.0) * 0.5f;
  return x;
}

TEST(SignalMeasures, PitchOfASawAndSilence) {
  for (double hz : {110.0, 220.0, 440.0}) {
    const auto pitches = FramePitches(Saw(hz, 24000), kRate);
    ASSERT_FALSE(pitches.empty());
    EXPECT_NEAR(Median(pitches), hz, hz * 0.005) << hz;
  }
  const auto silent = FramePitches(std::vector<float>(24000, 0.f), kRate);
  EXPECT_EQ(Median(silent), 0.0);
}

TEST(SignalMeasures, EnvelopeCorrelationSeparatesFollowingFromIndependentSignals) {
  // Noise under a syllable-rate envelope; a copy 20 ms late follows it, a steady saw does not.
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.f, 0.2f);
  const size_t n = 96000;
  std::vector<float> modulator(n), delayed(n, 0.f);
  for (size_t i = 0; i < n; ++i) {
    const double env = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3.0 * i / kRate);
    modulator[i] = static_cast<float>(env * env) * noise(rng);
  }
  std::copy(modulator.begin(), modulator.end() - 960, delayed.begin() + 960);
  EXPECT_GT(EnvelopeCorrelation(modulator, delayed, kRate).mMean, 0.9);
  EXPECT_LT(EnvelopeCorrelation(modulator, Saw(220, n), kRate).mMean, 0.1);
}

TEST(SignalMeasures, TheDefaultModulatorIsSpeechAwayFrom220Hz) {
  const auto speech = Norvane::Tools::ReadAudioFile(std::string(LUMI_RUNTIME_DIR) + "/lumirender-data/speech.wav");
  ASSERT_EQ(speech.mSampleRate, 48000u);
  ASSERT_EQ(speech.mChannels.size(), 1u);
  const double seconds = static_cast<double>(speech.Frames()) / kRate;
  EXPECT_GE(seconds, 2.0);
  EXPECT_LE(seconds, 4.0);
  float peak = 0;
  for (float s : speech.mChannels[0])
    peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(20 * std::log10(peak), -3.0, 0.1);
  std::vector<double> voiced;
  for (double p : FramePitches(speech.mChannels[0], kRate))
    if (p > 0)
      voiced.push_back(p);
  ASSERT_GT(voiced.size(), 50u);
  const double median = Median(voiced);
  EXPECT_TRUE(median < 198.0 || median > 242.0) << median;
}

} // namespace
