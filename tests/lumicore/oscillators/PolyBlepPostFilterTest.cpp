// The post filter on signals: pass-through when off, its impulse and step responses, its lift at
// a quarter and at half the sample rate, in-place running across blocks, and no allocation.

#include "dsp/PolyBlepPostFilter.h"

#include "tests/lumicore/oscillators/OscillatorRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace Norvane::dsp {
namespace {

using Rig = ::Norvane::Test::OscillatorRig;

constexpr float kTaps[9] = {0.014249048f, -0.059806786f, 0.25977209f, -0.82539731f, 2.2223659f,
                            -0.82539731f, 0.25977209f,  -0.059806786f, 0.014249048f};

// Runs `input` through a filter in blocks of `block`, in place.
std::vector<float> Filter(const std::vector<float>& input, bool on, uint32_t block = 8) {
  PolyBlepPostFilter filter("PolyBlepPostFilter");
  Rig rig(block);
  const int buffer = rig.Buffer();
  rig.Add(filter, {buffer}, {buffer});
  filter.SetParameterPlain(PolyBlepPostFilter::kOn, on ? 1.f : 0.f);
  rig.Prepare(48000.f);
  return rig.Record(buffer, static_cast<uint32_t>(input.size()), [&](uint32_t start, uint32_t n) {
    std::copy_n(input.begin() + start, n, rig.Data(buffer));
  });
}

TEST(PolyBlepPostFilter, OffCopiesTheInputSampleForSample) {
  std::vector<float> input(64);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = std::sin(0.3f * static_cast<float>(i)) + 0.01f * static_cast<float>(i);
  EXPECT_EQ(Filter(input, false), input);
}

TEST(PolyBlepPostFilter, ImpulseGivesTheNineTapsWithThePeakFourSamplesLater) {
  std::vector<float> impulse(24, 0.f);
  impulse[0] = 1.f;
  const std::vector<float> out = Filter(impulse, true);
  for (int i = 0; i < 24; ++i)
    EXPECT_FLOAT_EQ(out[i], i < 9 ? kTaps[i] : 0.f) << i;
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 4);
}

TEST(PolyBlepPostFilter, ConstantGivesThePartialSumsThenUnityFromTheNinthSample) {
  const std::vector<float> out = Filter(std::vector<float>(40, 1.f), true);
  float partial = 0.f;
  for (int i = 0; i < 40; ++i) {
    if (i < 9) {
      partial += kTaps[i];
      EXPECT_NEAR(out[i], partial, 1e-6f) << i;
    } else {
      EXPECT_NEAR(out[i], 1.f, 1e-6f) << i;
    }
  }
}

TEST(PolyBlepPostFilter, LiftsAQuarterAndHalfTheSampleRate) {
  const struct {
    double cyclesPerSample, gain;
  } cases[] = {{0.25, 1.731}, {0.5, 4.54}, {0.01, 1.0}};
  for (const auto& c : cases) {
    std::vector<float> input(4000);
    for (size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * c.cyclesPerSample * static_cast<double>(i) + 0.3));
    const std::vector<float> out = Filter(input, true, 44);
    const std::vector<float> settled(out.begin() + 100, out.end());
    const std::vector<float> reference(input.begin() + 100, input.end());
    const double gain = std::sqrt(::Norvane::Test::ComponentPower(settled, c.cyclesPerSample, 1.0) /
                                  ::Norvane::Test::ComponentPower(reference, c.cyclesPerSample, 1.0));
    EXPECT_NEAR(gain, c.gain, 0.005) << c.cyclesPerSample;
  }
}

TEST(PolyBlepPostFilter, SwitchingOnStartsFromAnEmptyHistory) {
  PolyBlepPostFilter filter;
  Rig rig(4);
  const int buffer = rig.Buffer();
  rig.Add(filter, {buffer}, {buffer});
  rig.Prepare(48000.f);
  filter.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
  std::fill_n(rig.Data(buffer), 4, 5.f);
  rig.Block();
  filter.SetParameterPlain(PolyBlepPostFilter::kOn, 0.f);
  rig.Block();
  filter.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
  std::fill_n(rig.Data(buffer), 4, 0.f);
  rig.Data(buffer)[0] = 1.f;
  rig.Block();
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(rig.Data(buffer)[i], kTaps[i]);
}

TEST(PolyBlepPostFilter, ProcessingAllocatesNothing) {
  PolyBlepPostFilter filter;
  Rig rig(44);
  const int in = rig.Buffer(), out = rig.Buffer();
  rig.Add(filter, {in}, {out});
  filter.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
  rig.Prepare(48000.f);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 200; ++block) {
    if (block == 100)
      filter.SetParameterPlain(PolyBlepPostFilter::kOn, 0.f);
    rig.Block();
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
