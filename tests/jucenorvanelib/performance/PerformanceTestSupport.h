#pragma once

#include "basictools/CTiming.h"
#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvane::JuceNorvaneLib::Performance::Test {

inline constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\nperformance debug\n";

// A manager that no worker drains: tests call DrainQueues and UpdateStatistics themselves.
inline std::unique_ptr<PerformanceManagerImpl> DetachedManager(PerformanceManagerImpl::Environment environment = {}) {
  environment.drainedByWorker = false;
  return std::make_unique<PerformanceManagerImpl>(std::move(environment));
}

inline AudioTiming Block(float blockTime, uint16_t numSamples = 512, float sampleRate = 48000.0f,
                         float mainSlot = 0.0f) {
  AudioTiming timing;
  timing.blockTime = blockTime;
  timing.slotTime[0] = mainSlot;
  timing.numSamples = numSamples;
  timing.numInputs = 1;
  timing.sampleRate = sampleRate;
  return timing;
}

inline OpenGLContextStatistics Frame(float frame, float gpu = 0.0f) {
  OpenGLContextStatistics statistics;
  statistics.values[OpenGLContextStatistics::Frame] = frame;
  statistics.values[OpenGLContextStatistics::Gpu] = gpu;
  return statistics;
}

// The blockTime of every history record, oldest first.
inline std::vector<float> AudioHistory(PerformanceManagerImpl& manager) {
  std::vector<AudioTiming> records(4096);
  const size_t size = manager.CopyLatestAudioTimings(records);
  std::vector<float> times;
  for (size_t i = 0; i < std::min(size, records.size()); ++i)
    times.push_back(records[i].blockTime);
  return times;
}

// Replaces CTiming's clock for one scope.
class ScopedTestClock {
public:
  explicit ScopedTestClock(int64_t now) {
    sNow = now;
    CTiming::SetClockForTests(&Now);
  }
  ~ScopedTestClock() { CTiming::SetClockForTests(nullptr); }
  void Set(int64_t now) { sNow = now; }

private:
  static int64_t Now() { return sNow; }
  static inline int64_t sNow = 0;
};

} // namespace Norvane::JuceNorvaneLib::Performance::Test
