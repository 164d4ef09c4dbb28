#include "dsp/InputDetector.h"
#include "dsp/VuMeter.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// The meter's reading after each block.
std::vector<float> MeterReadings(VuMeter& meter, const Signal& input, uint32_t block = kBlock) {
  std::vector<float> readings;
  ::Norvane::Test::BlockChannels in(1, block);
  ::Norvane::Test::BlockChannels none(0, block);
  for (size_t start = 0; start + block <= input.size(); start += block) {
    std::copy_n(input.begin() + static_cast<long>(start), block, in[0]);
    ProcessContext context = ::Norvane::Test::MakeContext(in, none, block);
    RunChild(meter, context);
    readings.push_back(meter.GetParam(VuMeter::kOutput).GetPlain());
  }
  return readings;
}

TEST(VuMeterTest, SilenceAndEmptyBlocksReadTheBottom) {
  VuMeter meter;
  meter.Prepare(kRate, kBlock);
  EXPECT_EQ(MeterReadings(meter, Signal(4800, 0.f)).back(), -20.f);
  MeterReadings(meter, ::Norvane::Test::Sine(1000.0, kRate, 1.0, 4800));
  ASSERT_GT(meter.GetParam(VuMeter::kOutput).GetPlain(), 0.f);
  ::Norvane::Test::BlockChannels in(1, 4);
  ::Norvane::Test::BlockChannels none(0, 4);
  ProcessContext empty = ::Norvane::Test::MakeContext(in, none, 0);
  RunChild(meter, empty);
  EXPECT_EQ(meter.GetParam(VuMeter::kOutput).GetPlain(), -20.f);
  EXPECT_EQ(meter.GetParameter(VuMeter::kOutput), 0.f);
}

TEST(VuMeterTest, SineReadsItsPeakLevelAgainstTheCalibration) {
  struct Case {
    float mCalibrationIndex;
    double mPeakDb;
    float mExpected;
  };
  for (const Case& c : {Case{0.f, 0.0, 3.f}, Case{0.f, -18.0, 0.f}, Case{1.f, -18.0, -4.f}, Case{2.f, -8.0, 0.f},
                        Case{0.f, -60.0, -20.f}}) {
    SCOPED_TRACE(testing::Message() << c.mCalibrationIndex << " " << c.mPeakDb);
    VuMeter meter;
    meter.SetParameterPlain(VuMeter::kCalibration, c.mCalibrationIndex);
    meter.Prepare(kRate, kBlock);
    const double amplitude = std::pow(10.0, c.mPeakDb / 20.0);
    const std::vector<float> readings = MeterReadings(meter, ::Norvane::Test::Sine(1000.0, kRate, amplitude, 96000));
    EXPECT_NEAR(readings.back(), c.mExpected, 0.05f);
  }
}

TEST(VuMeterTest, RiseHasATimeConstantOfAbout65Ms) {
  VuMeter meter;
  meter.Prepare(kRate, kBlock);
  // -18 dBFS peak against -18: settles at 0 dB; the mean square is 10^(reading / 10) of it.
  const std::vector<float> readings =
      MeterReadings(meter, ::Norvane::Test::Sine(1000.0, kRate, std::pow(10.0, -18.0 / 20.0), 96000));
  size_t block = 0;
  while (block < readings.size() && std::pow(10.0, readings[block] / 10.0) < 1.0 - std::exp(-1.0))
    ++block;
  const double seconds = static_cast<double>(block + 1) * kBlock / kRate;
  EXPECT_NEAR(seconds, 0.0651, 0.002);
}

