#pragma once

// What the comparisons against the reference copies share: a bit-for-bit float comparison that
// lets any two NaNs match, the vector paths this machine runs, a scope that chooses one, and a
// table of test signals.

#include "dsp/Module.h"
#include "processor/VectorPath.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace Norvane::Test {

// The index of the first differing sample, or -1.
inline int64_t FirstDifference(const float* a, const float* b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!SameBits(a[i], b[i]))
      return i;
  return -1;
}

inline std::vector<Processor::VectorPath> SupportedVectorPaths() {
  std::vector<Processor::VectorPath> paths{Processor::VectorPath::Sse2};
  if (Processor::IsVectorPathSupported(Processor::VectorPath::Avx2))
    paths.push_back(Processor::VectorPath::Avx2);
  return paths;
}

inline const char* PathName(Processor::VectorPath path) {
  return path == Processor::VectorPath::Avx2 ? "AVX2" : "SSE2";
}

class VectorPathScope {
public:
  explicit VectorPathScope(Processor::VectorPath path) : mSaved(Processor::GetVectorPath()) {
    Processor::SetVectorPath(path);
  }
  ~VectorPathScope() { Processor::SetVectorPath(mSaved); }
  VectorPathScope(const VectorPathScope&) = delete;
  VectorPathScope& operator=(const VectorPathScope&) = delete;

private:
  Processor::VectorPath mSaved;
};

// Band-like test signals: sample t of channel k of a named kind.
class SignalTable {
public:
  enum class Kind { SpeechBursts, SineSweep, Silence, FullScale, DenormalRange, NonFinite };
  static constexpr Kind kKinds[] = {Kind::SpeechBursts, Kind::SineSweep,     Kind::Silence,
                                    Kind::FullScale,    Kind::DenormalRange, Kind::NonFinite};

  static std::string Name(Kind kind) {
    switch (kind) {
    case Kind::SpeechBursts: return "speech-like noise bursts";
    case Kind::SineSweep: return "sine sweep";
    case Kind::Silence: return "silence";
    case Kind::FullScale: return "full scale";
    case Kind::DenormalRange: return "denormal range";
    case Kind::NonFinite: return "NaN and infinity";
    }
    return {};
  }

  SignalTable(Kind kind, uint32_t channels, double sampleRate) : mKind(kind), mRate(sampleRate) {
    for (uint32_t k = 0; k < channels; ++k)
      mNoise.emplace_back(977u * (k + 1));
  }

  float At(uint32_t k, uint64_t t) {
    const double seconds = static_cast<double>(t) / mRate;
    switch (mKind) {
    case Kind::SpeechBursts: {
      // Syllables: 80 ms bursts every 150 ms with a slow rise and fall, louder in some bands.
      const double phase = std::fmod(seconds + 0.013 * k, 0.15) / 0.08;
      const double envelope = phase < 1.0 ? std::sin(std::numbers::pi * phase) : 0.0;
      const double gain = 0.2 + 2.5 * std::fabs(std::sin(0.7 * k + 3.0 * seconds));
      const double voiced = std::sin(2.0 * std::numbers::pi * (120.0 + 40.0 * k) * seconds);
      return static_cast<float>(envelope * gain * (0.6 * voiced + mNoise[k].Next(0.4f)));
    }
    case Kind::SineSweep: {
      // 50 Hz to 15 kHz over two seconds, each channel a little apart.
      const double f0 = 50.0 * (1.0 + 0.03 * k), ratio = 300.0, length = 2.0;
      const double argument = 2.0 * std::numbers::pi * f0 * length / std::log(ratio) *
                              (std::pow(ratio, std::fmod(seconds, length) / length) - 1.0);
      return static_cast<float>(3.0 * std::sin(argument));
    }
    case Kind::Silence:
      return 0.f;
    case Kind::FullScale: {
      // Full-scale noise pinned to the rails half of the time.
      const float x = mNoise[k].Next(2.f);
      return x > 1.f ? 1.f : (x < -1.f ? -1.f : x);
    }
    case Kind::DenormalRange: {
      const float x = mNoise[k].Next(1.f);
      return (t / 997) % 2 == 0 ? x * 1e-38f : x * 3e-42f;
    }
    case Kind::NonFinite: {
      const float x = mNoise[k].Next(1.f);
      switch ((t + 31 * k) % 1499) {
      case 100: return std::numeric_limits<float>::quiet_NaN();
      case 400: return std::numeric_limits<float>::infinity();
      case 700: return -std::numeric_limits<float>::infinity();
      default: return x;
      }
    }
    }
    return 0.f;
  }

private:
  Kind mKind;
  double mRate;
  std::vector<TestNoise> mNoise;
};

} // namespace Norvane::Test

namespace Norvane::Test {

// Two modules of the same interface run block by block on the same inputs; fails at the first
// output sample whose bits differ. `fill`(block, inputs) writes the block's inputs; `change`(a, b,
// block) may set parameters of both before each block. Inputs and outputs are separate buffers.
template <class A, class B, class Fill, class Change>
::testing::AssertionResult RunSideBySide(A& a, B& b, uint32_t inputs, uint32_t outputs, uint32_t frames,
                                         uint32_t blocks, Fill fill, Change change) {
  ChannelSet in(inputs, frames), outA(outputs, frames), outB(outputs, frames);
  for (uint32_t block = 0; block < blocks; ++block) {
    fill(block, in);
    change(a, b, block);
    dsp::ProcessContext contextA = MakeContext(in.Pointers(), inputs, outA.Pointers(), outputs, frames);
    dsp::ProcessContext contextB = MakeContext(in.Pointers(), inputs, outB.Pointers(), outputs, frames);
    dsp::RunChild(a, contextA);
    dsp::RunChild(b, contextB);
    for (uint32_t k = 0; k < outputs; ++k) {
      const int64_t at = FirstDifference(outA[k], outB[k], frames);
      if (at >= 0)
        return ::testing::AssertionFailure() << "output " << k << " of block " << block << " at frame " << at << ": "
                                             << outA[k][at] << " against " << outB[k][at];
    }
  }
  return ::testing::AssertionSuccess();
}

} // namespace Norvane::Test
