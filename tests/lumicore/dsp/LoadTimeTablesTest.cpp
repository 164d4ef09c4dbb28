#include "dsp/LoadTimeTables.h"
#include "dsp/ParamNameLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <span>
#include <string>

namespace Norvane::dsp {
namespace {

struct ListCase {
  const char* module;
  std::span<const std::string_view> names;
  std::size_t size;
  std::string_view first, last;
};

TEST(ParamNameLists, LengthsEndsAndUniqueness) {
  namespace N = ParamNames;
  const ListCase cases[] = {
      {"BodeDozadaz", N::BodeDozadaz, 21, "Wet", "CVFB16"},
      {"BodeDozadazMono", N::BodeDozadazMono, 7, "NoiseLevel", "UnvoicedMode"},
      {"Preamp", N::Preamp, 1, "ProgramLevel", "ProgramLevel"},
      {"CarrierPreamp", N::CarrierPreamp, 1, "CarrierLevel", "CarrierLevel"},
      {"AnalyzerRectifiers", N::AnalyzerRectifiers, 2, "Attack", "Release"},
      {"RectifierFollower", N::RectifierFollower, 2, "Attack", "Release"},
      {"HFChannel", N::HFChannel, 9, "FcHP", "ReleaseHF"},
      {"HissBuzzDiscriminator", N::HissBuzzDiscriminator, 5, "FcLP", "HissBuzzTrimmer"},
      {"NoiseCarrierBalance", N::NoiseCarrierBalance, 2, "NoiseCarrierBalance", "NoiseMix"},
      {"SynthesizerFilterBank", N::SynthesizerFilterBank, 2, "Shift", "Width"},
      {"VCAGate", N::VCAGate, 3, "Pot", "FcGateRelease"},
      {"NoiseGenerator", N::NoiseGenerator, 2, "NoiseType", "NoiseColor"},
      {"Oscillators", N::Oscillators, 13, "Frequency", "FMAmount"},
      {"Generator", N::Generator, 14, "Mode", "Swing"},
      {"LFO", N::LFO, 11, "Waveform", "CurrentValueLFeedback"},
      {"EnvFollower", N::EnvFollower, 12, "Attack", "ConfCntrlRateOutput"},
      {"PitchTracker", N::PitchTracker, 3, "AnalysisWindowSize", "DetectedPitch"},
      {"InputDetector", N::InputDetector, 3, "Threshold", "Output"},
      {"VuMeter", N::VuMeter, 2, "Calibration", "Output"},
      {"MultibandSplitter", N::MultibandSplitter, 5, "LowMidCrossover", "Stereo"},
      {"TubeScreamer808", N::TubeScreamer808, 7, "DryWet", "ClippingLED"},
      {"BitCrusher", N::BitCrusher, 16, "Wet", "InGainCompensated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    ASSERT_EQ(c.names.size(), c.size);
    EXPECT_EQ(c.names.front(), c.first);
    EXPECT_EQ(c.names.back(), c.last);
    EXPECT_EQ(std::set<std::string_view>(c.names.begin(), c.names.end()).size(), c.size);
  }
  // Anchors that fix engine ids.
  for (int k = 1; k <= 16; ++k)
    EXPECT_EQ(N::BodeDozadaz[4 + k], "CVFB" + std::to_string(k));
  EXPECT_EQ(N::HFChannel[1], "QHP");
  EXPECT_EQ(N::HissBuzzDiscriminator[1], "QLP");
  // The LFO's own names follow the generator's fourteen without clashing.
  std::set<std::string_view> generator(N::Generator.begin(), N::Generator.end());
  for (auto name : N::LFO)
    EXPECT_EQ(generator.count(name), 0u) << name;
}

TEST(LoadTimeTables, ValueLists) {
  for (std::size_t i = 1; i < kSyncedRates.size(); ++i)
    EXPECT_EQ(kSyncedRates[i], kSyncedRates[i - 1] / 2);
  EXPECT_EQ(kSyncedRates.front(), 8.0f);
  EXPECT_EQ(kSyncedRates.back(), 0.03125f);
  for (std::size_t i = 0; i < kSyncedLengths.size(); ++i)
    EXPECT_EQ(kSyncedLengths[i], kSyncedRates[kSyncedRates.size() - 1 - i]);
  EXPECT_EQ(kMeterCalibrations, (std::array<float, 3>{-18.0f, -14.0f, -8.0f}));

  EXPECT_LT(kPhaseBound, 1.0f);
  EXPECT_EQ(std::nextafter(kPhaseBound, 2.0f), 1.0f);
  EXPECT_EQ(kPhaseBound, std::nextafter(1.0f, 0.0f));

  const auto& periods = EqualTemperamentPeriods();
  EXPECT_DOUBLE_EQ(periods[69], 1.0 / 440.0);
  EXPECT_EQ(periods[81], periods[69] / 2);
  EXPECT_EQ(periods[57], periods[69] * 2);
  EXPECT_NEAR(1.0 / periods[60], 261.6255653, 1e-6);
}

} // namespace
} // namespace Norvane::dsp
