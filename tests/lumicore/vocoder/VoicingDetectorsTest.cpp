// The hiss/buzz discriminator, the HF channel and the noise/carrier balance, measured on tones
// and noise at 48 kHz.

#include "processor/VoicingDetectors.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::Sine;
using ::Norvane::Test::ToneMeter;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// White noise above 4 kHz (four cascaded high-pass sections).
class HighHiss {
public:
  HighHiss() {
    for (CookbookBiquad& stage : mStages)
      stage.SetHighPass(4000.f, 0.7071f, kRate);
  }
  float Next() {
    float x = mNoise.Next(1.f);
    for (CookbookBiquad& stage : mStages)
      x = stage.Run(x);
    return x;
  }

private:
  ::Norvane::Test::TestNoise mNoise;
  CookbookBiquad mStages[4];
};

// Runs the discriminator for `blocks` blocks on `source`; returns the two outputs of the last
// `keep` blocks.
std::vector<std::pair<float, float>> Discriminate(HissBuzzDiscriminator& discriminator,
                                                  const std::function<float(uint64_t)>& source, uint32_t blocks,
                                                  uint32_t keep) {
  ChannelSet in(1, kBlock), out(2, kBlock);
  std::vector<std::pair<float, float>> kept;
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = source(uint64_t{b} * kBlock + i);
    auto context = MakeContext(in.Pointers(), 1, out.Pointers(), 2, kBlock);
    dsp::RunChild(discriminator, context);
    if (b + keep >= blocks)
      for (uint32_t i = 0; i < kBlock; ++i)
        kept.emplace_back(out[0][i], out[1][i]);
  }
  return kept;
}

TEST(HissBuzzDiscriminator, VoicedHissAndBalancedInputs) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    const char* what;
    std::function<float(uint64_t)> source;
    float trimmer; // normalised; < 0 keeps the construction value
    float expected;
  };
  HighHiss hiss;
  const Case cases[] = {
      {"300 Hz sine", [](uint64_t t) { return Sine(300.0, kRate, t); }, -1.f, 15.f},
      {"hiss above 4 kHz", [&hiss](uint64_t) { return hiss.Next(); }, -1.f, -15.f},
      {"equal envelopes, trimmer 0.5", [](uint64_t) { return 0.f; }, 0.5f, 15.f},
      {"equal envelopes, trimmer 0", [](uint64_t) { return 0.f; }, 0.f, -15.f},
  };
  for (const Case& c : cases) {
    HissBuzzDiscriminator discriminator;
    if (c.trimmer >= 0.f)
      discriminator.SetParameter(HissBuzzDiscriminator::kHissBuzzTrimmer, c.trimmer);
    discriminator.Prepare(kRate, kBlock);
    const auto frames = Discriminate(discriminator, c.source, 500, 300);
    for (const auto& [control, negation] : frames) {
      ASSERT_EQ(control, c.expected) << c.what;
      ASSERT_EQ(negation, -c.expected) << c.what;
    }
  }
}

TEST(HissBuzzDiscriminator, TrimmerBias) {
  HissBuzzDiscriminator discriminator;
  discriminator.Prepare(kRate, kBlock);
  for (const auto& [trimmer, bias] : {std::pair{1.f, 0.070484f}, std::pair{0.5f, 0.f}, std::pair{0.f, -0.070484f}}) {
    discriminator.SetParameter(HissBuzzDiscriminator::kHissBuzzTrimmer, trimmer);
    Discriminate(discriminator, [](uint64_t) { return 0.f; }, 1, 1);
    EXPECT_NEAR(discriminator.GetBias(), bias, 1e-6f) << trimmer;
  }
}

TEST(HissBuzzDiscriminator, ZeroOrNegativeQualityStaysStable) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (float qhp : {0.f, 20.f / 22.f}) { // plain -20 and 0
    HissBuzzDiscriminator discriminator;
    discriminator.SetParameter(HissBuzzDiscriminator::kQHP, qhp);
    discriminator.SetParameter(HissBuzzDiscriminator::kQLP, 0.f);
    discriminator.Prepare(kRate, kBlock);
    const auto frames = Discriminate(discriminator, [](uint64_t t) { return Sine(3000.0, kRate, t); }, 200, 200);
    for (const auto& [control, negation] : frames)
      ASSERT_TRUE(control == 15.f || control == -15.f);
  }
}

// An HF channel at 48 kHz with a fixed control input.
struct HFFixture {
  explicit HFFixture(float mode, float level = 1.f) {
    hf.SetParameterPlain(HFChannel::kHFMode, mode);
    hf.SetParameter(HFChannel::kHFLevel, level);
    hf.SetParameterPlain(HFChannel::kAttackHF, 1591.5494f);
    hf.SetParameterPlain(HFChannel::kReleaseHF, 17.683884f);
    hf.Prepare(kRate, kBlock);
  }
  // Amplitude of the output at `frequency` for a sine input, measured after 0.5 s.
  double Amplitude(double frequency, double amplitude, float control, uint32_t blocks = 1000) {
    ChannelSet in(2, kBlock), out(1, kBlock);
    in.Fill(1, control);
    ToneMeter meter(frequency, kRate);
    for (uint32_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < kBlock; ++i)
        in[0][i] = Sine(frequency, kRate, mTime + i, amplitude);
      auto context = MakeContext(in.Pointers(), 2, out.Pointers(), 1, kBlock);
      dsp::RunChild(hf, context);
      if (b >= blocks / 2)
        for (uint32_t i = 0; i < kBlock; ++i)
          meter.Add(out[0][i], mTime + i);
      mTime += kBlock;
    }
    return meter.Amplitude();
  }
  HFChannel hf;
  uint64_t mTime = 0;
};

