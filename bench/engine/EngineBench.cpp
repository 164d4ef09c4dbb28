// The whole engine through the processor interface, as a host runs it: 48 kHz, 10 s of stereo
// per iteration, speech on the side-chain, the effects chain on (reverb, delay and chorus in
// series), 0, 1, 8 and 32 held voices. Reports the real-time factor (CPU seconds per second of
// audio) and the heap allocations made after set-up, which must be 0.

#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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

void BM_Engine(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::string error;
  auto library = ProcessorLibrary::Open(std::string(LUMI_RUNTIME_DIR) + "/Lumicore.so", error);
  if (!library) {
    state.SkipWithError(error.c_str());
    return;
  }
  const AudioData speech = ReadAudioFile(kData + "/speech.wav");
  ToolHost host(library->Factory());
  host.SetUp(kRate);
  for (const auto& [name, value] : ReadParameterTable(kData + "/render-params.txt"))
    Set(host, name, value);
  Set(host, "FX_Enable", 1.f);
  Set(host, "FX_Routing", 0.f);
  Set(host, "FX1_ModuleType", 1.f / 11.f);
  Set(host, "FX2_ModuleType", 2.f / 11.f);
  Set(host, "FX3_ModuleType", 3.f / 11.f);
  for (int v = 0; v < voices; ++v)
    host.QueueMidi(0x90, static_cast<uint8_t>(36 + v * 2), 100);

  const uint32_t block = host.GetBlockSize();
  const size_t blocks = static_cast<size_t>(kSeconds * kRate) / block;
  const std::vector<float>& mono = speech.mChannels[0];
  std::vector<float> left(block), right(block), side(block);
  size_t position = 0;
  auto runBlock = [&] {
    for (uint32_t i = 0; i < block; ++i, position = (position + 1) % mono.size())
      side[i] = mono[position];
    const float* inputs[2] = {side.data(), side.data()};
    host.ProcessBlock(inputs, 2, left.data(), right.data());
  };
  for (int i = 0; i < 200; ++i) // settle: queued writes applied, voices started
    runBlock();
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    for (size_t b = 0; b < blocks; ++b)
      runBlock();
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["allocations"] = static_cast<double>(gAllocations.load() - before);
  state.counters["rt_factor"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}

BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
