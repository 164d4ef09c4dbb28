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
      for (dsp::Module* vocoder :
           {static_cast<dsp::Module*>(&current.vocoder), static_cast<dsp::Module*>(&reference.vocoder)}) {
        vocoder->SetParameter(kOwn + BodeDozadaz::kWet, wet);
        vocoder->SetParameter(BodeDozadazMono::kBalanceId, balance);
        vocoder->SetParameter(BodeDozadazMono::kRectifiersId + AnalyzerRectifiers::kAttackId, attack);
        vocoder->SetParameter(BodeDozadazMono::kChildParamCount + BodeDozadazMono::kUnvoicedMode, mode);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::kActivated, switches);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::SwitchIndex(3, 9), switches);
        vocoder->SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::SwitchIndex(12, 2), 1.f - switches);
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

} // namespace
} // namespace Norvane::Processor
