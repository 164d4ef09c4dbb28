#include "dsp/BitCrusher.h"

#include "tests/lumicore/analysis/ModuleRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace rig = ::Norvane::Test;

namespace Norvane::dsp {
namespace {

using rig::Signal;
using B = BitCrusher;

constexpr float kRate = 44100.f;
constexpr uint32_t kBlock = 44;
constexpr uint32_t kSeed = 12345;

// Wet 1, "Downsample" 1, prepared at 44.1 kHz with a fixed seed.
struct CrusherRig {
  explicit CrusherRig(float bits, uint32_t seed = kSeed) : crusher("BitCrusher", seed) {
    crusher.SetParameterPlain(B::kWet, 1.f);
    crusher.SetParameterPlain(B::kDownsample, 1.f);
    crusher.SetParameterPlain(B::kBitdepth, bits);
  }
  std::vector<Signal> Run(const std::vector<Signal>& inputs) {
    crusher.Prepare(kRate, kBlock);
    return rig::Render(crusher, inputs, 2, kBlock);
  }
  BitCrusher crusher;
};

Signal Noise(size_t length, float amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  Signal signal(length);
  for (float& v : signal)
    v = uniform(random);
  return signal;
}

// Signal-to-noise ratio of a 1 kHz tone: a least-squares sine (and offset) fit over whole
// periods, the residual taken as noise.
double SineFitSnr(const Signal& signal, size_t begin, size_t periods) {
  const size_t length = periods * 441; // 441 frames: ten periods of 1 kHz at 44.1 kHz
  const double w = 2.0 * std::numbers::pi * 1000.0 / kRate;
  double s = 0, c = 0, m = 0;
  for (size_t i = 0; i < length; ++i) {
    const double y = signal[begin + i];
    s += y * std::sin(w * static_cast<double>(begin + i));
    c += y * std::cos(w * static_cast<double>(begin + i));
    m += y;
  }
  s *= 2.0 / static_cast<double>(length);
  c *= 2.0 / static_cast<double>(length);
  m /= static_cast<double>(length);
  double noise = 0;
  for (size_t i = 0; i < length; ++i) {
    const double t = w * static_cast<double>(begin + i);
    const double e = signal[begin + i] - (s * std::sin(t) + c * std::cos(t) + m);
    noise += e * e;
  }
  const double power = 0.5 * (s * s + c * c);
  return 10.0 * std::log10(power / (noise / static_cast<double>(length)));
}

TEST(BitCrusherQuantiser, SineToNoiseRatioFollowsTheBitDepth) {
  const Signal sine = rig::Sine(1000, kRate, 0.5, 44100);
  for (auto [bits, expected] : {std::pair{16.f, 92.1}, std::pair{8.f, 43.9}}) {
    CrusherRig rig(bits);
    const auto out = rig.Run({sine, sine});
    EXPECT_NEAR(SineFitSnr(out[0], 8820, 60), expected, 1.0) << bits << " bits";
  }
}

TEST(BitCrusherQuantiser, LevelsAreOddMultiplesOfTheHalfStep) {
  const Signal sine = rig::Sine(1000, kRate, 0.9, 8800);
  CrusherRig four(4.f);
  const auto out = four.Run({sine, sine});
  for (size_t i = 100; i < out[0].size(); ++i) {
    const float v = out[0][i] * 16.f;
    if (v == 0.f)
      continue; // the dead zone around the zero crossings
    ASSERT_EQ(v, std::round(v)) << i;
    ASSERT_EQ(std::fmod(std::fabs(v), 2.f), 1.f) << i;
  }

  // 1.5 bits: 2^1.5 = 2.83 levels, at +-1/2.83 and the top limited to +-1.
  CrusherRig fractional(1.5f);
  const auto coarse = fractional.Run({sine, sine});
  bool seenInner = false, seenOuter = false;
  for (size_t i = 100; i < coarse[0].size(); ++i) {
    const float a = std::fabs(coarse[0][i]);
    if (a == 0.f)
      continue;
    const bool inner = std::fabs(a - 0.35355339f) < 1e-5f;
    const bool outer = a == 1.f;
    ASSERT_TRUE(inner || outer) << i << " " << coarse[0][i];
    seenInner |= inner;
    seenOuter |= outer;
  }
  EXPECT_TRUE(seenInner && seenOuter);
}

TEST(BitCrusherQuantiser, DeadZoneSilencesSmallSignals) {
  const Signal sine = rig::Sine(1000, kRate, 0.003, 8800);
  CrusherRig rig(4.f);
  const auto out = rig.Run({sine, sine});
  for (const Signal& channel : out)
    for (float v : channel)
      ASSERT_EQ(v, 0.f);
}

TEST(BitCrusherQuantiser, LogScaleImprovesQuietSignals) {
  const Signal sine = rig::Sine(1000, kRate, 0.01, 44100);
  CrusherRig linear(8.f);
  const double linearSnr = SineFitSnr(linear.Run({sine, sine})[0], 8820, 60);
  CrusherRig logScale(8.f);
  logScale.crusher.SetParameterPlain(B::kConfScale, 1.f);
  logScale.crusher.SetParameterPlain(B::kScale, 255.f);
  const double logSnr = SineFitSnr(logScale.Run({sine, sine})[0], 8820, 60);
  EXPECT_GE(logSnr, linearSnr + 15.0) << linearSnr << " / " << logSnr;
}

TEST(BitCrusherDecimator, HoldAndRampOverTheDecimationFactor) {
  const Signal sine = rig::Sine(100, kRate, 0.5, 8800);
  for (float mode : {1.f, 0.f}) {
    CrusherRig rig(16.f);
    rig.crusher.SetParameterPlain(B::kDownsample, 4.f);
    rig.crusher.SetParameterPlain(B::kMode, mode);
    const auto out = rig.Run({sine, sine});
    size_t moving = 0;
    // A new target is taken every fourth frame (frames 4, 8, ...); the group runs to the next.
    for (size_t group = 100; group + 4 < out[0].size(); group += 4) {
      const float* g = &out[0][group];
      if (mode > 0.5f) {
        ASSERT_EQ(g[1], g[0]) << group;
        ASSERT_EQ(g[2], g[0]) << group;
        ASSERT_EQ(g[3], g[0]) << group;
        ASSERT_NE(g[4], g[0]) << group;
      } else {
        const float step = g[1] - g[0];
        ASSERT_NEAR(g[2] - g[1], step, 1e-4f) << group;
        ASSERT_NEAR(g[3] - g[2], step, 1e-4f) << group;
        moving += std::fabs(step) > 1e-3f ? 1 : 0;
      }
    }
    if (mode < 0.5f) {
      EXPECT_GT(moving, out[0].size() / 8); // most groups glide
    }
  }
}

TEST(BitCrusherDecimator, AntiAliasFilterBandLimitsBeforeDecimation) {
  // "Downsample" 4: 11025 Hz, the filter's corner at half of it.
  const auto level = [](double frequency, float antiAlias) {
    CrusherRig rig(16.f);
    rig.crusher.SetParameterPlain(B::kDownsample, 4.f);
    rig.crusher.SetParameterPlain(B::kMode, 1.f);
    rig.crusher.SetParameterPlain(B::kConfAliasing, antiAlias);
    const auto out = rig.Run({rig::Sine(frequency, kRate, 0.5, 8800), rig::Sine(frequency, kRate, 0.5, 8800)});
    return rig::Db(rig::Rms(out[0], 4400, 8800));
  };
  EXPECT_NEAR(level(1000, 1.f), level(1000, 0.f), 0.5);
  EXPECT_LT(level(12000, 1.f), level(12000, 0.f) - 20.0);
}

TEST(BitCrusherJitter, LockedWithoutJitterAndSeededWithIt) {
  const Signal sine = rig::Sine(300, kRate, 0.5, 8800);
  CrusherRig locked(8.f);
  locked.crusher.SetParameterPlain(B::kDownsample, 6.f);
  const auto same = locked.Run({sine, sine});
  EXPECT_EQ(same[0], same[1]);

  auto jittered = [&](uint32_t seed) {
    CrusherRig rig(8.f, seed);
    rig.crusher.SetParameterPlain(B::kDownsample, 4.f);
    rig.crusher.SetParameterPlain(B::kJitter, 100.f);
    rig.crusher.SetParameterPlain(B::kJitterMode, 1.f);
    return rig.Run({sine, sine});
  };
  const auto first = jittered(kSeed);
  const auto second = jittered(kSeed);
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], first[1]);
  // A zero seed would leave the generator at 0 for good (every draw 0, both channels alike).
  const auto zero = jittered(0);
  EXPECT_NE(zero[0], zero[1]);
  EXPECT_NE(BitCrusher::ClockSeed(), 0u);
}