TEST(HFChannel, SixthOrderHighPassAndLinearLevel) {
  ::Norvane::Test::DenormalFlushScope flush;
  constexpr double kSmall = 0.01;
  HFFixture full(1.f), half(1.f, 0.5f), stop(1.f);
  const double pass = full.Amplitude(10000.0, kSmall, 15.f);
  ASSERT_GT(pass, 0.0);
  EXPECT_LE(20.0 * std::log10(stop.Amplitude(2514.0, kSmall, 15.f) / pass), -30.0);
  EXPECT_NEAR(20.0 * std::log10(half.Amplitude(10000.0, kSmall, 15.f) / pass), -6.02, 0.1);
}

TEST(HFChannel, GateModeZeroFollowsTheControl) {
  ::Norvane::Test::DenormalFlushScope flush;
  HFFixture hiss(0.f), buzz(0.f), open(1.f);
  const double reference = open.Amplitude(10000.0, 0.01, 15.f);
  EXPECT_NEAR(hiss.Amplitude(10000.0, 0.01, -15.f) / reference, 1.0, 0.01);
  EXPECT_LT(buzz.Amplitude(10000.0, 0.01, 15.f), 1e-6 * reference);
}

TEST(HFChannel, LevelZeroIsSilentOnceSettled) {
  ::Norvane::Test::DenormalFlushScope flush;
  HFFixture fixture(1.f, 1.f);
  fixture.Amplitude(10000.0, 0.01, 15.f, 100);
  fixture.hf.SetParameter(HFChannel::kHFLevel, 0.f);
  fixture.Amplitude(10000.0, 0.01, 15.f, 2000);
  EXPECT_LT(fixture.Amplitude(10000.0, 0.01, 15.f, 200), 1e-9);
}

TEST(HFChannel, ZeroQualityStaysFinite) {
  ::Norvane::Test::DenormalFlushScope flush;
  HFChannel hf;
  hf.SetParameter(HFChannel::kQHP, 0.f);
  hf.SetParameter(HFChannel::kQLP, 0.f);
  hf.SetParameterPlain(HFChannel::kHFMode, 1.f);
  hf.SetParameter(HFChannel::kHFLevel, 1.f);
  hf.Prepare(kRate, kBlock);
  ChannelSet in(2, kBlock), out(1, kBlock);
  for (uint32_t b = 0; b < 500; ++b) {
    for (uint32_t i = 0; i < kBlock; ++i)
      in[0][i] = Sine(5000.0, kRate, uint64_t{b} * kBlock + i);
    auto context = MakeContext(in.Pointers(), 2, out.Pointers(), 1, kBlock);
    dsp::RunChild(hf, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out[0][i]) && std::fabs(out[0][i]) < 1e3f);
  }
}

TEST(NoiseCarrierBalance, BalanceAndMix) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float balance;
    bool mix;
    double carrier0, noise0, noise1; // expected amplitudes: carrier and noise on output 0, noise on 1
  };
  const Case cases[] = {
      {0.f, false, 0.0, 0.0, 1.0}, {1.f, false, 1.0, 0.0, 0.0}, {0.5f, false, 1.0, 0.0, 1.0},
      {0.f, true, 0.0, 1.0, 0.0},  {1.f, true, 1.0, 0.0, 0.0},  {0.5f, true, 1.0, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    NoiseCarrierBalance balance;
    balance.SetParameter(NoiseCarrierBalance::kBalance, c.balance);
    balance.SetParameter(NoiseCarrierBalance::kNoiseMix, c.mix ? 1.f : 0.f);
    balance.Prepare(kRate, kBlock);
    ChannelSet in(3, kBlock), out(2, kBlock);
    ToneMeter carrier0(1000.0, kRate), noise0(3000.0, kRate), noise1(3000.0, kRate);
    double maxOut1 = 0.0;
    for (uint32_t b = 0; b < 200; ++b) {
      for (uint32_t i = 0; i < kBlock; ++i) {
        in[0][i] = Sine(1000.0, kRate, uint64_t{b} * kBlock + i);
        in[1][i] = Sine(3000.0, kRate, uint64_t{b} * kBlock + i);
      }
      auto context = MakeContext(in.Pointers(), 2, out.Pointers(), 2, kBlock);
      dsp::RunChild(balance, context);
      for (uint32_t i = 0; i < kBlock && b >= 100; ++i) {
        const uint64_t t = uint64_t{b} * kBlock + i;
        carrier0.Add(out[0][i], t);
        noise0.Add(out[0][i], t);
        noise1.Add(out[1][i], t);
        maxOut1 = std::max(maxOut1, std::fabs(double{out[1][i]}));
      }
    }
    EXPECT_NEAR(carrier0.Amplitude(), c.carrier0, 0.01) << c.balance << " mix " << c.mix;
    EXPECT_NEAR(noise0.Amplitude(), c.noise0, 0.01) << c.balance << " mix " << c.mix;
    EXPECT_NEAR(noise1.Amplitude(), c.noise1, 0.01) << c.balance << " mix " << c.mix;
    if (c.mix) {
      EXPECT_EQ(maxOut1, 0.0);
    }
  }
}

} // namespace
} // namespace Norvane::Processor
