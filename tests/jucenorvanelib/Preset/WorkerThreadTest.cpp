// The worker-thread template: wake-ups, restarts, stopping, thread names and bodies that throw.
#include "jucenorvanelib/src/Preset/WorkerThread.h"

#include "platform/os/Threads.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Norvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 5s;
// Long enough for a wrongly scheduled extra run to show.
constexpr auto kSettle = 100ms;

// Runs a test body per wake-up and records each run.
class ProbeWorker : public WorkerThread<ProbeWorker> {
public:
  using Body = std::function<void(ProbeWorker&, int run)>;
  explicit ProbeWorker(Body body = {}) : mBody(std::move(body)) {}
  ~ProbeWorker() override { Stop(); }

  void Execute() {
    int run = 0;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      run = ++mStarted;
      mThreadNames.push_back(Platform::GetCurrentThreadName());
    }
    mChanged.notify_all();
    if (mBody)
      mBody(*this, run);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mFinished;
    }
    mChanged.notify_all();
  }

  bool WaitForStarted(int count) {
    return WaitFor([&] { return mStarted >= count; });
  }
  bool WaitForFinished(int count) {
    return WaitFor([&] { return mFinished >= count; });
  }
  int Started() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStarted;
  }
  int Finished() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinished;
  }
  std::vector<std::string> ThreadNames() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mThreadNames;
  }

private:
  template <class Predicate> bool WaitFor(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, kPatience, predicate);
  }

  Body mBody;
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mStarted = 0;
  int mFinished = 0;
  std::vector<std::string> mThreadNames;
};

// Holds a body until the test opens it.
class Gate {
public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mOpen = true;
    }
    mOpened.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(mMutex);
    mOpened.wait_for(lock, kPatience, [&] { return mOpen; });
  }

private:
  std::mutex mMutex;
  std::condition_variable mOpened;
  bool mOpen = false;
};

TEST(WorkerThread, StopWithoutStartDoesNothing) {
  ProbeWorker worker;
  worker.Stop();
  worker.Stop();
  EXPECT_EQ(worker.Started(), 0);
}

TEST(WorkerThread, OneRunPerWakeUpWhileIdle) {
  ProbeWorker worker;
  worker.Start("PluginGC");
  for (int run = 1; run <= 2; ++run) {
    worker.Wake();
    ASSERT_TRUE(worker.WaitForFinished(run));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(worker.Started(), run);
  }
}

TEST(WorkerThread, WakeUpsDuringARunGiveExactlyOneMoreRun) {
  Gate gate;
  ProbeWorker worker([&](ProbeWorker&, int run) {
    if (run == 1)
      gate.Pass();
  });
  worker.Start("PluginGC");
  worker.Wake();
  ASSERT_TRUE(worker.WaitForStarted(1));
  worker.Wake();
  worker.Wake();
  worker.Wake();
  gate.Open();
  ASSERT_TRUE(worker.WaitForFinished(2));
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(worker.Started(), 2);
}

TEST(WorkerThread, BodyRunsUnderTheThreadName) {
  // The system keeps 15 bytes of a thread name.
  for (const auto& [name, seen] : std::vector<std::pair<std::string, std::string>>{
           {"PluginGC", "PluginGC"}, {"AsyncPresetLoader", "AsyncPresetLoad"}}) {
    ProbeWorker worker;
    worker.Start(name);
    worker.Wake();
    ASSERT_TRUE(worker.WaitForFinished(1));
    EXPECT_EQ(worker.ThreadNames().front(), seen);
  }
}

TEST(WorkerThread, StartOnARunningWorkerJoinsTheOldThreadFirst) {
  ProbeWorker worker([](ProbeWorker&, int run) {
    if (run == 1)
      std::this_thread::sleep_for(200ms);
  });
  worker.Start("First");
  worker.Wake();
  ASSERT_TRUE(worker.WaitForStarted(1));
  worker.Start("Second");
  EXPECT_EQ(worker.Finished(), 1); // the old body ran to its end before the new thread began
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(worker.Started(), 1); // and the new thread waits for its own wake-up

  worker.Wake();
  ASSERT_TRUE(worker.WaitForFinished(2));
  const auto names = worker.ThreadNames();
  EXPECT_EQ(names.front(), "First");
  EXPECT_EQ(names.back(), "Second");
}

TEST(WorkerThread, StopFromTheWorkerItselfRaisesInsteadOfHanging) {
  std::error_code code;
  ProbeWorker worker([&](ProbeWorker& self, int) {
    try {
      self.Stop();
    } catch (const std::system_error& error) {
      code = error.code();
    }
  });
  worker.Start("PluginGC");
  worker.Wake();
  ASSERT_TRUE(worker.WaitForFinished(1));
  EXPECT_EQ(code, std::errc::resource_deadlock_would_occur);
  worker.Stop(); // the owner still joins the thread, which has left its loop
  EXPECT_EQ(worker.Started(), 1);
}

TEST(WorkerThread, ThrowingBodyIsLoggedAndTheLoopGoesOn) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ncommon debug\n");
  ProbeWorker worker([](ProbeWorker&, int run) {
    if (run == 1)
      throw std::runtime_error("no browser controller");
    if (run == 2)
      throw 42;
  });
  worker.Start("AsyncPresetLoader");
  for (int run = 1; run <= 3; ++run) {
    worker.Wake();
    ASSERT_TRUE(worker.WaitForStarted(run)); // a wake-up during the run still gives the next one
  }
  ASSERT_TRUE(worker.WaitForFinished(1));
  EXPECT_EQ(worker.Started(), 3);
  worker.Stop();
  EXPECT_TRUE(
      log.Capture().Contains("error   | Worker thread AsyncPresetLoader: uncaught exception: no browser controller"));
  EXPECT_TRUE(log.Capture().Contains("Worker thread AsyncPresetLoader: uncaught exception of unknown type"));
}

} // namespace
} // namespace Norvane
