#include "dsp/Compressor.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace rig = ::Norvane::Test;

namespace Norvane::dsp {
namespace {

using rig::Signal;
using C = Compressor;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

float Amplitude(double dbfs) { return static_cast<float>(std::pow(10.0, dbfs / 20.0)); }

// A compressor at full wet and unity output gain, prepared at 48 kHz.
struct CompressorRig {
  explicit CompressorRig(float threshold = -20.f, float ratio = 4.f) {
    compressor.SetParameterPlain(C::kWet, 1.f);
    compressor.SetParameterPlain(C::kOutputGain, 0.f);
    compressor.SetParameterPlain(C::kInputGain, 0.f);
    compressor.SetParameterPlain(C::kThreshold, threshold);
    compressor.SetParameterPlain(C::kRatio, ratio);
    compressor.SetParameterPlain(C::kAttack, 0.01f);
    compressor.SetParameterPlain(C::kRelease, 1.f);
    compressor.Prepare(kRate, kBlock);
  }
  std::vector<Signal> Run(const std::vector<Signal>& inputs, uint32_t outputs = 2,
                          const std::function<void(uint32_t, rig::BlockChannels&)>& before = {}) {
    return rig::Render(compressor, inputs, outputs, kBlock, before);
  }
  C compressor;
};

// Gain reduction in dB of the last frame of a constant input.
double SettledReduction(CompressorRig& rig, double inputDb) {
  const Signal in(9600, Amplitude(inputDb));
  const auto out = rig.Run({in, in});
  return -rig::Db(out[0].back() / in.back());
}

Signal Steps(std::initializer_list<std::pair<double, size_t>> parts) {
  Signal signal;
  for (auto [db, length] : parts)
    signal.insert(signal.end(), length, Amplitude(db));
  return signal;
}

TEST(CompressorStaticCurve, HardAndSoftKneeTable) {
  const double inputs[] = {-30, -25, -20, -15, -10, 0};
  const double hard[] = {0, 0, 0, 3.75, 7.5, 15};
  const double soft[] = {0, 0, 0.9375, 3.75, 7.5, 15};
  for (int k = 0; k < 6; ++k) {
    CompressorRig hardRig;
    EXPECT_NEAR(SettledReduction(hardRig, inputs[k]), hard[k], 0.01) << inputs[k] << " dBFS, knee 0";
    CompressorRig softRig;
    softRig.compressor.SetParameterPlain(C::kKneeWidth, 10.f);
    EXPECT_NEAR(SettledReduction(softRig, inputs[k]), soft[k], 0.01) << inputs[k] << " dBFS, knee 10";
  }
}

TEST(CompressorStaticCurve, RatioOneInfiniteRatioAndFloor) {
  CompressorRig unity(-20.f, 1.f);
  EXPECT_NEAR(SettledReduction(unity, 0.0), 0.0, 1e-4);

  for (double input : {-15.0, -10.0, 0.0}) {
    CompressorRig limiter;
    limiter.compressor.SetParameterPlain(C::kRatioInfinite, 1.f);
    EXPECT_NEAR(input - SettledReduction(limiter, input), -20.0, 0.01) << input;
  }

  for (double input : {-10.0, 0.0}) {
    CompressorRig floored;
    floored.compressor.SetParameterPlain(C::kGRLimitEnable, 1.f);
    floored.compressor.SetParameterPlain(C::kGRLimit, -6.f);
    EXPECT_NEAR(SettledReduction(floored, input), std::min(6.0, (input + 20.0) * 0.75), 0.01) << input;
  }
}

TEST(CompressorStaticCurve, MakeupSilenceAndMeter) {
  CompressorRig makeup;
  makeup.compressor.SetParameterPlain(C::kMakeup, 1.f);
  EXPECT_NEAR(-SettledReduction(makeup, -30.0), 10.61, 0.01);

  CompressorRig silent;
  const auto out = silent.Run({Signal(4800, 0.f), Signal(4800, 0.f)});
  for (const Signal& channel : out)
    for (float v : channel)
      ASSERT_EQ(v, 0.f);

  // A steady 10 dB reduction reads 0.301, 60 dB or more reads 1.
  CompressorRig ten;
  ten.compressor.SetParameterPlain(C::kRatioInfinite, 1.f);
  SettledReduction(ten, -10.0);
  EXPECT_NEAR(ten.compressor.GetParameter(C::kOutGainReduction), 0.301, 0.001);
  CompressorRig sixty(-80.f, 4.f);
  sixty.compressor.SetParameterPlain(C::kRatioInfinite, 1.f);
  SettledReduction(sixty, -20.0);
  EXPECT_FLOAT_EQ(sixty.compressor.GetParameter(C::kOutGainReduction), 1.f);
}

// First frame at or after `from` whose reduction crosses `level` (rising or falling).
size_t Crossing(const Signal& in, const Signal& out, size_t from, double level, bool rising) {
  for (size_t i = from; i < out.size(); ++i) {
    const double reduction = -rig::Db(out[i] / in[i]);
    if (rising ? reduction >= level : reduction <= level)
      return i;
  }
  return out.size();
}

TEST(CompressorTiming, AttackAndReleaseTimeConstants) {
  CompressorRig rig;
  rig.compressor.SetParameterPlain(C::kAttack, 10.f);
  rig.compressor.SetParameterPlain(C::kRelease, 50.f);
  const size_t step = 9600;
  const Signal in = Steps({{-30, step}, {-10, step}, {-30, step}});
  const auto out = rig.Run({in, in});
  const size_t attack = Crossing(in, out[0], step, 0.632 * 7.5, true) - step;
  EXPECT_NEAR(static_cast<double>(attack), 480.0, 1.0);
  const size_t release = Crossing(in, out[0], 2 * step, 0.368 * 7.5, false) - 2 * step;
  EXPECT_NEAR(static_cast<double>(release), 2400.0, 1.0);
}

TEST(CompressorLookahead, DelaysAndRampsTheGainBeforeTheStep) {
  CompressorRig dry;
  dry.compressor.SetParameterPlain(C::kWet, 0.f);
  dry.compressor.SetParameterPlain(C::kLookaheadEnable, 1.f);
  dry.compressor.SetParameterPlain(C::kLookaheadTimeMs, 5.f);
  const Signal noise = [] {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1.f, 1.f);
    Signal signal(4800);
    for (float& v : signal)
      v = uniform(random);
    return signal;
  }();
  const auto delayed = dry.Run({noise, noise});
  EXPECT_EQ(dry.compressor.GetLookahead(), 240);
  for (size_t i = 0; i < 240; ++i)
    ASSERT_EQ(delayed[0][i], 0.f);
  for (size_t i = 240; i < noise.size(); ++i)
    ASSERT_EQ(delayed[0][i], noise[i - 240]) << i;

