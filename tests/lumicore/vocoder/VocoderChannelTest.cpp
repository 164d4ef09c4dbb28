// One vocoder channel: its noise-shaping filter, the unvoiced path's reaction to hiss and voiced
// sound, the gate timing modes, the inverting output stage and the colour-noise input it leaves
// empty.

#include "processor/BodeDozadazMono.h"
#include "processor/NoiseShapingFilter.h"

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
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;
using ::Norvane::Test::ToneMeter;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kOwn = BodeDozadazMono::kChildParamCount;

TEST(NoiseShapingFilter, BroadBandPassAt44k) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    double frequency, gainDb, tolerance;
  };
  const Case cases[] = {{500.0, 21.0, 0.75}, {1000.0, 21.0, 0.75}, {2000.0, 21.0, 0.75}, {100.0, 12.6, 0.3},
                        {10.0, -21.4, 0.3},  {5000.0, 19.1, 0.3}, {10000.0, 13.6, 0.3}};
  for (const Case& c : cases) {
    NoiseShapingFilter filter;
    filter.Prepare(44100.f);
    ToneMeter meter(c.frequency, 44100.0);
    const uint64_t total = 44100 * 4;
    for (uint64_t t = 0; t < total; ++t) {
      const float y = filter.Run(Sine(c.frequency, 44100.0, t, 0.01));
      if (t >= total / 2)
        meter.Add(y, t);
    }
    EXPECT_NEAR(20.0 * std::log10(meter.Amplitude() / 0.01), c.gainDb, c.tolerance) << c.frequency << " Hz";
  }
}

// A channel at 48 kHz with inactive modulation inputs.
struct ChannelFixture {
  ChannelFixture() : in(2, kBlock), out(3, kBlock), modulation(kBlock, 0.f, false) {
    channel.SetParameterPlain(BodeDozadazMono::kPreampId, -10.f);
    channel.SetParameterPlain(BodeDozadazMono::kCarrierPreampId, -20.f);
  }
  void Prepare() { channel.Prepare(kRate, kBlock); }
  // One block; `carrier` and `modulator` give host samples by time.
  void Block(const std::function<float(uint64_t)>& carrier, const std::function<float(uint64_t)>& modulator) {
    for (uint32_t i = 0; i < kBlock; ++i) {
      in[0][i] = carrier(time + i);
      in[1][i] = modulator(time + i);
    }
    float* inputs[10] = {in[0], in[1]};
    for (uint32_t k = 2; k < 10; ++k)
      inputs[k] = modulation.Data();
    auto context = MakeContext(inputs, 10, out.Pointers(), 3, kBlock);
    dsp::RunChild(channel, context);
    time += kBlock;
  }
  BodeDozadazMono channel;
  ChannelSet in, out;
  ModulationBuffer modulation;
  uint64_t time = 0;
};

float Silence(uint64_t) { return 0.f; }

// White noise above 4 kHz at host level.
std::function<float(uint64_t)> Hiss(float amplitude) {
  auto noise = std::make_shared<::Norvane::Test::TestNoise>();
  auto stages = std::make_shared<std::array<CookbookBiquad, 4>>();
  for (CookbookBiquad& stage : *stages)
    stage.SetHighPass(4000.f, 0.7071f, kRate);
  return [noise, stages, amplitude](uint64_t) {
    float x = noise->Next(amplitude);
    for (CookbookBiquad& stage : *stages)
      x = stage.Run(x);
    return x;
  };
}

TEST(VocoderChannel, HissOpensTheGatesAndBuzzFallsWithTheRelease) {
  ::Norvane::Test::DenormalFlushScope flush;
  ChannelFixture fixture;
  fixture.Prepare();
  const auto hiss = Hiss(0.5f);
  EXPECT_EQ(fixture.channel.GetBuzz(), 1.f);
  double crossing = -1.0;
  const uint32_t blocks = static_cast<uint32_t>(kRate) * 2 / kBlock;
  for (uint32_t b = 0; b < blocks; ++b) {
    fixture.Block(Silence, hiss);
    if (crossing < 0.0 && fixture.channel.GetBuzz() < std::exp(-1.f))
      crossing = static_cast<double>(b + 1) * kBlock / kRate;
  }
  const double release = fixture.channel.GetRectifiers().GetRelease();
  ASSERT_GT(release, 0.0);
  EXPECT_NEAR(crossing, release, 0.25 * release + 0.005);
  EXPECT_LT(fixture.channel.GetBuzz(), 0.01f);
  EXPECT_NEAR(fixture.channel.GetNoiseGateCurrent(), VCAGate::GateCurrent(-15.f), 0.05f * VCAGate::GateCurrent(-15.f));
  EXPECT_GT(fixture.channel.GetHFChannel().GetGate().GetLastGateCurrent(), 0.f);
}

TEST(VocoderChannel, VoicedSoundKeepsTheGatesShut) {
  ::Norvane::Test::DenormalFlushScope flush;
  ChannelFixture fixture;
  fixture.Prepare();
  for (uint32_t b = 0; b < 1000; ++b) {
    fixture.Block(Silence, [](uint64_t t) { return Sine(300.0, kRate, t, 0.3); });
    ASSERT_EQ(fixture.channel.GetBuzz(), 1.f);
  }
  EXPECT_EQ(fixture.channel.GetNoiseGateCurrent(), 0.f);
  EXPECT_EQ(fixture.channel.GetHFChannel().GetGate().GetLastGateCurrent(), 0.f);
}

