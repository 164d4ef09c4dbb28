// The vocoder's neighbours of the followers, rewritten to leave branches and divisions out of
// their per-sample loops, give bit for bit what they gave: the VCA gate (currents first, the
// clipper four frames at a time, the hand-over division only where the mode changes), the
// synthesis VCA bank (the carriers saturated once for all bands), the HF channel, the hiss/buzz
// discriminator and the noise/carrier balance; over switching, ramping and non-finite controls,
// parameter changes every block, block sizes 4 to 4096 and buffers that overlap.

#include "processor/SynthesizerVCABank.h"
#include "processor/VCAGate.h"
#include "processor/VoicingDetectors.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/lumicore/vocoder/reference/Equivalence.h"
#include "tests/lumicore/vocoder/reference/SynthesizerVCABank.h"
#include "tests/lumicore/vocoder/reference/VCAGate.h"
#include "tests/lumicore/vocoder/reference/VoicingDetectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::FirstDifference;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::RunSideBySide;
using ::Norvane::Test::SignalTable;
using ::Norvane::Test::TestNoise;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlockSizes[] = {4, 7, 48, 4096};

uint32_t BlocksFor(uint32_t frames) { return frames >= 4096 ? 4 : 12000 / frames; }

// Gate controls: held at either rail, flipping at random, ramping slowly through the curved
// part of the current law, or not a number now and then.
enum class Control { Open, Flipping, Ramp, NotANumber };
constexpr Control kControls[] = {Control::Open, Control::Flipping, Control::Ramp, Control::NotANumber};

float ControlAt(Control kind, uint64_t t, TestNoise& noise) {
  switch (kind) {
  case Control::Open: return -15.f;
  case Control::Flipping: return noise.Next() > 0.6f ? 15.f : (noise.Next() > 0.f ? -15.f : 1.f);
  case Control::Ramp: return -3.f + 4.f * static_cast<float>((t / 7) % 1000) / 1000.f;
  case Control::NotANumber: return t % 613 == 5 ? std::numeric_limits<float>::quiet_NaN() : (t / 300) % 2 ? 15.f : -15.f;
  }
  return 0.f;
}

template <class Gate>
void SetUpGate(Gate& gate) {
  gate.SetParameterPlain(VCAGate::kPot, 0.05178f);
  gate.mInputScale = 12.019231f;
  gate.mOutputScale = 20000.f;
}

TEST(UnvoicedPathLanes, VCAGateMatches) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (SignalTable::Kind kind : {SignalTable::Kind::SpeechBursts, SignalTable::Kind::FullScale,
                                 SignalTable::Kind::NonFinite, SignalTable::Kind::DenormalRange}) {
    for (Control control : kControls) {
      for (uint32_t frames : kBlockSizes) {
        SCOPED_TRACE(SignalTable::Name(kind) + ", control " + std::to_string(static_cast<int>(control)) + ", " +
                     std::to_string(frames) + " frames");
        VCAGate current;
        Reference::VCAGate reference;
        SetUpGate(current);
        SetUpGate(reference);
        current.Prepare(kRate, frames);
        reference.Prepare(kRate, frames);
        SignalTable audio(kind, 1, kRate);
        TestNoise noise(31u), times(7u);
        EXPECT_TRUE(RunSideBySide(
            current, reference, 2, 1, frames, BlocksFor(frames),
            [&](uint32_t block, ChannelSet& in) {
              for (uint32_t i = 0; i < frames; ++i) {
                const uint64_t t = uint64_t{block} * frames + i;
                in[0][i] = 5.f * audio.At(0, t);
                in[1][i] = ControlAt(control, t, noise);
              }
            },
            [&](dsp::Module& a, dsp::Module& b, uint32_t block) {
              if (block % 3 != 1)
                return;
              const float attack = 1.f + 1500.f * (0.5f + 0.5f * times.Next());
              const float release = 1.f + 40.f * (0.5f + 0.5f * times.Next());
              const float pot = 0.5f + 0.5f * times.Next();
              for (dsp::Module* gate : {&a, &b}) {
                gate->SetParameterPlain(VCAGate::kFcGateAttack, attack);
                gate->SetParameterPlain(VCAGate::kFcGateRelease, release);
                gate->SetParameter(VCAGate::kPot, pot);
              }
            }));
        EXPECT_TRUE(::Norvane::Test::SameBits(current.GetLastGateCurrent(), reference.GetLastGateCurrent()));
      }
    }
  }
}

