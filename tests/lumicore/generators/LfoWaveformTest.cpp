// The LFO's output: waveforms at known phases, level, polarity, stereo spread, sample and hold,
// fade-in, smoothing, control rate and its feedback values, parameters and bad input.

#include "LfoRig.h"

#include "dsp/ParamNameLists.h"
#include "dsp/ParamNameWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

using GeneratorTest::LfoRig;
using GeneratorTest::TriggerIndices;

constexpr float kTwoPi = 6.2831853f;

// A free LFO in mode 1 standing at `degrees` (rate 0 Hz): the output is the waveform at that
// phase.
float StandingValue(int32_t waveform, float degrees) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetPlain(LFO::kWaveform, static_cast<float>(waveform));
  rig.SetPlain(LFO::kPhaseInit, degrees);
  rig.Prepare();
  rig.Run(2);
  return rig.mRec.mLeft.back();
}

TEST(LfoWaveform, ShapesAtKnownPhases) {
  struct Case {
    int32_t waveform;
    float degrees;
    float expected;
  };
  const Case cases[] = {
      {LFO::kSine, 0.f, 0.f},        {LFO::kSine, 45.f, 0.70710678f}, {LFO::kSine, 90.f, 1.f},
      {LFO::kSine, 180.f, 0.f},      {LFO::kSine, 270.f, -1.f},
      {LFO::kTriangle, 0.f, 0.f},    {LFO::kTriangle, 45.f, 0.5f},    {LFO::kTriangle, 90.f, 1.f},
      {LFO::kTriangle, 180.f, 0.f},  {LFO::kTriangle, 270.f, -1.f},   {LFO::kTriangle, 315.f, -0.5f},
      {LFO::kSawDown, 0.f, 1.f},     {LFO::kSawDown, 90.f, 0.5f},     {LFO::kSawDown, 180.f, 0.f},
      {LFO::kSawDown, 270.f, -0.5f},
      {LFO::kSawUp, 0.f, -1.f},      {LFO::kSawUp, 90.f, -0.5f},      {LFO::kSawUp, 270.f, 0.5f},
      {LFO::kSquare, 0.f, 1.f},      {LFO::kSquare, 179.f, 1.f},      {LFO::kSquare, 180.f, -1.f},
      {LFO::kSquare, 350.f, -1.f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(StandingValue(c.waveform, c.degrees), c.expected, 1e-5) << "waveform " << c.waveform << " at "
                                                                        << c.degrees;
}

TEST(LfoWaveform, RunningShapesFollowThePhase) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Prepare();
  rig.Run(1000);
  double worst = 0.0;
  for (size_t i = 0; i < rig.mRec.mLeft.size(); ++i)
    worst = std::max(worst, static_cast<double>(std::fabs(rig.mRec.mLeft[i] - std::sin(kTwoPi * rig.mRec.mPhase[i]))));
  EXPECT_LT(worst, 1e-5);
}

TEST(LfoWaveform, UnipolarSquareIsZeroAndOne) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.SetPlain(LFO::kWaveform, LFO::kSquare);
  rig.Set(LFO::kUnipolar, 1.f);
  rig.Prepare();
  rig.Run(1000);
  const std::set<float> values(rig.mRec.mLeft.begin(), rig.mRec.mLeft.end());
  EXPECT_EQ(values, (std::set<float>{0.f, 1.f}));
}

TEST(LfoWaveform, AmpScalesEveryWaveform) {
  // Amp 0.5 by its parameter, and Amp 1 moved by -0.5 through input 1.
  for (bool byInput : {false, true}) {
    for (int32_t waveform = LFO::kSine; waveform <= LFO::kSampleAndHold; ++waveform) {
      SCOPED_TRACE(testing::Message() << "waveform " << waveform << (byInput ? " by input" : ""));
      LfoRig full, half;
      for (LfoRig* rig : {&full, &half}) {
        rig->FreeRunning();
        rig->SetFreeRate(5.f);
        rig->SetPlain(LFO::kWaveform, static_cast<float>(waveform));
      }
      if (byInput)
        half.mInputs[1].Set(-0.5f);
      else
        half.SetPlain(LFO::kAmp, 0.5f);
      full.Prepare();
      half.Prepare();
      full.Run(2000);
      half.Run(2000);
      if (waveform == LFO::kSampleAndHold) {
        // Each copy draws its own values: compare the extent.
        const auto [low, high] = std::minmax_element(half.mRec.mLeft.begin(), half.mRec.mLeft.end());
        EXPECT_LE(std::max(-*low, *high), 0.5f);
        EXPECT_GT(*high - *low, 0.1f);
        continue;
      }
      for (size_t i = 0; i < full.mRec.mLeft.size(); ++i)
        ASSERT_FLOAT_EQ(half.mRec.mLeft[i], 0.5f * full.mRec.mLeft[i]) << "value " << i;
    }
  }
}

