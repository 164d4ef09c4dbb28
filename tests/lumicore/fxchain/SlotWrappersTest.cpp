#include "dsp/BitCrusher.h"
#include "dsp/StereoPan.h"
#include "engine/IOSubset.h"
#include "engine/WithDryWet.h"
#include "processor/BypassedModule.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/lumicore/fxchain/FxChainRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::Test::FxChain {
namespace {

using ModulationEffects::Noise;
using PanWithDryWet = engine::WithDryWet<dsp::StereoPan, 0, 2>;

constexpr uint32_t kPanId = dsp::LFO::kParamCount + dsp::MultibandSplitter::kParamCount + dsp::StereoPan::kPan;

std::string NameOf(dsp::Module& module, uint32_t id) {
  char buffer[128];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer));
  module.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

TEST(BypassedModule, IsTheBitExactIdentityWhateverItsParameter) {
  Processor::BypassedModule module;
  EXPECT_EQ(module.mNbInputs, 3u);
  EXPECT_EQ(module.GetParameterCount(), 1u);
  EXPECT_EQ(NameOf(module, 0), "BypassUselessParam");
  const std::vector<Signal> in = {Noise(kBlock * 20, 1), Noise(kBlock * 20, 2)};
  module.Prepare(kRate, kBlock);
  EXPECT_EQ(Render(module, in, 2, kBlock, {}, 1), in);
  module.SetParameter(0, 0.8f);
  EXPECT_FLOAT_EQ(module.GetParameter(0), 0.8f);
  EXPECT_EQ(Render(module, in, 2, kBlock, {}, 1), in);
}

// A stereo pan pushed hard to one side, alone and inside the dry/wet wrapper.
struct DryWetFixture : ::testing::Test {
  void Configure(dsp::Module& module, float sampleRate, uint32_t block) {
    module.SetParameter(kPanId, 0.9f);
    module.Prepare(sampleRate, block);
  }
  PanWithDryWet mWrapped;
  dsp::StereoPan mAlone;
};

TEST_F(DryWetFixture, ShapesParametersNamesAndInputs) {
  EXPECT_EQ(mWrapped.mName, "");
  EXPECT_EQ(mWrapped.mNbInputs, 6u);
  EXPECT_EQ(mWrapped.mNbOutputs, 2u);
  EXPECT_EQ(mWrapped.GetParameterCount(), 37u);
  EXPECT_EQ(mWrapped.GetDryWetInput(), 5u);
  EXPECT_EQ(NameOf(mWrapped, 36), "DryWet");
  EXPECT_EQ(NameOf(mWrapped, kPanId), "StereoPan_Pan");
}

TEST_F(DryWetFixture, AllDryIsTheInputAndAllWetTheModule) {
  const std::vector<Signal> in = {Noise(kBlock * 50, 3), Noise(kBlock * 50, 4)};
  Configure(mWrapped, kRate, kBlock);
  EXPECT_EQ(Render(mWrapped, in, 2, kBlock, {}, 4), in);

  PanWithDryWet wet;
  wet.SetParameter(36, 1.f);
  Configure(wet, kRate, kBlock);
  Configure(mAlone, kRate, kBlock);
  const std::vector<Signal> expected = Render(mAlone, in, 2, kBlock, {}, 3);
  ASSERT_NE(expected, in);
  EXPECT_EQ(Render(wet, in, 2, kBlock, {}, 4), expected);
}

TEST_F(DryWetFixture, StepFollowsAOnePoleOf10Milliseconds) {
  constexpr float kRate48 = 48000.f;
  constexpr uint32_t kBlock48 = 48;
  const std::vector<Signal> in = {Signal(kBlock48 * 30, 0.5f), Signal(kBlock48 * 30, 0.5f)};
  Configure(mWrapped, kRate48, kBlock48);
  Configure(mAlone, kRate48, kBlock48);
  const std::vector<Signal> wet = Render(mAlone, in, 2, kBlock48, {}, 3);
  const std::vector<Signal> out = Render(
      mWrapped, in, 2, kBlock48, [this](uint32_t block, BlockChannels&) {
        if (block == 10)
          mWrapped.SetParameter(36, 1.f);
      },
      4);
  const uint32_t start = 10 * kBlock48;
  const auto share = [&](uint32_t n) {
    const uint32_t i = start + n - 1; // the n-th sample after the step
    return (out[1][i] - in[1][i]) / (wet[1][i] - in[1][i]);
  };
  ASSERT_GT(std::fabs(wet[1][start] - in[1][start]), 0.1f);
  EXPECT_NEAR(share(96), 1.f - std::exp(-1.f), 2e-3f);   // 2 ms: one time constant
  EXPECT_NEAR(share(480), 1.f - std::exp(-5.f), 1e-3f);  // 10 ms: 99.3 %
  EXPECT_NEAR(out[1][start - 1], in[1][start - 1], 0.f); // all dry before the step
}

