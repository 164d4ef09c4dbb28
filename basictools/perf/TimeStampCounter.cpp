#include "basictools/perf/TimeStampCounter.h"

#include <chrono>
#include <thread>

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define NV_HAVE_RDTSC 1
#endif

namespace Norvane {

namespace {

int64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace

int64_t ReadTimeStampCounter() noexcept {
#ifdef NV_HAVE_RDTSC
  return static_cast<int64_t>(__rdtsc());
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

double MeasureMicrosPerTick() {
#ifdef NV_HAVE_RDTSC
  const int64_t tick0 = ReadTimeStampCounter();
  const int64_t micros0 = MonotonicMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int64_t tick1 = ReadTimeStampCounter();
  const int64_t micros1 = MonotonicMicros();
  const int64_t ticks = tick1 - tick0;
  if (ticks <= 0)
    return 0.0;
  return double(micros1 - micros0) / double(ticks);
#else
  return 0.001;
#endif
}

} // namespace Norvane