TEST(VocoderChannel, UnvoicedModeSelectsTheGateTiming) {
  ChannelFixture fixture;
  fixture.Prepare();
  BodeDozadazMono& channel = fixture.channel;
  channel.SetParameterPlain(kOwn + BodeDozadazMono::kNoiseGateAttack, 100.f);
  channel.SetParameterPlain(kOwn + BodeDozadazMono::kNoiseGateRelease, 5.f);
  channel.SetParameterPlain(kOwn + BodeDozadazMono::kHFAttack, 200.f);
  channel.SetParameterPlain(kOwn + BodeDozadazMono::kHFRelease, 7.f);
  const auto timing = [&channel] {
    return std::array<float, 4>{channel.GetNoiseGate().GetParam(VCAGate::kFcGateAttack).GetPlain(),
                                channel.GetNoiseGate().GetParam(VCAGate::kFcGateRelease).GetPlain(),
                                channel.GetHFChannel().GetParam(HFChannel::kAttackHF).GetPlain(),
                                channel.GetHFChannel().GetParam(HFChannel::kReleaseHF).GetPlain()};
  };
  fixture.Block(Silence, Silence);
  const std::array<float, 4> fixed = {1591.5494f, 17.683884f, 1591.5494f, 17.683884f};
  for (uint32_t k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(timing()[k], fixed[k]) << k;
  channel.SetParameterPlain(kOwn + BodeDozadazMono::kUnvoicedMode, 1.f);
  fixture.Block(Silence, Silence);
  const std::array<float, 4> adjustable = {100.f, 5.f, 200.f, 7.f};
  for (uint32_t k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(timing()[k], adjustable[k]) << k;
  // The carrier gate keeps its fixed timing.
  EXPECT_FLOAT_EQ(channel.GetCarrierGate().GetParam(VCAGate::kFcGateAttack).GetPlain(), 1591.5494f);
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_EQ(channel.GetOpenControl()[i], -15.f);
}

TEST(VocoderChannel, OutputIsTheInvertedHFChannel) {
  ::Norvane::Test::DenormalFlushScope flush;
  // Silent carrier and no noise: the output is the HF channel alone, inverted.
  ChannelFixture fixture;
  fixture.channel.SetParameter(BodeDozadazMono::kBalanceId + NoiseCarrierBalance::kBalance, 1.f);
  fixture.channel.SetParameterPlain(BodeDozadazMono::kHFChannelId + HFChannel::kHFMode, 1.f);
  fixture.channel.SetParameter(BodeDozadazMono::kHFChannelId + HFChannel::kHFLevel, 1.f);
  fixture.Prepare();

  Preamp preamp;
  PreampAnalyzer analyzer;
  HFChannel hf;
  preamp.SetParameterPlain(PreampBase::kLevel, -10.f);
  hf.SetParameterPlain(HFChannel::kHFMode, 1.f);
  hf.SetParameter(HFChannel::kHFLevel, 1.f);
  hf.SetParameterPlain(HFChannel::kAttackHF, 1591.5494f);
  hf.SetParameterPlain(HFChannel::kReleaseHF, 17.683884f);
  for (dsp::Module* module : std::initializer_list<dsp::Module*>{&preamp, &analyzer, &hf})
    module->Prepare(kRate, kBlock);
  ChannelSet amplified(1, kBlock), analysed(1, kBlock), expected(1, kBlock);
  ModulationBuffer none(kBlock, 0.f, false);

  const auto tone = [](uint64_t t) { return Sine(10000.0, kRate, t, 0.1); };
  double difference = 0.0, energy = 0.0;
  for (uint32_t b = 0; b < 1000; ++b) {
    const uint64_t start = fixture.time;
    fixture.Block(Silence, tone);
    ChannelSet modulator(1, kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
      modulator[0][i] = tone(start + i);
    float* preampIn[2] = {modulator[0], none.Data()};
    auto c1 = MakeContext(preampIn, 2, amplified.Pointers(), 1, kBlock);
    dsp::RunChild(preamp, c1);
    auto c2 = MakeContext(amplified.Pointers(), 1, analysed.Pointers(), 1, kBlock);
    dsp::RunChild(analyzer, c2);
    float* hfIn[2] = {analysed[0], analysed[0]};
    auto c3 = MakeContext(hfIn, 2, expected.Pointers(), 1, kBlock);
    dsp::RunChild(hf, c3);
    if (b >= 500) {
      for (uint32_t i = 0; i < kBlock; ++i) {
        difference += std::pow(double{fixture.out[0][i]} + expected[0][i], 2.0);
        energy += std::pow(double{expected[0][i]}, 2.0);
      }
    }
  }
  ASSERT_GT(energy, 0.0);
  EXPECT_LT(std::sqrt(difference / energy), 0.01);
}

TEST(VocoderChannel, VariableColourNoiseWithoutColourInput) {
  ::Norvane::Test::DenormalFlushScope flush;
  ChannelFixture fixture;
  fixture.channel.SetParameterPlain(BodeDozadazMono::kNoiseId + dsp::NoiseGenerator::kNoiseType, 5.f);
  fixture.channel.SetParameter(BodeDozadazMono::kBalanceId + NoiseCarrierBalance::kBalance, 0.f);
  fixture.Prepare();
  const auto hiss = Hiss(0.5f);
  double energy = 0.0;
  for (uint32_t b = 0; b < 500; ++b) {
    fixture.Block(Silence, hiss);
    for (uint32_t i = 0; i < kBlock; ++i) {
      ASSERT_TRUE(std::isfinite(fixture.out[0][i]));
      energy += double{fixture.out[0][i]} * fixture.out[0][i];
    }
  }
  EXPECT_GT(energy, 0.0); // the gated noise reaches the output
}

} // namespace
} // namespace Norvane::Processor
