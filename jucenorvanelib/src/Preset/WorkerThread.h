#pragma once

#include "basictools/Log.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace Norvane {

// A long-lived worker: a thread that sleeps until it is woken and then runs T::Execute once.
// T derives from WorkerThread<T>. Wake-ups that arrive while Execute runs are not lost, they give
// one further run together. A derived class whose Execute uses its own members must Stop() in
// its own destructor: the base destructor runs after those members are gone.
template <typename T> class WorkerThread {
public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  virtual ~WorkerThread() { Stop(); }

  // Stops a running thread first, then starts a new one under the name.
  void Start(const std::string& name) {
    Stop();
    // The stop's own wake-up is not the new thread's: left set, it would run the body at once.
    mWakeUpPending = false;
    mStopRequested = false;
    mThread = std::thread([this, name] { ThreadProc(name); });
  }

  void Wake() {
    std::lock_guard<std::mutex> lock(mMutex);
    mWakeUpPending = true;
    mCondition.notify_one();
  }

  // Ends and joins the thread; nothing when none runs. It wakes the thread as Wake() does, so a
  // thread that waits runs its body once more before it ends. From the worker itself the join
  // throws std::system_error (resource deadlock would occur) instead of hanging.
  void Stop() {
    if (!mThread.joinable())
      return;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStopRequested = true;
      mWakeUpPending = true;
      mCondition.notify_one();
    }
    mThread.join();
  }

private:
  void ThreadProc(const std::string& name) {
    SetCurrentThreadName(name);
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopRequested) {
      mCondition.wait(lock, [this] { return mWakeUpPending.load(); });
      mWakeUpPending = false;
      lock.unlock();
      RunBody(name);
      lock.lock();
    }
  }

  // A body that throws must not end the host process: log it and wait for the next wake-up.
  void RunBody(const std::string& name) {
    try {
      static_cast<T&>(*this).Execute();
    } catch (const std::exception& e) {
      CLog::Log("common", LogError, "Worker thread ", name, ": uncaught exception: ", e.what());
    } catch (...) {
      CLog::Log("common", LogError, "Worker thread ", name, ": uncaught exception of unknown type");
    }
  }

  std::thread mThread;
  std::atomic<bool> mStopRequested{false};
  std::mutex mMutex;
  std::condition_variable mCondition;
  std::atomic<bool> mWakeUpPending{false};
};

} // namespace Norvane