TEST(VuMeterTest, NonFiniteInputDoesNotStickInTheMeter) {
  VuMeter meter;
  meter.Prepare(kRate, kBlock);
  Signal input(kBlock, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(MeterReadings(meter, input).back(), -20.f);
  EXPECT_NEAR(MeterReadings(meter, ::Norvane::Test::Sine(1000.0, kRate, 0.125, 96000)).back(), 0.f, 0.1f);
}

// "Output" after each block of 4 frames.
std::vector<float> DetectorStates(InputDetector& detector, const Signal& input) {
  std::vector<float> states;
  ::Norvane::Test::BlockChannels in(1, 4);
  ::Norvane::Test::BlockChannels none(0, 4);
  for (size_t start = 0; start + 4 <= input.size(); start += 4) {
    std::copy_n(input.begin() + static_cast<long>(start), 4, in[0]);
    ProcessContext context = ::Norvane::Test::MakeContext(in, none, 4);
    RunChild(detector, context);
    states.push_back(detector.GetParameter(InputDetector::kOutput));
  }
  return states;
}

size_t FirstBlockAt(const std::vector<float>& states, size_t from, float value) {
  for (size_t b = from; b < states.size(); ++b)
    if (states[b] == value)
      return b;
  return states.size();
}

TEST(InputDetectorTest, StateChangesOnlyAfterTheHold) {
  InputDetector detector;
  detector.SetParameterPlain(InputDetector::kHold, 0.05f);
  detector.Prepare(kRate, 4);
  // At -120 dB the envelope is across the threshold from the first sample; the counter passes
  // 2400 at sample 2400, in block 600.
  const std::vector<float> states = DetectorStates(detector, Signal(4000, 0.5f));
  EXPECT_EQ(detector.GetHoldLength(), 2400);
  EXPECT_EQ(FirstBlockAt(states, 0, 1.f), 600u);
}

TEST(InputDetectorTest, ShortDipsKeepItOnAndLongOnesTurnItOff) {
  InputDetector detector;
  detector.SetParameterPlain(InputDetector::kHold, 0.05f);
  detector.SetParameterPlain(InputDetector::kThreshold, -20.f);
  detector.Prepare(kRate, 4);
  Signal input(24000, 0.5f);
  // A dip of 2000 samples (the envelope stays under 0.1 for about 2070), then one of 6000.
  std::fill(input.begin() + 6000, input.begin() + 8000, 0.f);
  std::fill(input.begin() + 12000, input.begin() + 18000, 0.f);
  const std::vector<float> states = DetectorStates(detector, input);
  const size_t on = FirstBlockAt(states, 0, 1.f);
  ASSERT_LT(on, 6000u / 4);
  EXPECT_GE(on, 2400u / 4);
  // The short dip did not turn it off: the first off state follows the long dip.
  const size_t off = FirstBlockAt(states, on, 0.f);
  EXPECT_EQ(off, FirstBlockAt(states, 12000 / 4, 0.f));
  // The envelope falls under 0.1 about 77 samples into the dip; then the hold runs.
  EXPECT_GE(off * 4, 12000u + 2400u);
  EXPECT_LE(off * 4, 12000u + 2400u + 100u);
  EXPECT_GT(FirstBlockAt(states, off, 1.f) * 4, 18000u + 2400u);
}

TEST(InputDetectorTest, ZeroHoldFlipsOnTheFirstCrossingAndStereoAverages) {
  InputDetector detector;
  detector.SetParameterPlain(InputDetector::kHold, 0.001f);
  detector.SetParameterPlain(InputDetector::kThreshold, -12.f); // 0.251
  detector.Prepare(500.f, 4);                                   // 0.5 samples of hold: none
  ::Norvane::Test::BlockChannels in(2, 4);
  ::Norvane::Test::BlockChannels none(0, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    in[0][i] = 0.4f;
    in[1][i] = 0.f; // the mean of 0.4 and 0 stays under the threshold
  }
  ProcessContext stereo = ::Norvane::Test::MakeContext(in, none, 4);
  RunChild(detector, stereo);
  ASSERT_EQ(detector.GetHoldLength(), 0);
  EXPECT_EQ(detector.GetParameter(InputDetector::kOutput), 0.f);
  in[1][0] = in[1][1] = in[1][2] = in[1][3] = -0.4f;
  RunChild(detector, stereo);
  EXPECT_EQ(detector.GetParameter(InputDetector::kOutput), 1.f);
  detector.Reset(false);
  EXPECT_EQ(detector.GetParameter(InputDetector::kOutput), 0.f);
}

TEST(DetectorAndMeterTest, ProcessingAllocatesNothing) {
  InputDetector detector;
  VuMeter meter;
  detector.Prepare(kRate, kBlock);
  meter.Prepare(kRate, kBlock);
  ::Norvane::Test::BlockChannels in(1, kBlock);
  ::Norvane::Test::BlockChannels none(0, kBlock);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 300; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = block % 50 < 25 ? std::sin(0.1f * static_cast<float>(i)) : 0.f;
    if (block == 100) {
      detector.SetParameterPlain(InputDetector::kThreshold, -40.f);
      meter.SetParameterPlain(VuMeter::kCalibration, 2.f);
    }
    ProcessContext context = ::Norvane::Test::MakeContext(in, none, kBlock);
    RunChild(detector, context);
    RunChild(meter, context);
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
