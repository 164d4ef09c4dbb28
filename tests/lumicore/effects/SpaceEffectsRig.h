#pragma once

// Rendering and measurement helpers for the reverb, its core and the delay: block-by-block
// rendering with the framework's child protocol (tempo, optional modulation inputs), bursts,
// windowed levels and echo positions.

#include "dsp/Module.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace Norvane::Test {

using Signal = std::vector<float>;

// One block of channels; each carries one float before its first sample (a modulation
// buffer's flag, 0 unless set).
class SpaceBlock {
public:
  SpaceBlock(uint32_t count, uint32_t frames) : mStorage(count, std::vector<float>(frames + 1, 0.f)) {
    for (auto& channel : mStorage)
      mPointers.push_back(channel.data() + 1);
  }
  float** List() { return mPointers.empty() ? nullptr : mPointers.data(); }
  float* operator[](uint32_t index) { return mPointers[index]; }
  // An active modulation input holding `value` in every frame.
  void Modulate(uint32_t index, float value) {
    mPointers[index][-1] = 1.f;
    std::fill(mPointers[index], mPointers[index] + mStorage[index].size() - 1, value);
  }
  void Deactivate(uint32_t index) { mPointers[index][-1] = 0.f; }
  uint32_t Count() const { return static_cast<uint32_t>(mPointers.size()); }

private:
  std::vector<std::vector<float>> mStorage;
  std::vector<float*> mPointers;
};

struct RenderOptions {
  uint32_t block = 44;
  float tempo = 120.f;
  uint32_t extraInputs = 0; // modulation channels after the audio inputs
  // Called before each block (index, input channels) to change parameters or modulations.
  std::function<void(uint32_t, SpaceBlock&)> beforeBlock;
  // Called after each block (index, output channels).
  std::function<void(uint32_t, SpaceBlock&)> afterBlock;
};

// Renders the audio inputs (equal lengths, cut to whole blocks) and returns `outputCount`
// output signals.
inline std::vector<Signal> RenderBlocks(dsp::Module& module, const std::vector<Signal>& inputs, uint32_t outputCount,
                                        const RenderOptions& options = {}) {
  const uint32_t block = options.block;
  const size_t length = inputs.empty() ? 0 : inputs[0].size() / block * block;
  std::vector<Signal> outputs(outputCount, Signal(length, 0.f));
  SpaceBlock in(static_cast<uint32_t>(inputs.size()) + options.extraInputs, block);
  SpaceBlock out(outputCount, block);
  for (size_t start = 0, index = 0; start < length; start += block, ++index) {
    for (size_t c = 0; c < inputs.size(); ++c)
      std::copy(inputs[c].begin() + static_cast<std::ptrdiff_t>(start),
                inputs[c].begin() + static_cast<std::ptrdiff_t>(start + block), in[static_cast<uint32_t>(c)]);
    if (options.beforeBlock)
      options.beforeBlock(static_cast<uint32_t>(index), in);
    dsp::ProcessContext context;
    context.mInputs = in.List();
    context.mNbInputs = in.Count();
    context.mOutputs = out.List();
    context.mNbOutputs = out.Count();
    context.mNbFrames = block;
    context.mTempo = options.tempo;
    dsp::RunChild(module, context);
    if (options.afterBlock)
      options.afterBlock(static_cast<uint32_t>(index), out);
    for (uint32_t c = 0; c < outputCount; ++c)
      std::copy(out[c], out[c] + block, outputs[c].begin() + static_cast<std::ptrdiff_t>(start));
  }
  return outputs;
}

// A sine burst of `burst` samples at the start of a signal of `length` samples.
inline Signal SineBurst(double frequency, double sampleRate, size_t burst, size_t length, double amplitude = 0.5) {
  Signal signal(length, 0.f);
  for (size_t i = 0; i < std::min(burst, length); ++i)
    signal[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate));
  return signal;
}

// Deterministic white noise in -amplitude..amplitude.
inline Signal Noise(size_t length, uint32_t seed, double amplitude = 0.5) {
  Signal signal(length);
  uint32_t state = seed * 2654435761u + 1u;
  for (auto& value : signal) {
    state = state * 1664525u + 1013904223u;
    value = static_cast<float>(amplitude * (static_cast<double>(state >> 8) / 8388608.0 - 1.0));
  }
  return signal;
}

inline double RmsOf(const Signal& signal, size_t begin, size_t end) {
  end = std::min(end, signal.size());
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i)
    sum += static_cast<double>(signal[i]) * signal[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

inline double DbOf(double ratio) { return 20.0 * std::log10(ratio); }

// The lag (0 .. maxLag) at which `output` correlates best with `probe` (a short signal that
// starts at sample 0 of the input).
inline size_t BestLag(const Signal& probe, const Signal& output, size_t maxLag) {
  size_t best = 0;
  double bestValue = -1.0;
  for (size_t lag = 0; lag <= maxLag && lag + probe.size() <= output.size(); ++lag) {
    double sum = 0.0;
    for (size_t i = 0; i < probe.size(); ++i)
      sum += static_cast<double>(probe[i]) * output[lag + i];
    if (sum > bestValue) {
      bestValue = sum;
      best = lag;
    }
  }
  return best;
}

inline bool AllFinite(const Signal& signal) {
  return std::all_of(signal.begin(), signal.end(), [](float v) { return std::isfinite(v); });
}

// The first index whose magnitude exceeds `threshold`, or the length.
inline size_t FirstAbove(const Signal& signal, float threshold, size_t from = 0) {
  for (size_t i = from; i < signal.size(); ++i)
    if (std::fabs(signal[i]) > threshold)
      return i;
  return signal.size();
}

} // namespace Norvane::Test
