#include "dsp/ResourceManager.h"

#include "basictools/stlutils/StackFunction.h"
#include "platform/os/Threads.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Norvane::dsp {
namespace {

using Manager = ResourceManager<64, 12>;

// What happened to the jobs of a test: calls, and destructions of the token each job captures
// (a token dies with the last copy of its job).
struct JobLedger {
  std::atomic<int> calls{0};
  std::atomic<int> cancelledCalls{0};
  std::atomic<int> destroyed{0};
};

struct Token {
  explicit Token(JobLedger& ledger) : mLedger(ledger) {}
  ~Token() { ++mLedger.destroyed; }
  JobLedger& mLedger;
};

Manager::Job CountingJob(JobLedger& ledger) {
  auto token = std::make_shared<Token>(ledger);
  return [token](bool cancelled) {
    if (cancelled)
      ++token->mLedger.cancelledCalls;
    else
      ++token->mLedger.calls;
  };
}

// Polls until the predicate holds; the deadline only bounds a failure, so it is generous for
// loaded sanitizer machines.
template <class Predicate>
bool WaitFor(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

// A resource whose destruction is counted.
struct Sample {
  explicit Sample(std::atomic<int>& freed) : mFreed(freed) {}
  ~Sample() { ++mFreed; }
  std::atomic<int>& mFreed;
};

TEST(ResourceManager, NeverStartedWorkerDiscardsQueuedJobs) {
  JobLedger ledger;
  {
    Manager manager;
    EXPECT_FALSE(manager.IsWorkerRunning());
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(manager.PushRequest(CountingJob(ledger)));
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(manager.PushCompletion(CountingJob(ledger)));
    EXPECT_EQ(ledger.destroyed, 0);
  }
  EXPECT_EQ(ledger.destroyed, 5);
  EXPECT_EQ(ledger.calls, 0);
  EXPECT_EQ(ledger.cancelledCalls, 0);
}

TEST(ResourceManager, JobsQueuedAfterStopAreNeverRun) {
  JobLedger ledger;
  JobLedger ran;
  std::atomic<bool> onWorker{false};
  {
    Manager manager;
    manager.StartWorker();
    EXPECT_TRUE(manager.IsWorkerRunning());
    auto token = std::make_shared<Token>(ran);
    manager.PushRequest([token, &onWorker](bool cancelled) {
      if (!cancelled) {
        onWorker = Platform::GetCurrentThreadName() == "Resource worker";
        ++token->mLedger.calls; // last: the test waits on it, then reads onWorker
      }
    });
    token.reset();
    ASSERT_TRUE(WaitFor([&] { return ran.calls.load() == 1; })) << "the worker runs requests";
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(WaitFor([&] { return ran.destroyed.load() == 1; })) << "a run job is destroyed";

    manager.Stop();
    EXPECT_FALSE(manager.IsWorkerRunning()) << "joined";
    manager.Stop(); // a second call finds no worker
    manager.StartWorker(); // a stopped manager does not restart
    EXPECT_FALSE(manager.IsWorkerRunning());
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(manager.PushRequest(CountingJob(ledger)));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * Manager::kIdleSleepMs));
    EXPECT_TRUE(manager.HasPendingRequests());
  }
  EXPECT_EQ(ledger.calls, 0);
  EXPECT_EQ(ledger.destroyed, 4);
}

TEST(ResourceManager, ShutdownDeletesEveryRegisteredResource) {
  std::atomic<int> freed{0};
  auto kept = std::make_shared<Sample>(freed);
  {
    Manager manager;
    manager.Register(std::make_shared<Sample>(freed));
    manager.Register(kept);
    manager.Register(std::make_shared<Sample>(freed));
    EXPECT_EQ(manager.GetResourceCount(), 3u);
    EXPECT_EQ(kept.use_count(), 2);
    manager.StartWorker();
    // The worker's garbage pass frees what only the registry holds, and keeps the rest.
    ASSERT_TRUE(WaitFor([&] { return freed.load() == 2; }));
    EXPECT_EQ(manager.GetResourceCount(), 1u);
  }
  EXPECT_EQ(kept.use_count(), 1) << "the registry's reference went with the manager";
  EXPECT_EQ(freed, 2);
  kept.reset();
  EXPECT_EQ(freed, 3);

  // Without a worker the registry entries still go at destruction.
  std::atomic<int> alone{0};
  {
    Manager manager;
    manager.Register(std::make_shared<Sample>(alone));
    manager.Register(std::make_shared<Sample>(alone));
  }
  EXPECT_EQ(alone, 2);
}

