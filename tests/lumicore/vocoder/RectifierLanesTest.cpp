// The sixteen followers run side by side give, sample for sample and bit for bit, what the
// one-band-at-a-time followers gave: over a table of signals and block sizes, with the times
// changed and modulated every block, on every vector path of the machine, with and without
// denormal flushing. Also: a reset or prepare brings every lane back to zero, buffers that
// overlap fall back to one band at a time, and NaN or infinity leave the envelopes finite.

#include "processor/AnalyzerRectifiers.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/lumicore/vocoder/reference/AnalyzerRectifiers.h"
#include "tests/lumicore/vocoder/reference/Equivalence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::FirstDifference;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::SameBits;
using ::Norvane::Test::SignalTable;

constexpr float kRate = 48000.f;
constexpr uint32_t kBands = 16;

// A bank and its own buffers: sixteen band inputs, the two time modulations, 32 outputs.
template <class Bank>
struct Rig {
  explicit Rig(uint32_t frames)
      : frames(frames), in(kBands, frames), out(2 * kBands, frames), attack(frames), release(frames) {
    for (uint32_t k = 0; k < kBands; ++k)
      inputs[k] = in[k];
    inputs[16] = attack.Data();
    inputs[17] = release.Data();
  }
  void Run() {
    auto context = MakeContext(inputs, 18, out.Pointers(), 2 * kBands, frames);
    dsp::RunChild(bank, context);
  }

  uint32_t frames;
  Bank bank;
  ChannelSet in, out;
  ModulationBuffer attack, release;
  float* inputs[18];
};

// Per block: new times and modulations (sometimes none, sometimes pinned), the same for both.
class Automation {
public:
  explicit Automation(uint32_t seed) : mNoise(seed) {}
  template <class A, class B>
  void Apply(A& a, B& b) {
    const float attack = 0.5f + 0.5f * mNoise.Next();
    const float release = 0.5f + 0.5f * mNoise.Next();
    const float attackModulation = mNoise.Next(0.7f);
    const float releaseModulation = mNoise.Next(0.7f);
    const bool attackOn = mNoise.Next() > -0.3f;
    const bool releaseOn = mNoise.Next() > 0.f;
    SetTimes(a, attack, release, attackModulation, releaseModulation, attackOn, releaseOn);
    SetTimes(b, attack, release, attackModulation, releaseModulation, attackOn, releaseOn);
  }

private:
  template <class R>
  static void SetTimes(R& rig, float attack, float release, float attackModulation, float releaseModulation,
                       bool attackOn, bool releaseOn) {
    rig.bank.SetParameter(AnalyzerRectifiers::kAttackId, attack);
    rig.bank.SetParameter(AnalyzerRectifiers::kReleaseId, release);
    rig.attack = ModulationBuffer(rig.frames, attackModulation, attackOn);
    rig.release = ModulationBuffer(rig.frames, releaseModulation, releaseOn);
    rig.inputs[16] = rig.attack.Data();
    rig.inputs[17] = rig.release.Data();
  }

  ::Norvane::Test::TestNoise mNoise;
};

// Runs the current bank and the reference side by side on one signal kind; the first mismatch
// is reported.
void ExpectSameAsReference(SignalTable::Kind kind, uint32_t frames, uint32_t totalFrames) {
  Rig<AnalyzerRectifiers> current(frames);
  Rig<Reference::AnalyzerRectifiers> reference(frames);
  current.bank.Prepare(kRate, frames);
  reference.bank.Prepare(kRate, frames);
  SignalTable signals(kind, kBands, kRate);
  Automation automation(4321u + frames);
  uint64_t time = 0;
  const uint32_t blocks = (totalFrames + frames - 1) / frames;
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t k = 0; k < kBands; ++k)
      for (uint32_t i = 0; i < frames; ++i)
        current.in[k][i] = reference.in[k][i] = signals.At(k, time + i);
    automation.Apply(current, reference);
    if (b == blocks / 2) { // a hard reset half way, a fresh prepare at three quarters
      current.bank.Reset(true);
      reference.bank.Reset(true);
    }
    if (b == 3 * blocks / 4 && b != blocks / 2) {
      current.bank.Prepare(kRate, frames);
      reference.bank.Prepare(kRate, frames);
    }
    current.Run();
    reference.Run();
    for (uint32_t c = 0; c < 2 * kBands; ++c) {
      const int64_t at = FirstDifference(current.out[c], reference.out[c], frames);
      ASSERT_EQ(at, -1) << "output " << c << " of block " << b << " at frame " << at << ": "
                        << current.out[c][at < 0 ? 0 : at] << " against " << reference.out[c][at < 0 ? 0 : at];
    }
    for (uint32_t k = 0; k < kBands; ++k)
      ASSERT_TRUE(SameBits(current.bank.GetBlockValues()[k], reference.bank.GetBlockValues()[k]))
          << "block value " << k << " of block " << b;
    time += frames;
  }
}

TEST(RectifierLanes, MatchTheOneBandFollowersBitForBit) {
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    for (SignalTable::Kind kind : SignalTable::kKinds) {
      // 4096 frames per block for a second, the smaller blocks for a quarter of one.
      for (uint32_t frames : {4u, 7u, 12u, 48u, 64u, 4096u}) {
        SCOPED_TRACE(std::string(::Norvane::Test::PathName(path)) + ", " + SignalTable::Name(kind) + ", " +
                     std::to_string(frames) + " frames per block");
        ::Norvane::Test::DenormalFlushScope flush;
        ExpectSameAsReference(kind, frames, frames == 4096u ? 49152u : 12000u);
      }
    }
    // The denormal range once more with the denormals computed, not flushed.
    SCOPED_TRACE(std::string(::Norvane::Test::PathName(path)) + ", denormals not flushed");
    ExpectSameAsReference(SignalTable::Kind::DenormalRange, 48, 16000);
  }
}

