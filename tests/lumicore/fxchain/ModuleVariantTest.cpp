#include "engine/ModuleVariant.h"
#include "tests/lumicore/fxchain/FxChainRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace Norvane::Test::FxChain {
namespace {

using ProbeVariant = engine::ModuleVariant<2, 2, std::integer_sequence<uint32_t, 1, 2, 3>, Probe<1>, Probe<2>, Probe<3>>;

// A variant of three probes, prepared at 44.1 kHz, driven by blocks of 44 with all 8 inputs.
struct VariantFixture : ::testing::Test {
  VariantFixture() : mVariant("V"), mDriver(mVariant, ProbeVariant::kMaxInputs, 2) {
    mVariant.Prepare(kRate, kBlock);
    mDriver.SetInput(1.f);
  }
  void Set(uint32_t ownParam, float plain) { mVariant.SetParameterPlain(ProbeVariant::kChildParamCount + ownParam, plain); }
  // Probe gain of type k (its only parameter).
  void SetProbeGain(uint32_t type, float gain) { mVariant.SetParameterPlain(ProbeVariant::kOffsets[type], gain); }
  template <size_t I>
  auto& Type() {
    return mVariant.GetChild<I>();
  }

  ProbeVariant mVariant;
  Driver mDriver;
};

TEST_F(VariantFixture, LaysOutIdsInputsAndNames) {
  EXPECT_EQ(ProbeVariant::kParamCount, 3u + 5u);
  EXPECT_EQ(mVariant.GetParameterCount(), 8u);
  EXPECT_EQ(mVariant.mNbInputs, 8u);
  EXPECT_EQ(mVariant.mNbOutputs, 2u);
  const char* names[] = {"V_P1_Gain",      "V_P2_Gain",         "V_P3_Gain",
                         "V_ModuleType",   "V_Bypass",          "V_CopyOnBypass",
                         "V_CrossfadeOnBypass", "V_FadeOnModuleChange"};
  for (uint32_t id = 0; id < 8; ++id) {
    char buffer[64];
    dsp::ParamNameWriter writer(buffer, sizeof(buffer));
    mVariant.GetParameterName(id, writer);
    EXPECT_EQ(writer.GetText(), names[id]) << id;
  }
  // Type 2 sees the audio inputs, then its three extras at variant inputs 5, 6, 7.
  Set(ProbeVariant::kModuleType, 2.f);
  ASSERT_TRUE(mDriver.Run());
  BlockChannels& in = mDriver.In();
  const std::vector<float*> expected = {in[0], in[1], in[5], in[6], in[7]};
  EXPECT_EQ(Type<2>().mSeenInputs, expected);
  EXPECT_EQ(Type<0>().mRuns + Type<1>().mRuns, 0u);
}

// The fade-out gain of sample n after a type change at 44.1 kHz: one step of 1 / 1102.5.
float FadeOut(uint32_t n) { return std::max(0.f, 1.f - static_cast<float>(n + 1) / 1102.5f); }

TEST_F(VariantFixture, FadesTheOldTypeOutThenTheNewTypeIn) {
  Type<0>().mTailShare = Type<1>().mTailShare = 0.f;
  Set(ProbeVariant::kFadeOnModuleChange, 1.f);
  ASSERT_TRUE(mDriver.Run());
  const uint32_t resetsBefore = Type<1>().mResets;
  Set(ProbeVariant::kModuleType, 1.f);
  // 1103 samples fall in block 25 (samples 1100 to 1143): the switch ends that block.
  for (uint32_t block = 0; block < 26; ++block) {
    mDriver.Run();
    const Signal out = mDriver.Output(1);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_NEAR(out[i], FadeOut(block * kBlock + i), 2e-6f) << block << " " << i;
  }
  EXPECT_EQ(mDriver.Output(0)[2], 0.f); // sample 1102 reached 0 exactly
  EXPECT_EQ(Type<1>().mResets, resetsBefore + 1); // reset when the change arrived
  EXPECT_EQ(Type<1>().mRuns, 0u);
  EXPECT_EQ(Type<0>().mRuns, 27u);
  mDriver.Run();
  EXPECT_EQ(Type<1>().mRuns, 1u);
  EXPECT_EQ(Type<0>().mRuns, 27u);
  const Signal in = mDriver.Output(0);
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_NEAR(in[i], static_cast<float>(i + 1) / 1102.5f, 2e-6f) << i;
}

TEST_F(VariantFixture, TwoChangesInOneFadeOutSwitchOnceToTheLaterType) {
  Type<0>().mTailShare = Type<2>().mTailShare = 0.f;
  Set(ProbeVariant::kFadeOnModuleChange, 1.f);
  ASSERT_TRUE(mDriver.Run());
  Set(ProbeVariant::kModuleType, 1.f);
  for (uint32_t block = 0; block < 26; ++block) {
    if (block == 5)
      Set(ProbeVariant::kModuleType, 2.f);
    mDriver.Run();
  }
  EXPECT_EQ(mDriver.Output(0)[kBlock - 1], 0.f);
  mDriver.Run();
  EXPECT_EQ(Type<1>().mRuns, 0u);
  EXPECT_EQ(Type<2>().mRuns, 1u);
  EXPECT_NEAR(mDriver.Output(0)[0], 1.f / 1102.5f, 1e-6f);
}

TEST_F(VariantFixture, TypeChangeWithoutFadeRunsTheNewTypeFromAResetState) {
  Set(ProbeVariant::kModuleType, 1.f);
  mDriver.Run(); // type 1 keeps a tail of 0.5
  Set(ProbeVariant::kModuleType, 0.f);
  mDriver.Run();
  EXPECT_EQ(Type<0>().mRuns, 1u);
  mDriver.SetInput(0.f);
  Set(ProbeVariant::kModuleType, 1.f);
  mDriver.Run(); // the first block after the change comes from type 1, without its old tail
  EXPECT_EQ(Type<1>().mRuns, 2u);
  EXPECT_EQ(mDriver.Output(0), Signal(kBlock, 0.f));
}

TEST_F(VariantFixture, ChangingAwayAndBackDuringAFadeResetsTheRunningType) {
  Set(ProbeVariant::kFadeOnModuleChange, 1.f);
  mDriver.Run(); // tail 0.5
  Set(ProbeVariant::kModuleType, 1.f);
  mDriver.Run();
  Set(ProbeVariant::kModuleType, 0.f);
  mDriver.SetInput(0.f);
  mDriver.Run(); // reset at once: no tail, and the fade-out goes on
  EXPECT_EQ(mDriver.Output(0), Signal(kBlock, 0.f));
  EXPECT_FALSE(mVariant.GetFadeGain().IsSettled());
  EXPECT_EQ(Type<1>().mRuns, 0u);
}

// Bypass settled, without crossfade: copy or silence, and the module is not called.
struct BypassRow {
  float mCopy;
  float mExpected; // output for an input of 0.25, 0 meaning silence
};

class SettledBypass : public VariantFixture, public ::testing::WithParamInterface<BypassRow> {};

TEST_P(SettledBypass, CopiesOrSilencesFromTheFirstBlock) {
  SetProbeGain(0, 3.f);
  mDriver.Run();
  const uint32_t runs = Type<0>().mRuns;
  Set(ProbeVariant::kBypass, 1.f);
  Set(ProbeVariant::kCopyOnBypass, GetParam().mCopy);
  for (uint32_t block = 0; block < 4; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i)
      mDriver.In()[0][i] = mDriver.In()[1][i] = 0.25f + 0.001f * static_cast<float>(i + block);
    ASSERT_TRUE(mDriver.Run());
    for (uint32_t c = 0; c < 2; ++c)
      EXPECT_EQ(mDriver.Output(c), GetParam().mCopy > 0.5f ? mDriver.Input(c) : Signal(kBlock, 0.f)) << block;
  }
  EXPECT_EQ(Type<0>().mRuns, runs);
}

