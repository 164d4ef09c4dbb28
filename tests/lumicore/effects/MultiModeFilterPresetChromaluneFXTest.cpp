#include "dsp/MultiModeFilterPresetChromaluneFX.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/effects/MultiModeFilterRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;
using namespace ::Norvane::Test::MultiModeFilterRig;
using W = MultiModeFilterPresetChromaluneFX;
using F = MultiModeFilter;

std::unique_ptr<W> MakeWrapper(const Settings& plain) {
  auto wrapper = std::make_unique<W>();
  for (const auto& [id, value] : plain)
    wrapper->SetParameterPlain(id, value);
  wrapper->Prepare(kRate, kBlock);
  return wrapper;
}

Signal Noise(size_t length, uint32_t seed) {
  Signal signal(length);
  for (auto& x : signal) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.f - 1.f;
  }
  return signal;
}

TEST(MultiModeFilterPreset, ConstructionRestrictsTheFilter) {
  W wrapper;
  EXPECT_EQ(wrapper.GetParameterCount(), 18u);
  EXPECT_EQ(wrapper.GetFilter().GetAllowedModes().size(), 11u);
  EXPECT_EQ(wrapper.GetFilter().GetParam(F::kMode).GetStepCount(), 11.f);
  EXPECT_EQ(wrapper.GetParameter(F::kStereo), 1.f);
  EXPECT_EQ(wrapper.GetParameter(F::kFMAmount), 0.f);
  EXPECT_EQ(wrapper.GetFilter().mName, "MultiModeFilter");
  EXPECT_FLOAT_EQ(wrapper.GetParam(W::kFreq - W::kWet).GetPlain(), 20.f);
  EXPECT_FLOAT_EQ(wrapper.GetParam(W::kSlope - W::kWet).GetPlain(), 12.f);
}

struct Translation {
  float mMode;
  float mSlope;
  int32_t mModeId;
  float mIndex;
  double mMeasuredSlope; // 0 = not measured
};

TEST(MultiModeFilterPreset, TypeAndSlopeSelectTheFilterMode) {
  const Translation cases[] = {
      {0, 12, 1, 0, 12}, {0, 24, 2, 1, 24}, {0, 36, 3, 2, 36}, {1, 24, 6, 4, 24}, {2, 36, 11, 8, 18},
      {3, 12, 19, 9, 0}, {3, 36, 19, 9, 0}, {4, 12, 20, 10, 0}, {4, 24, 20, 10, 0},
  };
  for (const Translation& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mMode << "/" << c.mSlope);
    const bool highPass = c.mMode == 1;
    const Settings settings = {{W::kWet, 1.f}, {W::kMode, c.mMode}, {W::kSlope, c.mSlope},
                               {W::kFreq, highPass ? 1000.f : 250.f}, {W::kQ, kSqrtHalf}};
    auto wrapper = MakeWrapper(settings);
    const double passLevel = SineLevelDb(*wrapper, highPass ? 125.0 : 2000.0);
    EXPECT_EQ(wrapper->GetFilter().GetParam(F::kMode).GetPlain(), c.mIndex);
    EXPECT_EQ(wrapper->GetFilter().GetActiveMode(), c.mModeId);
    if (c.mMeasuredSlope > 0.0) {
      auto second = MakeWrapper(settings);
      const double stopLevel = SineLevelDb(*second, highPass ? 62.5 : 4000.0);
      EXPECT_NEAR(passLevel - stopLevel, c.mMeasuredSlope, 1.5);
    }
  }
}

TEST(MultiModeFilterPreset, WetZeroPassesTheInputAndWetOneGivesTheFilterAlone) {
  const Signal left = Noise(4800, 1), right = Noise(4800, 2);
  auto dry = MakeWrapper({{W::kWet, 0.f}, {W::kMode, 2.f}, {W::kFreq, 700.f}});
  const auto passed = ::Norvane::Test::Render(*dry, {left, right}, 2, kBlock);
  EXPECT_EQ(passed[0], left);
  EXPECT_EQ(passed[1], right);

  auto wet = MakeWrapper({{W::kWet, 1.f}, {W::kMode, 2.f}, {W::kSlope, 24.f}, {W::kFreq, 700.f}});
  const auto filtered = ::Norvane::Test::Render(*wet, {left, right}, 2, kBlock);
  auto alone = MakeFilter({{F::kMode, 10.f}, {F::kFreq, wet->GetFilter().GetParam(F::kFreq).GetPlain()}});
  const auto reference = ::Norvane::Test::Render(*alone, {left, right}, 2, kBlock);
  EXPECT_EQ(filtered[0], reference[0]);
  EXPECT_EQ(filtered[1], reference[1]);
}

