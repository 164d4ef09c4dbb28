// The biquad bank run four frames at a time with every group interleaved gives, bit for bit,
// what the group-by-group loop gave: in the analysis bank (one input for all sixteen bands) and
// the synthesis bank (sixteen inputs, "Shift" and "Width" moving every block), over a table of
// signals and block sizes, on every vector path of the machine; and in the bare bank with
// missing channels and with an output that is another channel's input.

#include "processor/AnalyzerFilterBank.h"
#include "processor/SynthesizerFilterBank.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/lumicore/vocoder/reference/AnalyzerFilterBank.h"
#include "tests/lumicore/vocoder/reference/Equivalence.h"
#include "tests/lumicore/vocoder/reference/SynthesizerFilterBank.h"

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

constexpr float kRate = 48000.f;

std::string Case(VectorPath path, SignalTable::Kind kind, uint32_t frames) {
  return std::string(::Norvane::Test::PathName(path)) + ", " + SignalTable::Name(kind) + ", " +
         std::to_string(frames) + " frames per block";
}

TEST(BiquadLanes, AnalysisBankMatchesTheGroupByGroupLoop) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    for (SignalTable::Kind kind : SignalTable::kKinds) {
      for (uint32_t frames : {4u, 7u, 48u, 4096u}) {
        SCOPED_TRACE(Case(path, kind, frames));
        AnalyzerFilterBank current;
        Reference::AnalyzerFilterBank reference;
        current.Prepare(kRate, frames);
        reference.Prepare(kRate, frames);
        ChannelSet in(1, frames), currentOut(16, frames), referenceOut(16, frames);
        SignalTable signal(kind, 1, kRate);
        const uint32_t blocks = frames == 4096u ? 6 : 12000 / frames;
        for (uint32_t b = 0; b < blocks; ++b) {
          for (uint32_t i = 0; i < frames; ++i)
            in[0][i] = 3.f * signal.At(0, uint64_t{b} * frames + i);
          auto currentContext = MakeContext(in.Pointers(), 1, currentOut.Pointers(), 16, frames);
          auto referenceContext = MakeContext(in.Pointers(), 1, referenceOut.Pointers(), 16, frames);
          dsp::RunChild(current, currentContext);
          dsp::RunChild(reference, referenceContext);
          for (uint32_t k = 0; k < 16; ++k)
            ASSERT_EQ(FirstDifference(currentOut[k], referenceOut[k], frames), -1) << "band " << k << ", block " << b;
        }
      }
    }
  }
}

TEST(BiquadLanes, SynthesisBankMatchesTheGroupByGroupLoop) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    for (SignalTable::Kind kind : SignalTable::kKinds) {
      for (uint32_t frames : {4u, 7u, 48u, 4096u}) {
        SCOPED_TRACE(Case(path, kind, frames));
        SynthesizerFilterBank current;
        Reference::SynthesizerFilterBank reference;
        current.Prepare(kRate, frames);
        reference.Prepare(kRate, frames);
        ChannelSet in(16, frames), currentOut(1, frames), referenceOut(1, frames);
        SignalTable signal(kind, 16, kRate);
        ::Norvane::Test::TestNoise moves(99u);
        const uint32_t blocks = frames == 4096u ? 6 : 12000 / frames;
        for (uint32_t b = 0; b < blocks; ++b) {
          for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t i = 0; i < frames; ++i)
              in[k][i] = signal.At(k, uint64_t{b} * frames + i);
          // "Shift" and "Width" set or modulated anew every block.
          const float shift = moves.Next(), width = moves.Next(), modulation = moves.Next(0.3f);
          const bool modulated = moves.Next() > 0.f;
          ModulationBuffer shiftModulation(frames, modulation, modulated), widthModulation(frames, -modulation, true);
          std::vector<float*> inputs(in.Pointers(), in.Pointers() + 16);
          inputs.push_back(shiftModulation.Data());
          inputs.push_back(widthModulation.Data());
          for (dsp::Module* bank : {static_cast<dsp::Module*>(&current), static_cast<dsp::Module*>(&reference)}) {
            bank->SetParameterPlain(SynthesizerFilterBank::kShiftId, shift);
            bank->SetParameterPlain(SynthesizerFilterBank::kWidthId, width);
          }
          auto currentContext = MakeContext(inputs.data(), 18, currentOut.Pointers(), 1, frames);
          auto referenceContext = MakeContext(inputs.data(), 18, referenceOut.Pointers(), 1, frames);
          dsp::RunChild(current, currentContext);
          dsp::RunChild(reference, referenceContext);
          ASSERT_EQ(FirstDifference(currentOut[0], referenceOut[0], frames), -1) << "block " << b;
        }
      }
    }
  }
}

// The bare bank with the analysis layout, on buffers wired by `wire`.
template <class Wire>
void ExpectBareBanksAgree(Wire wire) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    SCOPED_TRACE(::Norvane::Test::PathName(path));
    AnalyzerFilterBank current;
    Reference::AnalyzerFilterBank reference;
    current.Prepare(kRate, kFrames);
    reference.Prepare(kRate, kFrames);
    ChannelSet currentBuffers(33, kFrames), referenceBuffers(33, kFrames);
    std::vector<float*> currentIn, currentOut, referenceIn, referenceOut;
    wire(currentBuffers, currentIn, currentOut);
    wire(referenceBuffers, referenceIn, referenceOut);
    SignalTable signal(SignalTable::Kind::SpeechBursts, 16, kRate);
    for (uint32_t b = 0; b < 100; ++b) {
      for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t i = 0; i < kFrames; ++i)
          currentBuffers[k][i] = referenceBuffers[k][i] = signal.At(k, uint64_t{b} * kFrames + i);
      auto currentContext = MakeContext(currentIn.data(), 16, currentOut.data(), 16, kFrames);
      auto referenceContext = MakeContext(referenceIn.data(), 16, referenceOut.data(), 16, kFrames);
      dsp::RunChild(current.GetBank(), currentContext);
      dsp::RunChild(reference.GetBank(), referenceContext);
      for (uint32_t k = 0; k < 33; ++k)
        ASSERT_EQ(FirstDifference(currentBuffers[k], referenceBuffers[k], kFrames), -1) << "buffer " << k << ", block " << b;
    }
  }
}

TEST(BiquadLanes, BareBankMatchesWithMissingAndSharedBuffers) {
  // Buffers 0-15 inputs, 16-31 outputs, 32 spare.
  // Every channel in place on its own buffer.
  ExpectBareBanksAgree([](ChannelSet& buffers, std::vector<float*>& in, std::vector<float*>& out) {
    for (uint32_t k = 0; k < 16; ++k) {
      in.push_back(buffers[k]);
      out.push_back(buffers[k]);
    }
  });
  // Channel 9's output is channel 2's input and channel 1 writes channel 14's input.
  ExpectBareBanksAgree([](ChannelSet& buffers, std::vector<float*>& in, std::vector<float*>& out) {
    for (uint32_t k = 0; k < 16; ++k) {
      in.push_back(buffers[k]);
      out.push_back(buffers[16 + k]);
    }
    out[9] = buffers[2];
    out[1] = buffers[14];
  });
  // Missing inputs and outputs.
  ExpectBareBanksAgree([](ChannelSet& buffers, std::vector<float*>& in, std::vector<float*>& out) {
    for (uint32_t k = 0; k < 16; ++k) {
      in.push_back(k == 5 ? nullptr : buffers[k]);
      out.push_back(k == 11 ? nullptr : buffers[16 + k]);
    }
  });
}

} // namespace
} // namespace Norvane::Processor
