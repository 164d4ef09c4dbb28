// The feedback delay against its earlier form, bit for bit: a table of signals over block sizes
// from 4 to 4096, in stereo and ping-pong, with the loop filters, the feedback and the wet level
// moved every block, the time gliding (fractional reads) and settling (whole reads), a mono input
// stretch and a reset in the middle of the run.

#include "dsp/Delay.h"
#include "dsp/Module.h"
#include "dsp/ProcessContext.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/effects/reference/Delay.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

constexpr float kRate = 48000.f;
constexpr uint32_t kFrames = 40000;

using ::Norvane::Test::SameBits;

struct Signal {
  std::string name;
  std::vector<float> left, right;
};

std::vector<Signal> Signals() {
  std::vector<Signal> table;
  uint32_t state = 13572468u;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * 2.3283064e-10f * 2.f - 1.f;
  };
  std::vector<float> l(kFrames), r(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    l[i] = (i / 3000) % 3 == 0 ? 0.7f * noise() : 0.f;
    r[i] = (i / 2000) % 4 == 1 ? 0.5f * noise() : 0.f;
  }
  table.push_back({"noise bursts", l, r});
  double phase = 0.0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    phase += 2.0 * 3.141592653589793 * (30.0 + 20000.0 * i / kFrames) / kRate;
    l[i] = static_cast<float>(0.5 * std::sin(phase));
    r[i] = static_cast<float>(0.5 * std::cos(phase));
  }
  table.push_back({"sine sweep", l, r});
  table.push_back({"silence", std::vector<float>(kFrames, 0.f), std::vector<float>(kFrames, 0.f)});
  for (uint32_t i = 0; i < kFrames; ++i)
    l[i] = r[i] = (i / 100) % 2 == 0 ? 1.f : -1.f;
  table.push_back({"full scale", l, r});
  for (uint32_t i = 0; i < kFrames; ++i) {
    l[i] = noise() * 1e-38f;
    r[i] = noise() * 1e-38f;
  }
  table.push_back({"denormal range", l, r});
  for (uint32_t i = 0; i < kFrames; ++i) {
    l[i] = i == 30000 ? std::numeric_limits<float>::infinity() : 0.3f * noise();
    r[i] = 0.3f * noise();
  }
  table.push_back({"infinity late", l, r});
  return table;
}

template <class A, class B>
void SetBoth(A& a, B& b, uint32_t param, float value) {
  a.SetParameter(param, value);
  b.SetParameter(param, value);
}

TEST(DelayEquivalence, MatchesTheEarlierDelayBitForBit) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (const Signal& signal : Signals()) {
    for (float mode : {0.f, 1.f}) {
      for (uint32_t block : {4u, 33u, 256u, 4096u}) {
        SCOPED_TRACE(signal.name + (mode > 0.5f ? ", ping-pong" : ", stereo") + ", block " + std::to_string(block));
        Delay delay;
        Reference::Delay reference;
        SetBoth(delay, reference, Delay::kStereoMode, mode);
        SetBoth(delay, reference, Delay::kStereoWidth, 0.6f);
        SetBoth(delay, reference, Delay::kStereoWidthPP, 0.7f);
        delay.Prepare(kRate, block);
        reference.Prepare(kRate, block);
        std::vector<float> inL(block), inR(block), left(block), right(block), refLeft(block), refRight(block);
        uint32_t index = 0;
        for (uint32_t start = 0; start < kFrames; start += block, ++index) {
          const uint32_t n = std::min(block, kFrames - start);
          const float t = static_cast<float>(index % 16) / 15.f;
          SetBoth(delay, reference, Delay::kHPFreq, 0.6f * t);
          SetBoth(delay, reference, Delay::kLPFreq, 1.f - 0.7f * t);
          SetBoth(delay, reference, Delay::kFeedback, 0.3f + 0.65f * t);
          SetBoth(delay, reference, Delay::kWet, 0.2f + 0.6f * t);
          // The time jumps, glides for a while, then settles.
          SetBoth(delay, reference, Delay::kDelayTimeMs, start < 12000 ? 0.1f : start < 26000 ? 0.02f : 0.3f);
          if (start >= 20000 && start < 20000 + block) {
            delay.Reset(true);
            reference.Reset(true);
          }
          const bool mono = start >= 8000 && start < 14000;
          std::copy_n(signal.left.begin() + start, n, inL.begin());
          std::copy_n(signal.right.begin() + start, n, inR.begin());
          auto run = [&](Module& module, float* l, float* r) {
            float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {l, r};
            ProcessContext context;
            context.mInputs = inputs;
            context.mNbInputs = mono ? 1 : 2;
            context.mOutputs = outputs;
            context.mNbOutputs = 2;
            context.mNbFrames = n;
            RunChild(module, context);
          };
          run(reference, refLeft.data(), refRight.data());
          run(delay, left.data(), right.data());
          for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(SameBits(left[i], refLeft[i]))
                << "left, frame " << start + i << ": " << left[i] << " against " << refLeft[i];
            ASSERT_TRUE(SameBits(right[i], refRight[i])) << "right, frame " << start + i;
          }
        }
      }
    }
  }
}

} // namespace
} // namespace Norvane::dsp
