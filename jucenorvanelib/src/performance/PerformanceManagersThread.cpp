#include "jucenorvanelib/src/performance/PerformanceManagersThread.h"

#include "basictools/CTiming.h"
#include "basictools/Log.h"
#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"

#include <algorithm>
#include <exception>

namespace Norvane::JuceNorvaneLib::Performance {

namespace {

constexpr const char* kThreadName = "PerformanceManagers";

// Created with the module's static objects, so that it exists before any manager and is
// destroyed (its thread stopped) when the module unloads.
[[maybe_unused]] PerformanceManagersThread& sInstance = PerformanceManagersThread::GetInstance();

} // namespace

PerformanceManagersThread& PerformanceManagersThread::GetInstance() {
  static PerformanceManagersThread instance;
  return instance;
}

PerformanceManagersThread::PerformanceManagersThread() : juce::Thread(kThreadName) {}

PerformanceManagersThread::~PerformanceManagersThread() {
  // Managers still alive at unload: the loop must end before the list goes.
  stopThread(-1);
}

void PerformanceManagersThread::Register(PerformanceManagerImpl* manager) {
  std::lock_guard<std::mutex> lock(mManagersMutex);
  mManagers.push_back(manager);
  if (mManagers.size() == 1)
    startThread();
}

void PerformanceManagersThread::Unregister(PerformanceManagerImpl* manager) {
  std::lock_guard<std::mutex> lock(mManagersMutex);
  const auto removed = std::erase(mManagers, manager);
  if (removed > 0 && mManagers.empty())
    stopThread(-1);
}

void PerformanceManagersThread::run() {
  // JUCE hands the whole name to pthread_setname_np, which refuses more than 15 bytes.
  SetCurrentThreadName(kThreadName);
  mLoopActive.store(true, std::memory_order_release);
  while (!threadShouldExit()) {
    Pass();
    wait(1);
  }
  mLoopActive.store(false, std::memory_order_release);
}

void PerformanceManagersThread::Pass() {
  // A manager being registered or destroyed holds the list: skip this pass rather than wait.
  std::unique_lock<std::mutex> lock(mManagersMutex, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  const int64_t now = CTiming::Now();
  const bool statisticsDue = now >= mNextDueNs;
  if (statisticsDue)
    mNextDueNs = now + mPeriodMs * 1'000'000;
  for (PerformanceManagerImpl* manager : mManagers) {
    // A failure in one manager (a recording that cannot grow) must not end the thread or the
    // host process.
    try {
      manager->DrainQueues();
      if (statisticsDue)
        manager->UpdateStatistics();
    } catch (const std::exception& e) {
      CLog::Log("performance", LogError, "PerformanceManagers: ", e.what());
    } catch (...) {
      CLog::Log("performance", LogError, "PerformanceManagers: unknown exception");
    }
  }
}

} // namespace Norvane::JuceNorvaneLib::Performance
