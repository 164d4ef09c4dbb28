// The process-wide worker: one thread for every live manager, started by the first and stopped
// by the last.
#include "tests/jucenorvanelib/performance/PerformanceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Norvane::JuceNorvaneLib::Performance {
namespace {

using namespace Test;

// Threads of this process that carry the name (as the system keeps it: 15 bytes).
int ThreadsNamed(const std::string& name) {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    count += text == name;
  }
  return count;
}

template <typename Condition> bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

int WorkerThreads() { return ThreadsNamed("PerformanceMana"); }

// The worker drained the manager at least once since the push.
bool DrainedByWorker(PerformanceManagerImpl& manager, float marker) {
  manager.PushAudioTiming(Block(marker));
  return WaitFor([&] {
    std::array<AudioTiming, 1> newest{};
    return manager.CopyLatestAudioTimings(newest) > 0 && newest[0].blockTime == marker;
  });
}

TEST(PerformanceManagersThreadTest, FirstManagerStartsTheThreadAndTheLastStopsIt) {
  // A thread joined by an earlier test may still be listed for a moment while the system reaps it.
  ASSERT_TRUE(WaitFor([] { return WorkerThreads() == 0; }));
  auto detached = DetachedManager();
  EXPECT_FALSE(detached->IsWorkerRunning());
  EXPECT_FALSE(detached->IsAudioTimingActive()) << "no loop runs";

  auto first = std::make_unique<PerformanceManagerImpl>();
  ASSERT_TRUE(WaitFor([] { return WorkerThreads() == 1; }));
  EXPECT_TRUE(DrainedByWorker(*first, 1.0f));
  EXPECT_TRUE(first->IsWorkerRunning());
  EXPECT_TRUE(first->IsAudioTimingActive());
  EXPECT_TRUE(detached->IsAudioTimingActive()) << "the flag is the thread's";

  auto second = std::make_unique<PerformanceManagerImpl>();
  EXPECT_TRUE(DrainedByWorker(*second, 2.0f));
  EXPECT_EQ(WorkerThreads(), 1) << "the second manager shares the thread";

  first.reset();
  EXPECT_TRUE(DrainedByWorker(*second, 3.0f));
  EXPECT_EQ(WorkerThreads(), 1);

  second.reset();
  EXPECT_FALSE(detached->IsWorkerRunning()) << "the last manager waits for the loop's end";
  EXPECT_FALSE(detached->IsAudioTimingActive());
  EXPECT_TRUE(WaitFor([] { return WorkerThreads() == 0; }));

  auto again = std::make_unique<PerformanceManagerImpl>();
  EXPECT_TRUE(DrainedByWorker(*again, 4.0f));
  EXPECT_EQ(WorkerThreads(), 1);
  again.reset();
  EXPECT_TRUE(WaitFor([] { return WorkerThreads() == 0; }));
}

TEST(PerformanceManagersThreadTest, ManagersComeAndGoWhileTheWorkerDrains) {
  // A destroyed manager must never be drained again (the sanitizer sees any late access).
  auto keeper = std::make_unique<PerformanceManagerImpl>();
  keeper->SetStatisticsEnabled(true);
  for (int i = 0; i < 50; ++i) {
    auto manager = std::make_unique<PerformanceManagerImpl>();
    manager->SetStatisticsEnabled(true);
    manager->StartRecording("churn");
    for (int k = 0; k < 64; ++k) {
      manager->PushAudioTiming(Block(static_cast<float>(k)));
      manager->PushRenderStatistics(Frame(16.0f));
      keeper->PushAudioTiming(Block(1.0f));
    }
    if (i % 10 == 0)
      std::this_thread::yield();
  }
  EXPECT_TRUE(DrainedByWorker(*keeper, 99.0f));
  EXPECT_TRUE(WaitFor([&] { return keeper->GetAudioStatistics().maximum[0] == 99.0f; }))
      << "the worker updates statistics after draining";
  keeper.reset();
  EXPECT_TRUE(WaitFor([] { return WorkerThreads() == 0; }));
}

// Reachable from here, so not a leak when the process ends with it alive.
PerformanceManagerImpl* sLeftAlive = nullptr;

TEST(PerformanceManagersThreadDeathTest, ProcessEndsWhileAManagerLives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sLeftAlive = new PerformanceManagerImpl();
        std::exit(WaitFor([] { return WorkerThreads() == 1; }) && DrainedByWorker(*sLeftAlive, 1.0f) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Performance
