#include "dsp/TubeScreamer808.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace rig = ::Norvane::Test;

namespace Norvane::dsp {
namespace {

using rig::Signal;
using T = TubeScreamer808;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

struct Setting {
  float drive, tone, level, gainDb;
};

TubeScreamer808 MakeDrive(float dryWet, const Setting& s) {
  TubeScreamer808 drive;
  drive.SetParameter(T::kDryWet, dryWet);
  drive.SetParameter(T::kDrive, s.drive);
  drive.SetParameter(T::kTone, s.tone);
  drive.SetParameter(T::kLevel, s.level);
  drive.SetParameterPlain(T::kInGainCompensated, s.gainDb);
  drive.Prepare(kRate, kBlock);
  return drive;
}

Signal Noise(size_t length, float amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  Signal signal(length);
  for (float& v : signal)
    v = uniform(random);
  return signal;
}

const Setting kSettings[] = {{0.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 1.f, 40.f}, {0.5f, 0.3f, 0.8f, -40.f},
                             {1.f, 0.f, 0.5f, 16.f}};

TEST(TubeScreamer808Mix, DryWetZeroIsBitExactAtAnySetting) {
  const Signal left = Noise(4800, 1.f, 1), right = Noise(4800, 1.f, 2);
  for (const Setting& s : kSettings) {
    TubeScreamer808 drive = MakeDrive(0.f, s);
    const auto out = rig::Render(drive, {left, right}, 2, kBlock);
    ASSERT_EQ(out[0], left) << s.drive << " " << s.gainDb;
    ASSERT_EQ(out[1], right) << s.drive << " " << s.gainDb;
  }
}

// The wet level in dB of a 1 kHz sine at `inputDb`, at full wet, level and half tone.
double WetLevel(double inputDb, float driveAmount, float gainDb) {
  const Signal sine = rig::Sine(1000, kRate, std::pow(10.0, inputDb / 20.0), 48000);
  TubeScreamer808 drive = MakeDrive(1.f, {driveAmount, 0.5f, 1.f, gainDb});
  const auto out = rig::Render(drive, {sine, sine}, 2, kBlock);
  return rig::Db(rig::Rms(out[0], 24000, 48000));
}

TEST(TubeScreamer808Mix, InputGainCompensationKeepsTheSmallSignalLevel) {
  EXPECT_NEAR(WetLevel(-80, 0.f, 0.f), WetLevel(-80, 0.f, 16.f), 0.1);
  EXPECT_GT(WetLevel(-80, 0.f, 0.f), -120.0); // the wet path is not silent
  // Full drive puts about 41 dB of op-amp gain before the diodes: +16 dB on a -80 dBFS sine
  // brings them to the edge of conduction (0.17 dB of compression); 20 dB lower the circuit is
  // linear again.
  EXPECT_NEAR(WetLevel(-80, 1.f, 0.f), WetLevel(-80, 1.f, 16.f), 0.2);
  EXPECT_NEAR(WetLevel(-100, 1.f, 0.f), WetLevel(-100, 1.f, 16.f), 0.02);
}

TEST(TubeScreamer808Circuit, ConstantInputSettlesToZero) {
  TubeScreamer808 drive = MakeDrive(1.f, {1.f, 0.5f, 1.f, 0.f});
  const auto out = rig::Render(drive, {Signal(96000, 0.3f), Signal(96000, 0.3f)}, 2, kBlock);
  EXPECT_GT(std::fabs(*std::max_element(out[0].begin(), out[0].begin() + 4800)), 1e-3f);
  for (size_t i = 91200; i < out[0].size(); ++i)
    ASSERT_LT(std::fabs(out[0][i]), 1e-4f) << i;
}

TEST(TubeScreamer808Circuit, LargeInputsStayFinite) {
  const Signal left = Noise(9600, 10.f, 3), right = Noise(9600, 10.f, 4);
  for (const Setting& s : kSettings) {
    TubeScreamer808 drive = MakeDrive(1.f, s);
    const auto out = rig::Render(drive, {left, right}, 2, kBlock);
    for (const Signal& channel : out)
      for (float v : channel)
        ASSERT_TRUE(std::isfinite(v)) << s.drive << " " << s.gainDb;
  }
}

TEST(TubeScreamer808Indicator, ThresholdAndSaturation) {
  for (auto [input, expected] : {std::pair{0.002f, 0.f}, std::pair{0.5f, 1.f}}) {
    TubeScreamer808 drive = MakeDrive(1.f, {1.f, 0.5f, 1.f, 0.f});
    rig::Render(drive, {Signal(96000, input), Signal(96000, input)}, 2, kBlock);
    EXPECT_FLOAT_EQ(drive.GetParameter(T::kClippingLED), expected) << input;
  }
}

TEST(TubeScreamer808Indicator, EnvelopeSettlesInOneSecond) {
  TubeScreamer808 drive = MakeDrive(1.f, {1.f, 0.5f, 1.f, 0.f});
  std::vector<float> readings;
  rig::Render(drive, {Signal(96000, 0.1f), Signal(96000, 0.1f)}, 2, kBlock,
               [&](uint32_t, rig::BlockChannels&) { readings.push_back(drive.GetParameter(T::kClippingLED)); });
  readings.push_back(drive.GetParameter(T::kClippingLED));
  // The reading is envelope x 3.1565657 - 0.0101: undo the offset to get the envelope.
  const auto envelope = [&](size_t frames) { return readings[frames / kBlock] + 0.010101011f; };
  const double settled = 0.1 * 3.1565657; // the envelope of a constant 0.1
  EXPECT_NEAR(envelope(96000), settled, 2e-4);
  EXPECT_NEAR(envelope(48000) / settled, 1.0 - std::exp(-5.0), 5e-4);
}

TEST(TubeScreamer808Smoothing, LevelStepCompletesInAQuarterSecond) {
  const Signal sine = rig::Sine(1000, kRate, 0.1, 48000);
  TubeScreamer808 reference = MakeDrive(1.f, {0.5f, 0.5f, 1.f, 0.f});
  TubeScreamer808 stepped = MakeDrive(1.f, {0.5f, 0.5f, 0.2f, 0.f});
  const uint32_t stepBlock = 100;
  const auto full = rig::Render(reference, {sine, sine}, 2, kBlock);
  const auto out = rig::Render(stepped, {sine, sine}, 2, kBlock, [&](uint32_t block, rig::BlockChannels&) {
    if (block == stepBlock)
      stepped.SetParameter(T::kLevel, 1.f);
  });
  // The level scales the wet path after the circuit: per block the ratio to the reference is
  // the smoothed level.
  const auto level = [&](uint32_t block) {
    const size_t begin = size_t{block} * kBlock;
    return rig::Rms(out[0], begin, begin + kBlock) / rig::Rms(full[0], begin, begin + kBlock);
  };
  EXPECT_NEAR(level(stepBlock - 1), 0.2, 1e-4);
  const uint32_t quarter = static_cast<uint32_t>(0.25f * kRate / kBlock); // 250 blocks
  EXPECT_NEAR((level(stepBlock + quarter - 1) - 0.2) / 0.8, 1.0 - std::exp(-5.0), 1e-3);
  EXPECT_NEAR(level(stepBlock + 600), 1.0, 1e-3);
}

TEST(TubeScreamer808Channels, MonoCopiesTheLeftOutputToTheRight) {
  TubeScreamer808 drive = MakeDrive(1.f, {0.7f, 0.5f, 1.f, 0.f});
  drive.SetParameter(T::kStereo, 0.f);
  const auto out = rig::Render(drive, {rig::Sine(300, kRate, 0.5, 4800), Noise(4800, 1.f, 9)}, 2, kBlock);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_GT(rig::Rms(out[0], 2400, 4800), 1e-3);
}

TEST(TubeScreamer808Modulation, DryWetInputTakesTheWetPathAway) {
  const Signal left = Noise(4800, 1.f, 7), right = Noise(4800, 1.f, 8);
  TubeScreamer808 drive = MakeDrive(1.f, {1.f, 0.5f, 1.f, 0.f});
  const auto out = rig::Render(drive, {left, right}, 2, kBlock, [](uint32_t, rig::BlockChannels& channels) {
    channels.SetMarker(T::kFirstModulationInput, 1.f);
    channels[T::kFirstModulationInput][0] = -1.f;
  }, 4);
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
}

TEST(TubeScreamer808Realtime, NoAllocationWhileEveryParameterChanges) {
  TubeScreamer808 drive = MakeDrive(1.f, {0.5f, 0.5f, 0.5f, 0.f});
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  rig::BlockChannels in(6, kBlock), out(2, kBlock);
  for (uint32_t c = 0; c < 6; ++c)
    for (uint32_t i = 0; i < kBlock; ++i)
      in[c][i] = uniform(random) - 0.5f;
  for (uint32_t c = 2; c < 6; ++c)
    in.SetMarker(c, 1.f);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 400; ++block) {
    for (uint32_t id = 0; id < T::kClippingLED; ++id)
      drive.SetParameter(id, uniform(random));
    ProcessContext context = rig::MakeContext(in, out, kBlock);
    RunChild(drive, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i]));
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
