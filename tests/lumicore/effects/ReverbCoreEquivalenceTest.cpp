// The reverb core against its earlier form, bit for bit: a table of signals over block sizes from
// 4 to 4096, with decay, damping, diffusion and modulation moved every block, the size gliding and
// settling again, a frozen stretch and a reset in the middle of the run.

#include "dsp/DattorroCore.h"
#include "dsp/Module.h"
#include "dsp/ProcessContext.h"

#include "tests/lumicore/effects/reference/DattorroCore.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

constexpr float kRate = 48000.f;
constexpr uint32_t kFrames = 60000;

using ::Norvane::Test::SameBits;

struct Signal {
  std::string name;
  std::vector<float> samples;
};

std::vector<Signal> Signals() {
  std::vector<Signal> table;
  uint32_t state = 24681357u;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * 2.3283064e-10f * 2.f - 1.f;
  };
  std::vector<float> v(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i)
    v[i] = (i / 4000) % 3 == 0 ? 0.7f * noise() : 0.f;
  table.push_back({"noise bursts", v});
  double phase = 0.0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    phase += 2.0 * 3.141592653589793 * (30.0 + 20000.0 * i / kFrames) / kRate;
    v[i] = static_cast<float>(0.5 * std::sin(phase));
  }
  table.push_back({"sine sweep", v});
  table.push_back({"silence", std::vector<float>(kFrames, 0.f)});
  for (uint32_t i = 0; i < kFrames; ++i)
    v[i] = (i / 100) % 2 == 0 ? 1.f : -1.f;
  table.push_back({"full scale", v});
  for (uint32_t i = 0; i < kFrames; ++i)
    v[i] = noise() * 1e-38f;
  table.push_back({"denormal range", v});
  for (uint32_t i = 0; i < kFrames; ++i)
    v[i] = i == 45000 ? std::numeric_limits<float>::infinity() : 0.3f * noise();
  table.push_back({"infinity late", v});
  return table;
}

// The same parameter value on both cores.
template <class A, class B>
void SetBoth(A& a, B& b, uint32_t param, float value) {
  a.SetParameterPlain(param, value);
  b.SetParameterPlain(param, value);
}

TEST(ReverbCoreEquivalence, MatchesTheEarlierCoreBitForBit) {
  using Core = DattorroCore;
  for (const Signal& signal : Signals()) {
    for (uint32_t block : {4u, 33u, 256u, 4096u}) {
      SCOPED_TRACE(signal.name + ", block " + std::to_string(block));
      Core core;
      Reference::DattorroCore reference;
      SetBoth(core, reference, Core::kSmoothTimeDelay, 0.02f);
      core.Prepare(kRate, block);
      reference.Prepare(kRate, block);
      std::vector<float> in(block), left(block), right(block), refLeft(block), refRight(block);
      uint32_t index = 0;
      for (uint32_t start = 0; start < kFrames; start += block, ++index) {
        const uint32_t n = std::min(block, kFrames - start);
        const float t = static_cast<float>(index % 16) / 15.f;
        SetBoth(core, reference, Core::kDecay, 0.5f + 0.4f * t);
        SetBoth(core, reference, Core::kDamping, 0.9f * (1.f - t));
        SetBoth(core, reference, Core::kId1, 0.75f - 0.3f * t);
        SetBoth(core, reference, Core::kDd1, 0.7f * t);
        SetBoth(core, reference, Core::kExcursion, t);
        SetBoth(core, reference, Core::kMKFosc, 0.2f + 0.6f * t);
        SetBoth(core, reference, Core::kPredelay, start < 20000 ? 0.f : 0.01f);
        // The size glides after each step, then settles.
        SetBoth(core, reference, Core::kSize, start < 15000 ? 1.f : start < 30000 ? 1.6f : 0.5f);
        SetBoth(core, reference, Core::kFreeze, start >= 36000 && start < 42000 ? 1.f : 0.f);
        if (start >= 50000 && start < 50000 + block) {
          core.Reset(true);
          reference.Reset(true);
        }
        std::copy_n(signal.samples.begin() + start, n, in.begin());
        auto run = [&](Module& module, float* l, float* r) {
          float* inputs[1] = {in.data()};
          float* outputs[2] = {l, r};
          ProcessContext context;
          context.mInputs = inputs;
          context.mNbInputs = 1;
          context.mOutputs = outputs;
          context.mNbOutputs = 2;
          context.mNbFrames = n;
          RunChild(module, context);
        };
        run(reference, refLeft.data(), refRight.data());
        run(core, left.data(), right.data());
        for (uint32_t i = 0; i < n; ++i) {
          ASSERT_TRUE(SameBits(left[i], refLeft[i])) << "left, frame " << start + i << ": " << left[i] << " against "
                                                      << refLeft[i];
          ASSERT_TRUE(SameBits(right[i], refRight[i])) << "right, frame " << start + i;
        }
      }
    }
  }
}

} // namespace
} // namespace Norvane::dsp
