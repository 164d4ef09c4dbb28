// Costs of the analysis and shaping modules at 48 kHz in 48-frame blocks: the pitch tracker per
// sample at its default window (W = 1024) and the stereo five-band equaliser per frame.

#include "dsp/ParamEq.h"
#include "dsp/PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace Norvane::dsp;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// One second of a steady signal per input channel, read block by block in place, and one
// block per output channel.
struct Channels {
  static constexpr uint32_t kBlocks = 1000;

  Channels(uint32_t count, bool input) : mData(count, std::vector<float>(input ? kBlock * kBlocks : kBlock)) {
    for (auto& channel : mData) {
      if (input)
        for (size_t i = 0; i < channel.size(); ++i)
          channel[i] = 0.5f * std::sin(0.0577f * static_cast<float>(i));
      mPointers.push_back(channel.data());
    }
  }
  void Point(uint64_t block) {
    for (size_t c = 0; c < mData.size(); ++c)
      mPointers[c] = mData[c].data() + (block % kBlocks) * kBlock;
  }
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
};

void Run(Module& module, Channels& in, Channels& out, benchmark::State& state) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040); // flush denormals, as the host does around each block
  uint64_t block = 0;
  for (auto _ : state) {
    in.Point(block++);
    ProcessContext context;
    context.mInputs = in.mPointers.data();
    context.mNbInputs = static_cast<uint32_t>(in.mPointers.size());
    context.mOutputs = out.mPointers.data();
    context.mNbOutputs = static_cast<uint32_t>(out.mPointers.size());
    context.mNbFrames = kBlock;
    RunChild(module, context);
    benchmark::DoNotOptimize(out.mData[0].data());
    benchmark::ClobberMemory();
  }
  _mm_setcsr(saved);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PitchTrackerW1024(benchmark::State& state) {
  PitchTracker tracker;
  tracker.Prepare(kRate, kBlock);
  Channels in(1, true);
  Channels out(1, false);
  Run(tracker, in, out, state);
}
BENCHMARK(BM_PitchTrackerW1024);

void BM_ParamEqStereoFiveBands(benchmark::State& state) {
  ParamEq<5> eq;
  eq.SetParameter(ParamEq<5>::kScale, 1.f);
  for (uint32_t b = 0; b < 5; ++b) {
    eq.SetParameter(ParamEq<5>::kOn + b, 1.f);
    eq.SetParameterPlain(ParamEq<5>::kMode + b, static_cast<float>(3 + b % 3));
    eq.SetParameterPlain(ParamEq<5>::kGain + b, 6.f);
    eq.SetParameterPlain(ParamEq<5>::kCutoff + b, 100.f * static_cast<float>(1 << (2 * b)));
    eq.SetParameterPlain(ParamEq<5>::kQ + b, 1.f);
  }
  eq.SetParameter(ParamEq<5>::kSmoothOn, 1.f);
  eq.Prepare(kRate, kBlock);
  Channels in(2, true);
  Channels out(2, false);
  Run(eq, in, out, state);
}
BENCHMARK(BM_ParamEqStereoFiveBands);

} // namespace
