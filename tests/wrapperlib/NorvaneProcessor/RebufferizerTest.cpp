// Re-blocking through a real processor library: latency, alignment, output values and MIDI
// timing, for host block sizes around and far from the engine block of 44 frames.
#include "tests/support/AllocationCounter.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace Norvane::WrapperLib::HostTests {
namespace {

using Sizes = std::vector<int32_t>;

const std::vector<Sizes> kSizeCases = {{1},  {17}, {30},  {43},   {44}, {45},
                                       {64}, {100}, {4095}, {1, 17, 30, 43, 44, 45, 64, 100, 4095, 45, 1, 64}};

// The input at absolute frame t: t + 1 on the left, its negative on the right (exact in float).
float Input(int64_t t) { return static_cast<float>(t + 1); }

struct Outcome {
  std::vector<float> left;
  std::vector<float> right;
  std::multimap<int64_t, float> values; // output value packets by absolute host frame
  int64_t allocations = 0;
  bool allProcessed = true;
};

using Fill = std::function<void(HostBlock&, int64_t start, int32_t frames)>;

// Runs host blocks of the given sizes (in turn) until `total` frames went through.
Outcome Drive(PlugInHandler& handler, const Sizes& sizes, int64_t total, const Fill& fill = {}) {
  HostBlock block;
  Outcome outcome;
  int64_t start = 0;
  for (std::size_t i = 0; start < total; ++i) {
    const int32_t frames = sizes[i % sizes.size()];
    for (int32_t f = 0; f < frames; ++f) {
      block.mIn[0][f] = Input(start + f);
      block.mIn[1][f] = -Input(start + f);
    }
    block.mMidi.clear();
    block.mParams.clear();
    if (fill)
      fill(block, start, frames);
    NorvaneProcessData& data = block.Prepare(frames);
    {
      ::Norvane::Test::AllocationScope scope;
      outcome.allProcessed = handler.Process(data) && outcome.allProcessed;
      outcome.allocations += scope.Count();
    }
    outcome.left.insert(outcome.left.end(), block.mOut[0].begin(), block.mOut[0].begin() + frames);
    outcome.right.insert(outcome.right.end(), block.mOut[1].begin(), block.mOut[1].begin() + frames);
    for (int32_t v = 0; v < data.mNbOutValues; ++v)
      outcome.values.emplace(start + data.mOutValues[v].mZero, data.mOutValues[v].mValue);
    start += frames;
  }
  return outcome;
}

// Frames whose output is not the input `latency` frames earlier (silence before it).
std::vector<int64_t> LatencyErrors(const Outcome& outcome, int64_t latency) {
  std::vector<int64_t> wrong;
  for (int64_t t = 0; t < static_cast<int64_t>(outcome.left.size()); ++t) {
    const float expected = t >= latency ? Input(t - latency) : 0.0f;
    if (outcome.left[t] != expected || outcome.right[t] != -expected)
      wrong.push_back(t);
  }
  return wrong;
}

int64_t TotalFor(const Sizes& sizes) {
  int64_t cycle = 0;
  for (int32_t size : sizes)
    cycle += size;
  return std::max<int64_t>(cycle, 3 * 4095 / static_cast<int64_t>(sizes.size()) + 400);
}

std::string Name(const Sizes& sizes) {
  std::string name;
  for (int32_t size : sizes)
    name += (name.empty() ? "" : ",") + std::to_string(size);
  return name;
}

class RebufferizerTest : public TestProcessorFixture {};

TEST_F(RebufferizerTest, FirstHostBlockOf64DeliversSilenceThenTheFirstEngineBlock) {
  PlugInHandler& handler = Ready();
  handler.ResetProcessRecords();
  const Outcome outcome = Drive(handler, {64}, 64);
  for (int32_t t = 0; t < 44; ++t)
    ASSERT_EQ(outcome.left[t], 0.0f) << t;
  for (int32_t t = 44; t < 64; ++t)
    ASSERT_EQ(outcome.left[t], Input(t - 44)) << t;
  EXPECT_EQ(mProbe->mNbBlocks, 1);
  EXPECT_EQ(handler.GetRebufferizer().GetFillPosition(), 20);
}

TEST_F(RebufferizerTest, OutputLagsOneEngineBlockForEveryHostBlockSize) {
  for (const Sizes& sizes : kSizeCases) {
    PlugInHandler& handler = Ready();
    const Outcome outcome = Drive(handler, sizes, TotalFor(sizes));
    EXPECT_TRUE(outcome.allProcessed) << Name(sizes);
    EXPECT_EQ(LatencyErrors(outcome, kEngineBlock), std::vector<int64_t>{}) << Name(sizes);
    EXPECT_EQ(outcome.allocations, 0) << Name(sizes);
    for (int32_t b = 0; b < mProbe->mNbBlocks; ++b)
      ASSERT_EQ(mProbe->mBlocks[b].mFrames, kEngineBlock);
    TearDown();
  }
}

TEST_F(RebufferizerTest, FixedHostBlockOfTwoEngineBlocksIsAlignedWithoutLatency) {
  PlugInHandler& handler = Ready();
  ASSERT_TRUE(handler.SetFixedHostBlockSize(88u));
  const Outcome outcome = Drive(handler, {88}, 88 * 10);
  EXPECT_EQ(LatencyErrors(outcome, 0), std::vector<int64_t>{});
  EXPECT_EQ(mProbe->mNbBlocks, 20); // two engine blocks per host block
  EXPECT_EQ(outcome.allocations, 0);
}

TEST_F(RebufferizerTest, FixedHostBlockThatIsNoMultipleKeepsTheLatency) {
  PlugInHandler& handler = Ready();
  ASSERT_TRUE(handler.SetFixedHostBlockSize(90u));
  const Outcome outcome = Drive(handler, {90}, 90 * 10);
  EXPECT_EQ(LatencyErrors(outcome, kEngineBlock), std::vector<int64_t>{});
}

// A value packet at engine offset 0 of engine block k leaves with that block's first output frame.
TEST_F(RebufferizerTest, ValuePacketsTravelWithTheAudio) {
  struct Case {
    Sizes sizes;
    std::optional<uint32_t> fixed;
    int64_t latency;
  };
  const std::vector<Case> cases = {{{64}, {}, 44},  {{1}, {}, 44},   {{4095}, {}, 44},
                                   {{17, 100, 43}, {}, 44}, {{88}, 88u, 0}, {{90}, 90u, 44}};
  for (const Case& c : cases) {
    PlugInHandler& handler = Ready();
    mProbe->mValuePacketsPerBlock = 1;
    mProbe->mValuePacketId = 2;
    if (c.fixed) {
      ASSERT_TRUE(handler.SetFixedHostBlockSize(c.fixed));
    }
    const Outcome outcome = Drive(handler, c.sizes, 4095 * 2);
    EXPECT_EQ(outcome.allocations, 0) << Name(c.sizes);
    const int64_t delivered = static_cast<int64_t>(outcome.values.size());
    const int64_t total = static_cast<int64_t>(outcome.left.size());
    ASSERT_GT(delivered, 10) << Name(c.sizes);
    // Every engine block whose first frame has been output sent exactly its one packet.
    EXPECT_EQ(delivered, (total - c.latency + 43) / 44) << Name(c.sizes);
    for (const auto& [frame, value] : outcome.values)
      ASSERT_EQ(frame, static_cast<int64_t>(value) * 44 + c.latency) << Name(c.sizes);
    TearDown();
  }
}

// The MIDI event of absolute frame t is marked in its data bytes; it must reach the engine block
// that holds frame t, at t's place in it.
TEST_F(RebufferizerTest, MidiReachesTheEngineBlockHoldingItsFrame) {
  std::vector<std::pair<Sizes, std::optional<uint32_t>>> patterns;
  for (const Sizes& sizes : kSizeCases)
    patterns.emplace_back(sizes, std::nullopt);
  patterns.emplace_back(Sizes{88}, 88u);
  patterns.emplace_back(Sizes{90}, 90u);
  for (const auto& [sizes, fixed] : patterns) {
    PlugInHandler& handler = Ready();
    if (fixed) {
      ASSERT_TRUE(handler.SetFixedHostBlockSize(fixed));
    }
    int64_t sent = 0;
    auto fill = [&sent](HostBlock& block, int64_t start, int32_t frames) {
      for (int32_t f = 0; f < frames; ++f)
        if ((start + f) % 7 == 3) {
          const int64_t t = start + f;
          block.mMidi.push_back({0x90, static_cast<uint8_t>(t & 0x7F), static_cast<uint8_t>((t >> 7) & 0x7F), 0, f, 3});
          ++sent;
        }
    };
    const Outcome outcome = Drive(handler, sizes, TotalFor(sizes), fill);
    EXPECT_EQ(outcome.allocations, 0) << Name(sizes);
    int64_t received = 0;
    for (int32_t b = 0; b < mProbe->mNbBlocks; ++b) {
      const ::Norvane::Test::ProbeBlock& engineBlock = mProbe->mBlocks[b];
      for (int32_t m = 0; m < engineBlock.mNbMidi; ++m) {
        const NorvaneMIDIPacket& event = mProbe->mMidi[engineBlock.mFirstMidi + m];
        const int64_t t = event.mData1 | (event.mData2 << 7);
        ASSERT_EQ(t / 44, b) << Name(sizes) << " frame " << t;
        ASSERT_EQ(event.mSampleOffset, t % 44) << Name(sizes) << " frame " << t;
        ++received;
      }
    }
    // Events of the partial engine block at the end wait for it to complete.
    const int64_t total = static_cast<int64_t>(outcome.left.size());
    int64_t waiting = 0;
    for (int64_t t = mProbe->mNbBlocks * 44; t < total; ++t)
      waiting += t % 7 == 3 ? 1 : 0;
    EXPECT_EQ(received + waiting, sent) << Name(sizes);
    TearDown();
  }
}

TEST_F(RebufferizerTest, LateMidiEventLandsOnTheLastFrameOfItsHostBlock) {
  PlugInHandler& handler = Ready();
  HostBlock block;
  block.mMidi.push_back({0x90, 60, 100, 0, 70, 3});
  ASSERT_TRUE(handler.Process(block.Prepare(64)));
  block.mMidi.clear();
  ASSERT_TRUE(handler.Process(block.Prepare(64))); // completes engine block 1
  ASSERT_GE(mProbe->mNbBlocks, 2);
  EXPECT_EQ(mProbe->mBlocks[0].mNbMidi, 0);
  ASSERT_EQ(mProbe->mBlocks[1].mNbMidi, 1);
  EXPECT_EQ(mProbe->mMidi[mProbe->mBlocks[1].mFirstMidi].mSampleOffset, 19);
}

TEST_F(RebufferizerTest, AtMost1024MidiEventsReachOneEngineBlock) {
  PlugInHandler& handler = Ready();
  HostBlock block;
  for (int32_t i = 0; i < 1500; ++i)
    block.mMidi.push_back({0x90, static_cast<uint8_t>(i & 0x7F), 1, 0, i % 44, 3});
  ASSERT_TRUE(handler.Process(block.Prepare(64)));
  ASSERT_EQ(mProbe->mNbBlocks, 1);
  EXPECT_EQ(mProbe->mBlocks[0].mNbMidi, 1024);
}

// Transport follows the engine block: tempo and playing flag, and a position that advances by
// the block's length in quarter notes.
// A host that jumps to another song position: the engine block completed first after the jump
// carries where the current host block starts and how far into the engine block that is.
TEST_F(RebufferizerTest, RelocationAnchorsTheEngineBlock) {
  PlugInHandler& handler = Ready();
  HostBlock block;
  NorvaneProcessData& first = block.Prepare(100);
  first.mIsPlaying = 1;
  first.mPosition = 0.0f;
  ASSERT_TRUE(handler.Process(first)); // engine blocks 0 and 1; 12 frames of block 2 filled
  NorvaneProcessData& jumped = block.Prepare(100);
  jumped.mIsPlaying = 1;
  jumped.mPosition = 32.0f;
  ASSERT_TRUE(handler.Process(jumped));
  ASSERT_GE(mProbe->mNbBlocks, 3);
  EXPECT_EQ(mProbe->mBlocks[2].mAnchorFrame, 12);
  EXPECT_EQ(mProbe->mBlocks[2].mAnchorPosition, 32.0f);
  EXPECT_EQ(mProbe->mBlocks[3].mAnchorFrame, 0); // later blocks of that host block are continuous
}

TEST_F(RebufferizerTest, EngineBlocksCarryTheirOwnTransportPosition) {
  PlugInHandler& handler = Ready();
  HostBlock block;
  const float beatsPerFrame = 0.016666668f / 44100.0f * 120.0f;
  for (int32_t i = 0; i < 4; ++i) {
    NorvaneProcessData& data = block.Prepare(100);
    data.mIsPlaying = 1;
    data.mPosition = static_cast<float>(i * 100) * beatsPerFrame;
    ASSERT_TRUE(handler.Process(data));
  }
  ASSERT_GE(mProbe->mNbBlocks, 8);
  for (int32_t b = 0; b < 8; ++b) {
    EXPECT_EQ(mProbe->mBlocks[b].mPlaying, 1);
    EXPECT_FLOAT_EQ(mProbe->mBlocks[b].mTempo, 120.0f);
    EXPECT_NEAR(mProbe->mBlocks[b].mPosition, static_cast<float>(b * 44) * beatsPerFrame, 1e-5f) << b;
    EXPECT_EQ(mProbe->mBlocks[b].mAnchorFrame, 0) << b; // the host did not relocate
  }
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