TEST_F(DryWetFixture, ModulationInputCountsOnlyWhenTheContextCarriesIt) {
  Configure(mWrapped, kRate, kBlock);
  Driver driver(mWrapped, 6, 2);
  const Signal noise = Noise(kBlock, 5);
  for (uint32_t c = 0; c < 2; ++c)
    std::copy(noise.begin(), noise.end(), driver.In()[c]);
  SetModulation(driver.In(), 5, 1.f);
  // Five inputs: the marked buffer at input 5 lies beyond the list, the plain 0 holds.
  dsp::ProcessContext five = MakeContext(driver.In(), driver.Out(), kBlock);
  five.mNbInputs = 5;
  ASSERT_TRUE(dsp::RunChild(mWrapped, five));
  EXPECT_EQ(driver.Output(0), noise);
  EXPECT_EQ(mWrapped.GetSmoothedDryWet(), 0.f);
  // Six inputs: the modulation moves the mix toward wet (1 ms of a 10 ms one-pole).
  ASSERT_TRUE(driver.Run());
  EXPECT_NEAR(mWrapped.GetSmoothedDryWet(), 1.f - std::exp(-0.5f), 1e-3f);
  // Marker 0: inactive again.
  driver.In().SetMarker(5, 0.f);
  mWrapped.Reset(false);
  ASSERT_TRUE(driver.Run());
  EXPECT_EQ(mWrapped.GetSmoothedDryWet(), 0.f);
}

// The bit crusher, recording the lists it is given.
class RecordingCrusher : public dsp::BitCrusher {
public:
  explicit RecordingCrusher(std::string name) : dsp::BitCrusher(std::move(name), 5u) {}
  bool UpdateParameters(dsp::ProcessContext& context) override {
    mUpdateInputs = context.mNbInputs;
    return dsp::BitCrusher::UpdateParameters(context);
  }
  bool Process(dsp::ProcessContext& context) override {
    mInputs.assign(context.mInputs, context.mInputs + context.mNbInputs);
    mOutputs.assign(context.mOutputs, context.mOutputs + context.mNbOutputs);
    return dsp::BitCrusher::Process(context);
  }
  uint32_t mUpdateInputs = 0;
  std::vector<float*> mInputs;
  std::vector<float*> mOutputs;
};

TEST(IOSubset, ShowsTheBitCrusherTheFirstTenInputsAndTwoOutputs) {
  engine::IOSubset<RecordingCrusher, 10, 2> subset(std::string("BitCrusher"));
  EXPECT_EQ(subset.mNbInputs, 10u);
  EXPECT_EQ(subset.mNbOutputs, 2u);
  EXPECT_EQ(subset.mName, "BitCrusher");
  EXPECT_EQ(subset.GetParameterCount(), dsp::BitCrusher::kParamCount);
  subset.Prepare(kRate, kBlock);
  BlockChannels in(71, kBlock);
  BlockChannels out(2, kBlock);
  dsp::ProcessContext context = MakeContext(in, out, kBlock);
  ASSERT_TRUE(subset.UpdateParameters(context));
  ASSERT_TRUE(subset.Process(context));
  EXPECT_EQ(subset.mUpdateInputs, 10u);
  EXPECT_EQ(subset.mInputs, std::vector<float*>(in.List(), in.List() + 10));
  EXPECT_EQ(subset.mOutputs, (std::vector<float*>{out[0], out[1], nullptr, nullptr}));
  EXPECT_EQ(context.mNbInputs, 71u); // the caller's context is left as it was
}

TEST(IOSubset, BitCrusherInFeedbackModeFindsNoReturnAndNoSend) {
  engine::IOSubset<dsp::BitCrusher, 10, 2> crusher(std::string("BitCrusher"), 7u);
  crusher.SetParameter(dsp::BitCrusher::kWet, 1.f);
  crusher.SetParameterPlain(dsp::BitCrusher::kConfFeedbackOn, 1.f);
  crusher.Prepare(kRate, kBlock);
  const std::vector<Signal> in = {Noise(kBlock * 40, 6), Noise(kBlock * 40, 7)};
  const std::vector<Signal> out = Render(crusher, in, 2, kBlock, {}, 69);
  for (const Signal& channel : out)
    for (float x : channel)
      ASSERT_TRUE(std::isfinite(x));
  EXPECT_NE(out, in);
}

} // namespace
} // namespace Norvane::Test::FxChain
