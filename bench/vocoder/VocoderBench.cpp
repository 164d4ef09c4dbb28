// One vocoder channel's analysis and band modules at 48 kHz in 48-frame blocks, in time per
// frame: the sixteen scalar rectifier followers, the analysis filter bank, the synthesis VCA
// bank, and the patch bay on its direct connection versus sixteen switches on.

#include "processor/AnalyzerFilterBank.h"
#include "processor/AnalyzerRectifiers.h"
#include "processor/PatchBay.h"
#include "processor/SynthesizerVCABank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace Norvane;

constexpr uint32_t kBlock = 48;
constexpr float kSampleRate = 48000.f;

// Denormals flushed around the blocks, as the processor host runs them.
class FlushDenormals {
public:
  FlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~FlushDenormals() { _mm_setcsr(mSaved); }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
  unsigned mSaved;
};

void PerFrame(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `count` buffers of a block, each a tone of its own frequency.
struct Buffers {
  explicit Buffers(uint32_t count, float amplitude = 1.f) : data(count, std::vector<float>(kBlock)) {
    for (uint32_t k = 0; k < count; ++k) {
      for (uint32_t i = 0; i < kBlock; ++i)
        data[k][i] = amplitude * std::sin(0.05f * static_cast<float>((i + 1) * (k + 1)));
      pointers.push_back(data[k].data());
    }
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

dsp::ProcessContext Context(float** inputs, uint32_t nbInputs, float** outputs, uint32_t nbOutputs) {
  dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, nbInputs, outputs, nbOutputs);
  context.mNbFrames = kBlock;
  return context;
}

void BM_AnalyzerRectifiers(benchmark::State& state) {
  FlushDenormals flush;
  Processor::AnalyzerRectifiers rectifiers;
  rectifiers.Prepare(kSampleRate, kBlock);
  Buffers in(16, 3.f), out(32);
  auto context = Context(in.pointers.data(), 16, out.pointers.data(), 32);
  for (auto _ : state) {
    dsp::RunChild(rectifiers, context);
    benchmark::DoNotOptimize(out.data[0].data());
  }
  PerFrame(state);
}
BENCHMARK(BM_AnalyzerRectifiers);

void BM_AnalyzerFilterBank(benchmark::State& state) {
  FlushDenormals flush;
  Processor::AnalyzerFilterBank bank;
  bank.Prepare(kSampleRate, kBlock);
  Buffers in(1), out(16);
  auto context = Context(in.pointers.data(), 1, out.pointers.data(), 16);
  for (auto _ : state) {
    dsp::RunChild(bank, context);
    benchmark::DoNotOptimize(out.data[0].data());
  }
  PerFrame(state);
}
BENCHMARK(BM_AnalyzerFilterBank);

void BM_SynthesizerVCABank(benchmark::State& state) {
  FlushDenormals flush;
  Processor::SynthesizerVCABank vcas;
  vcas.Prepare(kSampleRate, kBlock);
  Buffers in(34, 1e-4f), out(16);
  in.data[32].assign(kBlock, 2.f);
  in.data[33].assign(kBlock, -1.f);
  auto context = Context(in.pointers.data(), 34, out.pointers.data(), 16);
  for (auto _ : state) {
    dsp::RunChild(vcas, context);
    benchmark::DoNotOptimize(out.data[0].data());
  }
  PerFrame(state);
}
BENCHMARK(BM_SynthesizerVCABank);

// Argument 0: the direct connection; 1: sixteen switches on (analysis k to synthesis 15 - k).
void BM_PatchBay(benchmark::State& state) {
  FlushDenormals flush;
  Processor::PatchBay bay;
  bay.Prepare(kSampleRate, kBlock);
  if (state.range(0) != 0) {
    bay.SetParameter(Processor::PatchBay::kActivated, 1.f);
    for (uint32_t k = 0; k < 16; ++k)
      bay.SetParameter(Processor::PatchBay::SwitchIndex(k, 15 - k), 1.f);
  }
  for (uint32_t slot = 0; slot < 32; ++slot)
    for (uint32_t i = 0; i < kBlock; ++i)
      bay.GetSourceBuffers()[slot][i] = 1e-4f * static_cast<float>(slot + i);
  dsp::ProcessContext context;
  context.mNbFrames = kBlock;
  for (auto _ : state) {
    dsp::RunChild(bay, context);
    benchmark::DoNotOptimize(bay.GetOutputBuffers()[0][0]);
  }
  PerFrame(state);
}
BENCHMARK(BM_PatchBay)->Arg(0)->Arg(1)->ArgName("switches_on");

} // namespace
