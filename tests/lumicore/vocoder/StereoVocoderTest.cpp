// The stereo vocoder end to end: band selectivity on a noise carrier, silence in gives silence
// out, the "Wet" crossfade and its glide, the readings published as parameters, parameter
// routing and naming, and ten allocation-free seconds.

#include "processor/BodeDozadaz.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kOwn = BodeDozadaz::kChildParamCount;
using Signal = std::function<float(uint64_t)>;

float Silence(uint64_t) { return 0.f; }

Signal WhiteNoise(float amplitude, uint32_t seed = 777u) {
  auto noise = std::make_shared<::Norvane::Test::TestNoise>(seed);
  return [noise, amplitude](uint64_t) { return noise->Next(amplitude); };
}

Signal Hiss(float amplitude, uint32_t seed) {
  auto noise = std::make_shared<::Norvane::Test::TestNoise>(seed);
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

// The vocoder with the engine's channel layout; modulation inputs inactive.
struct StereoFixture {
  StereoFixture() : in(2, kBlock), aux(2, kBlock), out(6, kBlock), modulation(kBlock, 0.f, false) {
    vocoder.SetParameterPlain(BodeDozadazMono::kPreampId, -10.f);
    vocoder.SetParameterPlain(BodeDozadazMono::kCarrierPreampId, -20.f);
    vocoder.SetParameterPlain(BodeDozadazMono::kSynthesisBankId + SynthesizerFilterBank::kShiftId, 0.f);
    vocoder.SetParameterPlain(BodeDozadazMono::kSynthesisBankId + SynthesizerFilterBank::kWidthId, 0.f);
  }
  void Prepare() { vocoder.Prepare(kRate, kBlock); }
  void Block(const Signal& carrier, const Signal& modulatorLeft, const Signal& modulatorRight) {
    for (uint32_t i = 0; i < kBlock; ++i) {
      in[0][i] = in[1][i] = carrier(time + i);
      aux[0][i] = modulatorLeft(time + i);
      aux[1][i] = modulatorRight(time + i);
    }
    float* inputs[11] = {in[0], in[1]};
    for (uint32_t k = 2; k < 11; ++k)
      inputs[k] = modulation.Data();
    auto context = MakeContext(inputs, 11, out.Pointers(), 6, kBlock);
    context.mAuxInputs = aux.Pointers();
    context.mNbAuxInputs = 2;
    dsp::RunChild(vocoder, context);
    time += kBlock;
  }
  float Reading(uint32_t own) { return vocoder.GetParameter(kOwn + own); }

  BodeDozadaz vocoder;
  ChannelSet in, aux, out;
  ModulationBuffer modulation;
  uint64_t time = 0;
};

TEST(StereoVocoder, ThePeakFollowsTheModulatorsBand) {
  ::Norvane::Test::DenormalFlushScope flush;
  const std::array<std::pair<uint32_t, double>, 3> cases = {
      std::pair{4u, 356.94}, std::pair{8u, 899.44}, std::pair{12u, 2266.45}};
  for (const auto& [band, frequency] : cases) {
    StereoFixture fixture;
    fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, 1.f);
    fixture.vocoder.SetParameter(BodeDozadazMono::kBalanceId + NoiseCarrierBalance::kBalance, 1.f);
    fixture.vocoder.SetParameter(BodeDozadazMono::kHFChannelId + HFChannel::kHFLevel, 0.f);
    fixture.Prepare();
    AnalyzerFilterBank meter;
    meter.Prepare(kRate, kBlock);
    ChannelSet bands(16, kBlock);
    std::array<double, 16> energy{};
    const Signal carrier = WhiteNoise(0.5f);
    const double f = frequency;
    const Signal modulator = [f](uint64_t t) { return Sine(f, kRate, t, 0.3); };
    const uint32_t blocks = static_cast<uint32_t>(kRate) / kBlock; // 1 s
    for (uint32_t b = 0; b < blocks; ++b) {
      fixture.Block(carrier, modulator, modulator);
      auto context = MakeContext(fixture.out.Pointers(), 1, bands.Pointers(), 16, kBlock);
      dsp::RunChild(meter, context);
      if (b >= blocks / 2)
        for (uint32_t k = 0; k < 16; ++k)
          for (uint32_t i = 0; i < kBlock; ++i)
            energy[k] += double{bands[k][i]} * bands[k][i];
      ASSERT_EQ(fixture.Reading(BodeDozadaz::kCarrierPreampOverloadLED), 0.f);
      ASSERT_EQ(fixture.Reading(BodeDozadaz::kPreampOverloadLED), 0.f);
    }
    const auto peak = static_cast<uint32_t>(std::max_element(energy.begin(), energy.end()) - energy.begin());
    EXPECT_EQ(peak, band);
    for (uint32_t k = 1; k < 16; ++k) {
      if (k + 3 <= band || k >= band + 3) {
        EXPECT_LE(10.0 * std::log10(energy[k] / energy[band]), -18.0) << "band " << k << " for band " << band;
      }
    }
    // The band meters agree with the channels' band readings.
    for (uint32_t k = 0; k < 16; ++k) {
      const float sum = fixture.vocoder.GetChannel(0).GetBandValues()[k] + fixture.vocoder.GetChannel(1).GetBandValues()[k];
      EXPECT_FLOAT_EQ(fixture.Reading(BodeDozadaz::kBandMeter + k), std::clamp(sum * 753.57947f, 0.f, 1.f));
    }
  }
}