TEST(LfoWaveform, StereoSpreadPutsTheRightChannelAhead) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Set(LFO::kStereo, 1.f);
  rig.SetPlain(LFO::kStereoSpread, 90.f);
  rig.Prepare();
  rig.Run(1500);
  const auto& left = rig.mRec.mLeft;
  const auto& right = rig.mRec.mRight;
  // A quarter of a 24000-sample cycle: the left reaches the right's value 6000 samples later.
  for (size_t i = 0; i + 6000 < left.size(); i += 7)
    ASSERT_NEAR(right[i], left[i + 6000], 2e-3) << "value " << i;
  EXPECT_NEAR(right[0], 1.f, 1e-5);

  // Mono leaves the right output alone.
  LfoRig mono;
  mono.FreeRunning();
  mono.SetFreeRate(2.f);
  mono.Prepare();
  mono.Run(10);
  EXPECT_TRUE(std::all_of(mono.mRec.mRight.begin(), mono.mRec.mRight.end(), [](float v) { return v == 0.f; }));
}

// A free 10 Hz sample and hold (4800 samples per cycle).
void SampleAndHoldSetup(LfoRig& rig) {
  rig.FreeRunning();
  rig.SetFreeRate(10.f);
  rig.SetPlain(LFO::kWaveform, LFO::kSampleAndHold);
}

TEST(LfoSampleAndHold, MonoChangesOnlyAtCycleStarts) {
  LfoRig rig;
  SampleAndHoldSetup(rig);
  rig.Prepare();
  rig.Run(1000);
  const auto& left = rig.mRec.mLeft;
  const std::vector<size_t> triggers = TriggerIndices(rig.mRec.mTrigger);
  ASSERT_EQ(triggers.size(), 10u);
  std::vector<size_t> changes;
  for (size_t i = 1; i < left.size(); ++i)
    if (left[i] != left[i - 1])
      changes.push_back(i);
  EXPECT_EQ(changes, std::vector<size_t>(triggers.begin() + 1, triggers.end()));
  for (float v : left)
    ASSERT_TRUE(v >= -1.f && v <= 1.f);
}

TEST(LfoSampleAndHold, InvertedRightIsTheExactNegation) {
  // Free mode (cycle start at the first value) and song lock starting mid-cycle (no cycle start
  // until the next beat): the right value is the negated left from the very first value.
  for (float mode : {1.f, 2.f}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    LfoRig rig;
    SampleAndHoldSetup(rig);
    rig.SetPlain(LFO::kMode, mode);
    if (mode == 2.f) {
      rig.Set(LFO::kMidiSync, 1.f);
      rig.SetPlain(LFO::kRateSynced, 5.f);
      rig.mPosition = 0.3;
    }
    rig.Set(LFO::kStereo, 1.f);
    rig.SetPlain(LFO::kSnHStereoMode, 1.f);
    rig.Prepare();
    rig.Run(1000);
    for (size_t i = 0; i < rig.mRec.mLeft.size(); ++i)
      ASSERT_EQ(rig.mRec.mRight[i], -rig.mRec.mLeft[i]) << "value " << i;
    EXPECT_GE(std::set<float>(rig.mRec.mLeft.begin(), rig.mRec.mLeft.end()).size(), 3u);
  }
}

