#pragma once

// What the vocoder benchmarks share: a speech-like modulator and a noise carrier, and the
// side-by-side timing of a reference module (the test-only copy of the code as it was) against
// the current one in the same process, so that a busy machine slows both alike and the ratio
// holds.

#include "processor/VectorPath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace Norvane::Bench {

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// One second at 48 kHz: voiced stretches (a 120 Hz pulse train through three formant
// resonators) and unvoiced ones (noise through a high resonator), under a syllable envelope;
// and a white-noise carrier.
struct SpeechLike {
  static constexpr uint32_t kFrames = 48000;

  struct Resonator {
    Resonator(double frequency, double bandwidth) {
      const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
      a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * frequency / kRate);
      a2 = r * r;
      gain = 1.0 - r;
    }
    double Run(double x) {
      const double y = gain * x - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
    double a1, a2, gain, y1 = 0.0, y2 = 0.0;
  };

  SpeechLike() : modulator(kFrames), carrier(kFrames) {
    uint32_t state = 12345u;
    auto noise = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return static_cast<double>(state) * 2.3283064e-10 * 2.0 - 1.0;
    };
    Resonator formants[3] = {{700.0, 80.0}, {1220.0, 90.0}, {2600.0, 120.0}};
    Resonator hiss(5500.0, 1500.0);
    for (uint32_t t = 0; t < kFrames; ++t) {
      const double seconds = t / static_cast<double>(kRate);
      const double syllable = std::fmod(seconds, 0.3);
      const double envelope = std::sin(std::numbers::pi * syllable / 0.3);
      double voiced = 0.0;
      const double pulse = t % 400 == 0 ? 1.0 : 0.0;
      for (Resonator& formant : formants)
        voiced += formant.Run(pulse);
      const double unvoiced = hiss.Run(noise());
      modulator[t] = static_cast<float>(envelope * (syllable < 0.2 ? 2.0 * voiced : 3.0 * unvoiced));
      carrier[t] = static_cast<float>(0.5 * noise());
    }
  }

  std::vector<float> modulator, carrier;
};

// Chooses a vector path for the benchmark's life (Arg 0: SSE2, 1: AVX2); false when the machine
// lacks it.
class PathScope {
public:
  explicit PathScope(int64_t arg) : mSaved(Processor::GetVectorPath()) {
    mOk = Processor::SetVectorPath(arg == 1 ? Processor::VectorPath::Avx2 : Processor::VectorPath::Sse2);
  }
  ~PathScope() { Processor::SetVectorPath(mSaved); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;
  bool Ok() const { return mOk; }

private:
  Processor::VectorPath mSaved;
  bool mOk;
};

// Alternates `rounds` blocks of the reference with `rounds` blocks of the current code per
// iteration. The iteration time is the current code's; the counters give both per frame and
// the speed-up (reference time over current time). Register with UseManualTime().
template <class Reference, class Current>
void SideBySide(benchmark::State& state, uint32_t framesPerBlock, Reference&& reference, Current&& current,
                uint32_t rounds = 8) {
  using Clock = std::chrono::steady_clock;
  double referenceSeconds = 0.0, currentSeconds = 0.0;
  uint64_t blocks = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (uint32_t r = 0; r < rounds; ++r)
      reference();
    const auto t1 = Clock::now();
    for (uint32_t r = 0; r < rounds; ++r)
      current();
    const auto t2 = Clock::now();
    referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
    const double seconds = std::chrono::duration<double>(t2 - t1).count();
    currentSeconds += seconds;
    state.SetIterationTime(seconds);
    blocks += rounds;
  }
  const double frames = static_cast<double>(blocks) * framesPerBlock;
  state.counters["reference_ns"] = referenceSeconds * 1e9 / frames;
  state.counters["current_ns"] = currentSeconds * 1e9 / frames;
  state.counters["speedup"] = referenceSeconds / currentSeconds;
  state.counters["realtime_factor"] = frames / kRate / currentSeconds;
}

} // namespace Norvane::Bench
