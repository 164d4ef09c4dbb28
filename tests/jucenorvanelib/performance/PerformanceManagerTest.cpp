// Histories, statistics, named data points, the first paint and recordings of one manager, with
// the worker kept off it.
#include "jucenorvanelib/src/performance/ModuleStartTime.h"
#include "tests/jucenorvanelib/performance/PerformanceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace Norvane::JuceNorvaneLib::Performance {
namespace {

using namespace Test;

std::vector<float> Range(int first, int last) {
  std::vector<float> values(static_cast<size_t>(last - first + 1));
  std::iota(values.begin(), values.end(), static_cast<float>(first));
  return values;
}

TEST(PerformanceManagerTest, AudioHistoryHoldsAboutOneSecondOfBlocks) {
  auto manager = DetachedManager();
  EXPECT_EQ(manager->GetAudioHistoryCapacity(), 100u);
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(manager->PushAudioTiming(Block(static_cast<float>(i), 512)));
  manager->DrainQueues();
  EXPECT_EQ(manager->GetAudioHistoryCapacity(), 93u); // 48000 / 512
  EXPECT_EQ(AudioHistory(*manager), Range(7, 99)) << "shrinking keeps the newest records";

  for (int i = 100; i < 105; ++i)
    manager->PushAudioTiming(Block(static_cast<float>(i), 128));
  manager->DrainQueues();
  EXPECT_EQ(manager->GetAudioHistoryCapacity(), 375u);
  // The drain fills the history before it takes the new capacity.
  EXPECT_EQ(AudioHistory(*manager), Range(12, 104));

  manager->PushAudioTiming(Block(105.0f, 512));
  manager->DrainQueues();
  EXPECT_EQ(manager->GetAudioHistoryCapacity(), 93u);
  EXPECT_EQ(AudioHistory(*manager), Range(13, 105));

  // The render history keeps the newest 100 frames, whatever the blocks do.
  for (int i = 0; i < 150; ++i)
    manager->PushRenderStatistics(Frame(static_cast<float>(i)));
  manager->DrainQueues();
  std::array<OpenGLContextStatistics, kRenderHistoryCapacity> frames{};
  ASSERT_EQ(manager->CopyRenderHistory(frames), 100u);
  EXPECT_EQ(frames.front().values[OpenGLContextStatistics::Frame], 50.0f);
  EXPECT_EQ(frames.back().values[OpenGLContextStatistics::Frame], 149.0f);
}

TEST(PerformanceManagerTest, BlocksWithoutAUsableRateKeepTheCapacity) {
  struct Case {
    const char* what;
    uint16_t numSamples;
    float sampleRate;
  };
  const std::vector<Case> cases = {
      {"no samples", 0, 48000.0f},
      {"rate not a number", 512, std::numeric_limits<float>::quiet_NaN()},
      {"infinite rate", 512, std::numeric_limits<float>::infinity()},
      {"rate beyond int", 512, 1e30f},
      {"negative rate", 512, -48000.0f},
      {"quotient 0", 512, 100.0f},
  };
  for (const Case& c : cases) {
    auto manager = DetachedManager();
    manager->PushAudioTiming(Block(1.0f, 512));
    manager->DrainQueues();
    manager->PushAudioTiming(Block(2.0f, c.numSamples, c.sampleRate));
    manager->DrainQueues();
    EXPECT_EQ(manager->GetAudioHistoryCapacity(), 93u) << c.what;
    EXPECT_EQ(AudioHistory(*manager), (std::vector<float>{1.0f, 2.0f})) << c.what;
    manager->PushAudioTiming(Block(3.0f, 128));
    manager->DrainQueues();
    EXPECT_EQ(manager->GetAudioHistoryCapacity(), 375u) << c.what;
  }
}

TEST(PerformanceManagerTest, LatestAudioTimingsAreTheNewestOldestFirst) {
  auto manager = DetachedManager();
  for (int i = 1; i <= 5; ++i)
    manager->PushAudioTiming(Block(static_cast<float>(i)));
  manager->DrainQueues();
  std::array<AudioTiming, 2> two{};
  EXPECT_EQ(manager->CopyLatestAudioTimings(two), 5u);
  EXPECT_EQ(two[0].blockTime, 4.0f);
  EXPECT_EQ(two[1].blockTime, 5.0f);
  EXPECT_EQ(AudioHistory(*manager), Range(1, 5)); // more room than records: all of them
}

TEST(PerformanceManagerTest, StatisticsOverTheHistoriesOnceEnabled) {
  auto manager = DetachedManager();
  manager->PushAudioTiming(Block(1.0f, 512, 48000.0f, 0.5f));
  manager->PushAudioTiming(Block(2.0f, 512, 48000.0f, 0.25f));
  manager->PushAudioTiming(Block(6.0f, 512, 48000.0f, 0.75f));
  manager->DrainQueues();
  manager->UpdateStatistics();
  EXPECT_EQ(manager->GetAudioStatistics().maximum[0], 0.0f) << "not enabled yet";

  manager->SetStatisticsEnabled(true);
  manager->UpdateStatistics();
  const TimingStatistics audio = manager->GetAudioStatistics();
  EXPECT_EQ(audio.minimum[0], 1.0f);
  EXPECT_EQ(audio.maximum[0], 6.0f);
  EXPECT_EQ(audio.mean[0], 3.0f);
  EXPECT_EQ(audio.minimum[1], 0.25f);
  EXPECT_EQ(audio.maximum[1], 0.75f);
  EXPECT_EQ(audio.mean[1], 0.5f);
  EXPECT_EQ(audio.minimum[2], 0.0f); // an unused slot
  // The counts and the sample rate are not times.
  for (size_t column : {5u, 6u})
    EXPECT_TRUE(audio.minimum[column] == 0.0f && audio.maximum[column] == 0.0f && audio.mean[column] == 0.0f) << column;

  // No frame yet: the render statistics stay as they were.
  const TimingStatistics empty = manager->GetRenderStatistics();
  for (size_t column = 0; column < 7; ++column)
    EXPECT_TRUE(empty.minimum[column] == 0.0f && empty.maximum[column] == 0.0f && empty.mean[column] == 0.0f) << column;

  for (float gpu : {3.0f, 5.0f})
    manager->PushRenderStatistics(Frame(16.0f, gpu));
  manager->DrainQueues();
  manager->UpdateStatistics();
  EXPECT_EQ(manager->GetRenderStatistics().mean[OpenGLContextStatistics::Gpu], 4.0f);
  EXPECT_EQ(manager->GetRenderStatistics().maximum[OpenGLContextStatistics::Frame], 16.0f);
}

TEST(PerformanceManagerTest, NamedDataPoints) {
  auto manager = DetachedManager();
  for (int i = 0; i < 70'000; ++i)
    manager->SetNamedDataPoint("Load 'Pad'", "ms", static_cast<float>(i));
  const auto point = manager->FindNamedDataPoint("Load 'Pad'");
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(point->count, 65535);
  EXPECT_EQ(point->value, 69999.0f);

  struct Case {
    std::string unit;
    std::array<char, 2> stored;
  };
  for (const Case& c : std::vector<Case>{{"abc", {'a', 'b'}}, {"s", {'s', '\0'}}, {"", {'\0', '\0'}}}) {
    manager->SetNamedDataPoint("point", c.unit, 2.5f);
    std::array<char, 2> unit{'x', 'x'};
    float value = 0.0f;
    EXPECT_TRUE(manager->GetNamedDataPoint("point", &unit, &value));
    EXPECT_EQ(unit, c.stored) << c.unit;
    EXPECT_EQ(value, 2.5f);
  }

  std::array<char, 2> unit{'x', 'y'};
  float value = 7.0f;
  EXPECT_FALSE(manager->GetNamedDataPoint("unknown", &unit, &value));
  EXPECT_EQ(unit, (std::array<char, 2>{'x', 'y'}));
  EXPECT_EQ(value, 7.0f);

  manager->ClearNamedDataPoints();
  EXPECT_FALSE(manager->GetNamedDataPoint("point", nullptr, nullptr));
}

TEST(PerformanceManagerTest, FirstOnscreenPaintIsStoredOnceAtTheFirstGpuTime) {
  ScopedTestClock clock(ModuleStartTime + 1'000'000'000);
  auto manager = DetachedManager();
  manager->PushRenderStatistics(Frame(16.0f, 0.0f));
  manager->PushRenderStatistics(Frame(16.0f, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(manager->FindNamedDataPoint("First onscreen paint").has_value());

  clock.Set(ModuleStartTime + 2'500'000'000);
  manager->PushRenderStatistics(Frame(16.0f, 0.2f));
  clock.Set(ModuleStartTime + 4'000'000'000);
  manager->PushRenderStatistics(Frame(16.0f, 0.3f));
  std::array<char, 2> unit{};
  float seconds = 0.0f;
  ASSERT_TRUE(manager->GetNamedDataPoint("First onscreen paint", &unit, &seconds));
  EXPECT_EQ(seconds, 2.5f);
  EXPECT_EQ(unit, (std::array<char, 2>{'s', '\0'}));
  EXPECT_EQ(manager->FindNamedDataPoint("First onscreen paint")->count, 1);

  manager->DrainQueues();
  std::array<OpenGLContextStatistics, kRenderHistoryCapacity> frames{};
  EXPECT_EQ(manager->CopyRenderHistory(frames), 4u) << "every frame reaches the ring";
}

TEST(PerformanceManagerTest, PushesAllocateNothing) {
  auto manager = DetachedManager();
  manager->PushRenderStatistics(Frame(16.0f, 1.0f)); // the first paint stores its point
  manager->DrainQueues();
  int accepted = 0;
  int active = 0;
  {
    Norvane::Test::AllocationScope scope;
    // Past 4096 records the full rings' refusals are measured too.
    for (int i = 0; i < 5000; ++i) {
      active += manager->IsAudioTimingActive();
      accepted += manager->PushAudioTiming(Block(1.0f));
      manager->PushRenderStatistics(Frame(16.0f, 1.0f));
    }
    EXPECT_EQ(scope.Count(), 0);
  }
  EXPECT_EQ(accepted, 4096);
  EXPECT_EQ(active, 0) << "no worker loop runs";
}

TEST(PerformanceManagerTest, RecordingWarnings) {
  Norvane::Test::ScopedConsoleLog log(kLogConf);
  auto manager = DetachedManager();
  manager->StopRecording();
  EXPECT_TRUE(log.Capture().Contains("Stopped recording, but no recording was started."));
  manager->StartRecording("first take");
  manager->StartRecording("second take");
  EXPECT_TRUE(log.Capture().Contains(
      "Starting a new recording while another was active. Discarding previous with name:first take"));
}

TEST(PerformanceManagerTest, LongRecordingWarnsAtEveryDrainPastTheReserve) {
  Norvane::Test::ScopedConsoleLog log(kLogConf);
  const std::string warning =
      "Reserve size was reached for recording. Recording is too long and will cause a reallocation.";
  auto warnings = [&] {
    int count = 0;
    for (const std::string& line : log.Capture().Lines())
      count += line.find(warning) != std::string::npos;
    return count;
  };
  auto manager = DetachedManager();
  manager->StartRecording("long");
  size_t pushed = 0;
  while (pushed < PerformanceManagerImpl::kRecordingReserve - 1) {
    const size_t batch = std::min<size_t>(4096, PerformanceManagerImpl::kRecordingReserve - 1 - pushed);
    for (size_t i = 0; i < batch; ++i)
      manager->PushAudioTiming(Block(1.0f));
    manager->DrainQueues();
    pushed += batch;
  }
  EXPECT_EQ(warnings(), 0) << "1,048,575 records fit";
  manager->PushAudioTiming(Block(1.0f));
  manager->DrainQueues();
  EXPECT_EQ(warnings(), 1);
  manager->DrainQueues(); // nothing moved
  EXPECT_EQ(warnings(), 1);
  manager->PushAudioTiming(Block(1.0f));
  manager->DrainQueues();
  EXPECT_EQ(warnings(), 2);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Performance
