// The vocoder's building blocks at the engine's 48-frame block (48 kHz): the biquad bank
// (16 channels x 2 sections) per frame and its full coefficient recomputation, and the patch-bay
// matrix at audio rate with 0, 1 and 16 routes into each destination, per frame.

#include "dsp/PolyModulations.h"
#include "processor/ParallelCascadedBiquadsSIMD.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace Norvane;
using Bank = Processor::ParallelCascadedBiquadsSIMD<16, 2>;

constexpr uint32_t kBlock = 48;
constexpr float kSampleRate = 48000.f;

// Denormals flushed around the blocks, as the processor host runs them.
class FlushDenormals {
public:
  FlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~FlushDenormals() { _mm_setcsr(mSaved); }

private:
  unsigned mSaved;
};

void PerFrame(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sixteen third-octave-like band-passes, each with a low-pass behind it.
void TuneBank(Bank& bank) {
  for (uint32_t c = 0; c < 16; ++c) {
    const float fc = 100.f * std::pow(1.26f, static_cast<float>(c));
    bank.SetParameterPlain(Bank::ParamIndex(0, c, 0), 1.f);
    bank.SetParameterPlain(Bank::ParamIndex(1, c, 0), fc);
    bank.SetParameterPlain(Bank::ParamIndex(2, c, 0), 7.5633760f);
    bank.SetParameterPlain(Bank::ParamIndex(3, c, 0), 1.f);
    bank.SetParameterPlain(Bank::ParamIndex(0, c, 1), 0.f);
    bank.SetParameterPlain(Bank::ParamIndex(1, c, 1), 4.f * fc);
    bank.SetParameterPlain(Bank::ParamIndex(2, c, 1), 0.7f);
    bank.SetParameterPlain(Bank::ParamIndex(3, c, 1), 1.f);
  }
}

struct Channels {
  Channels(uint32_t count, uint32_t frames) : in(count, std::vector<float>(frames)), out(count, std::vector<float>(frames)) {
    for (uint32_t k = 0; k < count; ++k) {
      for (uint32_t i = 0; i < frames; ++i)
        in[k][i] = std::sin(0.05f * static_cast<float>(i * (k + 1)));
      inPtr.push_back(in[k].data());
      outPtr.push_back(out[k].data());
    }
  }
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
};

void BM_BiquadBank_Block(benchmark::State& state) {
  FlushDenormals flush;
  Bank bank("FilterBank");
  bank.Prepare(kSampleRate, kBlock);
  TuneBank(bank);
  Channels channels(16, kBlock);
  dsp::ProcessContext context =
      dsp::ProcessContext{}.WithChannels(channels.inPtr.data(), 16, channels.outPtr.data(), 16);
  context.mNbFrames = kBlock;
  for (auto _ : state) {
    dsp::RunChild(bank, context);
    benchmark::DoNotOptimize(channels.out[15][kBlock - 1]);
  }
  PerFrame(state);
}
BENCHMARK(BM_BiquadBank_Block);

// All 32 sections recomputed (32 sine-cosine pairs), per recomputation.
void BM_BiquadBank_FullRecompute(benchmark::State& state) {
  FlushDenormals flush;
  Bank bank("FilterBank");
  bank.Prepare(kSampleRate, kBlock);
  TuneBank(bank);
  dsp::ProcessContext context;
  context.mNbFrames = kBlock;
  for (auto _ : state) {
    bank.SetParametersChanged(true);
    bank.UpdateParameters(context);
    benchmark::DoNotOptimize(bank.GetCoefficients(15, 1).b0);
  }
}
BENCHMARK(BM_BiquadBank_FullRecompute);

// Both voices of the patch bay, every band changing every block; routes per destination:
// 0, 1 (band d -> d) or 16 (every band).
void BM_PatchBay_Process(benchmark::State& state) {
  FlushDenormals flush;
  const auto routes = static_cast<uint32_t>(state.range(0));
  dsp::PatchBayModulations bay(dsp::kPatchBaySetup);
  bay.Prepare(kSampleRate, kBlock);
  bay.SetVoiceActive(0, true);
  bay.SetVoiceActive(1, true);
  for (uint32_t d = 0; d < 16; ++d)
    for (uint32_t r = 0; r < routes; ++r)
      bay.SetParameter(d * 16 + (d + r) % 16, 0.75f);
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t s = 0; s < 16; ++s)
      for (uint32_t i = 0; i < kBlock; ++i)
        bay.GetVoiceSourceBuffer(v, s)[i] = std::sin(0.05f * static_cast<float>(i * (s + 1) + v));
  dsp::ProcessContext context;
  context.mNbFrames = kBlock;
  for (auto _ : state) {
    bay.UpdateParameters(context);
    bay.Process(context);
    benchmark::DoNotOptimize(bay.GetVoiceDestinationBuffer(1, 15)[kBlock - 1]);
  }
  PerFrame(state);
}
BENCHMARK(BM_PatchBay_Process)->Arg(0)->Arg(1)->Arg(16);

// The 8 x 30 matrix at control rate, 32 active voices, every route of sources 0..3 used.
void BM_ModulationMatrix_Process(benchmark::State& state) {
  FlushDenormals flush;
  dsp::ModulationMatrix matrix(dsp::kModulationMatrixSetup);
  matrix.Prepare(kSampleRate, kBlock);
  for (uint32_t v = 0; v < 32; ++v)
    matrix.SetVoiceActive(v, true);
  matrix.SetReferenceVoice(0);
  for (uint32_t d = 0; d < 30; ++d)
    for (uint32_t s = 0; s < 4; ++s)
      matrix.SetParameter(d * 8 + s, 0.75f);
  dsp::ProcessContext context;
  context.mNbFrames = kBlock;
  for (auto _ : state) {
    matrix.UpdateParameters(context);
    matrix.Process(context);
    benchmark::DoNotOptimize(matrix.GetDestinationBuffer(29)[0]);
  }
  PerFrame(state);
}
BENCHMARK(BM_ModulationMatrix_Process);

} // namespace
