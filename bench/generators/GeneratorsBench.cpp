// Regression record of the LFO's cost: one LFO per 48-frame block at control rate (the
// modulations manager runs up to 57 of them per block) and one stereo LFO per sample at audio
// rate (the phaser and stereo-pan effects).

#include "dsp/LFO.h"
#include "dsp/ProcessContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Norvane::dsp::LFO;
using Norvane::dsp::ProcessContext;

constexpr uint32_t kBlock = 48;
constexpr float kSampleRate = 48000.f;

struct alignas(16) Channels {
  float left[kBlock] = {};
  float right[kBlock] = {};
  float marker[1 + kBlock] = {}; // an unrouted modulation input (marker 0)
};

// A free 2 Hz sine in mode 1 with the modulations manager's rate mapping.
void Configure(LFO& lfo, bool controlRate, bool stereo) {
  lfo.GetParam(LFO::kRateUnSynced).Configure(4, 0.001f, 200.f, 6.5f, 0.5f, false);
  lfo.SetParameterPlain(LFO::kRateUnSynced, 2.f);
  lfo.SetParameterPlain(LFO::kMode, 1.f);
  lfo.SetParameter(LFO::kControlRate, controlRate ? 1.f : 0.f);
  lfo.SetParameter(LFO::kStereo, stereo ? 1.f : 0.f);
  lfo.SetParameterPlain(LFO::kStereoSpread, 90.f);
  lfo.Prepare(kSampleRate, kBlock);
}

// One block by the child protocol.
void RunBlock(LFO& lfo, Channels& channels, double& position) {
  float* inputs[3] = {channels.marker + 1, channels.marker + 1, channels.marker + 1};
  float* outputs[2] = {channels.left, channels.right};
  ProcessContext context;
  context.mInputs = inputs;
  context.mNbInputs = 3;
  context.mOutputs = outputs;
  context.mNbOutputs = 2;
  context.mNbFrames = kBlock;
  context.mTempo = 120.f;
  context.mPosition = static_cast<float>(position);
  context.mIsPlaying = 1;
  if (lfo.UpdateParameters(context))
    lfo.Process(context);
  lfo.mFirstBlock = false;
  lfo.SetParametersChanged(false);
  position += 120.0 / 60.0 / kSampleRate * kBlock;
}

void BM_LFO_ControlRatePerBlock(benchmark::State& state) {
  LFO lfo;
  Configure(lfo, true, false);
  Channels channels;
  double position = 0.0;
  for (auto _ : state) {
    RunBlock(lfo, channels, position);
    benchmark::DoNotOptimize(channels.left[0]);
  }
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LFO_ControlRatePerBlock);

void BM_LFO_57VoicesControlRatePerBlock(benchmark::State& state) {
  std::vector<std::unique_ptr<LFO>> voices;
  for (int v = 0; v < 57; ++v) {
    voices.push_back(std::make_unique<LFO>());
    Configure(*voices.back(), true, false);
  }
  Channels channels;
  double position = 0.0;
  for (auto _ : state) {
    double next = position;
    for (auto& voice : voices) {
      next = position; // every voice sees the same block
      RunBlock(*voice, channels, next);
    }
    position = next;
    benchmark::DoNotOptimize(channels.left[0]);
  }
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LFO_57VoicesControlRatePerBlock);

void BM_LFO_StereoAudioRatePerSample(benchmark::State& state) {
  LFO lfo;
  Configure(lfo, false, true);
  Channels channels;
  double position = 0.0;
  for (auto _ : state) {
    RunBlock(lfo, channels, position);
    benchmark::DoNotOptimize(channels.right[kBlock - 1]);
  }
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LFO_StereoAudioRatePerSample);

} // namespace