TEST(BitCrusherMix, WetZeroIsBitExactAndMonoCopiesLeft) {
  const Signal left = Noise(4400, 1.f, 1), right = Noise(4400, 1.f, 2);
  CrusherRig dry(3.f);
  dry.crusher.SetParameterPlain(B::kWet, 0.f);
  dry.crusher.SetParameterPlain(B::kDownsample, 20.f);
  dry.crusher.SetParameterPlain(B::kInGainCompensated, 20.f);
  dry.crusher.SetParameterPlain(B::kConfAliasing, 1.f);
  const auto out = dry.Run({left, right});
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);

  CrusherRig mono(6.f);
  mono.crusher.SetParameterPlain(B::kStereoBC, 0.5f);
  const auto single = mono.Run({left, right});
  EXPECT_EQ(single[1], single[0]);
  EXPECT_NE(single[0], left);
}

TEST(BitCrusherFeedback, MissingReturnAndSendAreSkipped) {
  const Signal sine = rig::Sine(500, kRate, 0.6, 4400);
  CrusherRig reference(6.f);
  const auto expected = reference.Run({sine, sine});

  // An effect slot's context: ten inputs and four outputs, entries 8, 9 and outputs 2, 3 null.
  CrusherRig feedback(6.f);
  feedback.crusher.SetParameterPlain(B::kConfFeedbackOn, 1.f);
  feedback.crusher.Prepare(kRate, kBlock);
  rig::BlockChannels in(10, kBlock), out(4, kBlock);
  in.List()[8] = in.List()[9] = nullptr;
  out.List()[2] = out.List()[3] = nullptr;
  for (size_t start = 0; start < sine.size(); start += kBlock) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = in[1][i] = sine[start + i];
    ProcessContext context = rig::MakeContext(in, out, kBlock);
    RunChild(feedback.crusher, context);
    for (uint32_t i = 0; i < kBlock; ++i) {
      ASSERT_EQ(out[0][i], expected[0][start + i]) << start + i;
      ASSERT_EQ(out[1][i], expected[1][start + i]) << start + i;
    }
  }

  // With the entries present the send carries the crushed signal and the return is added.
  CrusherRig wired(6.f);
  wired.crusher.SetParameterPlain(B::kConfFeedbackOn, 1.f);
  wired.crusher.Prepare(kRate, kBlock);
  rig::BlockChannels fullIn(10, kBlock), fullOut(4, kBlock);
  for (size_t start = 0; start < sine.size(); start += kBlock) {
    for (uint32_t i = 0; i < kBlock; ++i)
      fullIn[0][i] = fullIn[1][i] = sine[start + i];
    ProcessContext context = rig::MakeContext(fullIn, fullOut, kBlock);
    RunChild(wired.crusher, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_EQ(fullOut[2][i], fullOut[0][i]) << start + i; // wet 1, 0 dB: output = send
  }
  for (uint32_t i = 0; i < kBlock; ++i)
    fullIn[8][i] = 0.5f;
  ProcessContext context = rig::MakeContext(fullIn, fullOut, kBlock);
  RunChild(wired.crusher, context);
  EXPECT_NE(fullOut[0][kBlock - 1], fullOut[1][kBlock - 1]);
}

