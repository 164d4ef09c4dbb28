// Cost of one carrier voice at 48 kHz on 48-frame blocks (oscillator 1 a saw, oscillator 2 a
// triangle, both through the sine shaper, envelope sustaining), with sync and FM off and on; and
// of one voice killer fading. Reported per frame and, for the voice, as the share of real time
// that the carrier's 57 voices would take.

#include "engine/VoiceKiller.h"
#include "processor/Oscillators.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using Norvane::Processor::Oscillators;

constexpr uint32_t kBlock = 48;
constexpr float kRate = 48000.f;
constexpr double kVoices = 57.0;

struct alignas(16) Buffer {
  float v[kBlock] = {};
};

void ReportPerFrame(benchmark::State& state) {
  const auto frames = static_cast<double>(state.iterations()) * kBlock;
  // Seconds per frame (shown with an SI prefix: n = ns).
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Voice(benchmark::State& state) {
  const bool syncAndFm = state.range(0) != 0;
  Norvane::Test::DenormalFlushScope flush;
  Oscillators voice;
  voice.SetParameter(Oscillators::kOsc1Waveform, 1.f / 3.f); // saw
  voice.SetParameter(Oscillators::kOsc2Waveform, 0.f);       // triangle
  voice.SetParameter(Oscillators::kOsc1Coarse, 0.5f);
  voice.SetParameter(Oscillators::kOsc2Coarse, 0.4f);
  voice.SetParameter(Oscillators::kOsc2KeyTrack, 1.f);
  voice.SetParameter(Oscillators::kOsc1Volume, 1.f);
  voice.SetParameter(Oscillators::kOsc2Volume, 0.8f);
  voice.SetParameter(Oscillators::kOsc1Shape, 0.5f);
  voice.SetParameter(Oscillators::kOsc2Shape, 0.3f);
  voice.SetParameter(Oscillators::kSync, syncAndFm ? 1.f : 0.f);
  voice.SetParameter(Oscillators::kFMAmount, syncAndFm ? 0.2f : 0.f);
  voice.Prepare(kRate, kBlock);
  voice.SetParameterPlain(Oscillators::kFrequency, 220.f);
  voice.Reset(false);
  voice.GetADSR().SetParameter(Norvane::dsp::ADSR::kGateIn, 1.f);

  Buffer left, right;
  float* outputs[2] = {left.v, right.v};
  std::array<float*, Oscillators::kNbInputs> inputs{};
  Norvane::dsp::ProcessContext context =
      Norvane::dsp::ProcessContext{}.WithChannels(inputs.data(), Oscillators::kNbInputs, outputs, 2);
  context.mNbFrames = kBlock;
  uint32_t block = 0;
  for (auto _ : state) {
    // Pitch written every block, as glide and pitch bend do.
    voice.SetParameterPlain(Oscillators::kFrequency, 220.f + 0.001f * static_cast<float>(block++ & 1023u));
    Norvane::dsp::RunChild(voice, context);
    benchmark::DoNotOptimize(left.v[0]);
  }
  ReportPerFrame(state);
  // 57 voices' share of real time: 57 x (seconds per frame) x frames per second.
  state.counters["rt_factor_57_voices"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate / kVoices,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Voice)->Arg(0)->Arg(1)->ArgName("sync_fm");

void BM_KillerFade(benchmark::State& state) {
  Norvane::Test::DenormalFlushScope flush;
  Norvane::engine::VoiceKiller killer("VoiceKiller");
  killer.Prepare(kRate, kBlock);
  Buffer left, right;
  for (uint32_t i = 0; i < kBlock; ++i)
    left.v[i] = right.v[i] = 0.5f;
  float* channels[2] = {left.v, right.v};
  Norvane::dsp::ProcessContext context = Norvane::dsp::ProcessContext{}.WithChannels(channels, 2, channels, 2);
  context.mNbFrames = kBlock;
  uint32_t block = 0;
  for (auto _ : state) {
    if (block++ % 6 == 0) // always fading: restart before the fade ends
      killer.SetParameterPlain(Norvane::engine::VoiceKiller::kState, 1.f);
    Norvane::dsp::RunChild(killer, context);
    benchmark::DoNotOptimize(left.v[0]);
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_KillerFade);

} // namespace
