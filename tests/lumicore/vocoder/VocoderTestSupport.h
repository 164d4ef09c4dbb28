#pragma once

// Signal helpers for the vocoder channel's module tests: owned channel buffers with their pointer
// lists, modulation buffers with the marker in front, and a tone meter that measures the
// amplitude of one frequency in a signal.

#include "dsp/Module.h"
#include "dsp/PolyModulations.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <complex>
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

// Average power spectral density by Welch's method (Hann window, half overlap, 2^bits points),
// and its mean over a band of frequencies.
class PowerSpectrum {
public:
  PowerSpectrum(const std::vector<float>& signal, double sampleRate, uint32_t bits = 11)
      : mSize(size_t{1} << bits), mSampleRate(sampleRate), mPower(mSize / 2 + 1, 0.0) {
    std::vector<std::complex<double>> frame(mSize);
    uint32_t frames = 0;
    for (size_t start = 0; start + mSize <= signal.size(); start += mSize / 2, ++frames) {
      for (size_t i = 0; i < mSize; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(mSize));
        frame[i] = window * signal[start + i];
      }
      Transform(frame);
      for (size_t k = 0; k < mPower.size(); ++k)
        mPower[k] += std::norm(frame[k]);
    }
    for (double& p : mPower)
      p /= frames > 0 ? frames : 1;
  }
  // Mean power of the bins from `low` to below `high`, in dB.
  double BandDb(double low, double high) const {
    const double binWidth = mSampleRate / static_cast<double>(mSize);
    double sum = 0.0;
    uint32_t count = 0;
    for (size_t k = 1; k < mPower.size(); ++k) {
      const double f = static_cast<double>(k) * binWidth;
      if (f >= low && f < high) {
        sum += mPower[k];
        ++count;
      }
    }
    return 10.0 * std::log10(count > 0 ? sum / count : 0.0);
  }

private:
  static void Transform(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
      size_t bit = n >> 1;
      for (; j & bit; bit >>= 1)
        j ^= bit;
      j ^= bit;
      if (i < j)
        std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
      const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
      for (size_t i = 0; i < n; i += length) {
        std::complex<double> w = 1.0;
        for (size_t k = 0; k < length / 2; ++k) {
          const auto u = data[i + k];
          const auto v = data[i + k + length / 2] * w;
          data[i + k] = u + v;
          data[i + k + length / 2] = u - v;
          w *= step;
        }
      }
    }
  }

  size_t mSize;
  double mSampleRate;
  std::vector<double> mPower;
};

// A reproducible white noise in -amplitude .. amplitude.
class TestNoise {
public:
  explicit TestNoise(uint32_t seed = 12345u) : mState(seed) {}
  float Next(float amplitude = 1.f) {
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return amplitude * (static_cast<float>(mState) * 2.3283064e-10f * 2.f - 1.f);
  }

private:
  uint32_t mState;
};

} // namespace Norvane::Test
