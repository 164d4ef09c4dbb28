#pragma once

#include "basictools/CSingleton.h"
#include "basictools/perf/CRefCountedSingleton.h"
#include "basictools/perf/PerfLoggerConf.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Norvane {

// Statistics of code that runs very often (the audio path). A client registers a set of named
// probes and feeds them durations; while PERF_LOGGER is 1 a "PerfLogger" thread prints, every
// report period, the average, minimum, maximum and count of each probe over the last period,
// and optionally a histogram of one probe. Measures go to the current of two buffers without a
// lock; the thread swaps the buffers and prints the retired one.
class PerfLogger : public CRefCountedSingleton<PerfLogger>, public CSingleton<PerfLogger>, public PerfLoggerConf {
  friend class CSingleton<PerfLogger>;

public:
  class ProbeSet;
  struct ProbeSetDeleter {
    void operator()(ProbeSet* set) const;
  };
  using ProbeSetPtr = std::unique_ptr<ProbeSet, ProbeSetDeleter>;

  static constexpr int kHistogramCounters = 22;
  static constexpr int kAboveCounter = 20; // measures at or above the upper bound
  static constexpr int kBelowCounter = 21; // measures below the lower bound

  // Registers a set of probes; the logger lives while sets (or other references) exist.
  static ProbeSetPtr CreateProbeSet(const std::vector<std::string>& names);

  // Prints the retired buffer of one set: one line per probe that has measures, then the
  // histogram when the set has one. Returns whether anything was printed.
  static bool PrintStatistics(ProbeSet& set, bool colors, size_t nameWidth, std::ostream& out);

  // One report of the thread, exposed so that it can run without the thread: retire the
  // current buffer (after resetting the other one), and print every set.
  void RetireCurrentBuffer();
  bool PrintAll(std::ostream& out);

  bool IsReportingThreadRunning() const;

  // Test hooks, read when the logger is created: the log.conf to read instead of the lookup
  // (an empty path reads none), and the report period (0: no reporting thread).
  static void SetConfFileOverride(std::optional<std::string> path);
  static void SetReportPeriodOverride(std::optional<int64_t> milliseconds);

private:
  PerfLogger();
  ~PerfLogger() override;

  void StartReportingThreadLocked();
  void ThreadLoop();
  bool WaitForStop(int64_t milliseconds);

  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::atomic<int32_t> mCurrentBuffer{0};
  std::mutex mMutex;
  std::vector<ProbeSet*> mSets;
  std::mutex mStopMutex; // only for waking the thread early
  std::condition_variable mStopSignal;
};

class PerfLogger::ProbeSet {
public:
  // One probe: the client reads and writes the start tick and the accumulated time directly.
  struct Probe {
    std::string mName;
    int64_t mStartTick = 0;                     // time-stamp counter at start, 0 while not running
    int64_t mAccumulatedNs = 0;                 // time measured before the current start
    std::atomic<int64_t> mReferencePeriodNs{0}; // > 0: load mode, else duration mode
  };

  // Per probe and buffer. Duration mode uses the integer nanosecond fields, load mode the
  // fractions of the reference period. Relaxed atomics: one measuring thread writes, the
  // reporting thread reads the retired buffer a period later.
  struct Stats {
    std::atomic<bool> mLoadMode{false};
    std::atomic<int64_t> mMinNs{0};
    std::atomic<int64_t> mMaxNs{0};
    std::atomic<int64_t> mTotalNs{0};
    std::atomic<double> mMinLoad{0.0};
    std::atomic<double> mMaxLoad{0.0};
    std::atomic<double> mTotalLoad{0.0};
    std::atomic<uint32_t> mCount{0};    // duration mode: measures; load mode: over-period measures
    std::atomic<uint32_t> mMeasures{0}; // load mode: measures

    void Reset(bool loadMode);
  };

  ~ProbeSet();
  ProbeSet(const ProbeSet&) = delete;
  ProbeSet& operator=(const ProbeSet&) = delete;

  // A period above 0 switches the probe to load mode (measure / period), 0 or less back to
  // duration mode; the current buffer's record restarts in the new mode.
  void SetReferencePeriod(int index, int64_t periodNs);
  // Renames a probe under the set's mutex (the reporting thread reads the names).
  void SetProbeName(int index, const std::string& name);
  // Lock-free and allocation-free: called on the audio thread.
  void AddMeasure(int index, int64_t durationNs) noexcept;

  // Client helpers over the probe record: Start stores the counter, Stop measures since then
  // (plus the accumulated time) and adds the measure.
  void Start(int index) noexcept;
  void Stop(int index) noexcept;

  size_t GetProbeCount() const { return mProbeCount; }
  Probe& GetProbe(int index) { return mProbes[static_cast<size_t>(index)]; }
  double GetMicrosPerTick() const { return mMicrosPerTick; }
  bool IsEnabled() const { return mEnabled; }
  bool IsHistogramOn() const { return mHistogramOn; }
  int32_t GetHistogramProbe() const { return mHistogramProbe; }
  const PerfHistogramSettings& GetHistogramSettings() const { return mHisto; }
  const Stats& GetStats(int buffer, int index) const { return mStats[buffer & 1][static_cast<size_t>(index)]; }
  uint32_t GetHistogramCount(int buffer, int counter) const {
    return mHistogram[buffer & 1][static_cast<size_t>(counter)].load(std::memory_order_relaxed);
  }
  int32_t GetCurrentBuffer() const { return mCurrentBuffer->load(std::memory_order_acquire); }

  void EnableHistogram(int index, const PerfLoggerConf& conf);
  // Prints the histogram of the given buffer; nothing (false) when all its counters are 0.
  bool PrintHistogram(std::ostream& out, int buffer, bool loadMode) const;

private:
  friend class PerfLogger;
  friend struct PerfLogger::ProbeSetDeleter;

  ProbeSet(const std::vector<std::string>& names, bool enabled, const std::atomic<int32_t>* currentBuffer);

  // Resets the given buffer according to each probe's mode and clears its histogram.
  void ResetBuffer(int buffer);
  size_t LongestNameLength();

  int32_t mDisplayUnit = 1; // 0 ns, 1 us, 2 ms
  const std::atomic<int32_t>* mCurrentBuffer;
  std::unique_ptr<Stats[]> mStats[2];
  std::unique_ptr<Probe[]> mProbes;
  size_t mProbeCount = 0;
  std::mutex mMutex;
  double mMicrosPerTick = 0.0;
  bool mEnabled = false;
  std::array<std::atomic<uint32_t>, kHistogramCounters> mHistogram[2]{};
  int32_t mHistogramProbe = -1;
  bool mHistogramOn = false;
  PerfHistogramSettings mHisto;
  CRefCountedSingleton<PerfLogger>::Ref mRef;
};

} // namespace Norvane
