// The vocoder channel and the stereo vocoder at 48 kHz in 48-frame blocks, on a noise carrier and
// a speech-like modulator, with the patch bay direct and with sixteen switches on, each against
// its reference copy (the code as it was) in the same process: ns per frame of both, the
// speed-up, and the current code's real-time factor (audio time over processing time). Arg
// "avx2" picks the vector path (0 SSE2, 1 AVX2). Denormals are flushed, as the processor host
// does around every block.

#include "bench/vocoder/SideBySide.h"

#include "basictools/DenormalFlushScope.h"
#include "processor/BodeDozadaz.h"
#include "processor/BodeDozadazMono.h"
#include "tests/lumicore/vocoder/reference/BodeDozadaz.h"
#include "tests/lumicore/vocoder/reference/BodeDozadazMono.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Norvane;
using Bench::kBlock;
using Bench::kRate;
using Frames = Bench::SpeechLike;

const Bench::SpeechLike& Speech() {
  static const Bench::SpeechLike speech;
  return speech;
}

// Both implementations share the parameter layout.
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

// Modulation inputs with their marker at 0: not routed.
struct Modulation {
  std::vector<float> data = std::vector<float>(kBlock + 4, 0.f);
  float* Input() { return data.data() + 4; }
};

template <class Channel>
struct MonoRunner {
  explicit MonoRunner(bool switches) : out(3 * kBlock) {
    Configure(channel, switches);
    channel.Prepare(kRate, kBlock);
  }
  void Block() {
    float* inputs[10] = {const_cast<float*>(Speech().carrier.data()) + position,
                         const_cast<float*>(Speech().modulator.data()) + position};
    for (uint32_t k = 2; k < 10; ++k)
      inputs[k] = modulation.Input();
    float* outputs[3] = {out.data(), out.data() + kBlock, out.data() + 2 * kBlock};
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 10, outputs, 3);
    context.mNbFrames = kBlock;
    dsp::RunChild(channel, context);
    benchmark::DoNotOptimize(out.data());
    position = (position + kBlock) % Frames::kFrames;
  }
  Channel channel;
  Modulation modulation;
  std::vector<float> out;
  uint32_t position = 0;
};

template <class Vocoder>
struct StereoRunner {
  explicit StereoRunner(bool switches) : out(6 * kBlock) {
    Configure(vocoder, switches);
    vocoder.SetParameter(Processor::BodeDozadaz::kWetId, 0.8f);
    vocoder.Prepare(kRate, kBlock);
  }
  void Block() {
    float* carrier = const_cast<float*>(Speech().carrier.data()) + position;
    float* modulator = const_cast<float*>(Speech().modulator.data()) + position;
    float* inputs[11] = {carrier, carrier};
    for (uint32_t k = 2; k < 11; ++k)
      inputs[k] = modulation.Input();
    float* aux[2] = {modulator, modulator};
    float* outputs[6];
    for (uint32_t k = 0; k < 6; ++k)
      outputs[k] = out.data() + k * kBlock;
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 11, outputs, 6);
    context.mAuxInputs = aux;
    context.mNbAuxInputs = 2;
    context.mNbFrames = kBlock;
    dsp::RunChild(vocoder, context);
    benchmark::DoNotOptimize(out.data());
    position = (position + kBlock) % Frames::kFrames;
  }
  Vocoder vocoder;
  Modulation modulation;
  std::vector<float> out;
  uint32_t position = 0;
};

template <template <class> class Runner, class ReferenceModule, class CurrentModule>
void Compare(benchmark::State& state) {
  DenormalFlushScope flush;
  Bench::PathScope path(state.range(1));
  if (!path.Ok()) {
    state.SkipWithError("vector path not supported here");
    return;
  }
  auto reference = std::make_unique<Runner<ReferenceModule>>(state.range(0) != 0);
  auto current = std::make_unique<Runner<CurrentModule>>(state.range(0) != 0);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); }, 4);
}

void MonoChannel(benchmark::State& state) {
  Compare<MonoRunner, Reference::BodeDozadazMono, Processor::BodeDozadazMono>(state);
}
void StereoVocoder(benchmark::State& state) {
  Compare<StereoRunner, Reference::BodeDozadaz, Processor::BodeDozadaz>(state);
}

BENCHMARK(MonoChannel)->ArgNames({"switches", "avx2"})->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime();
BENCHMARK(StereoVocoder)->ArgNames({"switches", "avx2"})->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime();

} // namespace