  CompressorRig rig;
  rig.compressor.SetParameterPlain(C::kLookaheadEnable, 1.f);
  rig.compressor.SetParameterPlain(C::kLookaheadTimeMs, 5.f);
  const size_t step = 4800;
  const Signal in = Steps({{-30, step}, {-10, step}});
  const auto out = rig.Run({in, in});
  // The quiet part still at the output is already turned down before the loud part arrives.
  const double before = -rig::Db(out[0][step + 239] / in[0]);
  EXPECT_GT(before, 1.0);
  EXPECT_NEAR(-rig::Db(out[0][step + 260] / in[step]), 7.5, 0.05);
  EXPECT_NEAR(-rig::Db(out[0][step - 1] / in[0]), 0.0, 1e-4);
}

TEST(CompressorLookahead, SwitchingOnClearsChangingLengthDoesNot) {
  CompressorRig rig;
  rig.compressor.SetParameterPlain(C::kWet, 0.f);
  rig.compressor.SetParameterPlain(C::kLookaheadTimeMs, 5.f);
  const Signal in(9600, 0.5f);
  const uint32_t switchOn = 40;   // block 40: frame 1920
  const uint32_t lengthChange = 120; // frame 5760
  const auto out = rig.Run({in, in}, 2, [&](uint32_t block, rig::BlockChannels&) {
    if (block == switchOn)
      rig.compressor.SetParameterPlain(C::kLookaheadEnable, 1.f);
    if (block == lengthChange)
      rig.compressor.SetParameterPlain(C::kLookaheadTimeMs, 2.5f);
  });
  const size_t on = switchOn * kBlock;
  for (size_t i = 0; i < on; ++i)
    ASSERT_EQ(out[0][i], 0.5f) << i;
  for (size_t i = on; i < on + 240; ++i)
    ASSERT_EQ(out[0][i], 0.f) << i;
  for (size_t i = on + 240; i < in.size(); ++i)
    ASSERT_EQ(out[0][i], 0.5f) << i;
  EXPECT_EQ(rig.compressor.GetLookahead(), 120);
}

TEST(CompressorMix, WetZeroIsBitExactAndInPlaceMatches) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.f, 1.f);
  Signal left(4800), right(4800);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = uniform(random);
    right[i] = uniform(random);
  }
  CompressorRig dry(-60.f, 20.f);
  dry.compressor.SetParameterPlain(C::kWet, 0.f);
  dry.compressor.SetParameterPlain(C::kInputGain, 12.f);
  dry.compressor.SetParameterPlain(C::kOutputGain, -20.f);
  dry.compressor.SetParameterPlain(C::kMakeup, 1.f);
  const auto out = dry.Run({left, right});
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(out[0][i], left[i]);
    ASSERT_EQ(out[1][i], right[i]);
  }

  for (float link : {0.f, 1.f}) {
    CompressorRig separate(-30.f, 8.f), inPlace(-30.f, 8.f);
    for (C* c : {&separate.compressor, &inPlace.compressor}) {
      c->SetParameterPlain(C::kStereoMode, link);
      c->SetParameterPlain(C::kAttack, 1.f);
      c->SetParameterPlain(C::kRelease, 20.f);
      c->SetParameterPlain(C::kLookaheadEnable, 1.f);
      c->SetParameterPlain(C::kLookaheadTimeMs, 2.f);
    }
    const auto expected = separate.Run({left, right});
    rig::BlockChannels io(2, kBlock);
    for (size_t start = 0; start < left.size(); start += kBlock) {
      for (uint32_t i = 0; i < kBlock; ++i) {
        io[0][i] = left[start + i];
        io[1][i] = right[start + i];
      }
      ProcessContext context = rig::MakeContext(io, io, kBlock);
      RunChild(inPlace.compressor, context);
      for (uint32_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(io[0][i], expected[0][start + i]) << "link " << link << " frame " << start + i;
        ASSERT_EQ(io[1][i], expected[1][start + i]) << "link " << link << " frame " << start + i;
      }
    }
  }
}

