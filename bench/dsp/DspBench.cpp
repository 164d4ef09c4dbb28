// ns per value of the block forms against their per-value forms on 44-value blocks: the
// low-pass smoother while it glides, and the parameter conversions of the three kinds.

#include "dsp/ModuleParam.h"
#include "dsp/Smoothers.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace Norvane::dsp;

constexpr uint32_t kBlock = 44;

struct alignas(16) Block {
  float values[kBlock];
};

void PerValue(benchmark::State& state) {
  // Seconds per value, printed with an SI prefix (1.5n = 1.5 ns).
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A gliding smoother: the target flips before it can land, so every block is computed.
SmootherLPF Gliding() {
  SmootherLPF lpf(0.1);
  lpf.SetSampleRate(44100.0);
  lpf.Jump(0.f);
  return lpf;
}

void BM_SmootherLPF_ProcessBlock(benchmark::State& state) {
  SmootherLPF lpf = Gliding();
  Block out;
  int64_t n = 0;
  for (auto _ : state) {
    if ((n++ & 63) == 0)
      lpf.SetTarget((n & 64) != 0 ? 0.f : 1.f);
    lpf.ProcessBlock(out.values, kBlock);
    benchmark::DoNotOptimize(out.values);
  }
  PerValue(state);
}
BENCHMARK(BM_SmootherLPF_ProcessBlock);

void BM_SmootherLPF_Next(benchmark::State& state) {
  SmootherLPF lpf = Gliding();
  Block out;
  int64_t n = 0;
  for (auto _ : state) {
    if ((n++ & 63) == 0)
      lpf.SetTarget((n & 64) != 0 ? 0.f : 1.f);
    for (uint32_t i = 0; i < kBlock; ++i)
      out.values[i] = lpf.Next();
    benchmark::DoNotOptimize(out.values);
  }
  PerValue(state);
}
BENCHMARK(BM_SmootherLPF_Next);

ModuleParam MakeParam(int64_t which) {
  switch (which) {
  case 0:
    return ModuleParam("Identity");
  case 1:
    return ModuleParam("Stepped", 12u, 0.f, 1.f);
  default:
    return ModuleParam("Exp", 4, 20.f, 20000.f, 3.f);
  }
}

const char* const kParamNames[] = {"identity", "stepped(12)", "Exp(3) 20..20000"};

void FillPositions(Block& block) {
  for (uint32_t i = 0; i < kBlock; ++i)
    block.values[i] = static_cast<float>(i) / static_cast<float>(kBlock);
}

void BM_ToPlainBlock(benchmark::State& state) {
  const ModuleParam param = MakeParam(state.range(0));
  Block in, out;
  FillPositions(in);
  for (auto _ : state) {
    param.ToPlainBlock(out.values, in.values, kBlock);
    benchmark::DoNotOptimize(out.values);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kParamNames[state.range(0)]);
  PerValue(state);
}
BENCHMARK(BM_ToPlainBlock)->DenseRange(0, 2);

void BM_ToPlain(benchmark::State& state) {
  const ModuleParam param = MakeParam(state.range(0));
  Block in, out;
  FillPositions(in);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBlock; ++i)
      out.values[i] = param.ToPlain(in.values[i]);
    benchmark::DoNotOptimize(out.values);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kParamNames[state.range(0)]);
  PerValue(state);
}
BENCHMARK(BM_ToPlain)->DenseRange(0, 2);

} // namespace
