// One sampler block of a looped stereo sample at 48 kHz, stretching off and on; the counter
// reports nanoseconds per output frame.

#include "dsp/SampleData.h"
#include "dsp/Simpler.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using Sampler = Norvane::dsp::Simpler<12, 1>;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

Norvane::dsp::AlignedFloatBuffer Sine(size_t frames, double hz) {
  Norvane::dsp::AlignedFloatBuffer buffer(frames);
  for (size_t i = 0; i < frames; ++i)
    buffer[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / kRate));
  return buffer;
}

void SamplerBlock(benchmark::State& state) {
  const bool stretch = state.range(0) != 0;
  Norvane::dsp::SampleData sample(Sine(4 * 48000, 440.0), Sine(4 * 48000, 660.0), kRate, SF_INSTRUMENT{});
  Sampler sampler;
  sampler.SetSlotSample(&sample, 0);
  sampler.SetParameterPlain(Sampler::kLoopOn, 1.f);
  sampler.SetParameterPlain(Sampler::kCrossFade, 0.2f);
  sampler.SetParameterPlain(Sampler::kTranspose, 3.f);
  sampler.SetParameterPlain(Sampler::kTimeStretchOn, stretch ? 1.f : 0.f);
  sampler.SetParameterPlain(Sampler::kTimeStretchFactor, 1.5f);
  sampler.Prepare(kRate, kBlock);

  float left[kBlock] = {};
  float right[kBlock] = {};
  float* outputs[2] = {left, right};
  Norvane::dsp::ProcessContext context;
  context.mOutputs = outputs;
  context.mNbOutputs = 2;
  context.mNbFrames = kBlock;
  for (int i = 0; i < 200; ++i)
    Norvane::dsp::RunChild(sampler, context);

  for (auto _ : state) {
    Norvane::dsp::RunChild(sampler, context);
    benchmark::DoNotOptimize(left[0]);
    benchmark::DoNotOptimize(right[0]);
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SamplerBlock)->Arg(0)->Arg(1)->ArgName("stretch");

} // namespace
