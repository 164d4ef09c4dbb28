// The voice killer: the 6 ms fade's length, shape and end report, a repeated kill request, the
// mono setting and the silent state, without allocating.

#include "engine/VoiceKiller.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace Norvane::engine {
namespace {

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// A prepared killer run in place on a stereo block that is refilled before every block.
class KillerRig {
public:
  KillerRig() {
    mKiller.Prepare(kRate, kBlock);
    mKiller.SetParametersChanged(false);
  }

  // One block of `left` / `right` through the killer; returns the processed channels.
  std::array<std::vector<float>, 2> Block(float left = 1.f, float right = 0.5f) {
    Run(left, right);
    return {mLeft, mRight};
  }
  // The same without copying the result.
  void Run(float left = 1.f, float right = 0.5f) {
    std::fill(mLeft.begin(), mLeft.end(), left);
    std::fill(mRight.begin(), mRight.end(), right);
    float* channels[2] = {mLeft.data(), mRight.data()};
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(channels, 2, channels, 2);
    context.mNbFrames = kBlock;
    dsp::RunChild(mKiller, context);
  }

  VoiceKiller mKiller{"VoiceKiller"};
  std::vector<float> mLeft = std::vector<float>(kBlock);
  std::vector<float> mRight = std::vector<float>(kBlock);
};

TEST(VoiceKiller, FadesLinearlyOver288SamplesThenReportsSilence) {
  ::Norvane::Test::DenormalFlushScope flush;
  KillerRig rig;
  EXPECT_EQ(rig.Block()[0], std::vector<float>(kBlock, 1.f)); // state 0 passes
  rig.mKiller.SetParameterPlain(VoiceKiller::kState, 1.f);

  std::vector<float> fade;
  for (int block = 1; block <= 6; ++block) {
    const auto out = rig.Block();
    fade.insert(fade.end(), out[0].begin(), out[0].end());
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_FLOAT_EQ(out[1][i], 0.5f * out[0][i]) << "both channels share the gain";
    EXPECT_EQ(rig.mKiller.GetState(), block < 6 ? VoiceKiller::kFading : VoiceKiller::kSilent) << "block " << block;
  }
  ASSERT_EQ(fade.size(), 288u);
  EXPECT_NEAR(fade.front(), 1.f - 1.f / 288.f, 1e-6f);
  EXPECT_EQ(fade.back(), 0.f);
  EXPECT_GT(fade[286], 0.f);
  for (size_t i = 1; i < fade.size(); ++i)
    ASSERT_NEAR(fade[i - 1] - fade[i], 1.f / 288.f, 1e-5f) << i;

  const auto silent = rig.Block();
  EXPECT_EQ(silent[0], std::vector<float>(kBlock, 0.f));
  EXPECT_EQ(silent[1], std::vector<float>(kBlock, 0.f));
  EXPECT_EQ(rig.mKiller.GetParameter(VoiceKiller::kState), 1.f); // state 2 of 0..2

  rig.mKiller.Reset(false);
  EXPECT_EQ(rig.Block()[0], std::vector<float>(kBlock, 1.f));
}

TEST(VoiceKiller, ARepeatedKillRequestRestartsFromFullGain) {
  KillerRig rig;
  rig.mKiller.SetParameterPlain(VoiceKiller::kState, 1.f);
  for (int block = 0; block < 3; ++block)
    rig.Block();
  rig.mKiller.SetParameterPlain(VoiceKiller::kState, 1.f);
  EXPECT_NEAR(rig.Block()[0].front(), 1.f - 1.f / 288.f, 1e-6f);
  for (int block = 2; block <= 6; ++block) {
    rig.Block();
    EXPECT_EQ(rig.mKiller.GetState(), block < 6 ? VoiceKiller::kFading : VoiceKiller::kSilent) << block;
  }
  // A silent voice restarted to 0 passes again.
  rig.mKiller.SetParameterPlain(VoiceKiller::kState, 0.f);
  EXPECT_EQ(rig.Block()[0], std::vector<float>(kBlock, 1.f));
}

TEST(VoiceKiller, MonoLeavesChannelOneUntouchedInEveryState) {
  KillerRig rig;
  rig.mKiller.SetParameterPlain(VoiceKiller::kStereo, 0.f);
  const std::vector<float> right(kBlock, 0.5f);
  EXPECT_EQ(rig.Block()[1], right);
  rig.mKiller.SetParameterPlain(VoiceKiller::kState, 1.f);
  for (int block = 0; block < 6; ++block) {
    const auto out = rig.Block();
    EXPECT_EQ(out[1], right) << block;
    EXPECT_LT(out[0].back(), 1.f);
  }
  ASSERT_EQ(rig.mKiller.GetState(), VoiceKiller::kSilent);
  const auto silent = rig.Block();
  EXPECT_EQ(silent[0], std::vector<float>(kBlock, 0.f));
  EXPECT_EQ(silent[1], right);
}

TEST(VoiceKiller, TenSecondsOfFadesAllocateNothing) {
  ::Norvane::Test::DenormalFlushScope flush;
  KillerRig rig;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < 10 * 1000; ++block) {
    if (block % 10 == 0)
      rig.mKiller.SetParameterPlain(VoiceKiller::kState, 1.f);
    rig.Run();
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::engine
