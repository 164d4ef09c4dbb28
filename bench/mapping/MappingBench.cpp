// ns per value of a block conversion (MapBlock) against a loop of Map, for the curves that
// module parameters map block by block.

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Norvane::MappingTools;

const TablePotardMapping& BenchTable() {
  static const TablePotardMapping table({20.f, 50.f, 120.f, 300.f, 800.f, 2000.f, 5000.f, 12000.f, 20000.f});
  return table;
}

ParamMapping MakeMapping(int which) {
  using namespace PotardMappingUtils;
  switch (which) {
  case 0:
    return CreateMapping(kMappingExp, 3.f);
  case 1:
    return CreateMapping(kMappingBipolarExp, 3.f);
  case 2:
    return CreateMapping(kMappingInvX, 3.f);
  default:
    return ParamMapping::FromCustom(BenchTable());
  }
}

const char* kNames[] = {"Exp(3)", "BipolarExp(3)", "InvX(3)", "Table(9)"};

struct alignas(16) Block {
  float values[256];
};

void Fill(Block& block, int count) {
  for (int i = 0; i < count; ++i)
    block.values[i] = static_cast<float>(i) / static_cast<float>(count);
}

void SetCounters(benchmark::State& state, int count) {
  state.SetLabel(kNames[state.range(0)]);
  // Seconds per value, printed with an SI prefix (1.5n = 1.5 ns).
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MapBlock(benchmark::State& state) {
  const ParamMapping mapping = MakeMapping(static_cast<int>(state.range(0)));
  const IPotardMapping* current = mapping.Get();
  benchmark::DoNotOptimize(current);
  const int count = static_cast<int>(state.range(1));
  Block block;
  for (auto _ : state) {
    Fill(block, count);
    current->MapBlock(block.values, static_cast<uint32_t>(count));
    benchmark::DoNotOptimize(block.values);
    benchmark::ClobberMemory();
  }
  SetCounters(state, count);
}

void BM_MapLoop(benchmark::State& state) {
  const ParamMapping mapping = MakeMapping(static_cast<int>(state.range(0)));
  const IPotardMapping* current = mapping.Get();
  benchmark::DoNotOptimize(current);
  const int count = static_cast<int>(state.range(1));
  Block block;
  for (auto _ : state) {
    Fill(block, count);
    for (int i = 0; i < count; ++i)
      block.values[i] = current->Map(block.values[i]);
    benchmark::DoNotOptimize(block.values);
    benchmark::ClobberMemory();
  }
  SetCounters(state, count);
}

void Arguments(benchmark::internal::Benchmark* bench) {
  for (int which = 0; which < 4; ++which)
    for (int count : {44, 256})
      bench->Args({which, count});
}

BENCHMARK(BM_MapBlock)->Apply(Arguments);
BENCHMARK(BM_MapLoop)->Apply(Arguments);

} // namespace