TEST(UnvoicedPathLanes, VCAGateWithOverlappingBuffersMatches) {
  // In place on the audio, and written one frame ahead into its own control.
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  for (bool shifted : {false, true}) {
    VCAGate current;
    Reference::VCAGate reference;
    SetUpGate(current);
    SetUpGate(reference);
    current.Prepare(kRate, kFrames);
    reference.Prepare(kRate, kFrames);
    ChannelSet currentBuffers(2, kFrames + 1), referenceBuffers(2, kFrames + 1);
    SignalTable audio(SignalTable::Kind::SpeechBursts, 1, kRate);
    TestNoise noise(5u);
    for (uint32_t block = 0; block < 200; ++block) {
      for (uint32_t i = 0; i <= kFrames; ++i) {
        currentBuffers[0][i] = referenceBuffers[0][i] = audio.At(0, uint64_t{block} * kFrames + i);
        currentBuffers[1][i] = referenceBuffers[1][i] = ControlAt(Control::Flipping, i, noise);
      }
      auto run = [&](dsp::Module& gate, ChannelSet& buffers) {
        float* inputs[2] = {buffers[0], buffers[1]};
        float* outputs[1] = {shifted ? buffers[1] + 1 : buffers[0]};
        auto context = MakeContext(inputs, 2, outputs, 1, kFrames);
        dsp::RunChild(gate, context);
      };
      run(current, currentBuffers);
      run(reference, referenceBuffers);
      for (uint32_t k = 0; k < 2; ++k)
        ASSERT_EQ(FirstDifference(currentBuffers[k], referenceBuffers[k], kFrames + 1), -1)
            << (shifted ? "shifted" : "in place") << ", buffer " << k << ", block " << block;
    }
  }
}

TEST(UnvoicedPathLanes, SynthesizerVCABankMatches) {
  // Controls: follower-like currents (some negative, some not a number), carriers from the table.
  ::Norvane::Test::DenormalFlushScope flush;
  for (SignalTable::Kind kind : SignalTable::kKinds) {
    for (uint32_t frames : kBlockSizes) {
      SCOPED_TRACE(SignalTable::Name(kind) + ", " + std::to_string(frames) + " frames");
      SynthesizerVCABank current;
      Reference::SynthesizerVCABank reference;
      current.Prepare(kRate, frames);
      reference.Prepare(kRate, frames);
      SignalTable carriers(kind, 2, kRate);
      SignalTable controls(SignalTable::Kind::SpeechBursts, 32, kRate);
      EXPECT_TRUE(RunSideBySide(
          current, reference, 34, 16, frames, BlocksFor(frames),
          [&](uint32_t block, ChannelSet& in) {
            for (uint32_t i = 0; i < frames; ++i) {
              const uint64_t t = uint64_t{block} * frames + i;
              for (uint32_t k = 0; k < 32; ++k)
                in[k][i] = 1e-5f * controls.At(k, t);
              in[32][i] = 4.f * carriers.At(0, t);
              in[33][i] = 15.f * carriers.At(1, t);
            }
          },
          [](dsp::Module&, dsp::Module&, uint32_t) {}));
    }
  }
}

TEST(UnvoicedPathLanes, SynthesizerVCABankWithSharedBuffersMatches) {
  // Band 3 writes over carrier A and band 8 over band 2's control: one band after the other.
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  SynthesizerVCABank current;
  Reference::SynthesizerVCABank reference;
  current.Prepare(kRate, kFrames);
  reference.Prepare(kRate, kFrames);
  ChannelSet currentBuffers(50, kFrames), referenceBuffers(50, kFrames);
  SignalTable signals(SignalTable::Kind::SpeechBursts, 34, kRate);
  for (uint32_t block = 0; block < 100; ++block) {
    for (uint32_t k = 0; k < 34; ++k)
      for (uint32_t i = 0; i < kFrames; ++i)
        currentBuffers[k][i] = referenceBuffers[k][i] = (k < 32 ? 1e-5f : 3.f) * signals.At(k, uint64_t{block} * kFrames + i);
    auto run = [&](dsp::Module& bank, ChannelSet& buffers) {
      float* outputs[16];
      for (uint32_t k = 0; k < 16; ++k)
        outputs[k] = buffers[34 + k];
      outputs[3] = buffers[32];
      outputs[8] = buffers[2];
      auto context = MakeContext(buffers.Pointers(), 34, outputs, 16, kFrames);
      dsp::RunChild(bank, context);
    };
    run(current, currentBuffers);
    run(reference, referenceBuffers);
    for (uint32_t k = 0; k < 50; ++k)
      ASSERT_EQ(FirstDifference(currentBuffers[k], referenceBuffers[k], kFrames), -1) << "buffer " << k << ", block " << block;
  }
}

