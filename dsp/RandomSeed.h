#pragma once

// Per-instance random sources of the DSP modules (LFO sample and hold, noise, sampler).
//
// A seed read from the clock alone is shared by every instance built in the same microsecond,
// so a bank of voices built back to back would draw the same sequence. The seed therefore mixes
// a process-wide instance count into the clock value, and is never 0 (a zero xorshift state
// stays 0 for ever).

#include <cstdint>

namespace Norvane::dsp {

// The seed of instance number `instance` built at `clockMicros`: one splitmix64 step over both,
// folded to 32 bits, never 0.
uint32_t MixRandomSeed(uint64_t clockMicros, uint64_t instance);

// A fresh seed: the system clock in microseconds and the next instance number. Lock-free.
uint32_t NewRandomSeed();

// 32-bit xorshift (13, 17, 5). A copy is a new instance with a sequence of its own, so that
// copied modules do not draw in step.
class XorShift32 {
public:
  XorShift32() : mState(NewRandomSeed()) {}
  // A zero seed is replaced by a fixed non-zero state.
  explicit XorShift32(uint32_t seed) : mState(seed != 0 ? seed : kZeroSeedReplacement) {}
  XorShift32(const XorShift32&) : XorShift32() {}
  XorShift32& operator=(const XorShift32&) { return *this; }

  uint32_t Next() {
    uint32_t x = mState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    mState = x;
    return x;
  }
  // -1 .. 1.
  float NextBipolar() { return static_cast<float>(Next()) * 2.3283064e-10f * 2.f - 1.f; }
  uint32_t GetState() const { return mState; }

  static constexpr uint32_t kZeroSeedReplacement = 0x9E3779B9u;

private:
  uint32_t mState;
};

} // namespace Norvane::dsp
