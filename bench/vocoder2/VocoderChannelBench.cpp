// Per-channel cost of the vocoder at 48 kHz in 48-frame blocks: one mono channel and the stereo
// vocoder, on a noise carrier and a speech-like modulator (a 120 Hz pulse train through three
// formant resonators), with the patch bay direct and with sixteen switches on. Counters: ns per
// frame and the real-time factor (audio time over processing time).

#include "processor/BodeDozadaz.h"
#include "processor/BodeDozadazMono.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace Norvane;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kLoopFrames = 48000; // one second of input, looped

struct Resonator {
  Resonator(double frequency, double bandwidth) {
    const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
    a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * frequency / kRate);
    a2 = r * r;
    gain = 1.0 - r;
  }
  double Run(double x) {
    const double y = gain * x - a1 * y1 - a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
  double a1, a2, gain, y1 = 0.0, y2 = 0.0;
};

struct Signals {
  Signals() : carrier(kLoopFrames), modulator(kLoopFrames), modulation(kBlock + 4, 0.f) {
    uint32_t state = 12345u;
    Resonator formants[3] = {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}};
    for (uint32_t t = 0; t < kLoopFrames; ++t) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      carrier[t] = 0.5f * (static_cast<float>(state) * 2.3283064e-10f * 2.f - 1.f);
      double pulse = t % 400 == 0 ? 1.0 : 0.0;
      double y = 0.0;
      for (Resonator& formant : formants)
        y += formant.Run(pulse);
      modulator[t] = static_cast<float>(2.0 * y);
    }
  }
  const float* Modulation() const { return modulation.data() + 4; } // marker 0: inactive
  std::vector<float> carrier, modulator, modulation;
};

template <class Vocoder>
void Configure(Vocoder& vocoder, bool switches) {
  using Mono = Processor::BodeDozadazMono;
  vocoder.SetParameterPlain(Mono::kPreampId, -10.f);
  vocoder.SetParameterPlain(Mono::kCarrierPreampId, -20.f);
  vocoder.SetParameter(Mono::kBalanceId, 0.5f);
  vocoder.SetParameter(Mono::kHFChannelId + Processor::HFChannel::kHFLevel, 0.5f);
  if (switches) {
    vocoder.SetParameter(Mono::kPatchBayId + Processor::PatchBay::kActivated, 1.f);
    for (uint32_t k = 0; k < 16; ++k)
      vocoder.SetParameter(Mono::kPatchBayId + Processor::PatchBay::SwitchIndex(k, (k + 1) % 16), 1.f);
  }
}

void Report(benchmark::State& state, uint64_t frames) {
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void MonoChannel(benchmark::State& state) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  Signals signals;
  Processor::BodeDozadazMono channel;
  Configure(channel, state.range(0) != 0);
  channel.Prepare(kRate, kBlock);
  std::vector<float> out(3 * kBlock);
  float* outputs[3] = {out.data(), out.data() + kBlock, out.data() + 2 * kBlock};
  uint32_t position = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    float* inputs[10] = {signals.carrier.data() + position, signals.modulator.data() + position};
    for (uint32_t k = 2; k < 10; ++k)
      inputs[k] = const_cast<float*>(signals.Modulation());
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 10, outputs, 3);
    context.mNbFrames = kBlock;
    dsp::RunChild(channel, context);
    benchmark::DoNotOptimize(out.data());
    position = (position + kBlock) % kLoopFrames;
    frames += kBlock;
  }
  Report(state, frames);
}

void StereoVocoder(benchmark::State& state) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  Signals signals;
  Processor::BodeDozadaz vocoder;
  Configure(vocoder, state.range(0) != 0);
  vocoder.SetParameter(Processor::BodeDozadaz::kWetId, 0.8f);
  vocoder.Prepare(kRate, kBlock);
  std::vector<float> out(6 * kBlock);
  float* outputs[6];
  for (uint32_t k = 0; k < 6; ++k)
    outputs[k] = out.data() + k * kBlock;
  uint32_t position = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    float* carrier = signals.carrier.data() + position;
    float* modulator = signals.modulator.data() + position;
    float* inputs[11] = {carrier, carrier};
    for (uint32_t k = 2; k < 11; ++k)
      inputs[k] = const_cast<float*>(signals.Modulation());
    float* aux[2] = {modulator, modulator};
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 11, outputs, 6);
    context.mAuxInputs = aux;
    context.mNbAuxInputs = 2;
    context.mNbFrames = kBlock;
    dsp::RunChild(vocoder, context);
    benchmark::DoNotOptimize(out.data());
    position = (position + kBlock) % kLoopFrames;
    frames += kBlock;
  }
  Report(state, frames);
}

BENCHMARK(MonoChannel)->ArgName("switches")->Arg(0)->Arg(1);
BENCHMARK(StereoVocoder)->ArgName("switches")->Arg(0)->Arg(1);

} // namespace
