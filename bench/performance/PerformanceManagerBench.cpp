// The performance manager's producer paths (what the audio and render threads pay per push),
// each also as a ratio to a plain store of the same record measured in this process, and one
// statistics dump of a full-size recording with how long it holds the manager's lock.
#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace Norvane::JuceNorvaneLib::Performance;
using Clock = std::chrono::steady_clock;

AudioTiming Record(uint64_t i) {
  AudioTiming timing;
  timing.blockTime = static_cast<float>(i & 1023) * 0.01f;
  timing.slotTime[0] = 0.75f;
  timing.numSamples = 512;
  timing.numInputs = 1;
  timing.sampleRate = 48000.0f;
  return timing;
}

std::unique_ptr<PerformanceManagerImpl> Manager(bool drainedByWorker) {
  PerformanceManagerImpl::Environment environment;
  environment.drainedByWorker = drainedByWorker;
  return std::make_unique<PerformanceManagerImpl>(std::move(environment));
}

// The reference: a ring push without atomics and without the full check, called the same way
// (not inlined, one record passed by reference).
class PlainSlots {
public:
  [[gnu::noinline]] void Store(const AudioTiming& record) {
    mSlots[mIndex] = record;
    mIndex = mIndex + 1 == mSlots.size() ? 0 : mIndex + 1;
  }

private:
  std::array<AudioTiming, 4097> mSlots{};
  uint64_t mIndex = 0;
};

// ns per record of the reference, measured once in this process.
double PlainStoreNs() {
  static const double ns = [] {
    auto slots = std::make_unique<PlainSlots>();
    constexpr uint64_t kStores = 1 << 24;
    const auto start = Clock::now();
    const AudioTiming record = Record(7);
    for (uint64_t i = 0; i < kStores; ++i) {
      slots->Store(record);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kStores;
  }();
  return ns;
}

// Wall time of the timed parts of a benchmark loop, for the ratio to the reference.
class TimedLoop {
public:
  template <typename Untimed> void Pause(benchmark::State& state, Untimed&& untimed) {
    const auto start = Clock::now();
    state.PauseTiming();
    untimed();
    state.ResumeTiming();
    mPaused += Clock::now() - start;
  }
  void Report(benchmark::State& state) const {
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - mStart - mPaused).count() /
                      static_cast<double>(state.iterations());
    state.counters["plain_store_ns"] = PlainStoreNs();
    state.counters["x_plain_store"] = ns / PlainStoreNs();
  }

private:
  Clock::time_point mStart = Clock::now();
  Clock::duration mPaused{};
};

// What the slot mixer does after each host block; the ring is emptied (untimed) when full.
void BM_PushAudioTiming_Alone(benchmark::State& state) {
  auto manager = Manager(false);
  const AudioTiming record = Record(7);
  PlainStoreNs();
  TimedLoop loop;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->IsAudioTimingActive());
    if (!manager->PushAudioTiming(record))
      loop.Pause(state, [&] { manager->DrainQueues(); });
  }
  loop.Report(state);
}
BENCHMARK(BM_PushAudioTiming_Alone);

// The same while the process-wide worker drains the ring every millisecond; a refused record
// is pushed again (untimed) once the worker made room.
void BM_PushAudioTiming_WorkerDraining(benchmark::State& state) {
  auto manager = Manager(true);
  const AudioTiming record = Record(7);
  uint64_t refused = 0;
  PlainStoreNs();
  TimedLoop loop;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->IsAudioTimingActive());
    if (!manager->PushAudioTiming(record)) {
      ++refused;
      loop.Pause(state, [&] {
        while (!manager->PushAudioTiming(record))
          std::this_thread::yield();
      });
    }
  }
  loop.Report(state);
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_PushAudioTiming_WorkerDraining)->UseRealTime();

// The render thread's push once the first paint is stored.
void BM_PushRenderStatistics(benchmark::State& state) {
  auto manager = Manager(false);
  OpenGLContextStatistics frame;
  frame.values[OpenGLContextStatistics::Frame] = 16.0f;
  frame.values[OpenGLContextStatistics::Gpu] = 1.0f;
  manager->PushRenderStatistics(frame);
  PlainStoreNs();
  TimedLoop loop;
  for (auto _ : state) {
    if (!manager->PushRenderStatistics(frame))
      loop.Pause(state, [&] { manager->DrainQueues(); });
  }
  loop.Report(state);
}
BENCHMARK(BM_PushRenderStatistics);

void Record1048576(PerformanceManagerImpl& manager) {
  manager.StartRecording("bench");
  for (uint64_t i = 0; i < PerformanceManagerImpl::kRecordingReserve; ++i) {
    if (!manager.PushAudioTiming(Record(i))) {
      manager.DrainQueues();
      manager.PushAudioTiming(Record(i));
    }
  }
  manager.DrainQueues();
  manager.StopRecording();
}

// A dump of a recording of 1,048,576 audio records (the reserve), with clearAfter as the remote
// console sets it (argument 1) or without. Meanwhile another thread keeps asking for the history
// capacity, which takes the manager's lock: its longest wait is how long the dump holds the lock
// (the worker waits as long).
void BM_DumpFullRecording(benchmark::State& state) {
  const bool clearAfter = state.range(0) != 0;
  auto manager = Manager(false);
  Record1048576(*manager);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lumi-perf-bench-" + std::to_string(getpid()) + ".json")).string();

  double longestWaitMs = 0.0;
  for (auto _ : state) {
    if (clearAfter) {
      state.PauseTiming();
      Record1048576(*manager);
      state.ResumeTiming();
    }
    std::atomic<bool> dumping{true};
    double longest = 0.0;
    std::thread prober([&] {
      while (dumping.load()) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager->GetAudioHistoryCapacity());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
    manager->DumpStatistics(path, {true, true, true, false, clearAfter});
    dumping = false;
    prober.join();
    longestWaitMs = std::max(longestWaitMs, longest);
  }
  std::error_code ignored;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ignored)) / 1048576.0;
  std::filesystem::remove(path, ignored);
  state.counters["longest_lock_wait_ms"] = longestWaitMs;
}
BENCHMARK(BM_DumpFullRecording)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
