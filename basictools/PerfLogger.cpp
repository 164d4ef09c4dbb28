#include "basictools/PerfLogger.h"

#include "basictools/Log.h"
#include "basictools/perf/TimeStampCounter.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <utility>

namespace Norvane {

namespace {

std::mutex sOverrideMutex;
std::optional<std::string> sConfFileOverride;
std::optional<int64_t> sReportPeriodOverride;

template <typename T> T Relaxed(const std::atomic<T>& value) { return value.load(std::memory_order_relaxed); }

template <typename T> void Store(std::atomic<T>& target, T value) { target.store(value, std::memory_order_relaxed); }

} // namespace

// ---- PerfLogger ---------------------------------------------------------------------------

void PerfLogger::SetConfFileOverride(std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  sConfFileOverride = std::move(path);
}

void PerfLogger::SetReportPeriodOverride(std::optional<int64_t> milliseconds) {
  std::lock_guard<std::mutex> lock(sOverrideMutex);
  sReportPeriodOverride = milliseconds;
}

PerfLogger::PerfLogger() {
  std::optional<std::string> confOverride;
  std::optional<int64_t> periodOverride;
  {
    std::lock_guard<std::mutex> lock(sOverrideMutex);
    confOverride = sConfFileOverride;
    periodOverride = sReportPeriodOverride;
  }
  const std::string path = confOverride ? *confOverride : FindConfFile();
  StringTable table;
  if (!path.empty())
    table = ReadKeyValues(path);
  Parse(table);
  if (periodOverride)
    mReportPeriodMs = *periodOverride;
}

PerfLogger::~PerfLogger() {
  {
    std::lock_guard<std::mutex> lock(mStopMutex);
    mStop.store(true);
  }
  mStopSignal.notify_all();
  if (mThread.joinable())
    mThread.join();
}

PerfLogger::ProbeSetPtr PerfLogger::CreateProbeSet(const std::vector<std::string>& names) {
  Ref ref;
  PerfLogger* logger = ref.Get();

  int histogramProbe = -1;
  if (!logger->mPerfHisto.empty()) {
    const auto found = std::find(names.begin(), names.end(), logger->mPerfHisto);
    if (found != names.end())
      histogramProbe = static_cast<int>(found - names.begin());
  }

  ProbeSetPtr set(new ProbeSet(names, logger->mPerfLogger, &logger->mCurrentBuffer));
  std::lock_guard<std::mutex> lock(logger->mMutex);
  logger->mSets.push_back(set.get());
  if (logger->mSets.size() == 1)
    logger->StartReportingThreadLocked();
  if (histogramProbe >= 0)
    set->EnableHistogram(histogramProbe, *logger);
  return set;
}

void PerfLogger::ProbeSetDeleter::operator()(ProbeSet* set) const {
  if (set == nullptr)
    return;
  PerfLogger* logger = set->mRef.Get();
  {
    std::lock_guard<std::mutex> lock(logger->mMutex);
    std::erase(logger->mSets, set);
  }
  // Releases the set's reference: the last one destroys the logger and joins its thread.
  delete set;
}

void PerfLogger::StartReportingThreadLocked() {
  if (mThread.joinable() && !mStop.load())
    return;
  if (mThread.joinable())
    mThread.join();
  if (mPerfLogger && mReportPeriodMs != 0)
    mThread = std::thread(&PerfLogger::ThreadLoop, this);
}

bool PerfLogger::IsReportingThreadRunning() const { return mThread.joinable() && !mStop.load(); }

bool PerfLogger::WaitForStop(int64_t milliseconds) {
  std::unique_lock<std::mutex> lock(mStopMutex);
  return mStopSignal.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0)),
                              [this] { return mStop.load(); });
}

void PerfLogger::ThreadLoop() {
  SetCurrentThreadName("PerfLogger");
  while (!mStop.load()) {
    RetireCurrentBuffer();
    // A measure that read the buffer index just before the swap still lands in the retired
    // buffer: give it time before printing.
    if (WaitForStop(1))
      break;
    PrintAll(std::cout);
    if (WaitForStop(mReportPeriodMs))
      break;
  }
}

void PerfLogger::RetireCurrentBuffer() {
  std::lock_guard<std::mutex> lock(mMutex);
  const int32_t next = 1 - mCurrentBuffer.load();
  for (ProbeSet* set : mSets)
    set->ResetBuffer(next);
  mCurrentBuffer.store(next, std::memory_order_release);
}