INSTANTIATE_TEST_SUITE_P(ModuleVariant, SettledBypass, ::testing::Values(BypassRow{1.f, 1.f}, BypassRow{0.f, 0.f}));

TEST_F(VariantFixture, BypassCrossfadeRampsOver2205SamplesWhileTheModuleRuns) {
  Set(ProbeVariant::kCrossfadeOnBypass, 1.f);
  Set(ProbeVariant::kCopyOnBypass, 1.f);
  mVariant.Reset(true); // the bypass gain rests at 1
  SetProbeGain(0, 0.f); // the module's output is silence, the input 1
  Type<0>().mTailShare = 0.f;
  mDriver.SetInput(1.f);
  mDriver.Run();
  const uint32_t runs = Type<0>().mRuns;
  Set(ProbeVariant::kBypass, 1.f);
  // Output = (1 - g) x input + g x module; g falls from 1 by 1/2205 per sample.
  for (uint32_t block = 0; block < 52; ++block) {
    mDriver.Run();
    const Signal out = mDriver.Output(0);
    for (uint32_t i = 0; i < kBlock; ++i) {
      const float n = static_cast<float>(block * kBlock + i + 1);
      ASSERT_NEAR(out[i], std::min(1.f, n / 2205.f), 2e-6f) << block << " " << i;
    }
  }
  EXPECT_EQ(Type<0>().mRuns, runs + 51); // 2205 samples span 51 blocks
  mDriver.Run();
  EXPECT_EQ(Type<0>().mRuns, runs + 51);
  // And back: the reverse ramp, the module running again.
  Set(ProbeVariant::kBypass, 0.f);
  mDriver.Run();
  EXPECT_EQ(Type<0>().mRuns, runs + 52);
  EXPECT_NEAR(mDriver.Output(0)[0], 1.f - 1.f / 2205.f, 2e-6f);
}

