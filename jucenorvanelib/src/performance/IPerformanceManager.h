#pragma once

#include "jucenorvanelib/src/performance/PerformanceTypes.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace Norvane::JuceNorvaneLib::Performance {

// The render history keeps the newest frames, this many.
inline constexpr size_t kRenderHistoryCapacity = 100;

// What the plug-in measures while it runs: audio block timings pushed by the slot mixer, frame
// timings pushed by the editor's render context, named data points stored by timed operations,
// and recordings of all of it dumped as JSON. Holders of a pointer never own the manager.
class IPerformanceManager {
public:
  virtual void SetStatisticsEnabled(bool enabled) = 0;
  // Audio thread: whether PushAudioTiming is worth calling.
  virtual bool IsAudioTimingActive() const noexcept = 0;
  // Audio thread; no lock, no allocation. False when the ring is full (the record is lost).
  virtual bool PushAudioTiming(const AudioTiming& timing) noexcept = 0;
  virtual TimingStatistics GetAudioStatistics() = 0;
  virtual size_t GetAudioHistoryCapacity() = 0;
  // Copies the newest min(out.size(), history size) records, oldest of them first; returns the
  // history's size.
  virtual size_t CopyLatestAudioTimings(std::span<AudioTiming> out) = 0;
  virtual bool IsWorkerRunning() const noexcept = 0;
  // Render thread; no lock and no allocation except the one-time first-paint store.
  virtual bool PushRenderStatistics(const OpenGLContextStatistics& statistics) = 0;
  virtual TimingStatistics GetRenderStatistics() = 0;
  // Copies the whole render history, oldest first; returns its size.
  virtual size_t CopyRenderHistory(std::span<OpenGLContextStatistics, kRenderHistoryCapacity> out) = 0;
  // Unit: at most two characters are kept.
  virtual void SetNamedDataPoint(const std::string& name, const std::string& unit, float value) = 0;
  // False, outputs untouched, for an unknown name. Null outputs are skipped.
  virtual bool GetNamedDataPoint(const std::string& name, std::array<char, 2>* unit, float* value) = 0;
  virtual void ClearNamedDataPoints() = 0;
  // False, both zero, when the system does not tell.
  virtual bool GetMemoryUsage(MemoryUsage& usage) = 0;
  virtual void StartRecording(const std::string& name) = 0;
  virtual void StopRecording() = 0;
  // An empty path logs the text instead of writing a file.
  virtual void DumpStatistics(const std::string& path, const DumpOptions& options) = 0;
  virtual ~IPerformanceManager() = default;
  // The worker's pass: rings into histories and recordings, then statistics.
  virtual void DrainQueues() = 0;
  virtual void UpdateStatistics() = 0;
};

} // namespace Norvane::JuceNorvaneLib::Performance
