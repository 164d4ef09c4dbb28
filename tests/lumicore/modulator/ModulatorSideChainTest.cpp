#include "tests/lumicore/modulator/ModulatorRig.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Norvane::Test {
namespace {

using Stage = Processor::DozadazModulator;
constexpr uint32_t kGateThreshold = 314; // VoiceInputGate "Threshold"
constexpr uint32_t kEqScale = 264;
constexpr uint32_t kCompressorBase = 291;

// A rig with the side-chain on at 0 dB, everything else as constructed. The presence gate opens
// once the input has stayed above its threshold for its 50 ms hold (50 blocks).
struct SideChainRig : ModulatorRig {
  explicit SideChainRig(float gainDb = 0.f) {
    Own(Stage::kExternalInput, 1.f);
    OwnPlain(Stage::kExternalInputGain, gainDb);
    Prepare();
  }
};

float Db(float ratio) { return 20.f * std::log10(ratio); }

TEST(ModulatorSideChain, ClosedGateSilencesTheOutputsButNotTheAuxiliaryMix) {
  SideChainRig rig;
  rig.stage.SetParameterPlain(kGateThreshold, 6.f); // above anything the input reaches
  for (int b = 0; b < 20; ++b) {
    rig.SignalBlock([](uint32_t c, uint64_t t) { return c == 0 ? 0.3f * std::sin(0.05f * t) : 0.1f; });
    for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i) {
      ASSERT_EQ(rig.outputs[0][i], 0.f);
      ASSERT_EQ(rig.outputs[1][i], 0.f);
      ASSERT_FLOAT_EQ(rig.aux[2][i], (rig.inputs[0][i] + rig.inputs[1][i]) * 0.5f);
    }
  }
}

TEST(ModulatorSideChain, OpenGateAppliesTheSettledInputGain) {
  SideChainRig rig(-36.f);
  rig.OwnPlain(Stage::kExternalInputGain, 6.f); // glides from -36 dB
  for (int b = 0; b < 5; ++b)
    rig.SineBlock(300.0, 0.5);
  EXPECT_LT(rig.Peak(0), 0.5f * 0.9f) << "the gain glides, it does not jump";
  for (int b = 0; b < 1000; ++b) // 1 s
    rig.SineBlock(300.0, 0.5);
  const float gain = std::pow(10.f, 6.f / 20.f);
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i)
      ASSERT_NEAR(rig.outputs[c][i], rig.inputs[c][i] * gain, 1e-5f);
}

TEST(ModulatorSideChain, DetectionFlagLatchesOnTheFirstNonZeroSample) {
  SideChainRig rig;
  const uint32_t flag = Stage::kExternalSignalHasBeenDetectedAtLeastOnce;
  for (int b = 0; b < 3; ++b)
    rig.SignalBlock([](uint32_t, uint64_t) { return 0.f; });
  EXPECT_EQ(rig.OwnValue(flag), 0.f);
  rig.SignalBlock([](uint32_t c, uint64_t t) { return c == 0 && t % 48 == 17 ? 1e-30f : 0.f; });
  EXPECT_EQ(rig.OwnValue(flag), 1.f);
  rig.Own(Stage::kExternalInput, 0.f);
  rig.SignalBlock([](uint32_t, uint64_t) { return 0.f; });
  rig.Own(Stage::kExternalInput, 1.f);
  rig.stage.Reset(true);
  for (int b = 0; b < 3; ++b)
    rig.SignalBlock([](uint32_t, uint64_t) { return 0.f; });
  EXPECT_EQ(rig.OwnValue(flag), 1.f);
}

TEST(ModulatorSideChain, PitchOutputCarriesTheTrackedPitch) {
  SideChainRig rig;
  for (int b = 0; b < 2; ++b)
    rig.SineBlock(441.0, 0.5);
  EXPECT_EQ(rig.outputs[2][0], 0.f) << "no pitch before the first window";
  for (int b = 0; b < 200; ++b)
    rig.SineBlock(441.0, 0.5);
  const float tracked = rig.stage.GetChild<Stage::kPitchTracker>().GetCurrentPitch();
  EXPECT_NEAR(tracked, 441.f, 1.f);
  for (float hz : rig.outputs[2])
    ASSERT_EQ(hz, tracked);
}

TEST(ModulatorSideChain, NoSourceGivesSilenceOnEveryOutput) {
  ModulatorRig rig;
  rig.Prepare();
  for (int b = 0; b < 3; ++b) {
    for (auto* channels : {&rig.outputs, &rig.aux})
      for (auto& channel : *channels)
        std::fill(channel.begin(), channel.end(), 7.f);
    rig.SineBlock(441.0, 0.5); // side-chain present but switched off
    for (uint32_t c = 0; c < 3; ++c)
      for (float x : rig.outputs[c])
        ASSERT_EQ(x, 0.f) << "output " << c;
  }
}