TEST_F(VariantFixture, CrossfadeSwitchedOnWithoutResetMakesTheNextBypassImmediate) {
  mDriver.Run();
  Set(ProbeVariant::kCrossfadeOnBypass, 1.f);
  mDriver.Run();
  EXPECT_EQ(mVariant.GetBypassGain().GetCurrent(), 0.f);
  Set(ProbeVariant::kBypass, 1.f);
  Set(ProbeVariant::kCopyOnBypass, 0.f);
  mDriver.Run();
  EXPECT_EQ(mDriver.Output(0), Signal(kBlock, 0.f));
}

TEST_F(VariantFixture, LeavingBypassResetsTheModuleBeforeItRuns) {
  for (float copy : {0.f, 1.f}) {
    Set(ProbeVariant::kCopyOnBypass, copy);
    mDriver.SetInput(1.f);
    mDriver.Run(); // tail 0.5
    Set(ProbeVariant::kBypass, 1.f);
    mDriver.Run();
    Set(ProbeVariant::kBypass, 0.f);
    mDriver.SetInput(0.f);
    mDriver.Run();
    EXPECT_EQ(mDriver.Output(0), Signal(kBlock, 0.f)) << copy;
  }
}

TEST_F(VariantFixture, ResetTouchesOnlyTheActiveType) {
  const uint32_t before[] = {Type<0>().mResets, Type<1>().mResets, Type<2>().mResets};
  mVariant.Reset(false);
  EXPECT_EQ(Type<0>().mResets, before[0] + 1);
  EXPECT_EQ(Type<1>().mResets, before[1]);
  EXPECT_EQ(Type<2>().mResets, before[2]);
}

TEST_F(VariantFixture, ShortInputListIsRefusedAndLeavesTheOutputs) {
  Driver shortDriver(mVariant, ProbeVariant::kMaxInputs - 1, 2);
  for (uint32_t i = 0; i < kBlock; ++i)
    shortDriver.Out()[0][i] = shortDriver.Out()[1][i] = 7.f;
  dsp::ProcessContext context = MakeContext(shortDriver.In(), shortDriver.Out(), kBlock);
  EXPECT_TRUE(mVariant.UpdateParameters(context));
  EXPECT_FALSE(mVariant.Process(context));
  EXPECT_EQ(shortDriver.Output(0), Signal(kBlock, 7.f));
  EXPECT_EQ(shortDriver.Output(1), Signal(kBlock, 7.f));
  EXPECT_EQ(Type<0>().mRuns, 0u);
}

TEST(ModuleVariantDeathTest, BlockLongerThanPreparedStopsDebugBuilds) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  ProbeVariant variant("V");
  variant.Prepare(kRate, kBlock);
  Driver driver(variant, ProbeVariant::kMaxInputs, 2, 2 * kBlock);
  EXPECT_DEBUG_DEATH(
      {
        const bool processed = driver.Run();
        EXPECT_FALSE(processed);
        EXPECT_EQ(driver.Output(0), Signal(2 * kBlock, 0.f));
      },
      "prepared block size");
}

} // namespace
} // namespace Norvane::Test::FxChain
