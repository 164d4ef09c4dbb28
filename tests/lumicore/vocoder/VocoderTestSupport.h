#pragma once

// Signal helpers for the vocoder channel's module tests: owned channel buffers with their pointer
// lists, modulation buffers with the marker in front, and a tone meter that measures the
// amplitude of one frequency in a signal.

#include "dsp/Module.h"
#include "dsp/PolyModulations.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace Norvane::Test {

// `count` buffers of `frames` floats and the pointer list a context takes.
class ChannelSet {
public:
  ChannelSet(uint32_t count, uint32_t frames) : mData(count, std::vector<float>(frames, 0.f)) {
    for (auto& channel : mData)
      mPointers.push_back(channel.data());
  }
  float* operator[](uint32_t k) { return mData[k].data(); }
  float** Pointers() { return mPointers.data(); }
  uint32_t Count() const { return static_cast<uint32_t>(mData.size()); }
  void Fill(uint32_t k, float value) { std::fill(mData[k].begin(), mData[k].end(), value); }

private:
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
};

// A modulation input: four header floats, the last of them the marker, then the frames.
class ModulationBuffer {
public:
  explicit ModulationBuffer(uint32_t frames, float value = 0.f, bool active = true) : mStorage(frames + 4, value) {
    mStorage[3] = active ? dsp::kModulationMarker : 0.f;
  }
  float* Data() { return mStorage.data() + 4; }

private:
  std::vector<float> mStorage;
};

inline dsp::ProcessContext MakeContext(float** inputs, uint32_t nbInputs, float** outputs, uint32_t nbOutputs,
                                       uint32_t frames) {
  dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, nbInputs, outputs, nbOutputs);
  context.mNbFrames = frames;
  return context;
}

// The amplitude of sin(2 pi f t + phase) in the samples added (frequency 0: the mean). Add a
// whole number of periods, or many of them.
class ToneMeter {
public:
  ToneMeter(double frequency, double sampleRate) : mW(2.0 * std::numbers::pi * frequency / sampleRate) {}
  void Add(double y, uint64_t t) {
    mInPhase += y * std::sin(mW * static_cast<double>(t));
    mQuadrature += y * std::cos(mW * static_cast<double>(t));
    mSum += y;
    ++mCount;
  }
  double Amplitude() const {
    if (mCount == 0)
      return 0.0;
    if (mW == 0.0)
      return mSum / static_cast<double>(mCount);
    return 2.0 * std::hypot(mInPhase, mQuadrature) / static_cast<double>(mCount);
  }

private:
  double mW;
  double mInPhase = 0.0, mQuadrature = 0.0, mSum = 0.0;
  uint64_t mCount = 0;
};

inline float Sine(double frequency, double sampleRate, uint64_t t, double amplitude = 1.0) {
  if (frequency == 0.0)
    return static_cast<float>(amplitude);
  return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency / sampleRate * static_cast<double>(t)));
}

} // namespace Norvane::Test