// Hosts that pass fewer buffers: a missing right input reads as the left one, and a missing or
// null auxiliary output is simply not written.
TEST(ModulatorSideChain, ShortChannelListsAreSafe) {
  SideChainRig rig;
  std::vector<float> left(ModulatorRig::kBlock);
  for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i)
    left[i] = 0.25f * std::sin(0.3f * static_cast<float>(i));
  float* out[3] = {rig.outputs[0].data(), rig.outputs[1].data(), rig.outputs[2].data()};
  float* nullAux[3] = {rig.aux[0].data(), nullptr, nullptr};

  struct Case {
    float* in1;
    uint32_t inputs;
    float** auxList;
    uint32_t auxCount;
  };
  const Case cases[] = {{nullptr, 2, nullAux, 3}, {nullptr, 1, nullptr, 0}, {nullptr, 1, nullAux, 1}};
  for (const Case& c : cases) {
    float* in[2] = {left.data(), c.in1};
    for (int b = 0; b < 60; ++b) {
      dsp::ProcessContext context;
      context.mInputs = in;
      context.mNbInputs = c.inputs;
      context.mOutputs = out;
      context.mNbOutputs = 3;
      context.mAuxOutputs = c.auxList;
      context.mNbAuxOutputs = c.auxCount;
      context.mNbFrames = ModulatorRig::kBlock;
      dsp::RunChild(rig.stage, context);
    }
    for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i) {
      ASSERT_FLOAT_EQ(rig.outputs[0][i], left[i]);
      ASSERT_FLOAT_EQ(rig.outputs[1][i], left[i]);
    }
  }
}

// --- EQ and compressor switching ----------------------------------------------------------------

// Block RMS of output 0 over `blocks` blocks of a 1 kHz sine (one period per block).
std::vector<float> RmsTrace(ModulatorRig& rig, int blocks) {
  std::vector<float> trace;
  for (int b = 0; b < blocks; ++b) {
    rig.SineBlock(1000.0, 0.5);
    trace.push_back(rig.Rms(0));
  }
  return trace;
}

TEST(ModulatorSwitching, EqFadesInOverFiftyMillisecondsAndStopsRunningWhenFadedOut) {
  SideChainRig rig;
  rig.stage.SetParameter(kEqScale, 1.f); // bands at their configured -15 dB
  const float dry = RmsTrace(rig, 60).back();
  EXPECT_NEAR(dry, 0.5f / std::sqrt(2.f), 1e-3f);

  rig.Own(Stage::kParamEQOn, 1.f);
  const std::vector<float> in = RmsTrace(rig, 80);
  const float wet = in.back();
  EXPECT_LT(Db(wet / dry), -6.f);
  EXPECT_NEAR(in[0], dry, 0.1f * dry) << "the first block is still mostly dry";
  for (size_t b = 40; b < 49; ++b)
    EXPECT_GT(std::fabs(in[b] - wet), 0.02f * wet) << "still fading before 2400 samples, block " << b;
  for (size_t b = 50; b < in.size(); ++b)
    EXPECT_NEAR(in[b], wet, 1e-3f * wet) << "block " << b;

  rig.Own(Stage::kParamEQOn, 0.f);
  const std::vector<float> out = RmsTrace(rig, 60);
  EXPECT_LT(out[0], dry * 0.9f);
  EXPECT_LT(out[47], dry * 0.99f);
  for (size_t b = 50; b < out.size(); ++b)
    EXPECT_NEAR(out[b], dry, 1e-4f);
  // Faded out: the EQ no longer runs, so a change waits in its flags.
  rig.stage.SetParameter(263 + dsp::ParamEq<5>::kGain, 0.9f);
  RmsTrace(rig, 3);
  EXPECT_TRUE(rig.stage.GetParamEq().IsChanged(dsp::ParamEq<5>::kGain));
  for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i)
    ASSERT_FLOAT_EQ(rig.outputs[0][i], rig.inputs[0][i]);
}

TEST(ModulatorSwitching, EqSwitchedOnStartsFromAClearedFilter) {
  SideChainRig rig;
  rig.stage.SetParameter(kEqScale, 1.f);
  rig.Own(Stage::kParamEQOn, 1.f);
  RmsTrace(rig, 100);
  rig.Own(Stage::kParamEQOn, 0.f);
  RmsTrace(rig, 60);
  // A fresh stage and the switched-back one must answer a switch-on alike.
  SideChainRig fresh;
  fresh.stage.SetParameter(kEqScale, 1.f);
  RmsTrace(fresh, 160);
  rig.Own(Stage::kParamEQOn, 1.f);
  fresh.Own(Stage::kParamEQOn, 1.f);
  for (int b = 0; b < 10; ++b) {
    rig.SineBlock(1000.0, 0.5);
    fresh.SineBlock(1000.0, 0.5);
    for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i)
      ASSERT_NEAR(rig.outputs[0][i], fresh.outputs[0][i], 1e-5f) << "block " << b;
  }
}

