#pragma once

// Drives the modulator stage the way the engine does: 48 kHz, 48-frame blocks, a held-key table
// of 128 bytes standing in for the engine's, three outputs and three auxiliary outputs. Samples
// are generated sound files loaded through the stage's own sample manager.

#include "processor/DozadazModulator.h"

#include "tests/lumicore/sample/SampleFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace Norvane::Test {

class ModulatorRig {
public:
  using Stage = Processor::DozadazModulator;
  using Sampler = Stage::Sampler;
  static constexpr float kRate = 48000.f;
  static constexpr uint32_t kBlock = 48;
  static constexpr uint32_t kOwn = Stage::kChildParamCount;

  ModulatorRig() : stage(std::span<const uint8_t, 128>(keys)) {
    for (auto& channel : outputs)
      channel.assign(kBlock, 0.f);
    for (auto& channel : aux)
      channel.assign(kBlock, 0.f);
    for (auto& channel : inputs)
      channel.assign(kBlock, 0.f);
  }

  void Prepare() { stage.Prepare(kRate, kBlock); }

  void Own(uint32_t index, float normalized) { stage.SetParameter(kOwn + index, normalized); }
  void OwnPlain(uint32_t index, float plain) { stage.SetParameterPlain(kOwn + index, plain); }
  float OwnValue(uint32_t index) { return stage.GetParameter(kOwn + index); }
  float OwnPlainValue(uint32_t index) { return stage.FindParam(kOwn + index)->GetPlain(); }
  float Plain(uint32_t id) { return stage.FindParam(id)->GetPlain(); }

  // One block; the inputs are the rig's input buffers (fill them first) unless `sideChain` is off.
  void Block(bool sideChain = true) {
    float* in[2] = {inputs[0].data(), inputs[1].data()};
    float* out[3] = {outputs[0].data(), outputs[1].data(), outputs[2].data()};
    float* auxOut[3] = {aux[0].data(), aux[1].data(), aux[2].data()};
    dsp::ProcessContext context;
    context.mInputs = sideChain ? in : nullptr;
    context.mNbInputs = sideChain ? 2 : 0;
    context.mOutputs = out;
    context.mNbOutputs = 3;
    context.mAuxOutputs = auxOut;
    context.mNbAuxOutputs = 3;
    context.mNbFrames = kBlock;
    dsp::RunChild(stage, context);
  }
  // Fills the inputs from a generator of (channel, frame index since start) and runs a block.
  template <class Generator> void SignalBlock(Generator&& generator) {
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < kBlock; ++i)
        inputs[c][i] = generator(c, mFrame + i);
    mFrame += kBlock;
    Block();
  }
  void SineBlock(double frequency, double amplitude) {
    SignalBlock([&](uint32_t, uint64_t t) {
      return static_cast<float>(amplitude *
                                std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(t) / kRate));
    });
  }

  float Peak(uint32_t channel) const {
    float peak = 0.f;
    for (float x : outputs[channel])
      peak = std::max(peak, std::fabs(x));
    return peak;
  }
  float Rms(uint32_t channel) const {
    double sum = 0.0;
    for (float x : outputs[channel])
      sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / kBlock));
  }

  // Key events as the engine sends them: the table first, then the stage's hook.
  void KeyDown(uint8_t note) {
    ++keys[note];
    stage.OnNoteOn(note);
  }
  void KeyUp(uint8_t note) {
    if (keys[note] > 0)
      --keys[note];
    stage.OnNoteOff(note);
  }

  // Loads a file into a sample entry, running blocks until the stage reports it loaded.
  bool Load(uint32_t sample, const std::string& path) {
    stage.GetSampleManager().SetSamplePath(sample, path);
    return WaitFor([&] {
      Block(false);
      return OwnValue(Stage::kLoaded + sample) > 0.5f && !stage.GetSampleManager().IsBusy();
    });
  }

  std::array<uint8_t, 128> keys{};
  Stage stage;
  std::array<std::vector<float>, 2> inputs;
  std::array<std::vector<float>, 3> outputs;
  std::array<std::vector<float>, 3> aux;

private:
  uint64_t mFrame = 0;
};

// A mono 48 kHz float WAV holding a sine.
inline std::string WriteSine(const std::string& path, double frequency, double amplitude, int64_t frames) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot write " << path;
    return path;
  }
  std::vector<float> data(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i)
    data[static_cast<size_t>(i)] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 48000.0));
  EXPECT_EQ(sf_writef_float(file, data.data(), frames), frames);
  sf_close(file);
  return path;
}

} // namespace Norvane::Test
