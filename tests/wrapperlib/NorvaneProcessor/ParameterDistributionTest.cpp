// Sample-accurate parameter changes of host blocks, as the processor receives them per engine
// block: interpolation between change points, bursts at offset 0, ramps over any block size.
#include "tests/support/AllocationCounter.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace Norvane::WrapperLib::HostTests {
namespace {

constexpr uint32_t kMix = 2; // a continuous parameter of the test processor

class ParameterDistributionTest : public TestProcessorFixture {
protected:
  // Every value the processor received for `id`, in order.
  std::vector<float> Received(uint32_t id) const {
    std::vector<float> values;
    for (int32_t i = 0; i < mProbe->mNbParamCalls; ++i)
      if (mProbe->mParamCalls[i].mId == id)
        values.push_back(mProbe->mParamCalls[i].mValue);
    return values;
  }
  // The values engine block `b` received for `id`.
  std::vector<float> InBlock(int32_t b, uint32_t id) const {
    std::vector<float> values;
    const ::Norvane::Test::ProbeBlock& block = mProbe->mBlocks[b];
    for (int32_t i = 0; i < block.mNbParams; ++i)
      if (mProbe->mParamCalls[block.mFirstParam + i].mId == id)
        values.push_back(mProbe->mParamCalls[block.mFirstParam + i].mValue);
    return values;
  }
  void Run(PlugInHandler& handler, HostBlock& block, int32_t frames) {
    ASSERT_TRUE(handler.Process(block.Prepare(frames)));
    block.mParams.clear();
  }
};

TEST_F(ParameterDistributionTest, EngineBlocksSampleTheLineBetweenTwoChanges) {
  PlugInHandler& handler = Ready();
  const float a = 0.2f;
  const float b = 0.7f;
  HostBlock block;
  block.mParams = {{kMix, 0, a}, {kMix, 100, b}};
  Run(handler, block, 128);
  Run(handler, block, 128); // completes the engine block that starts at frame 88
  ASSERT_GE(mProbe->mNbBlocks, 3);
  EXPECT_EQ(InBlock(0, kMix), std::vector<float>{a});
  ASSERT_EQ(InBlock(1, kMix).size(), 1u);
  EXPECT_FLOAT_EQ(InBlock(1, kMix)[0], a + 0.44f * (b - a));
  ASSERT_EQ(InBlock(2, kMix).size(), 1u);
  EXPECT_FLOAT_EQ(InBlock(2, kMix)[0], a + 0.88f * (b - a));
  // The last point is passed on once the engine reaches it.
  ASSERT_GE(mProbe->mNbBlocks, 4);
  EXPECT_EQ(InBlock(3, kMix), std::vector<float>{b});
}

TEST_F(ParameterDistributionTest, SeveralChangesAtOffsetZeroAllReachTheFirstEngineBlock) {
  PlugInHandler& handler = Ready();
  HostBlock block;
  block.mParams = {{kMix, 0, 0.1f}, {kMix, 0, 0.9f}, {kMix, 0, 0.4f}};
  Run(handler, block, 128);
  EXPECT_EQ(InBlock(0, kMix), (std::vector<float>{0.1f, 0.9f, 0.4f}));
}

// Before a change that lies beyond the first engine block, the first engine block keeps the
// processor's current value; each later one moves on from the value remembered at the previous
// engine block's last frame, so the engine closes in on the change a little faster than the
// straight line from the processor's value would.
TEST_F(ParameterDistributionTest, ChangeAfterTheFirstEngineBlockStartsFromTheProcessorsValue) {
  Open();
  mProbe->mParamValues[kMix] = 0.5f;
  PlugInHandler& handler = CreateHandler();
  ASSERT_TRUE(handler.Initialize(false));
  const float rate = 44100.0f;
  ASSERT_TRUE(handler.SetUpProcessing(&rate));
  HostBlock block;
  block.mParams = {{kMix, 100, 1.0f}};
  Run(handler, block, 128);
  Run(handler, block, 128);
  ASSERT_GE(mProbe->mNbBlocks, 3);
  EXPECT_EQ(InBlock(0, kMix), std::vector<float>{0.5f});
  ASSERT_EQ(InBlock(1, kMix).size(), 1u);
  EXPECT_NEAR(InBlock(1, kMix)[0], 0.840384f, 1e-5f);
  ASSERT_EQ(InBlock(2, kMix).size(), 1u);
  EXPECT_NEAR(InBlock(2, kMix)[0], 0.992060f, 1e-5f);
  ASSERT_GE(mProbe->mNbBlocks, 4);
  EXPECT_EQ(InBlock(3, kMix), std::vector<float>{1.0f});
}

// A lone change reaches the processor in full, wherever it falls in the host block, also when
// the host block ends inside an engine block after it.
TEST_F(ParameterDistributionTest, LoneChangeAlwaysArrivesInFull) {
  for (const int32_t size : {1, 17, 30, 43, 44, 45, 64, 100, 128, 4095}) {
    for (const int32_t offset : {0, size / 3, size - 1}) {
      Open();
      mProbe->mParamValues[kMix] = 0.1f;
      PlugInHandler& handler = CreateHandler();
      ASSERT_TRUE(handler.Initialize(false));
      const float rate = 44100.0f;
      ASSERT_TRUE(handler.SetUpProcessing(&rate));
      HostBlock block;
      block.mParams = {{kMix, offset, 0.9f}};
      for (int32_t done = 0; done < 4 * 4095 + 400; done += size)
        Run(handler, block, size);
      const std::vector<float> received = Received(kMix);
      ASSERT_FALSE(received.empty()) << size << "@" << offset;
      EXPECT_EQ(received.back(), 0.9f) << size << "@" << offset;
      for (std::size_t i = 1; i < received.size(); ++i)
        ASSERT_GE(received[i], received[i - 1]) << size << "@" << offset << " #" << i;
      TearDown();
    }
  }
}

// A ramp from 0 at frame 0 to 1 at frame 1000, sent as a point every 10 frames in the host
// blocks that hold them, must reach the processor rising and end on its last value.
TEST_F(ParameterDistributionTest, RampArrivesRisingAndEndsOnItsLastValue) {
  const std::vector<std::pair<std::vector<int32_t>, std::optional<uint32_t>>> patterns = {
      {{1}, {}},   {{17}, {}},  {{30}, {}},   {{43}, {}},      {{44}, {}},      {{45}, {}}, {{64}, {}},
      {{100}, {}}, {{4095}, {}}, {{88}, 88u}, {{90}, 90u}, {{1, 17, 30, 43, 44, 45, 64, 100, 4095, 45, 1, 64}, {}}};
  constexpr int64_t kRampEnd = 1000;
  for (const auto& [sizes, fixed] : patterns) {
    const std::string name = ::testing::PrintToString(sizes);
    PlugInHandler& handler = Ready();
    if (fixed) {
      ASSERT_TRUE(handler.SetFixedHostBlockSize(fixed));
    }
    HostBlock block;
    int64_t start = 0;
    int64_t allocations = 0;
    for (std::size_t i = 0; start < 3 * 4095; ++i) {
      const int32_t frames = sizes[i % sizes.size()];
      for (int64_t t = start; t < start + frames && t <= kRampEnd; ++t)
        if (t % 10 == 0)
          block.mParams.push_back({kMix, static_cast<int32_t>(t - start), static_cast<float>(t) / kRampEnd});
      NorvaneProcessData& data = block.Prepare(frames);
      {
        ::Norvane::Test::AllocationScope scope;
        ASSERT_TRUE(handler.Process(data)) << name;
        allocations += scope.Count();
      }
      block.mParams.clear();
      start += frames;
    }
    EXPECT_EQ(allocations, 0) << name;
    const std::vector<float> received = Received(kMix);
    ASSERT_FALSE(received.empty()) << name;
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_GE(received[i], 0.0f) << name << " #" << i;
      ASSERT_LE(received[i], 1.0f) << name << " #" << i;
      if (i > 0) {
        ASSERT_GE(received[i], received[i - 1]) << name << " #" << i;
      }
    }
    EXPECT_EQ(received.back(), 1.0f) << name;
    TearDown();
  }
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