TEST(ModulatorSwitching, CompressorFadesInAndOutAndClearsItsReading) {
  SideChainRig rig;
  rig.Own(Stage::kCompressorAmount, 0.5f); // output gain -6 dB, ratio well above 1
  const float dry = RmsTrace(rig, 60).back();
  rig.Own(Stage::kCompressorOn, 1.f);
  const std::vector<float> in = RmsTrace(rig, 200);
  const float wet = in.back();
  EXPECT_LT(Db(wet / dry), -5.f);
  EXPECT_NEAR(in[0], dry, 0.1f * dry);
  EXPECT_GT(in[45], wet * 1.02f) << "still fading before 2400 samples";
  for (size_t b = 1; b < 50; ++b)
    EXPECT_LT(std::fabs(Db(in[b] / in[b - 1])), 1.f) << "block " << b;
  EXPECT_GT(rig.stage.GetParameter(kCompressorBase + dsp::Compressor::kOutGainReduction), 0.f);

  rig.Own(Stage::kCompressorOn, 0.f);
  const std::vector<float> out = RmsTrace(rig, 60);
  EXPECT_LT(out[45], dry * 0.99f);
  for (size_t b = 50; b < out.size(); ++b)
    EXPECT_NEAR(out[b], dry, 1e-4f);
  EXPECT_EQ(rig.stage.GetParameter(kCompressorBase + dsp::Compressor::kOutGainReduction), 0.f);
  rig.stage.SetParameter(kCompressorBase + dsp::Compressor::kWet, 0.3f);
  RmsTrace(rig, 3);
  EXPECT_TRUE(rig.stage.GetCompressor().IsChanged(dsp::Compressor::kWet)) << "not run while off";
}

// With the compressor in circuit, it must read the EQ's crossfade, not the EQ's full output.
TEST(ModulatorSwitching, EqFadeUnderARunningCompressorHasNoStep) {
  for (const bool fadingCompressor : {false, true}) {
    SideChainRig rig;
    rig.stage.SetParameter(kEqScale, 1.f);
    rig.Own(Stage::kCompressorAmount, 0.f); // ratio 1, no output gain: the EQ's change passes
    if (!fadingCompressor)
      rig.Own(Stage::kCompressorOn, 1.f);
    const float before = RmsTrace(rig, 110).back();
    if (fadingCompressor) // both fades at once
      rig.Own(Stage::kCompressorOn, 1.f);
    rig.Own(Stage::kParamEQOn, 1.f);
    std::vector<float> trace = RmsTrace(rig, 100);
    trace.insert(trace.begin(), before);
    EXPECT_LT(Db(trace.back() / trace.front()), -6.f);
    for (size_t b = 1; b < trace.size(); ++b)
      ASSERT_LT(std::fabs(Db(trace[b] / trace[b - 1])), 1.f) << "block " << b << " fading " << fadingCompressor;
  }
}

TEST(ModulatorSwitching, CompressorAmountDrivesOutputGainAndLinkedSettings) {
  SideChainRig rig;
  struct Case {
    float amount;
    float outputGainDb;
  };
  for (const Case c : {Case{0.f, 0.f}, Case{0.25f, -3.f}, Case{0.5f, -6.f}, Case{0.75f, -2.5f}, Case{1.f, 1.f}}) {
    rig.Own(Stage::kCompressorAmount, c.amount);
    rig.SineBlock(1000.0, 0.1);
    EXPECT_NEAR(rig.Plain(kCompressorBase + dsp::Compressor::kOutputGain), c.outputGainDb, 1e-3f) << c.amount;
    for (uint32_t id : {298u, 299u, 296u, 297u})
      EXPECT_EQ(rig.stage.GetParameter(id), c.amount) << "id " << id;
  }
}

// --- Names -------------------------------------------------------------------------------------

std::string Name(Stage& stage, uint32_t id) {
  char buffer[256];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer));
  stage.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ModulatorNames, SampleAndSlotNamesAndTheEndOfTheList) {
  ModulatorRig rig;
  const struct {
    uint32_t id;
    const char* name;
  } cases[] = {
      {66, "Modulator_Sampler_Sample3_LoopStart"},
      {40, "Modulator_Sampler_Sample1_TrimStart"},
      {219, "Modulator_Sampler_Sample12_TimeStretchSync"},
      {4, "Modulator_Sampler_Slot1_Transpose"},
      {88, "Modulator_Sampler_Slot1_LoopOn"},
      {244, "Modulator_ADSR_Attack"},
      {258, "Modulator_VoiceKiller_State"},
      {316, "Modulator_VoiceInputGate_Output"},
      {319, "Modulator_Sample1_Path"},
      {373, "Modulator_Slot7_Sample"},
      {355, "Modulator_Sampler_PlayheadPosition"},
      {387, "Modulator_CompressorAmount"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Name(rig.stage, c.id), c.name) << c.id;
  EXPECT_TRUE(EndsWith(Name(rig.stage, 66), "Sample3_LoopStart"));
  EXPECT_TRUE(EndsWith(Name(rig.stage, 373), "Slot7_Sample"));

  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\naudio_engine debug\n");
  EXPECT_EQ(Name(rig.stage, 388), "");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 388 out of bounds. Accessing 70 "
                                     "additional parameters but only 69 ModuleParam are initialized"));
}

} // namespace
} // namespace Norvane::Test