bool PerfLogger::PrintAll(std::ostream& out) {
  std::lock_guard<std::mutex> lock(mMutex);
  size_t width = 0;
  for (ProbeSet* set : mSets)
    width = std::max(width, set->LongestNameLength());
  bool printed = false;
  for (ProbeSet* set : mSets)
    printed = PrintStatistics(*set, mPerfLoggerColor, width, out) || printed;
  if (printed)
    out << "\n";
  out.flush();
  return printed;
}

// ---- ProbeSet -----------------------------------------------------------------------------

void PerfLogger::ProbeSet::Stats::Reset(bool loadMode) {
  Store(mLoadMode, loadMode);
  Store(mMinNs, std::numeric_limits<int64_t>::max());
  Store(mMaxNs, int64_t{0});
  Store(mTotalNs, int64_t{0});
  Store(mMinLoad, std::numeric_limits<double>::max());
  Store(mMaxLoad, 0.0);
  Store(mTotalLoad, 0.0);
  Store(mCount, uint32_t{0});
  Store(mMeasures, uint32_t{0});
}

PerfLogger::ProbeSet::ProbeSet(const std::vector<std::string>& names, bool enabled,
                               const std::atomic<int32_t>* currentBuffer)
    : mCurrentBuffer(currentBuffer), mEnabled(enabled) {
  mProbeCount = names.size();
  mProbes = std::make_unique<Probe[]>(mProbeCount);
  for (size_t i = 0; i < mProbeCount; ++i)
    mProbes[i].mName = names[i];
  for (auto& buffer : mStats) {
    buffer = std::make_unique<Stats[]>(mProbeCount);
    for (size_t i = 0; i < mProbeCount; ++i)
      buffer[i].Reset(false);
  }
  mMicrosPerTick = MeasureMicrosPerTick();
}

PerfLogger::ProbeSet::~ProbeSet() = default;

void PerfLogger::ProbeSet::SetProbeName(int index, const std::string& name) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (static_cast<size_t>(index) < mProbeCount)
    mProbes[static_cast<size_t>(index)].mName = name;
}

void PerfLogger::ProbeSet::SetReferencePeriod(int index, int64_t periodNs) {
  if (static_cast<size_t>(index) >= mProbeCount)
    return;
  Probe& probe = mProbes[static_cast<size_t>(index)];
  Stats& record = mStats[GetCurrentBuffer() & 1][static_cast<size_t>(index)];
  const int64_t previous = Relaxed(probe.mReferencePeriodNs);
  if (previous <= 0 && periodNs > 0)
    record.Reset(true);
  else if (previous > 0 && periodNs <= 0)
    record.Reset(false);
  Store(probe.mReferencePeriodNs, periodNs);
}