TEST(CompressorStereo, LinkedTakesTheLouderChannel) {
  const Signal loud(9600, Amplitude(-10)), quiet(9600, Amplitude(-30));
  for (float link : {1.f, 0.f}) {
    CompressorRig rig;
    rig.compressor.SetParameterPlain(C::kStereoMode, link);
    const auto out = rig.Run({loud, quiet});
    EXPECT_NEAR(-rig::Db(out[0].back() / loud.back()), 7.5, 0.01) << link;
    EXPECT_NEAR(-rig::Db(out[1].back() / quiet.back()), link > 0.5f ? 7.5 : 0.0, 0.01) << link;
  }
}

TEST(CompressorStereo, MonoWritesTheRightOutputAsACopyOfTheLeft) {
  const Signal loud(4800, Amplitude(-10)), other(4800, 0.25f);
  CompressorRig mono;
  mono.compressor.SetParameterPlain(C::kConfStereo, 0.f);
  const auto out = mono.Run({loud, other});
  EXPECT_NEAR(-rig::Db(out[0].back() / loud.back()), 7.5, 0.01);
  EXPECT_EQ(out[1], out[0]);

  CompressorRig oneInput;
  const auto single = oneInput.Run({loud});
  EXPECT_EQ(single[1], single[0]);
  EXPECT_NEAR(-rig::Db(single[0].back() / loud.back()), 7.5, 0.01);
}

