// The carrier voice against its earlier form, bit for bit, while oscillator 2 moves between
// resting unheard and being heard or read (its volume, waveform, shape, FM amount and sync change
// over the run) and oscillator 1's shaper drive glides, settles and folds, over block sizes from 4
// to 4096, with notes restarted on the way.

#include "processor/Oscillators.h"

#include "tests/lumicore/carriervoice/reference/Oscillators.h"
#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using V = Oscillators;

using ::Norvane::Test::SameBits;

// One change of the voice's parameters (normalised) at a frame of the run.
struct Step {
  uint32_t frame;
  uint32_t id;
  float value;
};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

std::vector<Scenario> Scenarios() {
  const float triangle = 0.f, saw = 1.f / 3.f, square = 2.f / 3.f;
  return {
      {"volume rises and falls again", {{6000, V::kOsc2Volume, 0.8f}, {12000, V::kOsc2Volume, 0.f}}},
      {"FM on and off while unheard", {{5000, V::kFMAmount, 0.3f}, {11000, V::kFMAmount, 0.f}}},
      {"sync on while unheard", {{4000, V::kSync, 1.f}, {9000, V::kSync, 0.f}}},
      {"shape glides while unheard",
       {{3000, V::kOsc2Shape, 0.7f}, {7000, V::kOsc2Shape, 0.1f}, {7020, V::kOsc2Volume, 0.6f}}},
      {"waveform changes while unheard",
       {{3000, V::kOsc2Waveform, saw}, {6000, V::kOsc2Waveform, square}, {9000, V::kOsc2Waveform, triangle},
        {12000, V::kOsc2Volume, 1.f}}},
      {"oscillator 1's shape glides, folds and changes waveform",
       {{2000, V::kOsc1Shape, 0.6f}, {6000, V::kOsc1Shape, 1.f}, {9000, V::kOsc1Shape, 0.05f},
        {10000, V::kOsc1Waveform, triangle}, {11000, V::kOsc1Shape, 1.f}, {14000, V::kOsc1Waveform, saw}}},
      {"detuned and untracked", {{2000, V::kOsc2KeyTrack, 0.f}, {2000, V::kOsc2Coarse, 0.7f},
                                 {10000, V::kOsc2Volume, 0.5f}}},
  };
}

TEST(OscillatorsEquivalence, MatchesTheEarlierVoiceBitForBit) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 16000;
  for (const Scenario& scenario : Scenarios()) {
    for (uint32_t block : {4u, 8u, 12u, 44u, 256u, 4096u}) {
      SCOPED_TRACE(scenario.name + ", block " + std::to_string(block));
      V voice;
      Reference::Oscillators reference;
      auto set = [&](uint32_t id, float value) {
        voice.SetParameter(id, value);
        reference.SetParameter(id, value);
      };
      set(V::kOsc1Coarse, 0.5f);
      set(V::kOsc2Coarse, 0.5f);
      set(V::kOsc2Fine, 0.5f);
      set(V::kOsc1Volume, 1.f);
      set(V::kOsc2Volume, 0.f);
      set(V::kOsc2KeyTrack, 1.f);
      set(V::kOsc1Waveform, 1.f / 3.f);
      set(dsp::ADSR::kAttack, 0.f);
      voice.Prepare(48000.f, block);
      reference.Prepare(48000.f, block);
      auto play = [&](float hertz) {
        voice.SetParameterPlain(V::kFrequency, hertz);
        reference.SetParameterPlain(V::kFrequency, hertz);
        voice.Reset(false);
        reference.Reset(false);
        for (float gate : {0.f, 1.f}) {
          voice.GetADSR().SetParameter(dsp::ADSR::kGateIn, gate);
          reference.GetADSR().SetParameter(dsp::ADSR::kGateIn, gate);
        }
      };
      play(220.f);
      std::array<float*, V::kNbInputs> inputs{};
      std::vector<float> left(block), right(block), refLeft(block), refRight(block);
      size_t next = 0;
      for (uint32_t start = 0; start < kFrames; start += block) {
        for (; next < scenario.steps.size() && scenario.steps[next].frame <= start; ++next)
          set(scenario.steps[next].id, scenario.steps[next].value);
        if (start <= 8000 && start + block > 8000)
          play(331.f);
        const uint32_t n = std::min(block, kFrames - start);
        auto run = [&](dsp::Module& module, float* l, float* r) {
          float* outputs[2] = {l, r};
          dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs.data(), V::kNbInputs, outputs, 2);
          context.mNbFrames = n;
          dsp::RunChild(module, context);
        };
        run(reference, refLeft.data(), refRight.data());
        run(voice, left.data(), right.data());
        for (uint32_t i = 0; i < n; ++i) {
          ASSERT_TRUE(SameBits(left[i], refLeft[i]))
              << "frame " << start + i << ": " << left[i] << " against " << refLeft[i];
          ASSERT_TRUE(SameBits(right[i], refRight[i])) << "right, frame " << start + i;
        }
      }
    }
  }
}

} // namespace
} // namespace Norvane::Processor
