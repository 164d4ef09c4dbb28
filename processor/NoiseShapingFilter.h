#pragma once

// The fifth-order broad band-pass that colours the vocoder channel's noise source before its
// gate (an analog prototype taken through the bilinear transform without pre-warping), with the
// circuit's gain of 11.092 on the feed-forward side.

#include <array>
#include <cstdint>

namespace Norvane::Processor {

class NoiseShapingFilter {
public:
  static constexpr uint32_t kOrder = 5;
  static constexpr float kGain = 11.092f;

  void Prepare(float sampleRate);
  void Clear();
  float Run(float x);
  // Run on every sample of the buffer, in place, with the history in registers.
  void Process(float* samples, uint32_t count);

  const std::array<float, kOrder + 1>& GetFeedForward() const { return mB; }
  const std::array<float, kOrder + 1>& GetFeedback() const { return mA; }

private:
  std::array<float, kOrder + 1> mB{};
  std::array<float, kOrder + 1> mA{};
  std::array<float, kOrder> mX{}; // x[n-1] .. x[n-5]
  std::array<float, kOrder> mY{}; // y[n-1] .. y[n-5]
};

} // namespace Norvane::Processor
