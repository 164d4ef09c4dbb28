#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/performance/ModuleStartTime.h"
#include "jucenorvanelib/src/performance/PerformanceManagersThread.h"
#include "jucenorvanelib/src/performance/ProcessMemory.h"
#include "jucenorvanelib/src/performance/StatisticsJson.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <utility>

namespace Norvane::JuceNorvaneLib::Performance {

namespace {

constexpr const char* kCategory = "performance";
constexpr const char* kFirstPaint = "First onscreen paint";
constexpr size_t kAudioColumns = 5; // blockTime and the four slot times

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string FormatDate(const std::tm& time) {
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &time);
  return {text, length};
}

float Column(const AudioTiming& record, size_t column) {
  return column == 0 ? record.blockTime : record.slotTime[column - 1];
}

float Column(const OpenGLContextStatistics& record, size_t column) { return record.values[column]; }

// Running minimum, maximum and mean of the first `columns` positions over the history. An empty
// history keeps what was computed before.
template <typename T>
void ComputeStatistics(const boost::circular_buffer<T>& history, size_t columns, TimingStatistics& statistics) {
  if (history.empty())
    return;
  for (size_t column = 0; column < columns; ++column) {
    float minimum = std::numeric_limits<float>::max();
    float maximum = -std::numeric_limits<float>::max();
    float mean = 0.0f;
    float k = 0.0f;
    for (const T& record : history) {
      const float x = Column(record, column);
      mean = (k * mean + x) / (k + 1.0f);
      minimum = std::min(minimum, x);
      maximum = std::max(maximum, x);
      k += 1.0f;
    }
    statistics.minimum[column] = minimum;
    statistics.maximum[column] = maximum;
    statistics.mean[column] = mean;
  }
}

// Oldest first.
template <typename T> std::vector<T> Linear(const boost::circular_buffer<T>& history) {
  return {history.begin(), history.end()};
}

} // namespace

PerformanceManagerImpl::PerformanceManagerImpl() : PerformanceManagerImpl(Environment{}) {}

PerformanceManagerImpl::PerformanceManagerImpl(Environment environment)
    : mEnvironment(std::move(environment)), mWorker(PerformanceManagersThread::GetInstance()) {
  if (!mEnvironment.memory)
    mEnvironment.memory = [](MemoryUsage& usage) { return ReadMemoryUsage("/proc/self/status", usage); };
  if (!mEnvironment.localTime)
    mEnvironment.localTime = &SystemLocalTime;
  if (mEnvironment.drainedByWorker)
    mWorker.Register(this);
}

PerformanceManagerImpl::~PerformanceManagerImpl() {
  // Nothing drains this manager once the call returns.
  mWorker.Unregister(this);
}

void PerformanceManagerImpl::SetStatisticsEnabled(bool enabled) { mStatisticsEnabled.store(enabled); }

bool PerformanceManagerImpl::IsAudioTimingActive() const noexcept {
  return mAudioTimingEnabled.load(std::memory_order_relaxed) && mWorker.IsLoopActive();
}

bool PerformanceManagerImpl::PushAudioTiming(const AudioTiming& timing) noexcept { return mAudioRing.Push(timing); }

TimingStatistics PerformanceManagerImpl::GetAudioStatistics() {
  std::lock_guard<std::mutex> lock(mLock);
  return mAudioStatistics;
}

size_t PerformanceManagerImpl::GetAudioHistoryCapacity() {
  std::lock_guard<std::mutex> lock(mLock);
  return mAudioHistory.capacity();
}

size_t PerformanceManagerImpl::CopyLatestAudioTimings(std::span<AudioTiming> out) {
  std::lock_guard<std::mutex> lock(mLock);
  const size_t count = std::min(out.size(), mAudioHistory.size());
  std::copy(mAudioHistory.end() - static_cast<std::ptrdiff_t>(count), mAudioHistory.end(), out.begin());
  return mAudioHistory.size();
}

bool PerformanceManagerImpl::IsWorkerRunning() const noexcept { return mWorker.IsLoopActive(); }

