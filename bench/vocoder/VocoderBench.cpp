// One vocoder channel's band modules at 48 kHz in 48-frame blocks on a speech-like modulator,
// each against its reference copy (the code as it was) in the same process: time per frame of
// both and the speed-up. The followers run on both vector paths (Arg 0 SSE2, 1 AVX2).
// Denormals are flushed around the blocks, as the processor host runs them.

#include "bench/vocoder/SideBySide.h"

#include "basictools/DenormalFlushScope.h"
#include "processor/AnalyzerFilterBank.h"
#include "processor/AnalyzerRectifiers.h"
#include "processor/PatchBay.h"
#include "processor/SynthesizerFilterBank.h"
#include "processor/SynthesizerVCABank.h"
#include "processor/VCAGate.h"
#include "processor/VoicingDetectors.h"
#include "tests/lumicore/vocoder/reference/AnalyzerFilterBank.h"
#include "tests/lumicore/vocoder/reference/AnalyzerRectifiers.h"
#include "tests/lumicore/vocoder/reference/PatchBay.h"
#include "tests/lumicore/vocoder/reference/SynthesizerFilterBank.h"
#include "tests/lumicore/vocoder/reference/SynthesizerVCABank.h"
#include "tests/lumicore/vocoder/reference/VCAGate.h"
#include "tests/lumicore/vocoder/reference/VoicingDetectors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Norvane;
using Bench::kBlock;
using Bench::kRate;

// `count` channels over the one-second loop.
struct Loop {
  explicit Loop(uint32_t count) : data(count, std::vector<float>(Bench::SpeechLike::kFrames)) {}
  std::vector<float*> At(uint32_t position) {
    std::vector<float*> pointers;
    for (auto& channel : data)
      pointers.push_back(channel.data() + position);
    return pointers;
  }
  std::vector<std::vector<float>> data;
};

const Bench::SpeechLike& Speech() {
  static const Bench::SpeechLike speech;
  return speech;
}

// The sixteen analysis bands of the speech-like modulator (after the analysis bank), looped.
const Loop& Bands() {
  static const Loop bands = [] {
    Loop loop(16);
    Processor::AnalyzerFilterBank bank;
    bank.Prepare(kRate, kBlock);
    std::vector<float> in(Speech().modulator);
    for (float& x : in)
      x *= 2.8f; // the program preamp's scaling
    for (uint32_t position = 0; position < Bench::SpeechLike::kFrames; position += kBlock) {
      float* inputs[1] = {in.data() + position};
      std::vector<float*> outputs = loop.At(position);
      dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 1, outputs.data(), 16);
      context.mNbFrames = kBlock;
      dsp::RunChild(bank, context);
    }
    return loop;
  }();
  return bands;
}

// A module run block by block over a loop of inputs into its own outputs.
template <class Module>
struct Runner {
  Runner(const Loop& inputs, uint32_t outputs) : in(inputs), out(outputs, std::vector<float>(kBlock)) {
    for (auto& channel : out)
      outPointers.push_back(channel.data());
    module.Prepare(kRate, kBlock);
  }
  void Block() {
    std::vector<float*>& inputs = inPointers[position / kBlock];
    dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(
        inputs.data(), static_cast<uint32_t>(inputs.size()), outPointers.data(),
        static_cast<uint32_t>(outPointers.size()));
    context.mNbFrames = kBlock;
    dsp::RunChild(module, context);
    benchmark::DoNotOptimize(out[0].data());
    position = (position + kBlock) % Bench::SpeechLike::kFrames;
  }

  Module module;
  const Loop& in;
  // The input lists of every block, made up front.
  std::vector<std::vector<float*>> inPointers = [this] {
    std::vector<std::vector<float*>> lists;
    for (uint32_t p = 0; p < Bench::SpeechLike::kFrames; p += kBlock)
      lists.push_back(const_cast<Loop&>(in).At(p));
    return lists;
  }();
  std::vector<std::vector<float>> out;
  std::vector<float*> outPointers;
  uint32_t position = 0;
};

void BM_Followers(benchmark::State& state) {
  DenormalFlushScope flush;
  Bench::PathScope path(state.range(0));
  if (!path.Ok()) {
    state.SkipWithError("vector path not supported here");
    return;
  }
  auto reference = std::make_unique<Runner<Reference::AnalyzerRectifiers>>(Bands(), 32);
  auto current = std::make_unique<Runner<Processor::AnalyzerRectifiers>>(Bands(), 32);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_Followers)->ArgName("avx2")->Arg(0)->Arg(1)->UseManualTime();

void BM_AnalyzerFilterBank(benchmark::State& state) {
  DenormalFlushScope flush;
  Loop modulator(1);
  modulator.data[0] = Speech().modulator;
  auto reference = std::make_unique<Runner<Reference::AnalyzerFilterBank>>(modulator, 16);
  auto current = std::make_unique<Runner<Processor::AnalyzerFilterBank>>(modulator, 16);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_AnalyzerFilterBank)->UseManualTime();

void BM_SynthesizerFilterBank(benchmark::State& state) {
  DenormalFlushScope flush;
  auto reference = std::make_unique<Runner<Reference::SynthesizerFilterBank>>(Bands(), 1);
  auto current = std::make_unique<Runner<Processor::SynthesizerFilterBank>>(Bands(), 1);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_SynthesizerFilterBank)->UseManualTime();

