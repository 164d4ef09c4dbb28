// The whole engine through the processor interface, as a host runs it: 48 kHz, 10 s of stereo
// per iteration, speech on the side-chain, the effects chain on (reverb, delay and chorus in
// series), 0, 1, 8 and 32 held voices. Reports the real-time factor (CPU seconds per second of
// audio) and the heap allocations made after set-up, which must be 0.
//
// With LUMI_REFERENCE_CORE naming another build of Lumicore.so (say, of an earlier commit),
// BM_EngineSideBySide runs that library and this one alternately in the same process, block run
// against block run, and reports the ratio of the two real-time factors in CPU time (below 1:
// this build is faster).

#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

namespace {
std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, size ? size : 1) != 0)
    throw std::bad_alloc();
  return p;
}
} // namespace

// Every form of the global pair is replaced, so each delete below frees what a new above took.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new[](std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  try { return AllocateAligned(size, al); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  try { return AllocateAligned(size, al); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace Norvane::Tools;

constexpr float kRate = 48000.f;
constexpr double kSeconds = 10.0;
const std::string kData = std::string(LUMI_RUNTIME_DIR) + "/lumirender-data";

void Set(ToolHost& host, const std::string& name, float value) {
  const auto id = host.FindParameter(name);
  if (!id)
    throw std::runtime_error("unknown parameter " + name);
  host.QueueParameter(*id, value);
}

// One engine over the speech side-chain with the benchmark's effects and voices, ready to run.
class EngineRun {
public:
  EngineRun(const std::string& libraryPath, int voices, std::string& error)
      : mLibrary(ProcessorLibrary::Open(libraryPath, error)) {
    if (!mLibrary)
      return;
    mSpeech = ReadAudioFile(kData + "/speech.wav");
    mHost = std::make_unique<ToolHost>(mLibrary->Factory());
    mHost->SetUp(kRate);
    for (const auto& [name, value] : ReadParameterTable(kData + "/render-params.txt"))
      Set(*mHost, name, value);
    Set(*mHost, "FX_Enable", 1.f);
    Set(*mHost, "FX_Routing", 0.f);
    Set(*mHost, "FX1_ModuleType", 1.f / 11.f);
    Set(*mHost, "FX2_ModuleType", 2.f / 11.f);
    Set(*mHost, "FX3_ModuleType", 3.f / 11.f);
    for (int v = 0; v < voices; ++v)
      mHost->QueueMidi(0x90, static_cast<uint8_t>(36 + v * 2), 100);
    const uint32_t block = mHost->GetBlockSize();
    mLeft.resize(block);
    mRight.resize(block);
    mSide.resize(block);
    for (int i = 0; i < 200; ++i) // settle: queued writes applied, voices started
      RunBlock();
  }

  bool Ok() const { return mHost != nullptr; }

  void RunBlock() {
    const std::vector<float>& mono = mSpeech.mChannels[0];
    for (float& s : mSide) {
      s = mono[mPosition];
      mPosition = (mPosition + 1) % mono.size();
    }
    const float* inputs[2] = {mSide.data(), mSide.data()};
    mHost->ProcessBlock(inputs, 2, mLeft.data(), mRight.data());
  }

  // kSeconds of audio.
  void Run() {
    const size_t blocks = static_cast<size_t>(kSeconds * kRate) / mHost->GetBlockSize();
    for (size_t b = 0; b < blocks; ++b)
      RunBlock();
    benchmark::DoNotOptimize(mLeft.data());
  }

private:
  std::unique_ptr<ProcessorLibrary> mLibrary;
  std::unique_ptr<ToolHost> mHost;
  AudioData mSpeech;
  std::vector<float> mLeft, mRight, mSide;
  size_t mPosition = 0;
};

void BM_Engine(benchmark::State& state) {
  std::string error;
  EngineRun run(std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so", static_cast<int>(state.range(0)), error);
  if (!run.Ok()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint64_t before = gAllocations.load();
  for (auto _ : state)
    run.Run();
  state.counters["allocations"] = static_cast<double>(gAllocations.load() - before);
  state.counters["rt_factor"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}

void BM_EngineSideBySide(benchmark::State& state) {
  const char* referencePath = std::getenv("LUMI_REFERENCE_CORE");
  if (referencePath == nullptr || *referencePath == 0) {
    state.SkipWithError("LUMI_REFERENCE_CORE names no reference Lumicore.so");
    return;
  }
  const int voices = static_cast<int>(state.range(0));
  std::string error;
  EngineRun reference(referencePath, voices, error);
  EngineRun current(std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so", voices, error);
  if (!reference.Ok() || !current.Ok()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // This thread's CPU time: other work on a shared machine adds wall time, not CPU time.
  const auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  double referenceSeconds = 0.0, currentSeconds = 0.0;
  for (auto _ : state) {
    const double t0 = cpuSeconds();
    reference.Run();
    const double t1 = cpuSeconds();
    current.Run();
    const double t2 = cpuSeconds();
    referenceSeconds += t1 - t0;
    currentSeconds += t2 - t1;
  }
  const double audio = kSeconds * static_cast<double>(state.iterations());
  state.counters["rt_factor_reference"] = referenceSeconds / audio;
  state.counters["rt_factor"] = currentSeconds / audio;
  state.counters["ratio"] = currentSeconds / referenceSeconds;
}

BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EngineSideBySide)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
