#include "dsp/DattorroCore.h"

#include "tests/lumicore/effects/SpaceEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Norvane::dsp {
namespace {

namespace rig = ::Norvane::Test;
using rig::Signal;
using Core = DattorroCore;

// Diffusion, damping and modulation off: every allpass is a pure delay and the tank a chain of
// delays, so the impulse response is a train of single-sample peaks.
std::unique_ptr<Core> PureDelayCore(float sampleRate, float decay = 0.4625f) {
  auto core = std::make_unique<Core>();
  for (auto param : {Core::kId1, Core::kId2, Core::kDd1, Core::kDd2, Core::kExcursion})
    core->SetParameterPlain(param, 0.f);
  core->SetParameterPlain(Core::kDamping, 0.f);
  core->SetParameterPlain(Core::kSize, 1.f);
  core->SetParameterPlain(Core::kDecay, decay);
  core->Prepare(sampleRate, 44);
  return core;
}

// Length of an element or tap of base length `base` at size 1.
int32_t ScaledLength(float sampleRate, int32_t base) {
  const double rate = sampleRate > 10000.f ? sampleRate : 29761.0;
  return static_cast<int32_t>(rate * 3.360102e-5 * base);
}

struct FirstPeaks {
  size_t left;
  size_t right;
};

FirstPeaks MeasureFirstPeaks(float sampleRate) {
  auto core = PureDelayCore(sampleRate);
  Signal impulse(44 * 400, 0.f);
  impulse[0] = 1.f;
  const auto out = rig::RenderBlocks(*core, {impulse}, 2);
  return {rig::FirstAbove(out[0], 0.5f), rig::FirstAbove(out[1], 0.5f)};
}

TEST(DattorroCoreTest, FirstPeaksFallAtTheScaledElementAndTapLengths) {
  for (float rate : {48000.f, 29761.f, 96000.f}) {
    SCOPED_TRACE(rate);
    const auto L = [rate](int32_t base) { return ScaledLength(rate, base); };
    const size_t diffusers = static_cast<size_t>(L(142) + L(407) + L(379) + L(277));
    // Left: allpass A1, then the tap on delay A1 (offset 1 is the sample just written).
    // Right: allpass B1, then the tap on delay B1.
    const FirstPeaks peaks = MeasureFirstPeaks(rate);
    EXPECT_EQ(peaks.left, diffusers + static_cast<size_t>(L(908) + L(266) - 1));
    EXPECT_EQ(peaks.right, diffusers + static_cast<size_t>(L(672) + L(353) - 1));
  }
}

TEST(DattorroCoreTest, ReferenceRateLengthsComeOutOneBelowTheTableAndLowRatesUseThem) {
  // r is just below 1 at 29761 Hz: every length truncates to one below its base.
  const FirstPeaks reference = MeasureFirstPeaks(29761.f);
  EXPECT_EQ(reference.left, 141u + 406u + 378u + 276u + 907u + 265u - 1u);
  EXPECT_EQ(reference.right, 141u + 406u + 378u + 276u + 671u + 352u - 1u);
  for (float low : {8000.f, 10000.f}) {
    const FirstPeaks peaks = MeasureFirstPeaks(low);
    EXPECT_EQ(peaks.left, reference.left) << low;
    EXPECT_EQ(peaks.right, reference.right) << low;
  }
}

TEST(DattorroCoreTest, EachRoundTripScalesATapPeakByTheDecaySquared) {
  // One trip round the figure eight at 29761 Hz: the eight tank lengths (each one below its base)
  // less three samples: delay B2 is read one slot early before its write, and delay A2 one slot
  // early after its write (offset 1 being the sample just written).
  const size_t roundTrip = 21589u - 8u - 3u;
  for (float decay : {0.8f, 0.5f, 0.925f}) {
    SCOPED_TRACE(decay);
    auto core = PureDelayCore(29761.f, decay);
    const size_t length = 44 * 1200;
    Signal impulse(length, 0.f);
    impulse[0] = 1.f;
    const auto out = rig::RenderBlocks(*core, {impulse}, 2);
    const size_t first = rig::FirstAbove(out[0], 1e-3f);
    ASSERT_LT(first + 2 * roundTrip, length);
    EXPECT_FLOAT_EQ(out[0][first], 1.f);
    EXPECT_FLOAT_EQ(out[0][first + roundTrip], decay * decay);
    EXPECT_FLOAT_EQ(out[0][first + 2 * roundTrip], decay * decay * decay * decay);
    // Nothing of that tap arrives in between.
    EXPECT_EQ(out[0][first + roundTrip - 1], 0.f);
    EXPECT_EQ(out[0][first + roundTrip + 1], 0.f);
  }
}

// Default settings at 44.1 kHz: an impulse, "Freeze" switched at `freezeAt` (and off again at
// `thawAt` when given), an optional burst at `burstAt`.
std::vector<Signal> RenderFreeze(double seconds, double freezeAt, double thawAt, double burstAt) {
  constexpr double kRate = 44100.0;
  Core core;
  core.Prepare(static_cast<float>(kRate), 44);
  const auto length = static_cast<size_t>(seconds * kRate);
  Signal input(length, 0.f);
  input[0] = 1.f;
  if (burstAt > 0.0) {
    const Signal burst = rig::Noise(4410, 7);
    std::copy(burst.begin(), burst.end(), input.begin() + static_cast<std::ptrdiff_t>(burstAt * kRate));
  }
  const auto freezeBlock = static_cast<uint32_t>(freezeAt * kRate / 44);
  const auto thawBlock = static_cast<uint32_t>(thawAt * kRate / 44);
  rig::RenderOptions options;
  options.beforeBlock = [&](uint32_t b, rig::SpaceBlock&) {
    if (freezeAt > 0.0 && b == freezeBlock)
      core.SetParameter(Core::kFreeze, 1.f);
    if (thawAt > 0.0 && b == thawBlock)
      core.SetParameter(Core::kFreeze, 0.f);
  };
  return rig::RenderBlocks(core, {input}, 2, options);
}

TEST(DattorroCoreTest, FreezeHoldsTheTailWhileTheUnfrozenTailFallsAway) {
  constexpr size_t kRate = 44100;
  const double freezeAt = 0.3;
  const auto frozen = RenderFreeze(freezeAt + 0.2 + 10.0, freezeAt, 0.0, 0.0);
  const auto free = RenderFreeze(freezeAt + 0.2 + 10.0, 0.0, 0.0, 0.0);
  const auto start = static_cast<size_t>((freezeAt + 0.2) * kRate);
  for (uint32_t side = 0; side < 2; ++side) {
    const double first = rig::RmsOf(frozen[side], start, start + 2 * kRate);
    ASSERT_GT(first, 1e-4);
    for (size_t w = 1; w < 5; ++w) {
      const size_t begin = start + w * 2 * kRate;
      EXPECT_NEAR(rig::DbOf(rig::RmsOf(frozen[side], begin, begin + 2 * kRate) / first), 0.0, 0.5)
          << "side " << side << " window " << w;
    }
    const double freeFirst = rig::RmsOf(free[side], start, start + 2 * kRate);
    const double freeLast = rig::RmsOf(free[side], start + 8 * kRate, start + 10 * kRate);
    EXPECT_LT(rig::DbOf(freeLast / freeFirst), -20.0) << side;
  }
}

TEST(DattorroCoreTest, InputWhileFrozenIsIgnoredAndThawingLetsTheTailDecay) {
  constexpr size_t kRate = 44100;
  const auto quiet = RenderFreeze(7.0, 0.3, 3.0, 0.0);
  const auto burst = RenderFreeze(7.0, 0.3, 3.0, 1.0);
  for (uint32_t side = 0; side < 2; ++side) {
    EXPECT_EQ(quiet[side], burst[side]) << side;
    const double held = rig::RmsOf(quiet[side], 1 * kRate, 3 * kRate);
    const double after = rig::RmsOf(quiet[side], 5 * kRate, 7 * kRate);
    EXPECT_LT(rig::DbOf(after / held), -20.0) << side;
  }
}

TEST(DattorroCoreTest, SizeGlidesAndSizeModulationStayWithinTheRangeAndAboveOneSample) {
  Core core;
  core.SetParameterPlain(Core::kExcursion, 1.f);
  core.SetParameterPlain(Core::kSmoothTimeDelay, 0.1f);
  core.Prepare(48000.f, 44);
  const size_t blocks = 48000 / 44 * 4;
  const Signal input = rig::Noise(blocks * 44, 3);
  float smallest = 2.f;
  float largest = 0.f;
  double shortestAllpass = 1e9;
  bool finite = true;
  rig::RenderOptions options;
  options.extraInputs = 5;
  options.beforeBlock = [&](uint32_t b, rig::SpaceBlock& in) {
    const uint32_t second = b / (48000 / 44);
    // Up to the top with +1 on input 5, down to the bottom with -1, up again, then flipping.
    const float size = second == 1 ? 0.1f : 1.9f;
    core.SetParameterPlain(Core::kSize, size);
    const float offset = second == 0 ? 1.f : (second == 1 ? -1.f : (second == 2 ? 0.f : ((b & 1) != 0 ? 1.f : -1.f)));
    in.Modulate(Core::kSizeOffsetInput, offset);
  };
  options.afterBlock = [&](uint32_t, rig::SpaceBlock& out) {
    smallest = std::min(smallest, core.GetCurrentSize());
    largest = std::max(largest, core.GetCurrentSize());
    for (uint32_t k = 0; k < Core::kAllpassCount; ++k)
      shortestAllpass = std::min(shortestAllpass, core.GetAllpassLength(k));
    for (uint32_t i = 0; i < 44; ++i)
      finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
  };
  rig::RenderBlocks(core, {input}, 2, options);
  EXPECT_TRUE(finite);
  EXPECT_NEAR(largest, 1.9f, 1e-3f);
  EXPECT_LE(largest, 1.9f);
  EXPECT_NEAR(smallest, 0.1f, 1e-3f);
  EXPECT_GE(smallest, 0.1f);
  EXPECT_GE(shortestAllpass, 1.0);
}

TEST(DattorroCoreTest, SmallestSizeAtTheLowestRateKeepsEveryAllpassAtLeastOneSample) {
  Core core;
  core.SetParameterPlain(Core::kSize, 0.1f);
  core.Prepare(10001.f, 44);
  for (uint32_t k = 0; k < Core::kAllpassCount; ++k)
    EXPECT_GE(core.GetAllpassLength(k), 1.0) << k;
  const auto out = rig::RenderBlocks(core, {rig::Noise(44 * 200, 5)}, 2);
  EXPECT_TRUE(rig::AllFinite(out[0]) && rig::AllFinite(out[1]));
  EXPECT_GT(rig::RmsOf(out[0], 0, out[0].size()), 1e-3);
}

TEST(DattorroCoreTest, ABlockLongerThanPreparedIsRefusedWithSilence) {
  Core core;
  core.Prepare(44100.f, 44);
  rig::SpaceBlock in(1, 88);
  rig::SpaceBlock out(2, 88);
  std::fill(in[0], in[0] + 88, 0.5f);
  std::fill(out[0], out[0] + 88, 7.f);
  std::fill(out[1], out[1] + 88, 7.f);
  ProcessContext context;
  context.mInputs = in.List();
  context.mNbInputs = 1;
  context.mOutputs = out.List();
  context.mNbOutputs = 2;
  context.mNbFrames = 88;
  EXPECT_FALSE(RunChild(core, context));
  for (uint32_t i = 0; i < 88; ++i)
    ASSERT_TRUE(out[0][i] == 0.f && out[1][i] == 0.f) << i;
}

TEST(DattorroCoreTest, NoAllocationWhileEveryParameterChangesEveryBlock) {
  Core core;
  core.Prepare(44100.f, 44);
  rig::SpaceBlock in(6, 44);
  rig::SpaceBlock out(2, 44);
  ProcessContext context;
  context.mInputs = in.List();
  context.mNbInputs = 6;
  context.mOutputs = out.List();
  context.mNbOutputs = 2;
  context.mNbFrames = 44;
  const Signal input = rig::Noise(44, 9);
  std::copy(input.begin(), input.end(), in[0]);
  uint32_t seed = 1;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  bool finite = true;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t b = 0; b < 3000; ++b) {
    for (uint32_t p = 0; p < Core::kParamCount; ++p)
      core.SetParameter(p, next());
    for (uint32_t m = 1; m <= 5; ++m) {
      if ((b & 1) != 0)
        in.Modulate(m, next() - 0.5f);
      else
        in.Deactivate(m);
    }
    RunChild(core, context);
    for (uint32_t i = 0; i < 44; ++i)
      finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(finite);
}

} // namespace
} // namespace Norvane::dsp