void BM_SynthesizerVCABank(benchmark::State& state) {
  DenormalFlushScope flush;
  // Controls: the sixteen bands scaled to follower currents, twice; carriers: noise and speech.
  Loop in(34);
  for (uint32_t k = 0; k < 32; ++k)
    for (uint32_t t = 0; t < Bench::SpeechLike::kFrames; ++t)
      in.data[k][t] = 1e-5f * Bands().data[k % 16][t];
  in.data[32] = Speech().carrier;
  in.data[33] = Speech().modulator;
  auto reference = std::make_unique<Runner<Reference::SynthesizerVCABank>>(in, 16);
  auto current = std::make_unique<Runner<Processor::SynthesizerVCABank>>(in, 16);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_SynthesizerVCABank)->UseManualTime();

// The noise gate of a channel: noise in, the discriminator's control switching every 100 ms.
void BM_VCAGate(benchmark::State& state) {
  DenormalFlushScope flush;
  Loop in(2);
  in.data[0] = Speech().carrier;
  for (uint32_t t = 0; t < Bench::SpeechLike::kFrames; ++t)
    in.data[1][t] = (t / 4800) % 2 == 0 ? 15.f : -15.f;
  auto setUp = [](auto& gate) {
    gate.SetParameterPlain(Processor::VCAGate::kPot, 0.05178f);
    gate.mInputScale = 12.019231f;
    gate.mOutputScale = 20000.f;
    gate.SetParameterPlain(Processor::VCAGate::kFcGateAttack, 1591.5494f);
    gate.SetParameterPlain(Processor::VCAGate::kFcGateRelease, 17.683884f);
  };
  auto reference = std::make_unique<Runner<Reference::VCAGate>>(in, 1);
  auto current = std::make_unique<Runner<Processor::VCAGate>>(in, 1);
  setUp(reference->module);
  setUp(current->module);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_VCAGate)->UseManualTime();

// The HF channel on the modulator with the discriminator's control of it.
void BM_HFChannel(benchmark::State& state) {
  DenormalFlushScope flush;
  Loop in(2);
  in.data[0] = Speech().modulator;
  {
    Processor::HissBuzzDiscriminator discriminator;
    discriminator.Prepare(kRate, kBlock);
    std::vector<float> negated(kBlock);
    for (uint32_t position = 0; position < Bench::SpeechLike::kFrames; position += kBlock) {
      float* inputs[1] = {in.data[0].data() + position};
      float* outputs[2] = {in.data[1].data() + position, negated.data()};
      dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 1, outputs, 2);
      context.mNbFrames = kBlock;
      dsp::RunChild(discriminator, context);
    }
  }
  auto reference = std::make_unique<Runner<Reference::HFChannel>>(in, 1);
  auto current = std::make_unique<Runner<Processor::HFChannel>>(in, 1);
  for (dsp::Module* module : {static_cast<dsp::Module*>(&reference->module), static_cast<dsp::Module*>(&current->module)})
    module->SetParameter(Processor::HFChannel::kHFLevel, 0.5f);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_HFChannel)->UseManualTime();

void BM_HissBuzzDiscriminator(benchmark::State& state) {
  DenormalFlushScope flush;
  Loop modulator(1);
  modulator.data[0] = Speech().modulator;
  auto reference = std::make_unique<Runner<Reference::HissBuzzDiscriminator>>(modulator, 2);
  auto current = std::make_unique<Runner<Processor::HissBuzzDiscriminator>>(modulator, 2);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_HissBuzzDiscriminator)->UseManualTime();

// Argument 0: the direct connection; 1: sixteen switches on (analysis k to synthesis 15 - k).
template <class Bay>
struct BayRunner {
  explicit BayRunner(bool switches) {
    bay.Prepare(kRate, kBlock);
    if (switches) {
      bay.SetParameter(Bay::kActivated, 1.f);
      for (uint32_t k = 0; k < 16; ++k)
        bay.SetParameter(Bay::SwitchIndex(k, 15 - k), 1.f);
    }
    for (uint32_t slot = 0; slot < 32; ++slot)
      for (uint32_t i = 0; i < kBlock; ++i)
        bay.GetSourceBuffers()[slot][i] = 1e-5f * Bands().data[slot % 16][i + 4800];
  }
  void Block() {
    dsp::ProcessContext context;
    context.mNbFrames = kBlock;
    dsp::RunChild(bay, context);
    benchmark::DoNotOptimize(bay.GetOutputBuffers()[0][0]);
  }
  Bay bay;
};

void BM_PatchBay(benchmark::State& state) {
  DenormalFlushScope flush;
  auto reference = std::make_unique<BayRunner<Reference::PatchBay>>(state.range(0) != 0);
  auto current = std::make_unique<BayRunner<Processor::PatchBay>>(state.range(0) != 0);
  Bench::SideBySide(state, kBlock, [&] { reference->Block(); }, [&] { current->Block(); });
}
BENCHMARK(BM_PatchBay)->ArgName("switches")->Arg(0)->Arg(1)->UseManualTime();

} // namespace
