// The stereo vocoder as a whole, current code against the reference copy: every output sample
// and every reading bit for bit, over seconds of speech-like and hissy modulators, a noise
// carrier, every modulation input routed and moving, parameters changing, resets, on every
// vector path of the machine and at several block sizes.

#include "processor/BodeDozadaz.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/lumicore/vocoder/reference/BodeDozadaz.h"
#include "tests/lumicore/vocoder/reference/Equivalence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::FirstDifference;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::SignalTable;
using ::Norvane::Test::TestNoise;

constexpr float kRate = 48000.f;
constexpr uint32_t kOwn = BodeDozadaz::kChildParamCount;

template <class Vocoder>
struct Rig {
  explicit Rig(uint32_t frames) : frames(frames), in(2, frames), aux(2, frames), out(6, frames) {
    for (uint32_t k = 0; k < 9; ++k)
      modulations.emplace_back(frames, 0.f, true);
  }
  void Run() {
    float* inputs[11] = {in[0], in[1]};
    for (uint32_t k = 0; k < 9; ++k)
      inputs[2 + k] = modulations[k].Data();
    auto context = MakeContext(inputs, 11, out.Pointers(), 6, frames);
    context.mAuxInputs = aux.Pointers();
    context.mNbAuxInputs = 2;
    dsp::RunChild(vocoder, context);
  }

  uint32_t frames;
  Vocoder vocoder;
  ChannelSet in, aux, out;
  std::vector<ModulationBuffer> modulations;
};

void ExpectSameVocoder(uint32_t frames, double seconds) {
  ::Norvane::Test::DenormalFlushScope flush;
  Rig<BodeDozadaz> current(frames);
  Rig<Reference::BodeDozadaz> reference(frames);
  for (dsp::Module* vocoder : {static_cast<dsp::Module*>(&current.vocoder), static_cast<dsp::Module*>(&reference.vocoder)}) {
    vocoder->SetParameterPlain(BodeDozadazMono::kPreampId, -10.f);
    vocoder->SetParameterPlain(BodeDozadazMono::kCarrierPreampId, -20.f);
    vocoder->SetParameter(BodeDozadazMono::kHFChannelId + HFChannel::kHFLevel, 0.6f);
    vocoder->Prepare(kRate, frames);
  }
  // The channels' noise sources draw the same sequence in both.
  for (uint32_t k = 0; k < 2; ++k) {
    current.vocoder.GetChannel(k).GetNoiseGenerator().SetSeed(1234u + k);
    reference.vocoder.GetChannel(k).GetNoiseGenerator().SetSeed(1234u + k);
  }
  SignalTable speech(SignalTable::Kind::SpeechBursts, 2, kRate);
  SignalTable loud(SignalTable::Kind::FullScale, 1, kRate);
  TestNoise carrier(3u), moves(4u);
  const uint32_t blocks = static_cast<uint32_t>(seconds * kRate) / frames;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint64_t start = uint64_t{b} * frames;
    const bool hiss = (start / 24000) % 3 == 2;
    for (uint32_t i = 0; i < frames; ++i) {
      const float c = carrier.Next(0.5f);
      const float m0 = hiss ? 0.3f * loud.At(0, start + i) : speech.At(0, start + i);
      const float m1 = speech.At(1, start + i);
      current.in[0][i] = reference.in[0][i] = c;
      current.in[1][i] = reference.in[1][i] = -c;
      current.aux[0][i] = reference.aux[0][i] = m0;
      current.aux[1][i] = reference.aux[1][i] = m1;
    }
    // Every modulation input routed in turn and moving; parameters now and then.
    for (uint32_t k = 0; k < 9; ++k) {
      const bool active = (b / 50 + k) % 3 != 0;
      const float value = 0.3f * moves.Next();
      current.modulations[k] = ModulationBuffer(frames, value, active);
      reference.modulations[k] = ModulationBuffer(frames, value, active);
    }
    if (b % 40 == 0) {
      const float wet = 0.5f + 0.5f * moves.Next();
      const float balance = 0.5f + 0.5f * moves.Next();
      const float attack = 0.5f + 0.5f * moves.Next();
      const float mode = b % 80 == 0 ? 1.f : 0.f;
      const float switches = b % 120 == 40 ? 1.f : 0.f;
      const float bandGain = 0.5f + 0.5f * moves.Next();
      for (dsp::Module* vocoder :
           {static_cast<dsp::Module*>(&current.vocoder), static_cast<dsp::Module*>(&reference.vocoder)}) {
        vocoder->SetParameter(kOwn + BodeDozadaz::kWet, wet);
        vocoder->SetParameter(BodeDozadazMono::kBalanceId, balance);
        vocoder->SetParameter(BodeDozadazMono::kRectifiersId + AnalyzerRectifiers::kAttackId, attack);
        vocoder->SetParameter(BodeDozadazMono::kChildParamCount + BodeDozadazMono::kUnvoicedMode, mode);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::kActivated, switches);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::SwitchIndex(3, 9), switches);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::SwitchIndex(12, 2), 1.f - switches);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::kGainBand + 3, bandGain);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::kGainBand + 7, b % 80 == 0 ? 0.9f : 1.f);
      }
    }
    if (b == blocks / 2) {
      current.vocoder.Reset(true);
      reference.vocoder.Reset(true);
    }
    current.Run();
    reference.Run();
    for (uint32_t k = 0; k < 6; ++k) {
      const int64_t at = FirstDifference(current.out[k], reference.out[k], frames);
      ASSERT_EQ(at, -1) << "output " << k << " of block " << b << " at frame " << at;
    }
    for (uint32_t r = 1; r < BodeDozadaz::kOwnParamCount; ++r)
      ASSERT_TRUE(::Norvane::Test::SameBits(current.vocoder.GetParameter(kOwn + r),
                                            reference.vocoder.GetParameter(kOwn + r)))
          << "reading " << r << " of block " << b;
  }
}

