// The noise source of the vocoder channel and the carrier voices: distribution and spectra of the
// fixed colours, the variable colour against them, the pink filter's band count per rate, the
// seed and an absent colour input.

#include "dsp/NoiseGenerator.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

constexpr uint32_t kBlock = 64;
constexpr uint32_t kSeed = 0x1234567u;

// `seconds` of noise of `type` (and colour) from a fixed seed.
std::vector<float> Render(float rate, float type, float color, double seconds, const float* colorInput = nullptr,
                          uint32_t nbInputs = 0) {
  NoiseGenerator noise;
  noise.SetParameterPlain(NoiseGenerator::kNoiseType, type);
  noise.SetParameter(NoiseGenerator::kNoiseColor, color);
  noise.Prepare(rate, kBlock);
  noise.SetSeed(kSeed);
  const auto total = static_cast<uint32_t>(seconds * rate) / kBlock * kBlock;
  std::vector<float> signal(total);
  float* inputs[1] = {const_cast<float*>(colorInput)};
  for (uint32_t start = 0; start < total; start += kBlock) {
    float* outputs[1] = {signal.data() + start};
    auto context = ::Norvane::Test::MakeContext(inputs, nbInputs, outputs, 1, kBlock);
    RunChild(noise, context);
  }
  return signal;
}

TEST(NoiseGenerator, WhiteIsUniformAndFlat) {
  ::Norvane::Test::DenormalFlushScope flush;
  const std::vector<float> white = Render(44100.f, 1.f, 0.f, 4.0);
  std::array<uint32_t, 10> histogram{};
  double sum = 0.0, squares = 0.0;
  for (float x : white) {
    ASSERT_GE(x, -1.f);
    ASSERT_LE(x, 1.f);
    ++histogram[std::min<size_t>(9, static_cast<size_t>((x + 1.f) * 5.f))];
    sum += x;
    squares += double{x} * x;
  }
  const double n = static_cast<double>(white.size());
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0 / 3.0, 0.01);
  for (uint32_t count : histogram)
    EXPECT_NEAR(count / n, 0.1, 0.005);

  const ::Norvane::Test::PowerSpectrum spectrum(white, 44100.0);
  const double reference = spectrum.BandDb(100.0, 10000.0);
  for (double f = 100.0; f < 10000.0; f *= 2.0)
    EXPECT_NEAR(spectrum.BandDb(f, std::min(2.0 * f, 10000.0)), reference, 1.0) << f << " Hz";
}

TEST(NoiseGenerator, PinkAndBrownSlopes) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float type;
    double slope; // dB per octave
  };
  for (const Case& c : {Case{2.f, -3.0}, Case{3.f, -6.0}}) {
    const std::vector<float> noise = Render(44100.f, c.type, 0.f, 4.0);
    const ::Norvane::Test::PowerSpectrum spectrum(noise, 44100.0, 13);
    for (double f = 100.0; f * 4.0 <= 5000.0 * 1.01; f *= 2.0) {
      const double step = spectrum.BandDb(2.0 * f, 4.0 * f) - spectrum.BandDb(f, 2.0 * f);
      EXPECT_NEAR(step, c.slope, 1.0) << "type " << c.type << " from " << f << " Hz";
    }
    for (float x : noise)
      ASSERT_LE(std::fabs(x), 1.f);
  }
}

TEST(NoiseGenerator, VariableColourMatchesTheFixedColours) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float color;
    float type;
  };
  for (const Case& c : {Case{0.5f, 1.f}, Case{0.f, 3.f}, Case{0.25f, 2.f}}) {
    const std::vector<float> variable = Render(48000.f, 5.f, c.color, 0.5);
    const std::vector<float> fixed = Render(48000.f, c.type, 0.f, 0.5);
    ASSERT_EQ(variable.size(), fixed.size());
    for (size_t i = 0; i < variable.size(); ++i)
      ASSERT_EQ(variable[i], fixed[i]) << "colour " << c.color << " sample " << i;
  }
}

TEST(NoiseGenerator, PinkBandsPerRate) {
  for (const auto& [rate, bands] : {std::pair{44100.f, 7u}, std::pair{96000.f, 7u}, std::pair{192000.f, 8u}}) {
    NoiseGenerator noise;
    noise.Prepare(rate, kBlock);
    EXPECT_EQ(noise.GetPinkBandCount(), bands) << rate;
  }
}

TEST(NoiseGenerator, EveryTypeStaysInRangeWithoutAllocating) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (float rate : {44100.f, 96000.f, 192000.f}) {
    for (int type = 0; type <= 5; ++type) {
      NoiseGenerator noise;
      noise.SetParameterPlain(NoiseGenerator::kNoiseType, static_cast<float>(type));
      noise.SetParameter(NoiseGenerator::kNoiseColor, 0.8f);
      noise.Prepare(rate, kBlock);
      std::vector<float> block(kBlock);
      float* outputs[1] = {block.data()};
      ::Norvane::Test::ModulationBuffer colour(kBlock, 0.9f);
      float* inputs[1] = {colour.Data()};
      ::Norvane::Test::AllocationScope scope;
      for (uint32_t b = 0; b < 2000; ++b) {
        auto context = ::Norvane::Test::MakeContext(inputs, 1, outputs, 1, kBlock);
        RunChild(noise, context);
        for (float x : block)
          ASSERT_LE(std::fabs(x), 1.f) << "type " << type << " at " << rate;
      }
      EXPECT_EQ(scope.Count(), 0);
    }
  }
}

TEST(NoiseGenerator, SeedIsNeverZeroAndCopiesDiffer) {
  NoiseGenerator a, b;
  EXPECT_NE(a.GetSeed(), b.GetSeed()); // built in the same microsecond
  a.SetSeed(0);
  EXPECT_NE(a.GetSeed(), 0u);
  a.Prepare(48000.f, kBlock);
  a.SetParameterPlain(NoiseGenerator::kNoiseType, 1.f);
  std::vector<float> block(kBlock);
  float* outputs[1] = {block.data()};
  auto context = ::Norvane::Test::MakeContext(nullptr, 0, outputs, 1, kBlock);
  RunChild(a, context);
  EXPECT_GT(*std::max_element(block.begin(), block.end()), *std::min_element(block.begin(), block.end()));
}

TEST(NoiseGenerator, AbsentColourInputCountsAsNoModulation) {
  ::Norvane::Test::DenormalFlushScope flush;
  // One declared input without a buffer, as the vocoder channel passes it.
  const std::vector<float> declared = Render(48000.f, 5.f, 0.5f, 0.1, nullptr, 1);
  const std::vector<float> white = Render(48000.f, 1.f, 0.f, 0.1);
  EXPECT_EQ(declared, white);
}

} // namespace
} // namespace Norvane::dsp
