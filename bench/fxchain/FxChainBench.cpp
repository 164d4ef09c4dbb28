// Cost of the effects chain per sample at 44.1 kHz, blocks of 44, stereo noise: one slot per
// type (with and without a "Dry_Wet" change every block), the chain switched off, three settled
// bypassed slots, and three busy slots in series.

#include "basictools/DenormalFlushScope.h"
#include "processor/FXContainer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Norvane::Processor::FXContainer;
using Norvane::Processor::FXVariant;

constexpr float kRate = 44100.f;
constexpr uint32_t kBlock = 44;

// Channel buffers with one leading float each (a modulation buffer's marker, left at 0).
struct Channels {
  explicit Channels(uint32_t count) : mStorage(count, std::vector<float>(kBlock + 1, 0.f)) {
    for (auto& channel : mStorage)
      mPointers.push_back(channel.data() + 1);
  }
  std::vector<std::vector<float>> mStorage;
  std::vector<float*> mPointers;
};

void FillNoise(Channels& channels, uint32_t& state) {
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t i = 0; i < kBlock; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      channels.mPointers[c][i] = 0.5f * (static_cast<float>(state >> 8) / 8388608.f - 1.f);
    }
}

// Runs `module` block after block; `beforeBlock(i)` may change parameters.
template <class BeforeBlock>
void RunBlocks(benchmark::State& state, Norvane::dsp::Module& module, uint32_t inputs, BeforeBlock beforeBlock) {
  Norvane::DenormalFlushScope flush;
  Channels in(inputs);
  Channels out(2);
  uint32_t noise = 12345u;
  FillNoise(in, noise);
  Norvane::dsp::ProcessContext context;
  context.mInputs = in.mPointers.data();
  context.mNbInputs = inputs;
  context.mOutputs = out.mPointers.data();
  context.mNbOutputs = 2;
  context.mNbFrames = kBlock;
  uint32_t block = 0;
  for (auto _ : state) {
    beforeBlock(block++);
    Norvane::dsp::RunChild(module, context);
    benchmark::DoNotOptimize(out.mPointers[0][kBlock - 1]);
  }
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SlotType(benchmark::State& state) {
  const auto type = static_cast<uint32_t>(state.range(0));
  const bool changing = state.range(1) != 0;
  auto slot = std::make_unique<FXVariant>("FX1");
  slot->SetParameterPlain(FXVariant::kModuleTypeId, static_cast<float>(type));
  slot->SetParameter(FXVariant::kDryWetId, 0.5f);
  slot->Prepare(kRate, kBlock);
  RunBlocks(state, *slot, FXVariant::kMaxInputs, [&](uint32_t block) {
    if (changing)
      slot->SetParameter(FXVariant::kDryWetId, (block & 1) != 0 ? 0.6f : 0.5f);
  });
  state.SetLabel(changing ? "Dry_Wet change every block" : "settled");
}
BENCHMARK(SlotType)->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}});

void ChainOff(benchmark::State& state) {
  auto chain = std::make_unique<FXContainer>();
  chain->Prepare(kRate, kBlock);
  RunBlocks(state, *chain, 8, [](uint32_t) {});
}
BENCHMARK(ChainOff);

void ThreeBypassedSlots(benchmark::State& state) {
  auto chain = std::make_unique<FXContainer>();
  chain->SetParameter(FXContainer::kEnableId, 1.f);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    chain->SetParameterPlain(slot * FXVariant::kParamCount + FXVariant::kModuleTypeId, FXVariant::kReverb);
    chain->SetParameter(slot * FXVariant::kParamCount + FXVariant::kBypassId, 1.f);
  }
  chain->Prepare(kRate, kBlock);
  RunBlocks(state, *chain, 8, [](uint32_t) {});
}
BENCHMARK(ThreeBypassedSlots);

void SerialBusyChain(benchmark::State& state) {
  auto chain = std::make_unique<FXContainer>();
  chain->SetParameter(FXContainer::kEnableId, 1.f);
  const uint32_t types[] = {FXVariant::kReverb, FXVariant::kChorus, FXVariant::kDelay};
  for (uint32_t slot = 0; slot < 3; ++slot) {
    chain->SetParameterPlain(slot * FXVariant::kParamCount + FXVariant::kModuleTypeId, static_cast<float>(types[slot]));
    chain->SetParameter(slot * FXVariant::kParamCount + FXVariant::kDryWetId, 0.5f);
  }
  chain->Prepare(kRate, kBlock);
  RunBlocks(state, *chain, 8, [](uint32_t) {});
  state.SetLabel("reverb, chorus, delay");
}
BENCHMARK(SerialBusyChain);

} // namespace
