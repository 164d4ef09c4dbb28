#pragma once

// Test rig for the analysis and shaping modules: renders signals through a module block by
// block with the framework's child protocol, and measures what comes out (levels, the response
// at a frequency).

#include "dsp/Module.h"
#include "dsp/ProcessContext.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace Norvane::Test {

using Signal = std::vector<float>;

inline constexpr float kModulationMarker = 1.23456f;

// Channel buffers of one block; each has one float before its first sample (a modulation
// buffer's marker, 0 unless set).
class BlockChannels {
public:
  BlockChannels(uint32_t count, uint32_t frames) : mStorage(count, std::vector<float>(frames + 1, 0.f)) {
    for (auto& channel : mStorage)
      mPointers.push_back(channel.data() + 1);
  }
  float** List() { return mPointers.empty() ? nullptr : mPointers.data(); }
  float* operator[](uint32_t index) { return mPointers[index]; }
  void SetMarker(uint32_t index, float marker) { mPointers[index][-1] = marker; }
  uint32_t Count() const { return static_cast<uint32_t>(mPointers.size()); }

private:
  std::vector<std::vector<float>> mStorage;
  std::vector<float*> mPointers;
};

inline dsp::ProcessContext MakeContext(BlockChannels& inputs, BlockChannels& outputs, uint32_t frames) {
  dsp::ProcessContext context;
  context.mInputs = inputs.List();
  context.mNbInputs = inputs.Count();
  context.mOutputs = outputs.List();
  context.mNbOutputs = outputs.Count();
  context.mNbFrames = frames;
  return context;
}

// Renders `inputs` (all of one length, a multiple of `block`) through the module; returns
// `outputCount` output signals. `beforeBlock(index, inputs)` may change parameters or fill
// extra input channels (modulations) before each block runs.
inline std::vector<Signal> Render(dsp::Module& module, const std::vector<Signal>& inputs, uint32_t outputCount,
                                  uint32_t block,
                                  const std::function<void(uint32_t, BlockChannels&)>& beforeBlock = {},
                                  uint32_t extraInputs = 0) {
  const size_t length = inputs.empty() ? 0 : inputs[0].size();
  std::vector<Signal> outputs(outputCount, Signal(length, 0.f));
  BlockChannels in(static_cast<uint32_t>(inputs.size()) + extraInputs, block);
  BlockChannels out(outputCount, block);
  for (size_t start = 0, index = 0; start + block <= length; start += block, ++index) {
    for (size_t c = 0; c < inputs.size(); ++c)
      for (uint32_t i = 0; i < block; ++i)
        in[static_cast<uint32_t>(c)][i] = inputs[c][start + i];
    if (beforeBlock)
      beforeBlock(static_cast<uint32_t>(index), in);
    dsp::ProcessContext context = MakeContext(in, out, block);
    dsp::RunChild(module, context);
    for (uint32_t c = 0; c < outputCount; ++c)
      for (uint32_t i = 0; i < block; ++i)
        outputs[c][start + i] = out[c][i];
  }
  return outputs;
}

inline Signal Sine(double frequency, double sampleRate, double amplitude, size_t length, double phase = 0.0) {
  Signal signal(length);
  for (size_t i = 0; i < length; ++i)
    signal[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate + phase));
  return signal;
}

inline Signal Impulse(size_t length) {
  Signal signal(length, 0.f);
  signal[0] = 1.f;
  return signal;
}

// The complex response at `frequency` of an impulse response (a direct DFT in double).
inline std::complex<double> ResponseAt(const Signal& impulseResponse, double frequency, double sampleRate) {
  std::complex<double> sum = 0.0;
  const double w = -2.0 * std::numbers::pi * frequency / sampleRate;
  for (size_t i = 0; i < impulseResponse.size(); ++i)
    sum += static_cast<double>(impulseResponse[i]) * std::polar(1.0, w * static_cast<double>(i));
  return sum;
}

inline double Db(double magnitude) { return 20.0 * std::log10(magnitude); }

inline double MagnitudeDbAt(const Signal& impulseResponse, double frequency, double sampleRate) {
  return Db(std::abs(ResponseAt(impulseResponse, frequency, sampleRate)));
}

// Frequencies spread evenly on a log scale from `low` to `high`, both included.
inline std::vector<double> LogFrequencies(double low, double high, int count) {
  std::vector<double> frequencies;
  for (int i = 0; i < count; ++i)
    frequencies.push_back(low * std::pow(high / low, static_cast<double>(i) / (count - 1)));
  return frequencies;
}

inline double Rms(const Signal& signal, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i)
    sum += static_cast<double>(signal[i]) * signal[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

} // namespace Norvane::Test
