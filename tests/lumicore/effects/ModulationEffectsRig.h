#pragma once

// Shared pieces of the modulation-effect tests (chorus, flanger, phaser, stereo pan): the two
// rates the effects run at, prepared rendering over ModuleRig, and a sweep of every parameter
// for the real-time checks.

#include "dsp/Module.h"
#include "tests/lumicore/analysis/ModuleRig.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Norvane::Test::ModulationEffects {

struct Rate {
  float mSampleRate;
  uint32_t mBlock;
};

inline constexpr Rate kRate48{48000.f, 48};
inline constexpr Rate kRate44{44100.f, 44};

// Prepares the module at the rate, then renders block by block.
inline std::vector<Signal> PrepareAndRender(dsp::Module& module, Rate rate, const std::vector<Signal>& inputs,
                                            uint32_t outputs,
                                            const std::function<void(uint32_t, BlockChannels&)>& beforeBlock = {},
                                            uint32_t extraInputs = 0) {
  module.Prepare(rate.mSampleRate, rate.mBlock);
  return Render(module, inputs, outputs, rate.mBlock, beforeBlock, extraInputs);
}

inline Signal Noise(size_t length, uint32_t seed, float amplitude = 1.f) {
  Signal signal(length);
  uint32_t state = seed * 747796405u + 1u;
  for (float& value : signal) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    value = amplitude * (static_cast<float>(state >> 8) / 8388608.f - 1.f);
  }
  return signal;
}

inline Signal Constant(size_t length, float value) { return Signal(length, value); }

// A normalised value for parameter `id` in block `block`: every parameter moves every block,
// switches and stepped lists included.
// (successive values differ by the golden ratio's fraction, so never repeat).
inline float SweepValue(uint32_t id, uint32_t block) {
  const double value = 0.37 * id + 0.6180339887 * block;
  return static_cast<float>(value - static_cast<double>(static_cast<uint64_t>(value)));
}

} // namespace Norvane::Test::ModulationEffects
