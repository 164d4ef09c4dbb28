#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Norvane::JuceNorvaneLib::Performance {

class PerformanceManagerImpl;

// The one thread of the module that drains every live performance manager about once a
// millisecond. It runs while at least one manager is registered.
class PerformanceManagersThread : public juce::Thread {
public:
  static PerformanceManagersThread& GetInstance();

  // Appends the manager; the first one starts the thread.
  void Register(PerformanceManagerImpl* manager);
  // Removes every occurrence; the last one stops the thread and waits for it. The loop never
  // blocks on the list, so waiting while holding it cannot lock up.
  void Unregister(PerformanceManagerImpl* manager);

  // True while the loop runs.
  bool IsLoopActive() const noexcept { return mLoopActive.load(std::memory_order_acquire); }

  ~PerformanceManagersThread() override;

private:
  PerformanceManagersThread();
  void run() override;
  void Pass();

  std::atomic<bool> mLoopActive{false};
  std::mutex mManagersMutex;
  std::vector<PerformanceManagerImpl*> mManagers; // in registration order
  int64_t mPeriodMs = 0;                          // of the statistics update; 0: every pass
  int64_t mNextDueNs = 0;                         // CTiming::Now() at which the next statistics update is due
};

} // namespace Norvane::JuceNorvaneLib::Performance
