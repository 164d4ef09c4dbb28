#include "dsp/PitchTracker.h"

#include "platform/ipp/IppSignal.h"
#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;
using P = PitchTracker;

std::vector<Signal> Track(P& tracker, const Signal& input, uint32_t block) {
  return ::Norvane::Test::Render(tracker, {input}, 1, block);
}

size_t FirstNonZero(const Signal& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0.f)
      return i;
  return s.size();
}

void ExpectFinite(const Signal& s, P& tracker) {
  for (float v : s)
    ASSERT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(tracker.GetParam(P::kDetectedPitch).GetPlain()));
  EXPECT_TRUE(std::isfinite(tracker.GetParameter(P::kDetectedPitch)));
}

TEST(PitchTrackerTest, SineOf441HzAfterTheFirstWindow) {
  P tracker;
  tracker.Prepare(44100.f, 44);
  const Signal out = Track(tracker, ::Norvane::Test::Sine(441.0, 44100.0, 0.5, 44 * 300), 44)[0];
  ASSERT_EQ(tracker.GetWindowLength(), 1024u);
  for (size_t i = 0; i < 1024; ++i)
    ASSERT_EQ(out[i], 0.f) << i;
  for (size_t i = 1024; i < out.size(); ++i)
    ASSERT_NEAR(out[i], 441.f, 0.5f) << i;
  EXPECT_EQ(tracker.GetParam(P::kDetectedPitch).GetPlain(), out.back());
  const float normalized = tracker.GetParameter(P::kDetectedPitch);
  EXPECT_NEAR(tracker.GetParam(P::kDetectedPitch).ToPlain(normalized), out.back(), 0.01f);
}

TEST(PitchTrackerTest, FirstReadingComesAfterOneWindowAtEachRate) {
  struct Case {
    float mRate;
    uint32_t mBlock;
    uint64_t mWindow;
  };
  for (const Case& c : {Case{44100.f, 44, 1024}, Case{48000.f, 48, 1024}, Case{96000.f, 96, 2048}}) {
    SCOPED_TRACE(c.mRate);
    P tracker;
    tracker.Prepare(c.mRate, c.mBlock);
    const Signal out = Track(tracker, ::Norvane::Test::Sine(300.0, c.mRate, 0.5, c.mBlock * 100), c.mBlock)[0];
    EXPECT_EQ(tracker.GetWindowLength(), c.mWindow);
    EXPECT_EQ(FirstNonZero(out), c.mWindow);
    EXPECT_NEAR(out.back(), 300.f, 1.5f);
  }
}

// Accuracy across the voice range at 48 kHz in every analysed window: our target is 0.5 %; the
// check holds 0.05 % (measured worst: about 0.001 %).
TEST(PitchTrackerTest, SinesFrom80To1000HzReadWithinHalfAPercent) {
  for (double f : {80.0, 98.0, 110.0, 146.8, 196.0, 261.6, 330.0, 440.0, 523.3, 698.5, 880.0, 1000.0}) {
    SCOPED_TRACE(f);
    P tracker;
    tracker.Prepare(48000.f, 48);
    const Signal out = Track(tracker, ::Norvane::Test::Sine(f, 48000.0, 0.8, 48000, 0.3), 48)[0];
    for (size_t i = 1024; i < out.size(); i += 1024)
      ASSERT_NEAR(out[i], f, f * 0.0005) << "window at " << i;
  }
}

