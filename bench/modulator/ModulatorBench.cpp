// One block of the modulator stage at 48 kHz (48 frames), per source: the side-chain through
// the EQ and the compressor, and a looping sample through the same chain. Reports ns per frame.

#include "processor/DozadazModulator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Norvane::Processor::DozadazModulator;
constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kOwn = DozadazModulator::kChildParamCount;
constexpr uint32_t kEqScale = 264;

// A mono 32-bit float WAV of a sine, written by hand.
std::string WriteSineWav(double frequency, uint32_t frames) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("modulator_bench_" + std::to_string(::getpid()) + ".wav")).string();
  std::ofstream file(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = frames * 4;
  file.write("RIFF", 4);
  u32(36 + bytes);
  file.write("WAVEfmt ", 8);
  u32(16);
  u16(3); // IEEE float
  u16(1);
  u32(48000);
  u32(48000 * 4);
  u16(4);
  u16(32);
  file.write("data", 4);
  u32(bytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const float x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * i / 48000.0));
    file.write(reinterpret_cast<const char*>(&x), 4);
  }
  return path;
}

struct Rig {
  std::array<uint8_t, 128> keys{};
  DozadazModulator stage{std::span<const uint8_t, 128>(keys)};
  std::array<std::vector<float>, 2> in{std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::array<std::vector<float>, 3> out{std::vector<float>(kBlock), std::vector<float>(kBlock),
                                        std::vector<float>(kBlock)};
  std::array<std::vector<float>, 3> aux{std::vector<float>(kBlock), std::vector<float>(kBlock),
                                        std::vector<float>(kBlock)};
  uint64_t frame = 0;

  Rig() {
    stage.Prepare(kRate, kBlock);
    stage.SetParameter(kEqScale, 1.f);
    stage.SetParameter(kOwn + DozadazModulator::kParamEQOn, 1.f);
    stage.SetParameter(kOwn + DozadazModulator::kCompressorOn, 1.f);
    stage.SetParameter(kOwn + DozadazModulator::kCompressorAmount, 0.5f);
  }
  void Block() {
    for (uint32_t i = 0; i < kBlock; ++i, ++frame) {
      const auto x =
          static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(frame) / kRate));
      in[0][i] = x;
      in[1][i] = 0.9f * x;
    }
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[3] = {out[0].data(), out[1].data(), out[2].data()};
    float* auxOutputs[3] = {aux[0].data(), aux[1].data(), aux[2].data()};
    Norvane::dsp::ProcessContext context;
    context.mInputs = inputs;
    context.mNbInputs = 2;
    context.mOutputs = outputs;
    context.mNbOutputs = 3;
    context.mAuxOutputs = auxOutputs;
    context.mNbAuxOutputs = 3;
    context.mNbFrames = kBlock;
    Norvane::dsp::RunChild(stage, context);
  }
};

// Time per frame (printed with its SI prefix, "n" for nanoseconds).
void Report(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SideChainEqCompressor(benchmark::State& state) {
  Rig rig;
  rig.stage.SetParameter(kOwn + DozadazModulator::kExternalInput, 1.f);
  rig.stage.SetParameterPlain(kOwn + DozadazModulator::kExternalInputGain, 0.f);
  for (int b = 0; b < 200; ++b) // past the gate's hold and both fades
    rig.Block();
  for (auto _ : state) {
    rig.Block();
    benchmark::DoNotOptimize(rig.out[0].data());
  }
  Report(state);
}
BENCHMARK(BM_SideChainEqCompressor);

void BM_SampleEqCompressor(benchmark::State& state) {
  Rig rig;
  const std::string path = WriteSineWav(220.0, 96000);
  rig.stage.GetSampleManager().SetSamplePath(0, path);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rig.stage.GetParameter(kOwn + DozadazModulator::kLoaded) < 0.5f && std::chrono::steady_clock::now() < end) {
    rig.Block();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::filesystem::remove(path);
  if (rig.stage.GetParameter(kOwn + DozadazModulator::kLoaded) < 0.5f) {
    state.SkipWithError("the sample did not load");
    return;
  }
  rig.stage.SetParameterPlain(DozadazModulator::Sampler::kGain, 0.f);
  rig.stage.SetParameterPlain(kOwn + DozadazModulator::kLoopOn, 1.f);
  rig.Block();
  rig.keys[36] = 1;
  rig.stage.OnNoteOn(36); // slot 0 plays sample 0, looping
  for (int b = 0; b < 200; ++b)
    rig.Block();
  for (auto _ : state) {
    rig.Block();
    benchmark::DoNotOptimize(rig.out[0].data());
  }
  if (rig.stage.GetParameter(kOwn + DozadazModulator::kIsPlayingSample) < 0.5f)
    state.SkipWithError("the sample stopped");
  Report(state);
}
BENCHMARK(BM_SampleEqCompressor);

} // namespace
