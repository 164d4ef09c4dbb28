#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace Norvane::Lumibridge {

class ITimerCallback {
public:
  virtual ~ITimerCallback() = default;
  virtual void onTimer() = 0;
};

// A periodic callback on the thread that made it, run from that thread's loop: nothing runs
// until the loop calls PumpTimers, so a callback never races the objects of its own thread.
class HostTimer {
public:
  using Clock = std::chrono::steady_clock;

  static std::unique_ptr<HostTimer> Create(ITimerCallback* callback, uint32_t periodMilliseconds);
  ~HostTimer();
  HostTimer(const HostTimer&) = delete;
  HostTimer& operator=(const HostTimer&) = delete;

  // Runs every timer of the calling thread whose period has passed.
  static void PumpTimers() { PumpTimers(Clock::now()); }
  static void PumpTimers(Clock::time_point now);

private:
  HostTimer(ITimerCallback* callback, uint32_t periodMilliseconds);

  ITimerCallback* mCallback;
  Clock::duration mPeriod;
  Clock::time_point mNext;
  std::thread::id mThread;
};

} // namespace Norvane::Lumibridge