TEST(PitchTrackerTest, SilenceDcAndBadSamplesGiveZeroAndNoNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* mName;
    Signal mSignal;
  };
  Signal spikes = ::Norvane::Test::Sine(220.0, 48000.0, 0.5, 4800);
  spikes[100] = nan;
  spikes[1500] = inf;
  spikes[2600] = -inf;
  spikes[3000] = 3e38f;
  Signal allNaN(4800, nan);
  for (Case& c : std::vector<Case>{{"silence", Signal(4800, 0.f)},
                                   {"dc", Signal(4800, 0.25f)},
                                   {"tiny", Signal(4800, 1e-30f)},
                                   {"nan", allNaN}}) {
    SCOPED_TRACE(c.mName);
    P tracker;
    tracker.Prepare(48000.f, 48);
    const Signal out = Track(tracker, c.mSignal, 48)[0];
    for (float v : out)
      ASSERT_EQ(v, 0.f);
    ExpectFinite(out, tracker);
  }
  P tracker;
  tracker.Prepare(48000.f, 48);
  ExpectFinite(Track(tracker, spikes, 48)[0], tracker);
  // A clean window afterwards reads again.
  EXPECT_NEAR(Track(tracker, ::Norvane::Test::Sine(220.0, 48000.0, 0.5, 4800), 48)[0].back(), 220.f, 1.1f);
}

// A burst that fades in from silence and fills only the start of each window leaves almost no
// energy at the longest lags; there the NSDF would divide FFT rounding noise by nearly nothing.
TEST(PitchTrackerTest, BurstAtTheWindowStartReadsItsOwnPitch) {
  for (double f : {750.0, 1000.0, 1500.0}) {
    SCOPED_TRACE(f);
    Signal input(1024 * 6, 0.f);
    for (size_t window = 0; window < 6; ++window)
      for (size_t i = 0; i < 400; ++i)
        input[window * 1024 + i] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * f * i / 48000.0) *
                                                      std::min(1.0, std::pow(i / 200.0, 4.0)));
    P tracker;
    tracker.SetParameter(P::kConfidenceThreshold, 0.5f);
    tracker.Prepare(48000.f, 48);
    const Signal out = Track(tracker, input, 48)[0];
    ExpectFinite(out, tracker);
    for (size_t i = 1024; i < out.size(); i += 1024)
      EXPECT_NEAR(out[i], f, 0.02 * f) << "at " << i; // the fade bends the period a little
  }
}

TEST(PitchTrackerTest, StereoAnalysesTheMeanOfBothChannels) {
  const Signal left = ::Norvane::Test::Sine(330.0, 48000.0, 0.5, 4800);
  Signal right = left;
  for (float& v : right)
    v = -v;
  P tracker;
  tracker.Prepare(48000.f, 48);
  const Signal cancelled = ::Norvane::Test::Render(tracker, {left, right}, 1, 48)[0];
  EXPECT_EQ(FirstNonZero(cancelled), cancelled.size());
  const Signal same = ::Norvane::Test::Render(tracker, {left, left}, 1, 48)[0];
  EXPECT_NEAR(same.back(), 330.f, 1.65f);
}

// A signal that repeats every window (periods of 128 and 1024 samples at 48 kHz, so its NSDF
// peak is below 1), run through a tracker with the given threshold; the reading after the
// first window.
float ReadingAfterOneWindow(float threshold, const Signal& input) {
  P tracker;
  tracker.SetParameter(P::kConfidenceThreshold, threshold);
  tracker.Prepare(48000.f, 48);
  return Track(tracker, input, 48)[0][1024];
}

TEST(PitchTrackerTest, PeakJustUnderTheThresholdGivesZeroNotThePreviousPitch) {
  Signal input = ::Norvane::Test::Sine(375.0, 48000.0, 0.6, 3072);
  const Signal second = ::Norvane::Test::Sine(609.375, 48000.0, 0.2, 3072);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] += second[i];
  ASSERT_GT(ReadingAfterOneWindow(0.f, input), 0.f);
  ASSERT_EQ(ReadingAfterOneWindow(1.f, input), 0.f);
  // The window's peak, found by bisection on the threshold.
  float low = 0.f;
  float high = 1.f;
  for (int i = 0; i < 24; ++i) {
    const float middle = 0.5f * (low + high);
    (ReadingAfterOneWindow(middle, input) > 0.f ? low : high) = middle;
  }
  ASSERT_LT(low, 0.99f);

  P tracker;
  tracker.SetParameter(P::kConfidenceThreshold, low - 1e-4f);
  tracker.Prepare(48000.f, 48);
  const Signal out = ::Norvane::Test::Render(tracker, {input}, 1, 48, [&](uint32_t block, auto&) {
    if (block == 1100 / 48)
      tracker.SetParameter(P::kConfidenceThreshold, high + 1e-4f);
  })[0];
  EXPECT_GT(out[1024], 0.f);
  EXPECT_GT(out[2047], 0.f);
  EXPECT_EQ(out[2048], 0.f);
  EXPECT_EQ(tracker.GetParam(P::kDetectedPitch).GetPlain(), 0.f);
}

