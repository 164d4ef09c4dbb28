// ns per sample of the reverb and the delay at 44.1 kHz in 44-frame blocks: on a busy input
// (noise), on a decaying tail (silence after an impulse, flush-to-zero and denormals-are-zero
// set around each block as the processor host does, so a denormal slowdown would show), and
// with the size or the delay time gliding (fractional reads and length recomputation).

#include "dsp/Delay.h"
#include "dsp/Reverb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace Norvane::dsp;

constexpr uint32_t kBlock = 44;
constexpr float kRate = 44100.f;

class FlushScope {
public:
  FlushScope() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040u); }
  ~FlushScope() { _mm_setcsr(mSaved); }

private:
  unsigned mSaved;
};

// Stereo input and output blocks with the flag float before each channel.
struct Channels {
  Channels() {
    for (uint32_t c = 0; c < 2; ++c) {
      inputs[c] = inStorage[c] + 1;
      outputs[c] = outStorage[c] + 1;
    }
  }
  void Noise(uint32_t& seed) {
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < kBlock; ++i) {
        seed = seed * 1664525u + 1013904223u;
        inputs[c][i] = static_cast<float>(seed >> 8) / 16777216.f - 0.5f;
      }
  }
  void Silence() {
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < kBlock; ++i)
        inputs[c][i] = 0.f;
  }
  ProcessContext Context() {
    ProcessContext context;
    context.mInputs = inputs;
    context.mNbInputs = 2;
    context.mOutputs = outputs;
    context.mNbOutputs = 2;
    context.mNbFrames = kBlock;
    return context;
  }
  float inStorage[2][kBlock + 1] = {};
  float outStorage[2][kBlock + 1] = {};
  float* inputs[2];
  float* outputs[2];
};

enum class Load { kBusy, kTail, kGliding };

void PerSample(benchmark::State& state) {
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Effect>
void Run(benchmark::State& state, Effect& effect, Load load, uint32_t glideParam, float low, float high) {
  Channels channels;
  uint32_t seed = 1;
  if (load == Load::kTail) {
    // Let an impulse ring for a while first so the tail is well into its decay.
    channels.Silence();
    channels.inputs[0][0] = channels.inputs[1][0] = 1.f;
    for (int b = 0; b < 2000; ++b) {
      ProcessContext context = channels.Context();
      RunChild(effect, context);
      channels.Silence();
    }
  }
  int64_t n = 0;
  for (auto _ : state) {
    FlushScope flush;
    if (load == Load::kBusy)
      channels.Noise(seed);
    if (load == Load::kGliding) {
      channels.Noise(seed);
      if ((n & 255) == 0)
        effect.SetParameterPlain(glideParam, (n & 256) != 0 ? low : high);
    }
    ++n;
    ProcessContext context = channels.Context();
    RunChild(effect, context);
    benchmark::DoNotOptimize(channels.outputs[0][0]);
  }
  PerSample(state);
}

void BM_Reverb(benchmark::State& state) {
  Reverb reverb;
  reverb.SetParameterPlain(DattorroCore::kDecay, 0.925f);
  reverb.SetParameterPlain(DattorroCore::kSmoothTimeDelay, 0.2f);
  reverb.Prepare(kRate, kBlock);
  Run(state, reverb, static_cast<Load>(state.range(0)), DattorroCore::kSize, 0.5f, 1.5f);
}
BENCHMARK(BM_Reverb)->ArgName("busy0_tail1_glide2")->Arg(0)->Arg(1)->Arg(2);

void BM_Delay(benchmark::State& state) {
  Delay delay;
  delay.SetParameterPlain(Delay::kDelayTimeMs, 350.f);
  delay.SetParameterPlain(Delay::kFeedback, 0.9f);
  delay.SetParameterPlain(Delay::kWet, 0.5f);
  delay.SetParameterPlain(Delay::kLPFreq, 8000.f);
  delay.SetParameterPlain(Delay::kHPFreq, 80.f);
  delay.SetParameterPlain(Delay::kStereoWidth, 0.1f);
  delay.Prepare(kRate, kBlock);
  Run(state, delay, static_cast<Load>(state.range(0)), Delay::kDelayTimeMs, 200.f, 600.f);
}
BENCHMARK(BM_Delay)->ArgName("busy0_tail1_glide2")->Arg(0)->Arg(1)->Arg(2);

} // namespace
