#include "dsp/RandomSeed.h"

#include <atomic>
#include <chrono>

namespace Norvane::dsp {

namespace {
std::atomic<uint64_t> gInstanceCount{0};
} // namespace

uint32_t MixRandomSeed(uint64_t clockMicros, uint64_t instance) {
  // splitmix64 over the clock offset by the instance times the golden-ratio increment.
  uint64_t z = clockMicros + (instance + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const auto seed = static_cast<uint32_t>(z ^ (z >> 32));
  return seed != 0 ? seed : XorShift32::kZeroSeedReplacement;
}

uint32_t NewRandomSeed() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return MixRandomSeed(static_cast<uint64_t>(micros), gInstanceCount.fetch_add(1, std::memory_order_relaxed));
}

} // namespace Norvane::dsp