bool PerformanceManagerImpl::PushRenderStatistics(const OpenGLContextStatistics& statistics) {
  // The first frame whose GPU time was read marks the first paint that reached the screen.
  if (mFirstPaintPending.load(std::memory_order_relaxed)) {
    const float gpu = statistics.values[OpenGLContextStatistics::Gpu];
    if (gpu != 0.0f && !std::isnan(gpu)) {
      {
        std::lock_guard<std::mutex> lock(mLock);
        SetNamedDataPointLocked(kFirstPaint, "s", SecondsSinceModuleStart());
      }
      mFirstPaintPending.store(false, std::memory_order_relaxed);
    }
  }
  return mRenderRing.Push(statistics);
}

TimingStatistics PerformanceManagerImpl::GetRenderStatistics() {
  std::lock_guard<std::mutex> lock(mLock);
  return mRenderStatistics;
}

size_t PerformanceManagerImpl::CopyRenderHistory(std::span<OpenGLContextStatistics, kRenderHistoryCapacity> out) {
  std::lock_guard<std::mutex> lock(mLock);
  std::copy(mRenderHistory.begin(), mRenderHistory.end(), out.begin());
  return mRenderHistory.size();
}

void PerformanceManagerImpl::SetNamedDataPoint(const std::string& name, const std::string& unit, float value) {
  std::lock_guard<std::mutex> lock(mLock);
  SetNamedDataPointLocked(name, unit, value);
}

void PerformanceManagerImpl::SetNamedDataPointLocked(const std::string& name, const std::string& unit, float value) {
  NamedDataPoint& point = mNamedDataPoints[name];
  point.unit[0] = unit.size() > 0 ? unit[0] : '\0';
  point.unit[1] = unit.size() > 1 ? unit[1] : '\0';
  point.value = value;
  if (point.count < UINT16_MAX)
    ++point.count;
}

bool PerformanceManagerImpl::GetNamedDataPoint(const std::string& name, std::array<char, 2>* unit, float* value) {
  std::lock_guard<std::mutex> lock(mLock);
  const auto found = mNamedDataPoints.find(name);
  if (found == mNamedDataPoints.end())
    return false;
  if (unit != nullptr)
    *unit = {found->second.unit[0], found->second.unit[1]};
  if (value != nullptr)
    *value = found->second.value;
  return found->second.count != 0;
}

std::optional<NamedDataPoint> PerformanceManagerImpl::FindNamedDataPoint(const std::string& name) {
  std::lock_guard<std::mutex> lock(mLock);
  const auto found = mNamedDataPoints.find(name);
  if (found == mNamedDataPoints.end())
    return std::nullopt;
  return found->second;
}

void PerformanceManagerImpl::ClearNamedDataPoints() {
  std::lock_guard<std::mutex> lock(mLock);
  mNamedDataPoints.clear();
}

bool PerformanceManagerImpl::GetMemoryUsage(MemoryUsage& usage) {
  usage = {};
  if (mEnvironment.memory(usage))
    return true;
  usage = {};
  return false;
}

void PerformanceManagerImpl::StartRecording(const std::string& name) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mRecordingName.empty())
    CLog::Log(kCategory, LogWarning,
              "Starting a new recording while another was active. Discarding previous with name:", mRecordingName);
  mAudioRecording.clear();
  mRenderRecording.clear();
  mLastRecordingName.clear();
  mRecordingName = name;
}

void PerformanceManagerImpl::StopRecording() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mRecordingName.empty())
    CLog::Log(kCategory, LogWarning, "Stopped recording, but no recording was started.");
  mLastRecordingName = std::move(mRecordingName);
  mRecordingName.clear();
}