TEST(UnvoicedPathLanes, HFChannelMatches) {
  // The modulator from the table, the control flipping; mode, level and gate corners moving.
  ::Norvane::Test::DenormalFlushScope flush;
  for (SignalTable::Kind kind : SignalTable::kKinds) {
    for (uint32_t frames : kBlockSizes) {
      SCOPED_TRACE(SignalTable::Name(kind) + ", " + std::to_string(frames) + " frames");
      HFChannel current;
      Reference::HFChannel reference;
      current.Prepare(kRate, frames);
      reference.Prepare(kRate, frames);
      SignalTable modulator(kind, 1, kRate);
      TestNoise noise(77u), moves(78u);
      EXPECT_TRUE(RunSideBySide(
          current, reference, 2, 1, frames, BlocksFor(frames),
          [&](uint32_t block, ChannelSet& in) {
            for (uint32_t i = 0; i < frames; ++i) {
              const uint64_t t = uint64_t{block} * frames + i;
              in[0][i] = 2.f * modulator.At(0, t);
              in[1][i] = ControlAt(Control::Flipping, t, noise);
            }
          },
          [&](dsp::Module& a, dsp::Module& b, uint32_t block) {
            const float level = 0.5f + 0.5f * moves.Next();
            const float mode = block % 7 == 3 ? 1.f : 0.f;
            const float attack = 1.f + 1500.f * (0.5f + 0.5f * moves.Next());
            const float release = 1.f + 40.f * (0.5f + 0.5f * moves.Next());
            for (dsp::Module* hf : {&a, &b}) {
              hf->SetParameter(HFChannel::kHFLevel, level);
              hf->SetParameter(HFChannel::kHFMode, mode);
              if (block % 5 == 0) {
                hf->SetParameterPlain(HFChannel::kAttackHF, attack);
                hf->SetParameterPlain(HFChannel::kReleaseHF, release);
              }
            }
          }));
    }
  }
}

TEST(UnvoicedPathLanes, HissBuzzDiscriminatorMatches) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (SignalTable::Kind kind : SignalTable::kKinds) {
    for (uint32_t frames : kBlockSizes) {
      SCOPED_TRACE(SignalTable::Name(kind) + ", " + std::to_string(frames) + " frames");
      HissBuzzDiscriminator current;
      Reference::HissBuzzDiscriminator reference;
      current.Prepare(kRate, frames);
      reference.Prepare(kRate, frames);
      SignalTable modulator(kind, 2, kRate);
      TestNoise moves(79u);
      EXPECT_TRUE(RunSideBySide(
          current, reference, 1, 2, frames, BlocksFor(frames),
          [&](uint32_t block, ChannelSet& in) {
            // Voiced stretches and hissy ones.
            for (uint32_t i = 0; i < frames; ++i) {
              const uint64_t t = uint64_t{block} * frames + i;
              in[0][i] = (t / 2400) % 2 == 0 ? 0.3f * modulator.At(0, t) : modulator.At(1, t) * 0.05f;
            }
          },
          [&](dsp::Module& a, dsp::Module& b, uint32_t block) {
            if (block % 4 != 2)
              return;
            const float trimmer = 0.5f + 0.5f * moves.Next();
            const float q = 0.5f + 0.2f * moves.Next();
            for (dsp::Module* discriminator : {&a, &b}) {
              discriminator->SetParameter(HissBuzzDiscriminator::kHissBuzzTrimmer, trimmer);
              discriminator->SetParameterPlain(HissBuzzDiscriminator::kQLP, q);
            }
          }));
    }
  }
}

TEST(UnvoicedPathLanes, NoiseCarrierBalanceMatches) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (uint32_t frames : kBlockSizes) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    NoiseCarrierBalance current;
    Reference::NoiseCarrierBalance reference;
    current.Prepare(kRate, frames);
    reference.Prepare(kRate, frames);
    SignalTable signals(SignalTable::Kind::SpeechBursts, 2, kRate);
    TestNoise moves(80u);
    // (The balance's modulation is covered end to end, in the stereo vocoder.)
    EXPECT_TRUE(RunSideBySide(
        current, reference, 2, 2, frames, BlocksFor(frames),
        [&](uint32_t block, ChannelSet& in) {
          for (uint32_t i = 0; i < frames; ++i) {
            const uint64_t t = uint64_t{block} * frames + i;
            in[0][i] = signals.At(0, t);
            in[1][i] = signals.At(1, t);
          }
        },
        [&](dsp::Module& a, dsp::Module& b, uint32_t block) {
          const float balance = 0.5f + 0.5f * moves.Next();
          for (dsp::Module* mix : {&a, &b}) {
            mix->SetParameter(NoiseCarrierBalance::kBalance, balance);
            mix->SetParameter(NoiseCarrierBalance::kNoiseMix, block % 10 < 5 ? 1.f : 0.f);
          }
        }));
  }
}

} // namespace
} // namespace Norvane::Processor
