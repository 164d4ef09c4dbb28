#pragma once

// One band of the parametric equaliser: a topology-preserving state-variable filter
// (trapezoidal integration) whose output mixes its low, band and high outputs. Modes: 0
// low-pass, 1 band-pass, 2 high-pass, 3 low shelf, 4 peak, 5 high shelf.
//
// Coefficients are recomputed once per block (Set) and ramped linearly across the block (Ramp)
// into per-sample buffers that Tick reads, so that a parameter move does not click. A change of
// mode, and the first update after a clear, take the new coefficients at once.

#include "dsp/AlignedFloatBuffer.h"

#include <cstdint>

namespace Norvane::dsp {

class ParamEqBand {
public:
  // The per-sample coefficient buffers, in the order of the work memory.
  enum Buffer : uint32_t { kR = 0, kG, kH, kLowMix, kBandMix, kHighMix, kBufferCount };

  // Sizes the buffers for blocks of `blockSize` frames (allocates).
  void Prepare(uint32_t blockSize);
  // Zeroes both channels' states; the next Set takes its coefficients without a ramp.
  void ClearState();
  // Mode 0..5, linear gain A (shelves and peak), normalised frequency (cutoff / rate) and
  // damping k = 1 / Q.
  void Set(int32_t mode, float gain, float frequency, float k);
  // Fills the buffers for the next block.
  void Ramp();

  float Tick(float x, uint32_t j, uint32_t channel) {
    const float* b = mWork.Data();
    const size_t s = mStride;
    const float r = b[j], g = b[s + j], h = b[2 * s + j];
    float& s1 = mS1[channel];
    float& s2 = mS2[channel];
    const float high = (x - (2.f * r + g) * s1 - s2) * h;
    const float band = s1 + g * high;
    s1 = band + g * high;
    const float low = s2 + g * band;
    s2 = low + g * band;
    return band * b[4 * s + j] + low * b[3 * s + j] + high * b[5 * s + j];
  }

  // `count` frames from `input` to `output` (may be the same buffer), buffer index from 0.
  void Process(const float* input, float* output, uint32_t count, uint32_t channel);
  // Both channels in one pass: their two recursions interleave.
  void ProcessStereo(const float* inputs[2], float* outputs[2], uint32_t count);

  const float* GetBuffer(Buffer buffer) const { return mWork.Data() + buffer * mStride; }
  int32_t GetMode() const { return mMode; }
  uint32_t GetBlockLength() const { return static_cast<uint32_t>(mBlockLength); }
  float GetState1(uint32_t channel) const { return mS1[channel]; }

private:
  struct Ramped {
    float mTarget = 1.f;
    float mCurrent = 1.f;
  };
  enum RampedIndex : uint32_t { kRampR = 0, kRampG, kRampLow, kRampBand, kRampHigh, kRampedCount };

  int32_t mMode = 0;
  bool mModeValid = false;
  float mGain = 0.f;
  bool mGainValid = false;
  float mFrequency = 0.f;
  bool mFrequencyValid = false;
  float mK = 0.f;
  bool mKValid = false;
  float mFrequencyFactor = 1.f;
  float mTan = 1.f;
  Ramped mRamped[kRampedCount];
  float mHTarget = 1.f;
  bool mRampActive[kRampedCount] = {true, true, true, true, true};
  bool mFirstUpdate = true;
  float mS1[2] = {0.f, 0.f};
  float mS2[2] = {0.f, 0.f};
  int32_t mBlockLength = 0;
  float mBlockRecip = 0.f;
  AlignedFloatBuffer mWork;
  size_t mStride = 0;
};

} // namespace Norvane::dsp