void PerformanceManagerImpl::DumpStatistics(const std::string& path, const DumpOptions& options) {
  StatisticsSnapshot snapshot;
  snapshot.date = FormatDate(mEnvironment.localTime());
  snapshot.named = options.named;
  snapshot.audio = options.audio;
  snapshot.render = options.render;
  if (options.named) {
    MemoryUsage memory;
    if (GetMemoryUsage(memory))
      snapshot.memory = memory;
  }
  {
    // Only the copy happens under the lock: formatting a long recording takes a while, and the
    // worker drains every manager only after this one.
    std::lock_guard<std::mutex> lock(mLock);
    snapshot.testName = mLastRecordingName.empty() ? "Unnamed" : mLastRecordingName;
    if (options.named)
      snapshot.namedPoints.assign(mNamedDataPoints.begin(), mNamedDataPoints.end());
    const bool useRecordings = !options.liveOnly && (!mAudioRecording.empty() || !mRenderRecording.empty());
    if (useRecordings) {
      // The recordings are emptied afterwards anyway when clearAfter is set: take them over.
      if (options.clearAfter) {
        snapshot.audioRecords = std::exchange(mAudioRecording, {});
        snapshot.renderRecords = std::exchange(mRenderRecording, {});
      } else {
        snapshot.audioRecords = mAudioRecording;
        snapshot.renderRecords = mRenderRecording;
      }
    } else {
      if (options.audio)
        snapshot.audioRecords = Linear(mAudioHistory);
      if (options.render)
        snapshot.renderRecords = Linear(mRenderHistory);
    }
    if (options.clearAfter) {
      mAudioRecording.clear();
      mRenderRecording.clear();
      mLastRecordingName.clear();
    }
  }

  const std::string text = FormatStatisticsJson(snapshot);
  if (path.empty()) {
    CLog::Log(kCategory, LogNotice, "Stats dump:\n", text);
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    CLog::Log(kCategory, LogError, "Failed to open file for write:", path);
    return;
  }
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (file.fail())
    CLog::Log(kCategory, LogError, "Failed to write file:", path);
}

void PerformanceManagerImpl::DrainQueues() {
  std::lock_guard<std::mutex> lock(mLock);
  const bool recording = !mRecordingName.empty();
  if (DrainRing(mAudioRing, mAudioHistory, mAudioRecording, recording) > 0)
    UpdateAudioHistoryCapacity();
  DrainRing(mRenderRing, mRenderHistory, mRenderRecording, recording);
}

template <typename T>
size_t PerformanceManagerImpl::DrainRing(TimingRing<T>& ring, boost::circular_buffer<T>& history,
                                         std::vector<T>& recording, bool recordingActive) {
  if (ring.Size() == 0)
    return 0;
  if (recordingActive && recording.empty())
    recording.reserve(kRecordingReserve);
  const size_t moved = ring.Drain([&](const T& record) {
    if (recordingActive)
      recording.push_back(record);
    history.push_back(record);
  });
  if (recordingActive && recording.size() > kRecordingReserve - 1)
    CLog::Log(kCategory, LogWarning,
              "Reserve size was reached for recording. Recording is too long and will cause a reallocation.");
  return moved;
}

// About one second of host blocks. A block without samples, a sample rate that is not a number
// or beyond int, or a quotient of 0 would give no sensible capacity: the previous one stays.
void PerformanceManagerImpl::UpdateAudioHistoryCapacity() {
  const AudioTiming& newest = mAudioHistory.back();
  if (newest.numSamples == 0 || !(newest.sampleRate >= 1.0f) || newest.sampleRate >= 2147483648.0f)
    return;
  const int capacity = static_cast<int>(newest.sampleRate) / newest.numSamples;
  if (capacity <= 0)
    return;
  // rset_capacity drops the oldest records when it shrinks.
  mAudioHistory.rset_capacity(static_cast<size_t>(capacity));
}

void PerformanceManagerImpl::UpdateStatistics() {
  if (!mStatisticsEnabled.load())
    return;
  std::lock_guard<std::mutex> lock(mLock);
  ComputeStatistics(mAudioHistory, kAudioColumns, mAudioStatistics);
  ComputeStatistics(mRenderHistory, OpenGLContextStatistics::Count, mRenderStatistics);
}

} // namespace Norvane::JuceNorvaneLib::Performance
