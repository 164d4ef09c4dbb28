// The module cloner: channel slices per copy, count checks, parameter fan-out and its bounds,
// the voice list.

#include "engine/ModuleCloner.h"

#include "dsp/UnitModule.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace Norvane::engine {
namespace {

// Records the channel pointers of its last run.
class SliceProbe : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 5;
  static constexpr std::array<std::string_view, kParamCount> kNames = {"A", "B", "C", "D", "E"};

  SliceProbe() : dsp::UnitModule("Probe", 10, 3, kNames) {}
  void OnPrepare(float, uint32_t) override {}
  void OnReset(bool) override {}
  bool UpdateParameters(dsp::ProcessContext&) override { return true; }
  bool Process(dsp::ProcessContext& context) override {
    ++mRuns;
    mInputs.assign(context.mInputs, context.mInputs + context.mNbInputs);
    mOutputs.assign(context.mOutputs, context.mOutputs + context.mNbOutputs);
    return true;
  }
  uint32_t mRuns = 0;
  std::vector<float*> mInputs, mOutputs;
};

struct Channels {
  std::array<float, 26> storage{};
  std::array<float*, 20> inputs{};
  std::array<float*, 6> outputs{};
  Channels() {
    for (uint32_t k = 0; k < 20; ++k)
      inputs[k] = &storage[k];
    for (uint32_t k = 0; k < 6; ++k)
      outputs[k] = &storage[20 + k];
  }
  dsp::ProcessContext Context(uint32_t nbInputs, uint32_t nbOutputs) {
    dsp::ProcessContext context =
        dsp::ProcessContext{}.WithChannels(inputs.data(), nbInputs, outputs.data(), nbOutputs);
    context.mNbFrames = 4;
    return context;
  }
};

TEST(ModuleCloner, EachCopyRunsOnItsSlice) {
  ModuleCloner<SliceProbe, 2, 0, 0> cloner;
  EXPECT_EQ(cloner.mNbInputs, 20u);
  EXPECT_EQ(cloner.mNbOutputs, 6u);
  cloner.Prepare(48000.f, 4);
  Channels channels;
  auto context = channels.Context(20, 6);
  ASSERT_TRUE(cloner.Process(context));
  for (uint32_t copy = 0; copy < 2; ++copy) {
    SliceProbe& probe = cloner.GetCopy(copy);
    ASSERT_EQ(probe.mRuns, 1u);
    ASSERT_EQ(probe.mInputs.size(), 10u);
    ASSERT_EQ(probe.mOutputs.size(), 3u);
    for (uint32_t k = 0; k < 10; ++k)
      EXPECT_EQ(probe.mInputs[k], channels.inputs[copy * 10 + k]);
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(probe.mOutputs[k], channels.outputs[copy * 3 + k]);
  }
}

TEST(ModuleCloner, OtherChannelCountsRunNothing) {
  ModuleCloner<SliceProbe, 2, 0, 0> cloner;
  cloner.Prepare(48000.f, 4);
  Channels channels;
  for (const auto& [in, out] : {std::pair{10u, 3u}, std::pair{19u, 6u}, std::pair{20u, 5u}, std::pair{0u, 0u}}) {
    auto context = channels.Context(in, out);
    EXPECT_FALSE(cloner.Process(context)) << in << "/" << out;
    const uint32_t none[] = {0};
    EXPECT_FALSE(cloner.ProcessVoices(context, none)) << in << "/" << out;
  }
  EXPECT_EQ(cloner.GetCopy(0).mRuns + cloner.GetCopy(1).mRuns, 0u);
}

TEST(ModuleCloner, ParametersReachEveryCopyWithinBounds) {
  ModuleCloner<SliceProbe, 57, 0, 0> cloner;
  ASSERT_EQ(cloner.GetParameterCount(), SliceProbe::kParamCount);
  EXPECT_TRUE(cloner.SetParameter(3, 0.625f));
  for (uint32_t copy = 0; copy < 57; ++copy)
    ASSERT_EQ(cloner.GetCopy(copy).GetParameter(3), 0.625f) << copy;
  EXPECT_EQ(cloner.GetParameter(3), 0.625f);

  EXPECT_FALSE(cloner.SetParameter(SliceProbe::kParamCount, 0.5f));
  EXPECT_EQ(cloner.GetParameter(SliceProbe::kParamCount), 0.f);
  EXPECT_EQ(cloner.GetParameter(1000), 0.f);

  char buffer[32];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer));
  cloner.GetParameterName(3, writer);
  EXPECT_EQ(writer.GetText(), "Probe_D");
}

TEST(ModuleCloner, ProcessVoicesRunsTheListedCopies) {
  ModuleCloner<SliceProbe, 2, 0, 0> cloner;
  cloner.Prepare(48000.f, 4);
  Channels channels;
  auto context = channels.Context(20, 6);
  EXPECT_TRUE(cloner.ProcessVoices(context, {}));
  EXPECT_EQ(cloner.GetCopy(0).mRuns + cloner.GetCopy(1).mRuns, 0u);
  const uint32_t second[] = {1};
  EXPECT_TRUE(cloner.ProcessVoices(context, second));
  EXPECT_EQ(cloner.GetCopy(0).mRuns, 0u);
  ASSERT_EQ(cloner.GetCopy(1).mRuns, 1u);
  EXPECT_EQ(cloner.GetCopy(1).mInputs[0], channels.inputs[10]);
}

TEST(ModuleCloner, GlobalSetWhenNotPolyphonic) {
  ModuleCloner<SliceProbe, 1, 1, 0> cloner;
  EXPECT_EQ(cloner.mNbInputs, 20u);
  cloner.SetPoly(false);
  Channels channels;
  auto context = channels.Context(20, 6);
  EXPECT_TRUE(cloner.Process(context));
  ASSERT_EQ(cloner.GetCopy(0).mRuns, 1u);
  EXPECT_EQ(cloner.GetCopy(0).mInputs[0], channels.inputs[10]);
  EXPECT_EQ(cloner.GetCopy(0).mOutputs[0], channels.outputs[3]);
}

} // namespace
} // namespace Norvane::engine
