#include "dsp/Reverb.h"

#include "tests/lumicore/effects/SpaceEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Norvane::dsp {
namespace {

namespace rig = ::Norvane::Test;
using rig::Signal;

constexpr float kRate = 44100.f;
constexpr size_t kBlocks = 2000; // about 2 s

std::string NameOf(Module& module, uint32_t id) {
  char buffer[128];
  ParamNameWriter writer(buffer, sizeof(buffer));
  module.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

TEST(ReverbTest, ParameterIdsAreTheCoresThenTheReverbsOwn) {
  Reverb reverb;
  EXPECT_EQ(reverb.GetParameterCount(), 18u);
  const std::pair<uint32_t, const char*> names[] = {
      {0, "Dattorro_Predelay"}, {3, "Dattorro_Decay"},      {10, "Dattorro_E_Size"},    {12, "Dattorro_Freeze"},
      {13, "Dattorro_LPBandWith"}, {14, "Dattorro_HPBandWith"}, {15, "Dattorro_Wet"}, {16, "Dattorro_OutputGain"},
      {17, "Dattorro_MSMix"}};
  for (const auto& [id, name] : names)
    EXPECT_EQ(NameOf(reverb, id), name) << id;
  // A core id reaches the core.
  reverb.SetParameterPlain(DattorroCore::kDecay, 0.8f);
  EXPECT_FLOAT_EQ(reverb.GetCore().GetParam(DattorroCore::kDecay).GetPlain(), 0.8f);
}

TEST(ReverbTest, DryOnlyReturnsTheInputBitExact) {
  Reverb reverb;
  reverb.SetParameter(Reverb::kWet, 0.f);
  reverb.Prepare(kRate, 44);
  const Signal left = rig::Noise(44 * kBlocks, 1);
  const Signal right = rig::Noise(44 * kBlocks, 2);
  const auto out = rig::RenderBlocks(reverb, {left, right}, 2);
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
}

TEST(ReverbTest, BlocksOfAnyLengthMixEveryFrame) {
  // 42 frames: the four-lane mix ends on a two-frame tail.
  Reverb dry;
  dry.SetParameter(Reverb::kWet, 0.f);
  dry.Prepare(kRate, 42);
  const Signal left = rig::Noise(42 * 100, 6);
  const Signal right = rig::Noise(42 * 100, 7);
  rig::RenderOptions options;
  options.block = 42;
  const auto out = rig::RenderBlocks(dry, {left, right}, 2, options);
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);

  Reverb wet;
  wet.SetParameter(Reverb::kWet, 1.f);
  wet.Prepare(kRate, 42);
  const auto wetOut = rig::RenderBlocks(wet, {left, right}, 2, options);
  EXPECT_TRUE(rig::AllFinite(wetOut[0]) && rig::AllFinite(wetOut[1]));
  EXPECT_GT(rig::RmsOf(wetOut[0], 42 * 99, 42 * 100), 1e-4);
}

TEST(ReverbTest, OutputGainIsExactAfterAResetAndAChangeSettlesWithinAFewBlocks) {
  Reverb reverb;
  reverb.SetParameter(Reverb::kWet, 0.f);
  reverb.Prepare(kRate, 44);
  reverb.SetParameterPlain(Reverb::kOutputGain, 6.f);
  reverb.Reset(false);
  const Signal input = rig::Noise(44 * 40, 3);
  const float gain6 = std::pow(10.f, 6.f / 20.f);
  const float gain12 = std::pow(10.f, 12.f / 20.f);
  rig::RenderOptions options;
  options.beforeBlock = [&](uint32_t b, rig::SpaceBlock&) {
    if (b == 20)
      reverb.SetParameterPlain(Reverb::kOutputGain, 12.f);
  };
  const auto out = rig::RenderBlocks(reverb, {input, input}, 2, options);
  for (size_t i = 0; i < 44 * 20; ++i)
    ASSERT_NEAR(out[0][i], input[i] * gain6, 1e-6f * std::fabs(input[i]) + 1e-9f) << i;
  // The first block after the change is on its way, the fifth has arrived.
  EXPECT_LT(rig::RmsOf(out[0], 44 * 20, 44 * 21), 0.999 * gain12 * rig::RmsOf(input, 44 * 20, 44 * 21));
  for (size_t i = 44 * 25; i < input.size(); ++i)
    ASSERT_NEAR(out[0][i], input[i] * gain12, 1e-5f * std::fabs(input[i]) + 1e-9f) << i;
}

TEST(ReverbTest, FullyWetCarriesTheFixedWetGainOfTheCoresOutput) {
  const size_t length = 44 * kBlocks;
  const Signal burst = rig::SineBurst(1000.0, kRate, 4410, length);

  DattorroCore core;
  core.Prepare(kRate, 44);
  const auto coreOut = rig::RenderBlocks(core, {burst}, 2);

  Reverb reverb;
  reverb.SetParameter(Reverb::kWet, 1.f);
  reverb.Prepare(kRate, 44);
  const auto out = rig::RenderBlocks(reverb, {burst, burst}, 2);
  for (uint32_t side = 0; side < 2; ++side) {
    const double expected = Reverb::kWetGain * rig::RmsOf(coreOut[side], 0, length);
    EXPECT_NEAR(rig::DbOf(rig::RmsOf(out[side], 0, length) / expected), 0.0, 0.1) << side;
  }
}

TEST(ReverbTest, FullyWetLeaksNoDry) {
  // Opposite sides cancel in the mono sum, so the core stays silent and only dry could leak.
  const size_t length = 44 * 200;
  const Signal left = rig::SineBurst(1000.0, kRate, length, length);
  Signal right = left;
  for (float& v : right)
    v = -v;
  Reverb reverb;
  reverb.SetParameter(Reverb::kWet, 1.f);
  reverb.Prepare(kRate, 44);
  const auto out = rig::RenderBlocks(reverb, {left, right}, 2);
  for (uint32_t side = 0; side < 2; ++side)
    EXPECT_LT(rig::DbOf(rig::RmsOf(out[side], 0, length) / rig::RmsOf(left, 0, length)), -140.0) << side;
}

TEST(ReverbTest, WidthZeroIsMonoAndHalfKeepsTheCoresStereoImage) {
  const size_t length = 44 * kBlocks;
  const Signal left = rig::SineBurst(1000.0, kRate, 4410, length);
  {
    Reverb reverb;
    reverb.SetParameter(Reverb::kWet, 1.f);
    reverb.SetParameterPlain(Reverb::kMSMix, 0.f);
    reverb.Prepare(kRate, 44);
    // Equal inputs carry equal dry leakage (cos of the quarter turn), so any difference would be
    // the wet image.
    const auto out = rig::RenderBlocks(reverb, {left, left}, 2);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_GT(rig::RmsOf(out[0], 0, length), 1e-3);
  }
  {
    // Mono input: the core sees the same mono signal as when it runs alone.
    DattorroCore core;
    core.Prepare(kRate, 44);
    const auto coreOut = rig::RenderBlocks(core, {left}, 2);
    Reverb reverb;
    reverb.SetParameter(Reverb::kWet, 1.f);
    reverb.SetParameterPlain(Reverb::kMSMix, 0.5f);
    reverb.Prepare(kRate, 44);
    const auto out = rig::RenderBlocks(reverb, {left, left}, 2);
    // The two sides differ as the core's do: their level difference is the core's.
    const double coreBalance = rig::RmsOf(coreOut[0], 0, length) / rig::RmsOf(coreOut[1], 0, length);
    const double balance = rig::RmsOf(out[0], 0, length) / rig::RmsOf(out[1], 0, length);
    EXPECT_NEAR(rig::DbOf(balance / coreBalance), 0.0, 0.05);
    EXPECT_NE(out[0], out[1]);
  }
}

TEST(ReverbTest, BandLimitingShapesTheWetPathOnly) {
  const size_t length = 44 * 1000;
  const Signal burst = rig::SineBurst(5000.0, kRate, 4410, length);
  const auto wetLevel = [&](float lowPassNormalized, float wet) {
    Reverb reverb;
    reverb.SetParameter(Reverb::kWet, wet);
    reverb.SetParameter(Reverb::kLPBandWith, lowPassNormalized);
    reverb.Prepare(kRate, 44);
    const auto out = rig::RenderBlocks(reverb, {burst, burst}, 2);
    return rig::RmsOf(out[0], 0, length);
  };
  // A 100 Hz low-pass takes the 5 kHz burst out of the wet signal ...
  EXPECT_LT(rig::DbOf(wetLevel(0.f, 1.f) / wetLevel(1.f, 1.f)), -30.0);
  // ... and leaves the dry signal alone.
  EXPECT_DOUBLE_EQ(wetLevel(0.f, 0.f), wetLevel(1.f, 0.f));
}

TEST(ReverbTest, LongTailStaysFiniteAndNothingAllocatesWhileEveryParameterMoves) {
  {
    Reverb reverb;
    reverb.SetParameterPlain(DattorroCore::kDecay, 0.925f);
    reverb.SetParameter(Reverb::kWet, 1.f);
    reverb.Prepare(kRate, 44);
    const size_t length = static_cast<size_t>(60 * kRate) / 44 * 44;
    Signal impulse(length, 0.f);
    impulse[0] = 1.f;
    const auto out = rig::RenderBlocks(reverb, {impulse, impulse}, 2);
    EXPECT_TRUE(rig::AllFinite(out[0]) && rig::AllFinite(out[1]));
  }
  Reverb reverb;
  reverb.Prepare(kRate, 44);
  rig::SpaceBlock in(11, 44);
  rig::SpaceBlock out(2, 44);
  const Signal noise = rig::Noise(88, 4);
  std::copy(noise.begin(), noise.begin() + 44, in[0]);
  std::copy(noise.begin() + 44, noise.end(), in[1]);
  ProcessContext context;
  context.mInputs = in.List();
  context.mNbInputs = 11;
  context.mOutputs = out.List();
  context.mNbOutputs = 2;
  context.mNbFrames = 44;
  uint32_t seed = 5;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  bool finite = true;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t b = 0; b < 3000; ++b) {
    for (uint32_t p = 0; p < Reverb::kParamCount; ++p)
      reverb.SetParameter(p, next());
    for (uint32_t m = 2; m < 11; ++m) {
      if ((b & 1) != 0)
        in.Modulate(m, next() - 0.5f);
      else
        in.Deactivate(m);
    }
    RunChild(reverb, context);
    for (uint32_t i = 0; i < 44; ++i)
      finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(finite);
}

} // namespace
} // namespace Norvane::dsp