TEST(BitCrusherModulation, WetAndBitDepthInputs) {
  const Signal sine = rig::Sine(1000, kRate, 0.5, 44000);
  CrusherRig dry(4.f);
  dry.crusher.Prepare(kRate, kBlock);
  const auto passed = rig::Render(dry.crusher, {sine, sine}, 2, kBlock, [](uint32_t, rig::BlockChannels& channels) {
    channels.SetMarker(B::kWetInput, 1.f);
    channels[B::kWetInput][0] = -1.f;
  }, 6);
  EXPECT_EQ(passed[0], sine);

  // "Bitdepth" runs from 16 at normalised 0 to 1.5 at 1: 16 bits (normalised 0) plus 8 / 14.5
  // gives 8 bits.
  CrusherRig eight(16.f);
  eight.crusher.Prepare(kRate, kBlock);
  const auto out = rig::Render(eight.crusher, {sine, sine}, 2, kBlock, [](uint32_t, rig::BlockChannels& channels) {
    channels.SetMarker(B::kBitdepthInput, 1.f);
    channels[B::kBitdepthInput][0] = 8.f / 14.5f;
  }, 6);
  EXPECT_NEAR(SineFitSnr(out[0], 8820, 60), 43.9, 1.0);
}

TEST(BitCrusherRealtime, NoAllocationWhileEveryParameterChanges) {
  BitCrusher crusher("BitCrusher", kSeed);
  crusher.Prepare(48000.f, 48);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(0.f, 1.f);
  rig::BlockChannels in(10, 48), out(4, 48);
  for (uint32_t c = 0; c < 10; ++c)
    for (uint32_t i = 0; i < 48; ++i)
      in[c][i] = uniform(random) * 2.f - 1.f;
  for (uint32_t c = 2; c < 8; ++c)
    in.SetMarker(c, 1.f);
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 400; ++block) {
    for (uint32_t id = 0; id < B::kParamCount; ++id)
      crusher.SetParameter(id, uniform(random));
    ProcessContext context = rig::MakeContext(in, out, 48);
    RunChild(crusher, context);
    for (uint32_t c = 0; c < 4; ++c)
      for (uint32_t i = 0; i < 48; ++i)
        ASSERT_TRUE(std::isfinite(out[c][i]));
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