TEST(StereoVocoder, SilentModulatorGivesExactSilence) {
  ::Norvane::Test::DenormalFlushScope flush;
  StereoFixture fixture;
  fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, 1.f);
  fixture.vocoder.SetParameter(BodeDozadazMono::kBalanceId + NoiseCarrierBalance::kBalance, 1.f);
  fixture.Prepare();
  const Signal carrier = WhiteNoise(0.5f);
  for (uint32_t b = 0; b < 1000; ++b) {
    fixture.Block(carrier, Silence, Silence);
    for (uint32_t k = 0; k < 2; ++k)
      for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(fixture.out[k][i], 0.f) << "block " << b;
  }
  for (uint32_t k = 0; k < 16; ++k)
    EXPECT_EQ(fixture.Reading(BodeDozadaz::kBandMeter + k), 0.f);
  EXPECT_EQ(fixture.Reading(BodeDozadaz::kHissLED), 0.f);
  EXPECT_EQ(fixture.Reading(BodeDozadaz::kBuzzLED), 1.f);
}

TEST(StereoVocoder, WetCrossfadesModulatorAndVocoder) {
  ::Norvane::Test::DenormalFlushScope flush;
  struct Case {
    float wet, dry, vocoded; // weights of the amplified modulator and the vocoded channel
  };
  for (const Case& c : {Case{0.f, 0.018039f, 0.f}, Case{1.f, 0.f, 0.11293f},
                        Case{0.5f, 0.018039f * 0.70711f, 0.11293f * 0.70711f}}) {
    StereoFixture fixture;
    fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, c.wet);
    fixture.Prepare();
    // The reference channel runs the left side alone from the same noise state.
    BodeDozadazMono reference;
    reference.SetParameterPlain(BodeDozadazMono::kPreampId, -10.f);
    reference.SetParameterPlain(BodeDozadazMono::kCarrierPreampId, -20.f);
    reference.SetParameterPlain(BodeDozadazMono::kSynthesisBankId + SynthesizerFilterBank::kShiftId, 0.f);
    reference.SetParameterPlain(BodeDozadazMono::kSynthesisBankId + SynthesizerFilterBank::kWidthId, 0.f);
    reference.Prepare(kRate, kBlock);
    reference.GetNoiseGenerator().SetSeed(99u);
    fixture.vocoder.GetChannel(0).GetNoiseGenerator().SetSeed(99u);
    ChannelSet referenceOut(3, kBlock);

    const Signal carrier = WhiteNoise(0.5f);
    const Signal modulator = Hiss(0.3f, 5u); // unvoiced, so that noise and HF take part too
    double error = 0.0, energy = 0.0;
    for (uint32_t b = 0; b < 500; ++b) {
      fixture.Block(carrier, modulator, Silence);
      float* inputs[10] = {fixture.in[0], fixture.aux[0]};
      for (uint32_t k = 2; k < 10; ++k)
        inputs[k] = fixture.modulation.Data();
      auto context = MakeContext(inputs, 10, referenceOut.Pointers(), 3, kBlock);
      dsp::RunChild(reference, context);
      for (uint32_t i = 0; i < kBlock; ++i) {
        const double expected = 0.3162 * (c.dry / 0.3162 * referenceOut[2][i] + c.vocoded / 0.3162 * referenceOut[0][i]);
        error += std::pow(fixture.out[0][i] - expected, 2.0);
        energy += expected * expected;
        ASSERT_EQ(fixture.out[4][i], referenceOut[2][i]);
      }
    }
    ASSERT_GT(energy, 0.0);
    EXPECT_LT(std::sqrt(error / energy), 1e-3) << "wet " << c.wet;
  }
}

TEST(StereoVocoder, WetGlidesOverTwoMillisecondsExceptAfterPrepare) {
  ::Norvane::Test::DenormalFlushScope flush;
  // Silent carrier and no HF: the output is the modulator term alone, cos(wet) x 0.018039.
  StereoFixture fixture;
  fixture.Prepare();
  const Signal modulator = [](uint64_t t) { return Sine(440.0, kRate, t, 0.3); };
  const auto cosine = [&fixture](uint32_t i) { return fixture.out[0][i] / (0.018039f * fixture.out[4][i]); };
  fixture.Block(Silence, modulator, modulator);
  EXPECT_NEAR(cosine(5), 1.f, 1e-3f); // jumped
  for (uint32_t b = 0; b < 20; ++b)
    fixture.Block(Silence, modulator, modulator);
  fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, 1.f);
  std::vector<float> gains;
  for (uint32_t b = 0; b < 4; ++b) {
    fixture.Block(Silence, modulator, modulator);
    for (uint32_t i = 0; i < kBlock; ++i)
      gains.push_back(std::fabs(fixture.out[4][i]) > 1e-2f ? cosine(i) : NAN);
  }
  const auto at = [&gains](size_t n) {
    for (size_t k = n; k < gains.size(); ++k) // the nearest usable sample
      if (!std::isnan(gains[k]))
        return gains[k];
    return NAN;
  };
  EXPECT_GT(at(0), 0.8f);   // glides, does not jump
  EXPECT_NEAR(at(48), std::exp(-2.5f), 0.03f);
  EXPECT_LT(at(100), 0.01f); // about e^-5 left after 2 ms

  fixture.vocoder.Reset(true);
  fixture.Block(Silence, modulator, modulator);
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_NEAR(fixture.out[0][i], 0.f, 1e-6f); // jumped to wet 1 on the first block
}

