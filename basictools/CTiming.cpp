#include "basictools/CTiming.h"

#include "basictools/Log.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <utility>

namespace Norvane {

namespace {

int64_t SteadyClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<CTiming::ClockFunction> sClock{&SteadyClockNs};

} // namespace

int64_t CTiming::Now() { return sClock.load(std::memory_order_relaxed)(); }

void CTiming::SetClockForTests(ClockFunction clock) { sClock.store(clock != nullptr ? clock : &SteadyClockNs); }

CTiming::CTiming(std::string name, int level, std::string_view category)
    : mName(std::move(name)), mCategory(category), mLevel(level), mStartNs(Now()) {}

CTiming::~CTiming() {
  const auto elapsed = static_cast<int32_t>(GetElapsed());
  try {
    CLog* log = CLog::GetInstance();
    if (!log->IsEnabled(mCategory, mLevel))
      return;
    std::ostringstream text;
    text << mName << " : " << elapsed << " " << GetUnit();
    log->Write(mCategory, mLevel, text);
  } catch (...) {
    // A timing line is never worth a terminate from a destructor.
  }
}

int64_t CTiming::GetElapsed() {
  if (mStopNs == 0)
    mStopNs = Now();
  const int64_t elapsed = mStopNs - mStartNs;
  return mUnitMilliseconds ? elapsed / 1'000'000 : elapsed / 1'000;
}

std::string CTiming::GetUnit() const { return mUnitMilliseconds ? "ms" : "micros"; }

} // namespace Norvane