TEST(StereoVocoderLanes, MatchesTheOneBandAtATimeVocoderBitForBit) {
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    for (uint32_t frames : {12u, 48u, 4096u}) {
      SCOPED_TRACE(std::string(::Norvane::Test::PathName(path)) + ", " + std::to_string(frames) + " frames");
      ExpectSameVocoder(frames, frames == 48u ? 2.5 : 1.0);
    }
  }
}

// Host buffers wired by `wire`(buffers, inputs, aux, outputs) over 16 buffers of one block plus
// one frame (0-1 carrier, 2-3 modulator, 4-9 outputs, the rest spare), the same for both.
template <class Wire>
void ExpectSameWithWiring(Wire wire) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  BodeDozadaz current;
  Reference::BodeDozadaz reference;
  for (dsp::Module* vocoder : {static_cast<dsp::Module*>(&current), static_cast<dsp::Module*>(&reference)}) {
    vocoder->SetParameter(kOwn + BodeDozadaz::kWet, 0.7f);
    vocoder->Prepare(kRate, kFrames);
  }
  for (uint32_t k = 0; k < 2; ++k) {
    current.GetChannel(k).GetNoiseGenerator().SetSeed(99u + k);
    reference.GetChannel(k).GetNoiseGenerator().SetSeed(99u + k);
  }
  ChannelSet currentBuffers(16, kFrames + 1), referenceBuffers(16, kFrames + 1);
  ModulationBuffer modulation(kFrames, 0.f, false);
  SignalTable speech(SignalTable::Kind::SpeechBursts, 2, kRate);
  TestNoise carrier(8u);
  for (uint32_t b = 0; b < 300; ++b) {
    for (uint32_t i = 0; i <= kFrames; ++i) {
      const float c = carrier.Next(0.5f);
      const float m0 = speech.At(0, uint64_t{b} * kFrames + i), m1 = speech.At(1, uint64_t{b} * kFrames + i);
      for (ChannelSet* buffers : {&currentBuffers, &referenceBuffers}) {
        (*buffers)[0][i] = c;
        (*buffers)[1][i] = 0.5f * c;
        (*buffers)[2][i] = m0;
        (*buffers)[3][i] = m1;
      }
    }
    auto run = [&](dsp::Module& vocoder, ChannelSet& buffers) {
      float* inputs[11];
      float* aux[2];
      float* outputs[6];
      wire(buffers, inputs, aux, outputs);
      for (uint32_t k = 2; k < 11; ++k)
        inputs[k] = modulation.Data();
      auto context = MakeContext(inputs, 11, outputs, 6, kFrames);
      context.mAuxInputs = aux;
      context.mNbAuxInputs = 2;
      dsp::RunChild(vocoder, context);
    };
    run(current, currentBuffers);
    run(reference, referenceBuffers);
    for (uint32_t k = 0; k < 16; ++k)
      ASSERT_EQ(FirstDifference(currentBuffers[k], referenceBuffers[k], kFrames + 1), -1)
          << "buffer " << k << " after block " << b;
  }
}

TEST(StereoVocoderLanes, SharedHostBuffersMatch) {
  const auto plain = [](ChannelSet& buffers, float** inputs, float** aux, float** outputs) {
    inputs[0] = buffers[0];
    inputs[1] = buffers[1];
    aux[0] = buffers[2];
    aux[1] = buffers[3];
    for (uint32_t k = 0; k < 6; ++k)
      outputs[k] = buffers[4 + k];
  };
  {
    SCOPED_TRACE("each channel in place on its own inputs");
    ExpectSameWithWiring([&](ChannelSet& buffers, float** inputs, float** aux, float** outputs) {
      plain(buffers, inputs, aux, outputs);
      outputs[0] = buffers[0];
      outputs[1] = buffers[1];
      outputs[4] = buffers[2];
      outputs[5] = buffers[3];
    });
  }
  {
    SCOPED_TRACE("the left vocoded output over the right modulator");
    ExpectSameWithWiring([&](ChannelSet& buffers, float** inputs, float** aux, float** outputs) {
      plain(buffers, inputs, aux, outputs);
      outputs[0] = buffers[3];
    });
  }
  {
    // (Buffer 10 holds a copy of the carrier one frame on.)
    SCOPED_TRACE("the left modulator preamp one frame behind over the left carrier");
    ExpectSameWithWiring([&](ChannelSet& buffers, float** inputs, float** aux, float** outputs) {
      plain(buffers, inputs, aux, outputs);
      std::copy(buffers[0], buffers[0] + 48, buffers[10] + 1);
      inputs[0] = buffers[10] + 1;
      outputs[4] = buffers[10];
    });
  }
}

} // namespace
} // namespace Norvane::Processor