TEST(ResourceManager, GarbagePassKeepsTheOrderOfSurvivors) {
  std::atomic<int> freed{0};
  Manager manager;
  std::vector<std::shared_ptr<Sample>> held;
  for (int i = 0; i < 6; ++i) {
    auto sample = std::make_shared<Sample>(freed);
    manager.Register(sample);
    if (i % 2 == 0)
      held.push_back(sample);
  }
  manager.CollectGarbage();
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(manager.GetResourceCount(), 3u);
  held.erase(held.begin() + 1);
  manager.CollectGarbage();
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(manager.GetResourceCount(), 2u);
}

TEST(ResourceManager, RingsHoldTwelveJobsInOrder) {
  Manager manager;
  std::vector<int> order;
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(manager.PushCompletion([&order, i](bool) { order.push_back(i); })) << i;
  JobLedger ledger;
  EXPECT_FALSE(manager.PushCompletion(CountingJob(ledger)));
  EXPECT_EQ(ledger.destroyed, 1) << "a refused job is destroyed, never run";
  EXPECT_EQ(manager.RunCompletions(), 12u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(manager.PushCompletion(CountingJob(ledger)));
  EXPECT_EQ(manager.RunCompletions(), 1u);
  EXPECT_EQ(ledger.calls, 1);
  EXPECT_EQ(ledger.destroyed, 2);
  EXPECT_EQ(ledger.cancelledCalls, 0);
}

TEST(ResourceManager, CompletionRingCarriesJobsAcrossThreads) {
  // The worker pushes through a full ring while this thread drains it.
  Manager manager;
  constexpr int kJobs = 5000;
  std::vector<int> order;
  order.reserve(kJobs);
  std::thread producer([&] {
    for (int i = 0; i < kJobs; ++i)
      while (!manager.PushCompletion([&order, i](bool) { order.push_back(i); }))
        std::this_thread::yield();
  });
  size_t ran = 0;
  while (ran < static_cast<size_t>(kJobs))
    ran += manager.RunCompletions();
  producer.join();
  ASSERT_EQ(order.size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i)
    ASSERT_EQ(order[i], i);
}

TEST(ResourceManager, AJobMayDestroyItsOwnManager) {
  // Destruction reached on the worker: no self-join (which would terminate), the remaining jobs
  // and resources go, and the worker leaves without touching the freed manager (ASan).
  std::atomic<int> freed{0};
  JobLedger later;
  std::atomic<bool> done{false};
  auto manager = std::make_unique<Manager>();
  manager->Register(std::make_shared<Sample>(freed));
  auto holder = std::make_shared<Sample>(freed);
  manager->Register(holder);
  manager->PushRequest([&manager, &done](bool cancelled) {
    if (!cancelled) {
      manager.reset();
      done = true;
    }
  });
  manager->PushRequest(CountingJob(later));
  holder.reset();
  manager->StartWorker();
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  EXPECT_EQ(later.calls, 0);
  EXPECT_EQ(later.destroyed, 1);
  EXPECT_TRUE(WaitFor([&] { return freed.load() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(StackFunction, StoresCopiesAndMovesInPlace) {
  JobLedger ledger;
  auto token = std::make_shared<Token>(ledger);
  std::array<char, 24> payload{};
  payload[0] = 'x';
  ::Norvane::Test::AllocationScope scope;
  stlutils::stack_function<int(int), 64> f = [token, payload](int x) { return x + payload[0]; };
  stlutils::stack_function<int(int), 64> copy = f;
  stlutils::stack_function<int(int), 64> moved = std::move(f);
  stlutils::stack_function<int(int), 64> assigned;
  assigned = copy;
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_TRUE(f.IsEmpty()); // NOLINT: moved-from is empty by contract
  EXPECT_EQ(copy(1), 1 + 'x');
  EXPECT_EQ(moved(2), 2 + 'x');
  EXPECT_EQ(assigned(3), 3 + 'x');
  EXPECT_EQ(token.use_count(), 4);
  copy.Reset();
  assigned = stlutils::stack_function<int(int), 64>();
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_EQ(f(5), 0) << "an empty one answers a default value";
  moved.Reset();
  token.reset();
  EXPECT_EQ(ledger.destroyed, 1);
}

} // namespace
} // namespace Norvane::dsp