TEST(CompressorSideChain, ExternalKeyAndMissingKeyFallsBackToTheAudio) {
  const Signal quiet(4800, Amplitude(-30)), loud(4800, Amplitude(-10));
  // A loud key on input 6 turns the quiet audio down.
  CompressorRig keyed;
  keyed.compressor.SetParameterPlain(C::kSideChain, 1.f);
  const auto out = rig::Render(keyed.compressor, {quiet, quiet, quiet, quiet, quiet, quiet, loud}, 2, kBlock);
  EXPECT_NEAR(-rig::Db(out[0].back() / quiet.back()), 7.5, 0.01);

  CompressorRig reference;
  const auto expected = reference.Run({loud, loud});
  // No input 6 at all, and a null input 6 in an 8-input context: the audio is the detector.
  CompressorRig absent;
  absent.compressor.SetParameterPlain(C::kSideChain, 1.f);
  EXPECT_EQ(absent.Run({loud, loud}), expected);

  CompressorRig nullKey;
  nullKey.compressor.SetParameterPlain(C::kSideChain, 1.f);
  rig::BlockChannels in(8, kBlock), outs(2, kBlock);
  float** list = in.List();
  list[6] = nullptr;
  list[7] = nullptr;
  for (size_t start = 0; start < loud.size(); start += kBlock) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = in[1][i] = loud[start + i];
    ProcessContext context = rig::MakeContext(in, outs, kBlock);
    RunChild(nullKey.compressor, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_EQ(outs[0][i], expected[0][start + i]);
  }
}

TEST(CompressorInterface, OnlyComputeGainOffLeavesTheAudioOutputAlone) {
  Signal sine = rig::Sine(440, kRate, 0.8, 4800);
  CompressorRig on, off;
  off.compressor.SetParameter(DynamicsModuleInterface::kConfOnlyComputeGain, 0.f);
  const auto a = on.Run({sine, sine});
  const auto b = off.Run({sine, sine});
  EXPECT_FALSE(off.compressor.IsOnlyComputeGain());
  EXPECT_EQ(a, b);
}

TEST(CompressorModulation, ThresholdInputMovesTheCurve) {
  const Signal in(9600, Amplitude(-10));
  for (auto [marker, expected] : {std::pair{0.f, 7.5}, std::pair{1.f, 0.0}}) {
    CompressorRig rig;
    // -20 dB is normalised 0.75; +0.125 moves the threshold to -10 dB.
    const auto out = rig::Render(rig.compressor, {in, in}, 2, kBlock, [&](uint32_t, rig::BlockChannels& channels) {
      channels.SetMarker(C::kThresholdInput, marker);
      channels[C::kThresholdInput][0] = 0.125f;
    }, 4);
    EXPECT_NEAR(-rig::Db(out[0].back() / in.back()), expected, 0.01) << marker;
  }
}

TEST(CompressorRealtime, NoAllocationWhileEveryParameterChanges) {
  CompressorRig rig;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  rig::BlockChannels in(8, kBlock), out(2, kBlock);
  for (uint32_t c = 0; c < 8; ++c)
    for (uint32_t i = 0; i < kBlock; ++i)
      in[c][i] = uniform(random) * 2.f - 1.f;
  for (uint32_t c = 2; c < 6; ++c)
    in.SetMarker(c, 1.f);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 400; ++block) {
    for (uint32_t id = 0; id < C::kParamCount; ++id)
      if (id != C::kOutGainReduction)
        rig.compressor.SetParameter(id, uniform(random));
    rig.compressor.SetParameter(C::kLookaheadEnable, static_cast<float>(block % 2));
    ProcessContext context = rig::MakeContext(in, out, kBlock);
    RunChild(rig.compressor, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i]));
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
