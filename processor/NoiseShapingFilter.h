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
  // Two filters on their own buffers in one loop.
  static void ProcessPair(NoiseShapingFilter& a, float* samplesA, NoiseShapingFilter& b, float* samplesB,
                          uint32_t count);

  // The per-sample loop, for running in one loop with other blocks.
  class Block;

  const std::array<float, kOrder + 1>& GetFeedForward() const { return mB; }
  const std::array<float, kOrder + 1>& GetFeedback() const { return mA; }

private:
  std::array<float, kOrder + 1> mB{};
  std::array<float, kOrder + 1> mA{};
  std::array<float, kOrder> mX{}; // x[n-1] .. x[n-5]
  std::array<float, kOrder> mY{}; // y[n-1] .. y[n-5]
};

// One block of the filter, frame by frame, in place, its history in registers.
class NoiseShapingFilter::Block {
public:
  Block(NoiseShapingFilter& filter, float* samples)
      : mFilter(filter), mSamples(samples), b0(filter.mB[0]), b1(filter.mB[1]), b2(filter.mB[2]), b3(filter.mB[3]),
        b4(filter.mB[4]), b5(filter.mB[5]), a0(filter.mA[0]), a1(filter.mA[1]), a2(filter.mA[2]), a3(filter.mA[3]),
        a4(filter.mA[4]), a5(filter.mA[5]), x1(filter.mX[0]), x2(filter.mX[1]), x3(filter.mX[2]), x4(filter.mX[3]),
        x5(filter.mX[4]), y1(filter.mY[0]), y2(filter.mY[1]), y3(filter.mY[2]), y4(filter.mY[3]), y5(filter.mY[4]) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    // The order of Run: the sums from the newest term on, the feedback from zero.
    const float x = mSamples[n];
    float forward = b0 * x;
    float feedback = 0.f;
    forward += b1 * x1;
    feedback += a1 * y1;
    forward += b2 * x2;
    feedback += a2 * y2;
    forward += b3 * x3;
    feedback += a3 * y3;
    forward += b4 * x4;
    feedback += a4 * y4;
    forward += b5 * x5;
    feedback += a5 * y5;
    const float y = (kGain * forward - feedback) / a0;
    x5 = x4, x4 = x3, x3 = x2, x2 = x1, x1 = x;
    y5 = y4, y4 = y3, y3 = y2, y2 = y1, y1 = y;
    mSamples[n] = y;
  }
  void Finish() {
    mFilter.mX = {x1, x2, x3, x4, x5};
    mFilter.mY = {y1, y2, y3, y4, y5};
  }

private:
  NoiseShapingFilter& mFilter;
  float* mSamples;
  const float b0, b1, b2, b3, b4, b5, a0, a1, a2, a3, a4, a5;
  float x1, x2, x3, x4, x5, y1, y2, y3, y4, y5;
};

} // namespace Norvane::Processor