TEST(StereoVocoder, HissInBothChannelsLightsTheHissLED) {
  ::Norvane::Test::DenormalFlushScope flush;
  StereoFixture fixture;
  fixture.Prepare();
  const Signal left = Hiss(0.5f, 1u), right = Hiss(0.5f, 2u);
  for (uint32_t b = 0; b < 1000; ++b)
    fixture.Block(Silence, left, right);
  EXPECT_NEAR(fixture.Reading(BodeDozadaz::kHissLED), 1.f, 1e-3f);
  EXPECT_LT(fixture.Reading(BodeDozadaz::kBuzzLED), 0.01f);
}

TEST(StereoVocoder, ParametersReachBothChannels) {
  BodeDozadaz vocoder;
  ASSERT_EQ(vocoder.GetParameterCount(), 614u);
  vocoder.SetParameter(300, 0.6f);
  EXPECT_EQ(vocoder.GetParameter(300), 0.6f);
  for (uint32_t k = 0; k < 2; ++k)
    EXPECT_EQ(vocoder.GetChannel(k).GetParameter(300), 0.6f) << k;
  vocoder.SetParameterPlain(BodeDozadazMono::kCarrierPreampId, -12.f);
  for (uint32_t k = 0; k < 2; ++k)
    EXPECT_FLOAT_EQ(vocoder.GetChannel(k).GetCarrierPreamp().GetParam(0).GetPlain(), -12.f);
  EXPECT_EQ(vocoder.GetParameter(614), 0.f);
  EXPECT_TRUE(vocoder.SetParameter(700, 1.f));
}

TEST(StereoVocoder, ParameterNames) {
  BodeDozadaz vocoder;
  char buffer[64];
  const auto name = [&](uint32_t id) {
    dsp::ParamNameWriter writer(buffer, sizeof(buffer));
    vocoder.GetParameterName(id, writer);
    return std::string(writer.GetText());
  };
  EXPECT_EQ(name(0), "BodeDozadaz_Preamp_ProgramLevel");
  EXPECT_EQ(name(309), "BodeDozadaz_HFChannel_HFLevel");
  EXPECT_EQ(name(592), "BodeDozadaz_UnvoicedMode");
  EXPECT_EQ(name(593), "BodeDozadaz_Wet");
  EXPECT_EQ(name(613), "BodeDozadaz_CVFB16");

  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\naudio_engine debug\n");
  EXPECT_EQ(name(614), "");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 614 out of bounds. Accessing 22 "
                                     "additional parameters but only 21 ModuleParam are initialized"));
}

TEST(StereoVocoder, TenSecondsAllocateNothing) {
  ::Norvane::Test::DenormalFlushScope flush;
  StereoFixture fixture;
  fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, 0.8f);
  fixture.Prepare();
  const Signal carrier = WhiteNoise(0.5f);
  const Signal hiss = Hiss(0.3f, 3u);
  const Signal voiced = [](uint64_t t) { return Sine(220.0, kRate, t, 0.3) + Sine(1200.0, kRate, t, 0.1); };
  ::Norvane::Test::AllocationScope scope;
  const uint32_t blocks = static_cast<uint32_t>(10 * kRate) / kBlock;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t phase = b / 500;
    fixture.vocoder.SetParameter(kOwn + BodeDozadaz::kWet, 0.1f * static_cast<float>(phase % 10));
    fixture.vocoder.SetParameter(BodeDozadazMono::kBalanceId, 0.25f * static_cast<float>(phase % 5));
    fixture.vocoder.SetParameter(BodeDozadazMono::kNoiseId, 0.2f * static_cast<float>(phase % 6));
    fixture.vocoder.SetParameter(BodeDozadazMono::kChildParamCount + BodeDozadazMono::kUnvoicedMode,
                                 static_cast<float>(phase % 2));
    fixture.vocoder.SetParameter(BodeDozadazMono::kPatchBayId + PatchBay::kActivated, phase % 3 == 1 ? 1.f : 0.f);
    if (b % 3000 == 2999)
      fixture.vocoder.Reset(true);
    fixture.Block(carrier, phase % 2 == 0 ? voiced : hiss, hiss);
  }
  EXPECT_EQ(scope.Count(), 0);
  for (uint32_t i = 0; i < kBlock; ++i)
    ASSERT_TRUE(std::isfinite(fixture.out[0][i]) && std::isfinite(fixture.out[1][i]));
}

} // namespace
} // namespace Norvane::Processor