TEST(PitchTrackerTest, WindowChangeSelectsAPreparedFftAndAllocatesNothing) {
  P tracker;
  tracker.Prepare(44100.f, 44);
  EXPECT_EQ(tracker.GetMaxWindowLength(), 2048u);
  const Signal sine = ::Norvane::Test::Sine(441.0, 44100.0, 0.5, 44 * 100);
  ::Norvane::Test::BlockChannels in(1, 44);
  ::Norvane::Test::BlockChannels out(1, 44);
  const uint64_t plans = Platform::Ipp::FftPlanCount();
  std::vector<float> readings;
  readings.reserve(400);
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < 400; ++block) {
    if (block % 100 == 50)
      tracker.SetParameterPlain(P::kAnalysisWindowSize, block % 200 == 50 ? 2048.f : 300.f);
    for (uint32_t i = 0; i < 44; ++i)
      in[0][i] = sine[(block * 44 + i) % sine.size()];
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, 44);
    RunChild(tracker, context);
    readings.push_back(out[0][43]);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_EQ(Platform::Ipp::FftPlanCount(), plans);
  EXPECT_EQ(tracker.GetWindowLength(), 256u); // 300 at 44.1 kHz: nearest power of two
  EXPECT_EQ(tracker.GetFftSize(), 512u);
  EXPECT_NEAR(readings.back(), 441.f, 2.f);
}

TEST(PitchTrackerTest, WindowChangeRestartsTheAnalysis) {
  P tracker;
  tracker.Prepare(48000.f, 48);
  const Signal sine = ::Norvane::Test::Sine(500.0, 48000.0, 0.5, 4800);
  ASSERT_NEAR(Track(tracker, sine, 48)[0].back(), 500.f, 2.5f);
  tracker.SetParameterPlain(P::kAnalysisWindowSize, 1800.f); // 1959 samples at 48 kHz: 2048
  const Signal out = Track(tracker, sine, 48)[0];
  EXPECT_EQ(tracker.GetWindowLength(), 2048u);
  EXPECT_EQ(FirstNonZero(out), 2048u);
}

TEST(PitchTrackerTest, HighestRateGetsTheLargestWindow) {
  P tracker;
  tracker.Prepare(384000.f, 384);
  EXPECT_EQ(tracker.GetMaxWindowLength(), 16384u);
  tracker.SetParameterPlain(P::kAnalysisWindowSize, 2048.f);
  const Signal out = Track(tracker, ::Norvane::Test::Sine(150.0, 384000.0, 0.5, 384 * 100), 384)[0];
  EXPECT_EQ(tracker.GetWindowLength(), 16384u);
  EXPECT_EQ(FirstNonZero(out), 16384u);
  EXPECT_NEAR(out.back(), 150.f, 0.75f);
}

TEST(PitchTrackerTest, WindowLengthIsTheNearestPowerOfTwo) {
  struct Case {
    float mRate;
    float mSetting;
    uint64_t mWindow;
  };
  for (const Case& c : {Case{44100.f, 1024.f, 1024}, Case{48000.f, 1024.f, 1024}, Case{96000.f, 1024.f, 2048},
                        Case{44100.f, 768.f, 512}, Case{44100.f, 800.f, 1024}, Case{44100.f, 2.f, 2},
                        Case{44100.f, 0.f, 1}, Case{384000.f, 2048.f, 16384}}) {
    EXPECT_EQ(P::WindowLengthFor(c.mRate, c.mSetting), c.mWindow) << c.mRate << " " << c.mSetting;
  }
}

} // namespace
} // namespace Norvane::dsp