TEST(MultiModeFilterPreset, WrapperFreqDrivesTheChildButNotTheOtherWay) {
  auto wrapper = MakeWrapper({{W::kWet, 1.f}, {W::kFreq, 500.f}, {W::kQ, kSqrtHalf}});
  EXPECT_NEAR(wrapper->GetFilter().GetParam(F::kFreq).GetPlain(), 500.f, 0.01f);
  EXPECT_NEAR(LevelDb(ImpulseResponse(*wrapper), 500.0), -3.29, 0.02);

  wrapper->SetParameterPlain(F::kFreq, 3000.f);
  EXPECT_FLOAT_EQ(wrapper->GetParam(W::kFreq - W::kWet).GetPlain(), 500.f);
  EXPECT_FLOAT_EQ(wrapper->GetFilter().GetParam(F::kFreq).GetPlain(), 3000.f);

  wrapper->SetParameterPlain(W::kCombFreq, 1000.f);
  EXPECT_NEAR(wrapper->GetFilter().GetParam(F::kCombFreq).GetPlain(), 1000.f, 0.01f);
}

TEST(MultiModeFilterPreset, WetFollowsItsModulationInput) {
  const Signal noise = Noise(4800, 4);
  auto modulated = MakeWrapper({{W::kWet, 0.f}, {W::kFreq, 700.f}});
  const Signal out = ::Norvane::Test::Render(
      *modulated, {noise, noise}, 2, kBlock,
      [](uint32_t, ::Norvane::Test::BlockChannels& in) {
        in.SetMarker(2, 1.f);
        for (uint32_t i = 0; i < kBlock; ++i)
          in[2][i] = 1.f;
      },
      1)[0];
  auto full = MakeWrapper({{W::kWet, 1.f}, {W::kFreq, 700.f}});
  const Signal reference = ::Norvane::Test::Render(*full, {noise, noise}, 2, kBlock)[0];
  for (size_t i = 2400; i < out.size(); ++i) // once the wet smoother has settled
    ASSERT_NEAR(out[i], reference[i], 1e-3f) << i;
}

// The wrapper's top frequency reaches the child as exactly 20 kHz, so the open bypass engages.
TEST(MultiModeFilterPreset, FullyOpenThroughTheWrapperBypasses) {
  const Signal noise = Noise(960, 6);
  auto wrapper = MakeWrapper({{W::kWet, 1.f}, {F::kConfBypassOnOpen, 1.f}});
  wrapper->SetParameter(W::kFreq, 1.f);
  const auto out = ::Norvane::Test::Render(*wrapper, {noise, noise}, 2, kBlock);
  EXPECT_TRUE(wrapper->GetFilter().IsBypassed());
  EXPECT_EQ(out[0], noise);
}

TEST(MultiModeFilterPreset, ModeChangeFadesOnlyWhenTheChildAsks) {
  for (float fade : {0.f, 1.f}) {
    auto wrapper = MakeWrapper({{W::kWet, 1.f}, {W::kFreq, 1000.f}, {F::kConfFadeOnModeChange, fade}});
    const Signal one(60 * kBlock, 1.f);
    const Signal out = ::Norvane::Test::Render(*wrapper, {one, one}, 2, kBlock, [&](uint32_t k, auto&) {
      if (k == 40)
        wrapper->SetParameterPlain(W::kMode, 2.f);
    })[0];
    if (fade > 0.5f) {
      EXPECT_EQ(wrapper->GetFilter().GetActiveMode(), 1);
      EXPECT_NEAR(out[41 * kBlock - 1], out[40 * kBlock - 1] * (1.f - (2.f * kBlock - 1.f) / (25.f * kBlock - 1.f)), 1e-4f);
    } else {
      EXPECT_EQ(wrapper->GetFilter().GetActiveMode(), 9);
    }
  }
}

TEST(MultiModeFilterPreset, ReachableFMAmountWithoutFMInputIsHarmless) {
  const Signal noise = Noise(960, 3);
  auto wrapper = MakeWrapper({{W::kWet, 1.f}, {W::kFreq, 1000.f}, {F::kFMAmount, 1.f}});
  auto reference = MakeWrapper({{W::kWet, 1.f}, {W::kFreq, 1000.f}});
  EXPECT_EQ(::Norvane::Test::Render(*wrapper, {noise, noise}, 2, kBlock)[0],
            ::Norvane::Test::Render(*reference, {noise, noise}, 2, kBlock)[0]);
}

TEST(MultiModeFilterPreset, NoAllocationWhileEveryParameterChangesEveryBlock) {
  ::Norvane::Test::DenormalFlushScope flush;
  auto wrapper = MakeWrapper({{F::kConfFadeOnModeChange, 1.f}});
  ::Norvane::Test::BlockChannels in(5, kBlock), out(2, kBlock);
  for (uint32_t k = 2; k < 5; ++k)
    in.SetMarker(k, 1.f);
  uint32_t seed = 5;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 2000; ++block) {
    for (uint32_t p = 0; p < W::kParamCount; ++p)
      wrapper->SetParameter(p, next());
    for (uint32_t c = 0; c < 5; ++c)
      for (uint32_t i = 0; i < kBlock; ++i)
        in[c][i] = c < 2 ? 2.f * next() - 1.f : 0.1f * (next() - 0.5f);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(*wrapper, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i])) << block;
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
