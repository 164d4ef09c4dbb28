// The post filter against its earlier frame-by-frame loop, bit for bit: a table of signals over
// block sizes from 1 to 4096 (across the internal chunk of 256), in place and not, switched off
// and on again now and then.

#include "dsp/Module.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/ProcessContext.h"

#include "tests/lumicore/oscillators/reference/PostFilterReference.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::SameBits;

struct Signal {
  std::string name;
  std::vector<float> samples;
};

std::vector<Signal> Signals(uint32_t frames) {
  std::vector<Signal> table;
  uint32_t state = 987654321u;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * 2.3283064e-10f * 2.f - 1.f;
  };
  std::vector<float> v(frames);
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = (i / 3000) % 2 == 0 ? 0.8f * noise() : 0.f;
  table.push_back({"noise bursts", v});
  double phase = 0.0;
  for (uint32_t i = 0; i < frames; ++i) {
    phase += 2.0 * 3.141592653589793 * (20.0 + 23980.0 * i / frames) / 48000.0;
    v[i] = static_cast<float>(std::sin(phase));
  }
  table.push_back({"sine sweep", v});
  table.push_back({"silence", std::vector<float>(frames, 0.f)});
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = i % 2 == 0 ? 1.f : -1.f;
  table.push_back({"full scale", v});
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = noise() * 1e-38f;
  table.push_back({"denormal range", v});
  for (uint32_t i = 0; i < frames; ++i)
    v[i] = i == 1000 ? std::numeric_limits<float>::quiet_NaN()
           : i == 5000 ? std::numeric_limits<float>::infinity()
                       : 0.3f * noise();
  table.push_back({"not a number and infinity", v});
  return table;
}

TEST(PostFilterLanes, MatchesTheFrameByFrameLoopBitForBit) {
  constexpr uint32_t kFrames = 12000;
  for (const Signal& signal : Signals(kFrames)) {
    for (uint32_t block : {1u, 4u, 7u, 64u, 255u, 256u, 257u, 1000u, 4096u}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(signal.name + ", block " + std::to_string(block) + (inPlace ? ", in place" : ""));
        PolyBlepPostFilter filter;
        filter.Prepare(48000.f, block);
        filter.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
        Reference::PostFilterRing reference;
        std::vector<float> in(block), out(block), expected(block);
        uint32_t blockIndex = 0;
        for (uint32_t start = 0; start < kFrames; start += block, ++blockIndex) {
          const uint32_t n = std::min(block, kFrames - start);
          // Off for one block now and then: the pass-through, then a cleared history.
          const bool on = blockIndex % 5 != 3;
          if (on != filter.IsOn() || blockIndex == 0) {
            filter.SetParameterPlain(PolyBlepPostFilter::kOn, on ? 1.f : 0.f);
            if (on)
              reference.Clear();
          }
          std::copy_n(signal.samples.begin() + start, n, in.begin());
          if (on)
            reference.Process(in.data(), expected.data(), n);
          else
            std::copy_n(in.begin(), n, expected.begin());
          float* input = in.data();
          float* output = inPlace ? in.data() : out.data();
          ProcessContext context = ProcessContext{}.WithChannels(&input, 1, &output, 1);
          context.mNbFrames = n;
          RunChild(filter, context);
          for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(output[i], expected[i]))
                << "frame " << start + i << ": " << output[i] << " against " << expected[i];
        }
      }
    }
  }
}

} // namespace
} // namespace Norvane::dsp
