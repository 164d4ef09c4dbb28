#pragma once

#include "jucenorvanelib/src/performance/IPerformanceManager.h"
#include "jucenorvanelib/src/performance/TimingRing.h"

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::JuceNorvaneLib::Performance {

class PerformanceManagersThread;

// The performance manager of one plug-in instance. Large (its two rings hold 4097 records
// each): allocate it on the heap.
class PerformanceManagerImpl : public IPerformanceManager {
public:
  // What the manager asks of its surroundings; tests replace these.
  struct Environment {
    // Drained by the process-wide worker thread. Off: nothing drains the manager but explicit
    // DrainQueues and UpdateStatistics calls.
    bool drainedByWorker = true;
    // Working set and peak; the default reads /proc/self/status.
    std::function<bool(MemoryUsage&)> memory;
    // Local time now, for the dump's date; the default is localtime_r of the system clock.
    std::function<std::tm()> localTime;
  };

  // Recordings reserve this many records when their first records arrive.
  static constexpr size_t kRecordingReserve = 1'048'576;
  static constexpr size_t kInitialHistoryCapacity = 100;

  PerformanceManagerImpl();
  explicit PerformanceManagerImpl(Environment environment);
  PerformanceManagerImpl(const PerformanceManagerImpl&) = delete;
  PerformanceManagerImpl& operator=(const PerformanceManagerImpl&) = delete;

  void SetStatisticsEnabled(bool enabled) override;
  bool IsAudioTimingActive() const noexcept override;
  bool PushAudioTiming(const AudioTiming& timing) noexcept override;
  TimingStatistics GetAudioStatistics() override;
  size_t GetAudioHistoryCapacity() override;
  size_t CopyLatestAudioTimings(std::span<AudioTiming> out) override;
  bool IsWorkerRunning() const noexcept override;
  bool PushRenderStatistics(const OpenGLContextStatistics& statistics) override;
  TimingStatistics GetRenderStatistics() override;
  size_t CopyRenderHistory(std::span<OpenGLContextStatistics, kRenderHistoryCapacity> out) override;
  void SetNamedDataPoint(const std::string& name, const std::string& unit, float value) override;
  bool GetNamedDataPoint(const std::string& name, std::array<char, 2>* unit, float* value) override;
  void ClearNamedDataPoints() override;
  bool GetMemoryUsage(MemoryUsage& usage) override;
  void StartRecording(const std::string& name) override;
  void StopRecording() override;
  void DumpStatistics(const std::string& path, const DumpOptions& options) override;
  ~PerformanceManagerImpl() override;
  void DrainQueues() override;
  void UpdateStatistics() override;

  // The whole entry, count included; none for an unknown name.
  std::optional<NamedDataPoint> FindNamedDataPoint(const std::string& name);

private:
  void SetNamedDataPointLocked(const std::string& name, const std::string& unit, float value);
  void UpdateAudioHistoryCapacity();
  // Moves the ring's records into the history and, while recording, into the recording.
  template <typename T>
  size_t DrainRing(TimingRing<T>& ring, boost::circular_buffer<T>& history, std::vector<T>& recording,
                   bool recordingActive);

  Environment mEnvironment;
  PerformanceManagersThread& mWorker;

  std::mutex mLock; // everything below but the rings' producer sides
  std::atomic<bool> mStatisticsEnabled{false};
  std::atomic<bool> mAudioTimingEnabled{true};
  std::string mRecordingName;     // not empty while a recording runs
  std::string mLastRecordingName; // the test name of the next dump
  TimingRing<AudioTiming> mAudioRing;
  boost::circular_buffer<AudioTiming> mAudioHistory{kInitialHistoryCapacity};
  TimingStatistics mAudioStatistics;
  std::vector<AudioTiming> mAudioRecording;
  TimingRing<OpenGLContextStatistics> mRenderRing;
  boost::circular_buffer<OpenGLContextStatistics> mRenderHistory{kRenderHistoryCapacity};
  TimingStatistics mRenderStatistics;
  std::vector<OpenGLContextStatistics> mRenderRecording;
  std::atomic<bool> mFirstPaintPending{true}; // written and read by the render thread only
  std::unordered_map<std::string, NamedDataPoint> mNamedDataPoints;
};

} // namespace Norvane::JuceNorvaneLib::Performance