TEST(LfoSampleAndHold, DelayedRightFollowsTheLeftAfterTwiceTheSpread) {
  struct Case {
    float spread;
    size_t delay; // samples
  };
  // 0 degrees: in step; 45: a quarter cycle later; 180 and above: one whole cycle later.
  const Case cases[] = {{0.f, 0}, {45.f, 1200}, {90.f, 2400}, {180.f, 4800}, {270.f, 4800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spread " << c.spread);
    LfoRig rig;
    SampleAndHoldSetup(rig);
    rig.Set(LFO::kStereo, 1.f);
    rig.SetPlain(LFO::kStereoSpread, c.spread);
    rig.Prepare();
    rig.Run(1000);
    const auto& left = rig.mRec.mLeft;
    const auto& right = rig.mRec.mRight;
    size_t mismatches = 0;
    for (size_t i = 4800 + c.delay; i < left.size(); ++i)
      mismatches += right[i] != left[i - c.delay] ? 1 : 0;
    // At most a sample at each of the nine cycle starts.
    EXPECT_LE(mismatches, 9u);
  }
}

// A square standing at +1 (rate 0 Hz, phase 45 degrees): the output is the level envelope.
LfoRig& LevelSetup(LfoRig& rig) {
  rig.FreeRunning();
  rig.SetPlain(LFO::kWaveform, LFO::kSquare);
  rig.SetPlain(LFO::kPhaseInit, 45.f);
  return rig;
}

TEST(LfoFade, RisesExponentiallyOverTheFadeTime) {
  const double halfWay = (std::exp(5.0) - 1.0) / (std::exp(10.0) - 1.0); // about 0.0067
  struct Case {
    const char* name;
    bool controlRate;
    bool controlRateAfterPrepare;
  };
  const Case cases[] = {{"audio rate", false, false}, {"control rate", true, false}, {"switched after prepare", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LfoRig rig;
    LevelSetup(rig).SetPlain(LFO::kFade, 1.f);
    if (c.controlRate && !c.controlRateAfterPrepare)
      rig.Set(LFO::kControlRate, 1.f);
    rig.Prepare();
    if (c.controlRateAfterPrepare)
      rig.Set(LFO::kControlRate, 1.f);
    rig.Run(1100);
    const auto& out = rig.mRec.mLeft;
    const size_t perSecond = c.controlRate ? 1000 : 48000;
    EXPECT_NEAR(out[0], 0.f, 1e-5);
    EXPECT_NEAR(out[perSecond / 2], halfWay, halfWay * 0.01);
    EXPECT_NEAR(out[perSecond / 4], (std::exp(2.5) - 1.0) / (std::exp(10.0) - 1.0), 1e-4);
    const double last = static_cast<double>(perSecond - 1) / perSecond;
    EXPECT_NEAR(out[perSecond - 1], (std::exp(10.0 * last) - 1.0) / (std::exp(10.0) - 1.0), 1e-2);
    // Full level after one second (within the rounding of the summed fade steps).
    const size_t full = static_cast<size_t>(std::find(out.begin(), out.end(), 1.f) - out.begin());
    EXPECT_NEAR(static_cast<double>(full), static_cast<double>(perSecond), 1.0);
    EXPECT_TRUE(std::all_of(out.begin() + full, out.end(), [](float v) { return v == 1.f; }));
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
  }
}

TEST(LfoFade, NoFadeIsFullLevelAtOnceAndShortFadesNeverOvershoot) {
  LfoRig none;
  LevelSetup(none);
  none.Prepare();
  none.Run(3);
  EXPECT_TRUE(std::all_of(none.mRec.mLeft.begin(), none.mRec.mLeft.end(), [](float v) { return v == 1.f; }));

  // A 4.5 ms fade (216 samples) ends inside a block: the rest of that block stays at full level.
  LfoRig shortFade;
  LevelSetup(shortFade).SetPlain(LFO::kFade, 0.0045f);
  shortFade.Prepare();
  shortFade.Run(20);
  const auto& out = shortFade.mRec.mLeft;
  EXPECT_LE(*std::max_element(out.begin(), out.end()), 1.f);
  const size_t full = static_cast<size_t>(std::find(out.begin(), out.end(), 1.f) - out.begin());
  EXPECT_NEAR(static_cast<double>(full), 216.0, 1.0);
  EXPECT_TRUE(std::all_of(out.begin() + full, out.end(), [](float v) { return v == 1.f; }));
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

TEST(LfoFade, RestartFadesInAgain) {
  LfoRig rig;
  LevelSetup(rig).SetPlain(LFO::kFade, 0.1f);
  rig.Prepare();
  rig.Run(200);
  EXPECT_EQ(rig.mRec.mLeft.back(), 1.f);
  rig.mLfo.Restart();
  rig.mRec.Clear();
  rig.Run(1);
  EXPECT_LT(rig.mRec.mLeft[47], 1e-3f);
}

TEST(LfoSmooth, SquareStepSettlesInTheSmoothingTime) {
  struct Case {
    const char* name;
    bool synced;
    float hertz;
    bool linked;
    float smooth;
    bool controlRate;
    double values; // to reach e^-5 of the step
  };
  const Case cases[] = {
      {"seconds", false, 2.f, false, 0.01f, false, 480.0},
      {"periods at 2 Hz", false, 2.f, true, 0.02f, false, 480.0},
      {"periods at 4 Hz", false, 4.f, true, 0.02f, false, 240.0},
      {"periods synced", true, 0.f, true, 0.02f, false, 480.0}, // quarter note at 120 BPM: 2 Hz
      {"control rate", false, 2.f, false, 0.01f, true, 10.0},   // 480 samples = 10 blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LfoRig rig;
    rig.FreeRunning();
    if (c.synced) {
      rig.Set(LFO::kMidiSync, 1.f);
      rig.SetPlain(LFO::kRateSynced, 5.f);
    } else {
      rig.SetFreeRate(c.hertz);
    }
    rig.SetPlain(LFO::kWaveform, LFO::kSquare);
    rig.SetPlain(LFO::kSmooth, c.smooth);
    rig.SetPlain(LFO::kSmoothRateLinked, c.linked ? 1.f : 0.f);
    if (c.controlRate)
      rig.Set(LFO::kControlRate, 1.f);
    rig.Prepare();
    rig.Run(800);
    const auto& phase = rig.mRec.mPhase;
    const auto& out = rig.mRec.mLeft;
    // The square's target falls from +1 to -1 at the first half cycle.
    size_t step = 1;
    while (step < phase.size() && phase[step] < 0.5f)
      ++step;
    ASSERT_LT(step, phase.size());
    const float bound = static_cast<float>(2.0 * std::exp(-5.0));
    size_t settled = step;
    while (settled < out.size() && out[settled] + 1.f > bound)
      ++settled;
    EXPECT_NEAR(static_cast<double>(settled - step + 1), c.values, 1.0);
    EXPECT_GT(out[step], -1.f + 0.5f) << "no jump";
  }
}

TEST(LfoControlRate, OneValuePerBlockAtSampleZeroWithFeedbacks) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Set(LFO::kControlRate, 1.f);
  rig.Set(LFO::kStereo, 1.f);
  rig.Prepare();
  for (uint32_t b = 0; b < 300; ++b) {
    std::fill_n(rig.mOut[0], 48, 7.f);
    std::fill_n(rig.mOut[1], 48, 7.f);
    rig.RunBlock();
    ASSERT_TRUE(std::all_of(rig.mOut[0] + 1, rig.mOut[0] + 48, [](float v) { return v == 7.f; }));
    ASSERT_TRUE(std::all_of(rig.mOut[1] + 1, rig.mOut[1] + 48, [](float v) { return v == 7.f; }));
    const float phase = rig.mLfo.GetPhases()[0];
    ASSERT_NEAR(rig.mOut[0][0], std::sin(kTwoPi * phase), 1e-5);
    // The feedbacks are plain values: the block's first phase and left value.
    ASSERT_EQ(rig.mLfo.GetParam(LFO::kCurrentPhaseFeedback).GetPlain(), phase);
    ASSERT_EQ(rig.mLfo.GetParam(LFO::kCurrentValueLFeedback).GetPlain(), rig.mOut[0][0]);
    ASSERT_NEAR(rig.mLfo.GetParameter(LFO::kCurrentValueLFeedback), (rig.mOut[0][0] + 1.f) * 0.5f, 1e-6);
    ASSERT_TRUE(std::all_of(rig.mLfo.GetTriggers() + 1, rig.mLfo.GetTriggers() + 48, [](float v) { return v == 0.f; }));
  }
}

TEST(LfoControlRate, PhaseInputShiftsOutputAndPhaseFeedback) {
  // Input 2 moves "PhaseInit" by its first value: +0.25 of the 0..360 range is a quarter cycle.
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Set(LFO::kControlRate, 1.f);
  rig.mInputs[2].Set(0.25f);
  rig.Prepare();
  for (uint32_t b = 0; b < 200; ++b) {
    rig.RunBlock();
    const float phase = rig.mLfo.GetPhases()[0];
    ASSERT_NEAR(rig.mOut[0][0], std::sin(kTwoPi * (phase + 0.25f)), 1e-4);
    const float feedback = rig.mLfo.GetParam(LFO::kCurrentPhaseFeedback).GetPlain();
    ASSERT_NEAR(GeneratorTest::PhaseDistance(feedback, phase + 0.25), 0.0, 1e-5);
  }
}

TEST(LfoParameters, NamesAndDefaults) {
  LFO lfo;
  ASSERT_EQ(lfo.GetParameterCount(), 25u);
  ASSERT_EQ(LFO::kParamCount, 25u);
  std::vector<std::string> expected;
  for (auto name : ParamNames::Generator)
    expected.push_back("LFO_" + std::string(name));
  for (auto name : ParamNames::LFO)
    expected.push_back("LFO_" + std::string(name));
  for (uint32_t i = 0; i < 25; ++i) {
    char buffer[256];
    ParamNameWriter writer(buffer, sizeof(buffer));
    lfo.GetParameterName(i, writer);
    EXPECT_EQ(std::string(buffer), expected[i]);
  }
  EXPECT_EQ(lfo.GetParam(LFO::kMode).GetPlain(), 2.f);
  EXPECT_EQ(lfo.GetParam(LFO::kAmp).GetPlain(), 1.f);
  EXPECT_EQ(lfo.GetParam(LFO::kSwing).GetPlain(), 50.f);
  EXPECT_EQ(lfo.GetParam(LFO::kKbTrackingFreq).GetPlain(), 1.f);
  EXPECT_EQ(lfo.GetParam(LFO::kCurrentValueLFeedback).GetPlain(), -1.f);
  EXPECT_EQ(lfo.GetParameter(LFO::kCurrentValueLFeedback), 0.f);
  EXPECT_EQ(lfo.GetParam(LFO::kRateSynced).GetStepCount(), 9.f);
  EXPECT_EQ(lfo.GetParam(LFO::kAllRateSynced).GetStepCount(), 27.f);
  EXPECT_EQ(lfo.GetParam(LFO::kWaveform).GetStepCount(), 6.f);
  EXPECT_FLOAT_EQ(lfo.GetParam(LFO::kPhaseInit).ToPlain(0.25f), 90.f);
  EXPECT_FLOAT_EQ(lfo.GetParam(LFO::kStereoSpread).ToPlain(1.f), 360.f);
  EXPECT_FLOAT_EQ(lfo.GetAllRates().front(), 0.03125f * 2.f * 0.33333334f);
  EXPECT_FLOAT_EQ(lfo.GetAllRates().back(), 12.f);
}

TEST(LfoBadInput, OutOfRangeValuesAndOversizedBlocksStaySafe) {
  // Never prepared: no output, nothing read.
  {
    LfoRig rig;
    std::fill_n(rig.mOut[0], 48, 7.f);
    EXPECT_FALSE(rig.RunBlock());
    EXPECT_TRUE(std::all_of(rig.mOut[0], rig.mOut[0] + 48, [](float v) { return v == 0.f; }));
  }
  // Plain values past their ranges, a key at 0 Hz, a broken transport: finite output in range.
  LfoRig rig;
  rig.SetPlain(LFO::kMode, 9.f);
  rig.Set(LFO::kMidiSync, 1.f);
  rig.SetPlain(LFO::kRateSynced, 99.f);
  rig.SetPlain(LFO::kRateSyncedType, -3.f);
  rig.SetPlain(LFO::kWaveform, 17.f);
  rig.SetPlain(LFO::kSwing, 200.f);
  rig.Set(LFO::kKbTracking, 1.f);
  rig.SetPlain(LFO::kKbTrackingFreq, 0.f);
  rig.SetPlain(LFO::kSnHStereoMode, 5.f);
  rig.Set(LFO::kStereo, 1.f);
  rig.Prepare();
  rig.Run(50);
  rig.mTempo = std::nanf("");
  rig.mPosition = std::numeric_limits<double>::infinity();
  rig.Run(50);
  for (const auto* values : {&rig.mRec.mLeft, &rig.mRec.mRight, &rig.mRec.mPhase})
    for (float v : *values)
      ASSERT_TRUE(std::isfinite(v) && v >= -1.f && v <= 1.f);

  // A block longer than the prepared one is refused and its outputs cleared.
  float longLeft[96];
  std::fill_n(longLeft, 96, 7.f);
  float* outputs[1] = {longLeft};
  ProcessContext context;
  context.mOutputs = outputs;
  context.mNbOutputs = 1;
  context.mNbFrames = 96;
  rig.mLfo.UpdateParameters(context);
  EXPECT_FALSE(rig.mLfo.Process(context));
  EXPECT_TRUE(std::all_of(longLeft, longLeft + 96, [](float v) { return v == 0.f; }));
}

} // namespace
} // namespace Norvane::dsp
