#include "lumibridge/src/vst3/HostTimer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Norvane::Lumibridge {

namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::vector<HostTimer*>& Registry() {
  static std::vector<HostTimer*> timers;
  return timers;
}

} // namespace

std::unique_ptr<HostTimer> HostTimer::Create(ITimerCallback* callback, uint32_t periodMilliseconds) {
  if (!callback || periodMilliseconds == 0)
    return nullptr;
  std::unique_ptr<HostTimer> timer(new HostTimer(callback, periodMilliseconds));
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().push_back(timer.get());
  return timer;
}

HostTimer::HostTimer(ITimerCallback* callback, uint32_t periodMilliseconds)
    : mCallback(callback), mPeriod(std::chrono::milliseconds(periodMilliseconds)), mNext(Clock::now() + mPeriod),
      mThread(std::this_thread::get_id()) {}

HostTimer::~HostTimer() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto& timers = Registry();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void HostTimer::PumpTimers(Clock::time_point now) {
  const auto self = std::this_thread::get_id();
  std::vector<HostTimer*> due;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (HostTimer* timer : Registry()) {
      if (timer->mThread == self && now >= timer->mNext) {
        timer->mNext = now + timer->mPeriod;
        due.push_back(timer);
      }
    }
  }
  for (HostTimer* timer : due) {
    // A callback may have ended another timer of this thread.
    {
      std::lock_guard<std::mutex> lock(RegistryMutex());
      const auto& timers = Registry();
      if (std::find(timers.begin(), timers.end(), timer) == timers.end())
        continue;
    }
    timer->mCallback->onTimer();
  }
}

} // namespace Norvane::Lumibridge