TEST(RectifierLanes, ResetAndPrepareBringEveryLaneToZero) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    SCOPED_TRACE(::Norvane::Test::PathName(path));
    for (bool prepare : {false, true}) {
      Rig<AnalyzerRectifiers> used(kFrames), fresh(kFrames);
      used.bank.Prepare(kRate, kFrames);
      fresh.bank.Prepare(kRate, kFrames);
      SignalTable loud(SignalTable::Kind::FullScale, kBands, kRate);
      for (uint32_t b = 0; b < 100; ++b) {
        for (uint32_t k = 0; k < kBands; ++k)
          for (uint32_t i = 0; i < kFrames; ++i)
            used.in[k][i] = 20.f * loud.At(k, b * kFrames + i);
        used.Run();
      }
      ASSERT_GT(used.out[3][kFrames - 1], 0.f);
      if (prepare)
        used.bank.Prepare(kRate, kFrames);
      else
        used.bank.Reset(true);
      for (uint32_t k = 0; k < kBands; ++k)
        EXPECT_EQ(used.bank.GetBlockValues()[k], 0.f);
      // From then on the used bank is indistinguishable from a fresh one.
      SignalTable speech(SignalTable::Kind::SpeechBursts, kBands, kRate);
      for (uint32_t b = 0; b < 50; ++b) {
        for (uint32_t k = 0; k < kBands; ++k)
          for (uint32_t i = 0; i < kFrames; ++i)
            used.in[k][i] = fresh.in[k][i] = speech.At(k, b * kFrames + i);
        used.Run();
        fresh.Run();
        for (uint32_t c = 0; c < 2 * kBands; ++c)
          ASSERT_EQ(FirstDifference(used.out[c], fresh.out[c], kFrames), -1) << "output " << c << ", block " << b;
      }
    }
  }
}

TEST(RectifierLanes, OverlappingBuffersRunOneBandAfterTheOther) {
  // Band 1 reads what band 0's envelope output writes, and band 3's level output is shifted one
  // frame into its own input: only the one-band order gives what the followers always gave.
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  Rig<AnalyzerRectifiers> current(kFrames);
  Rig<Reference::AnalyzerRectifiers> reference(kFrames);
  auto wire = [](auto& rig, std::vector<float*>& outputs, ChannelSet& shifted) {
    outputs.assign(rig.out.Pointers(), rig.out.Pointers() + 2 * kBands);
    outputs[0] = rig.in[1];
    rig.inputs[3] = shifted[0];
    outputs[kBands + 3] = shifted[0] + 1;
  };
  ChannelSet currentShift(1, kFrames + 1), referenceShift(1, kFrames + 1);
  std::vector<float*> currentOutputs, referenceOutputs;
  wire(current, currentOutputs, currentShift);
  wire(reference, referenceOutputs, referenceShift);
  current.bank.Prepare(kRate, kFrames);
  reference.bank.Prepare(kRate, kFrames);
  SignalTable speech(SignalTable::Kind::SpeechBursts, kBands, kRate);
  for (uint32_t b = 0; b < 200; ++b) {
    for (uint32_t k = 0; k < kBands; ++k)
      for (uint32_t i = 0; i < kFrames; ++i) {
        const float x = 5.f * speech.At(k, b * kFrames + i);
        current.in[k][i] = reference.in[k][i] = x;
        if (k == 3)
          currentShift[0][i] = referenceShift[0][i] = x;
      }
    auto currentContext = MakeContext(current.inputs, 18, currentOutputs.data(), 2 * kBands, kFrames);
    auto referenceContext = MakeContext(reference.inputs, 18, referenceOutputs.data(), 2 * kBands, kFrames);
    dsp::RunChild(current.bank, currentContext);
    dsp::RunChild(reference.bank, referenceContext);
    for (uint32_t c = 0; c < 2 * kBands; ++c)
      ASSERT_EQ(FirstDifference(currentOutputs[c], referenceOutputs[c], kFrames), -1) << "output " << c;
    ASSERT_EQ(FirstDifference(currentShift[0], referenceShift[0], kFrames + 1), -1);
  }
}

TEST(RectifierLanes, NaNAndInfinityLeaveTheEnvelopesFinite) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr uint32_t kFrames = 48;
  for (VectorPath path : ::Norvane::Test::SupportedVectorPaths()) {
    ::Norvane::Test::VectorPathScope pathScope(path);
    SCOPED_TRACE(::Norvane::Test::PathName(path));
    Rig<AnalyzerRectifiers> rig(kFrames);
    rig.bank.Prepare(kRate, kFrames);
    SignalTable speech(SignalTable::Kind::SpeechBursts, kBands, kRate);
    for (uint32_t b = 0; b < 400; ++b) {
      for (uint32_t k = 0; k < kBands; ++k)
        for (uint32_t i = 0; i < kFrames; ++i)
          rig.in[k][i] = speech.At(k, b * kFrames + i);
      if (b == 100) { // one band a NaN, another an infinity, a third both
        rig.in[2][5] = std::nanf("");
        rig.in[9][17] = INFINITY;
        rig.in[14][3] = -INFINITY;
        rig.in[14][4] = std::nanf("");
      }
      rig.Run();
      if (b <= 101)
        continue;
      for (uint32_t c = 0; c < 2 * kBands; ++c)
        for (uint32_t i = 0; i < kFrames; ++i)
          ASSERT_TRUE(std::isfinite(rig.out[c][i])) << "output " << c << ", block " << b << ", frame " << i;
    }
  }
}

} // namespace
} // namespace Norvane::Processor