void PerfLogger::ProbeSet::AddMeasure(int index, int64_t durationNs) noexcept {
  if (static_cast<size_t>(index) >= mProbeCount)
    return;
  Probe& probe = mProbes[static_cast<size_t>(index)];
  if (mEnabled) {
    const int buffer = GetCurrentBuffer() & 1;
    Stats& record = mStats[buffer][static_cast<size_t>(index)];
    const bool histogram = mHistogramOn && mHistogramProbe == index;
    const int64_t period = Relaxed(probe.mReferencePeriodNs);
    int counter = -1;

    if (period <= 0) {
      Store(record.mMinNs, std::min(Relaxed(record.mMinNs), durationNs));
      Store(record.mMaxNs, std::max(Relaxed(record.mMaxNs), durationNs));
      int64_t total = 0;
      if (__builtin_add_overflow(Relaxed(record.mTotalNs), durationNs, &total))
        total = durationNs > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
      Store(record.mTotalNs, total);
      Store(record.mCount, Relaxed(record.mCount) + 1);
      if (histogram) {
        const int64_t lower = mHisto.mMinDurationNs;
        const int64_t upper = mHisto.mMaxDurationNs;
        if (durationNs < lower) {
          counter = kBelowCounter;
        } else if (durationNs < upper) {
          // 128-bit: the product of a long measure and the bar count does not fit in 64 bits.
          const __int128 bar =
              (static_cast<__int128>(durationNs) - lower) * mHisto.mNbBars / (static_cast<__int128>(upper) - lower);
          counter = static_cast<int>(std::min<__int128>(bar, mHisto.mNbBars - 1));
        } else {
          counter = kAboveCounter;
        }
      }
    } else {
      if (durationNs > period)
        Store(record.mCount, Relaxed(record.mCount) + 1);
      const double load = double(durationNs) / double(period);
      Store(record.mTotalLoad, Relaxed(record.mTotalLoad) + load);
      Store(record.mMinLoad, std::min(Relaxed(record.mMinLoad), load));
      Store(record.mMaxLoad, std::max(Relaxed(record.mMaxLoad), load));
      Store(record.mMeasures, Relaxed(record.mMeasures) + 1);
      if (histogram) {
        // Compared at the bounds' own precision: a measure of exactly 10 % is not below 10 %.
        const float fraction = static_cast<float>(load);
        const float lower = mHisto.mMinLoad;
        const float upper = mHisto.mMaxLoad;
        if (fraction < lower) {
          counter = kBelowCounter;
        } else if (fraction >= upper) {
          counter = kAboveCounter;
        } else {
          const double bar = (double(fraction) - lower) * mHisto.mNbBars / (double(upper) - lower);
          counter = std::clamp(static_cast<int>(bar), 0, mHisto.mNbBars - 1);
        }
      }
    }
    if (counter >= 0) {
      auto& cell = mHistogram[buffer][static_cast<size_t>(counter)];
      Store(cell, Relaxed(cell) + 1);
    }
  }
  probe.mStartTick = 0;
  probe.mAccumulatedNs = 0;
}

void PerfLogger::ProbeSet::Start(int index) noexcept {
  if (static_cast<size_t>(index) < mProbeCount)
    mProbes[static_cast<size_t>(index)].mStartTick = ReadTimeStampCounter();
}

void PerfLogger::ProbeSet::Stop(int index) noexcept {
  if (static_cast<size_t>(index) >= mProbeCount)
    return;
  const Probe& probe = mProbes[static_cast<size_t>(index)];
  if (probe.mStartTick == 0)
    return;
  const double ticks = double(ReadTimeStampCounter() - probe.mStartTick);
  AddMeasure(index, static_cast<int64_t>(ticks * mMicrosPerTick * 1000.0) + probe.mAccumulatedNs);
}

void PerfLogger::ProbeSet::EnableHistogram(int index, const PerfLoggerConf& conf) {
  mHistogramProbe = index;
  mHistogramOn = true;
  mHisto = conf.mHisto;
  if (mHisto.mMinLoad > mHisto.mMaxLoad)
    std::swap(mHisto.mMinLoad, mHisto.mMaxLoad);
  else if (mHisto.mMinLoad == mHisto.mMaxLoad)
    mHisto.mMaxLoad = mHisto.mMinLoad + 1.0f;
  if (mHisto.mMaxDurationNs < mHisto.mMinDurationNs) {
    std::swap(mHisto.mMinDurationNs, mHisto.mMaxDurationNs);
  } else if (mHisto.mMaxDurationNs == mHisto.mMinDurationNs) {
    if (mHisto.mMinDurationNs == std::numeric_limits<int64_t>::max())
      --mHisto.mMinDurationNs;
    mHisto.mMaxDurationNs = mHisto.mMinDurationNs + 1;
  }
  mHisto.mNbBars = std::clamp(mHisto.mNbBars, 1, PerfLoggerConf::kMaxBars);
  mHisto.mHeight = std::max(mHisto.mHeight, 1);
  for (auto& cell : mHistogram[GetCurrentBuffer() & 1])
    Store(cell, uint32_t{0});
  // The console's UTF-8 code page is already the default on this platform.
}

void PerfLogger::ProbeSet::ResetBuffer(int buffer) {
  for (size_t i = 0; i < mProbeCount; ++i)
    mStats[buffer & 1][i].Reset(Relaxed(mProbes[i].mReferencePeriodNs) > 0);
  for (auto& cell : mHistogram[buffer & 1])
    Store(cell, uint32_t{0});
}

size_t PerfLogger::ProbeSet::LongestNameLength() {
  std::lock_guard<std::mutex> lock(mMutex);
  size_t longest = 0;
  for (size_t i = 0; i < mProbeCount; ++i)
    longest = std::max(longest, mProbes[i].mName.size());
  return longest;
}

} // namespace Norvane
