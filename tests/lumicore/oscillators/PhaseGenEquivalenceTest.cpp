// The free-running phase generator against its earlier form, bit for bit: frequencies from a
// fraction of a hertz to above a quarter of the rate (where the general wrap still runs), moved
// every block, over block sizes from 4 to 4096, with restarts and a stop on the way.

#include "dsp/Module.h"
#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/ProcessContext.h"

#include "tests/lumicore/oscillators/reference/PolyBlepPhaseGen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::dsp {
namespace {

using PhaseGen = PolyBlepPhaseGenBase<1>;

bool SameBits(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof(x));
  std::memcpy(&y, &b, sizeof(y));
  return x == y;
}

TEST(PhaseGenEquivalence, FreeRampMatchesTheEarlierGeneratorBitForBit) {
  constexpr uint32_t kFrames = 40000;
  // Frequency per block: a fixed one, or a sweep across the fast and the general wrap.
  const std::vector<std::pair<std::string, std::function<float(uint32_t)>>> frequencies = {
      {"0.3 Hz", [](uint32_t) { return 0.3f; }},
      {"440 Hz", [](uint32_t) { return 440.f; }},
      {"11999 Hz", [](uint32_t) { return 11999.f; }},
      {"12000 Hz", [](uint32_t) { return 12000.f; }},
      {"19000 Hz", [](uint32_t) { return 19000.f; }},
      {"sweep", [](uint32_t block) { return 20.f * std::pow(1.37f, static_cast<float>(block % 24)); }},
      {"zero and back", [](uint32_t block) { return block % 5 == 2 ? 0.f : 997.f; }},
  };
  for (const auto& [name, frequencyAt] : frequencies) {
    for (uint32_t block : {4u, 8u, 44u, 256u, 4096u}) {
      SCOPED_TRACE(name + ", block " + std::to_string(block));
      PhaseGen gen;
      Reference::PolyBlepPhaseGenBase<1> reference;
      auto set = [&](uint32_t index, float plain) {
        gen.SetParameterPlain(index, plain);
        reference.SetParameterPlain(index, plain);
      };
      set(PhaseGen::kOn, 1.f);
      set(PhaseGen::kPhase0, 0.25f);
      gen.Prepare(48000.f, block);
      reference.Prepare(48000.f, block);
      std::array<std::vector<float>, 5> out, expected;
      for (uint32_t j = 0; j < 5; ++j) {
        out[j].resize(block);
        expected[j].resize(block);
      }
      uint32_t index = 0;
      for (uint32_t start = 0; start < kFrames; start += block, ++index) {
        set(PhaseGen::kFrequency, frequencyAt(index));
        if (start >= 20000 && start < 20000 + block) {
          gen.Reset(false);
          reference.Reset(false);
        }
        set(PhaseGen::kOn, start >= 30000 && start < 31000 ? 0.f : 1.f);
        const uint32_t n = std::min(block, kFrames - start);
        auto run = [&](Module& module, std::array<std::vector<float>, 5>& o) {
          float* inputs[4] = {nullptr, nullptr, nullptr, nullptr};
          float* outputs[5] = {o[0].data(), o[1].data(), o[2].data(), o[3].data(), o[4].data()};
          ProcessContext context = ProcessContext{}.WithChannels(inputs, 4, outputs, 5);
          context.mNbFrames = n;
          RunChild(module, context);
        };
        run(reference, expected);
        run(gen, out);
        for (uint32_t j = 0; j < 5; ++j)
          for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(out[j][i], expected[j][i]))
                << "output " << j << ", frame " << start + i << ": " << out[j][i] << " against " << expected[j][i];
      }
    }
  }
}

} // namespace
} // namespace Norvane::dsp
