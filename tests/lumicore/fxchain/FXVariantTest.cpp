#include "processor/FXVariant.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/lumicore/fxchain/FxChainRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Test::FxChain {
namespace {

using ModulationEffects::Noise;
using Processor::FXVariant;

std::string NameOf(dsp::Module& module, uint32_t id) {
  char buffer[128];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer));
  module.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

float PlainAt(FXVariant& slot, uint32_t id, float normalized) { return slot.FindParam(id)->ToPlain(normalized); }

// One slot, prepared at 44.1 kHz with blocks of 44, fed 71 inputs (modulations unmarked).
struct SlotFixture : ::testing::Test {
  SlotFixture() : mSlot(std::make_unique<FXVariant>("FX1")), mDriver(*mSlot, 71, 2) {}
  void Prepare() { mSlot->Prepare(kRate, kBlock); }
  void SelectType(uint32_t type) { mSlot->SetParameterPlain(FXVariant::kModuleTypeId, static_cast<float>(type)); }
  void FeedNoise(uint32_t seed) {
    const Signal left = Noise(kBlock, seed, 0.5f);
    const Signal right = Noise(kBlock, seed + 1000, 0.5f);
    std::copy(left.begin(), left.end(), mDriver.In()[0]);
    std::copy(right.begin(), right.end(), mDriver.In()[1]);
  }
  void FeedImpulse() {
    mDriver.SetInput(0.f);
    mDriver.In()[0][0] = mDriver.In()[1][0] = 1.f;
  }
  float OutputEnergy() { return mDriver.OutputEnergy(); }

  std::unique_ptr<FXVariant> mSlot;
  Driver mDriver;
};

TEST_F(SlotFixture, LaysOutTypesIdsAndInputs) {
  EXPECT_EQ(FXVariant::kParamCount, 234u);
  EXPECT_EQ(mSlot->GetParameterCount(), 234u);
  EXPECT_EQ(mSlot->mNbInputs, 71u);
  EXPECT_EQ(mSlot->mNbOutputs, 2u);
  const uint32_t firstIds[] = {0, 1, 19, 32, 48, 66, 98, 105, 128, 144, 162, 190, 227};
  const uint32_t firstInputs[] = {2, 3, 12, 20, 23, 26, 30, 34, 40, 48, 51, 67};
  for (uint32_t type = 0; type < FXVariant::kTypeCountOfSlot; ++type) {
    EXPECT_EQ(FXVariant::FirstIdOf(type), firstIds[type]) << type;
    EXPECT_EQ(mSlot->GetExtraInputOffset(type), firstInputs[type]) << type;
  }
  EXPECT_EQ(FXVariant::FirstIdOf(FXVariant::kTypeCountOfSlot), firstIds[12]);
  EXPECT_EQ(NameOf(*mSlot, 0), "FX1_BypassUselessParam");
  EXPECT_EQ(NameOf(*mSlot, 1), "FX1_Dattorro_Predelay");
  EXPECT_EQ(NameOf(*mSlot, 20), "FX1_Delay_Feedback");
  EXPECT_EQ(NameOf(*mSlot, 98), "FX1_TS808_DryWet");
  EXPECT_EQ(NameOf(*mSlot, 226), "FX1_DryWet");
  const char* own[] = {"ModuleType",         "Bypass",  "CopyOnBypass", "CrossfadeOnBypass",
                       "FadeOnModuleChange", "Dry_Wet", "StereoPan_LFOSimple_RateType"};
  for (uint32_t k = 0; k < 7; ++k)
    EXPECT_EQ(NameOf(*mSlot, 227 + k), std::string("FX1_") + own[k]);
}

TEST_F(SlotFixture, NewSlotPassesThroughWithCopyOnBypass) {
  EXPECT_EQ(mSlot->GetParameter(FXVariant::kModuleTypeId), 0.f);
  EXPECT_EQ(mSlot->GetParameter(FXVariant::kCopyOnBypassId), 1.f);
  EXPECT_EQ(mSlot->GetParameter(FXVariant::kDryWetId), 0.f);
  EXPECT_EQ(mSlot->GetParameter(FXVariant::kBypassId), 0.f);
  EXPECT_EQ(mSlot->GetLinks(FXVariant::kDryWet).size(), 11u);
  for (uint32_t id : FXVariant::kDryWetLinks)
    EXPECT_EQ(mSlot->GetParameter(id), 0.f) << id;
}

// A retuned parameter: its plain value at normalised 0 and 1, and at 0.5 where the curve
// matters (NaN: not checked).
struct RetunedRow {
  uint32_t mId;
  float mAtZero;
  float mAtOne;
  float mAtHalf;
};

// min + (max - min) (e^(c/2) - 1) / (e^c - 1).
float ExpHalf(float min, float max, float c) {
  return min + (max - min) * (std::exp(c * 0.5f) - 1.f) / (std::exp(c) - 1.f);
}

const float kNo = std::nanf("");

TEST_F(SlotFixture, RetunedParametersSpanTheirSlotRanges) {
  const RetunedRow rows[] = {
      {1, 0.f, 0.2f, ExpHalf(0.f, 0.2f, 3.f)},
      {4, 0.f, 0.925f, 0.4625f},
      {11, 0.1f, 1.5f, 0.8f},
      {14, 100.f, 20000.f, ExpHalf(100.f, 20000.f, 6.f)},
      {15, 30.f, 10000.f, ExpHalf(30.f, 10000.f, 6.f)},
      {16, 0.f, 1.f, 0.5f},
      {19, 2.f, 2000.f, ExpHalf(2.f, 2000.f, 3.f)},
      {22, 20.f, 10000.f, kNo},
      {23, 250.f, 20000.f, kNo},
      {24, 0.f, 0.2f, 0.1f},
      {33, 0.6f, 20.f, 10.3f},
      {34, 0.f, 10.f, 5.f},
      {35, 0.1f, 5.f, ExpHalf(0.1f, 5.f, 1.f)},
      {36, 0.f, 0.9f, 0.45f},
      {39, 1.f, 3.f, 2.f},
      {44, 20.f, 20000.f, 10010.f},
      {51, 0.005f, 10.f, ExpHalf(0.005f, 10.f, 3.f)},
      {52, 0.f, 0.99f, ExpHalf(0.f, 0.99f, -1.f)},
      {60, 1000.f, 20000.f, kNo},
      {61, 30.f, 800.f, kNo},
      {64, 0.001f, 10.f, kNo},
      {65, 0.f, 10.f, 5.f},
      {68, 0.05f, 10.f, kNo},
      {69, 0.f, 7.f, kNo},
      {70, 0.f, 23.f, kNo},
      {92, 30.f, 15000.f, kNo},
      {94, 0.f, 0.99f, kNo},
      {95, 0.f, 1.f, ExpHalf(0.f, 1.f, 2.6f)},
      {96, 0.f, 180.f, 90.f},
      {108, -18.f, 18.f, 0.f},
      {109, -36.f, 36.f, 0.f},
      {110, 0.01f, 1000.f, ExpHalf(0.01f, 1000.f, 10.f)},
      {111, 1.f, 2000.f, kNo},
      {112, -80.f, 0.f, -40.f},
      {113, 1.f, 100.f, ExpHalf(1.f, 100.f, 9.f)},
      {129, 16.f, 1.5f, 8.75f},
      {130, 1.f, 80.f, kNo},
      {146, 20.f, 20000.f, ExpHalf(20.f, 20000.f, 6.f)},
      {147, 20.f, 2000.f, kNo},
      {148, 0.5f, 15.f, ExpHalf(0.5f, 15.f, 5.f)},
      {158, 20.f, 20000.f, ExpHalf(20.f, 20000.f, 6.f)},
      {159, 0.5f, 15.f, ExpHalf(0.5f, 15.f, 5.f)},
      {160, 12.f, 36.f, 24.f},
      {161, 20.f, 2000.f, ExpHalf(20.f, 2000.f, 6.f)},
      {175, -15.f, 15.f, 0.f},
      {176, -15.f, 15.f, 0.f},
      {177, -15.f, 15.f, 0.f},
      {178, -15.f, 15.f, 0.f},
      {179, -15.f, 15.f, 0.f},
      {180, 50.f, 500.f, kNo},
      {181, 40.f, 20000.f, kNo},
      {182, 40.f, 20000.f, kNo},
      {183, 40.f, 20000.f, kNo},
      {184, 1000.f, 10000.f, kNo},
      {185, 0.1f, 2.f, 1.05f},
      {186, 0.1f, 15.f, ExpHalf(0.1f, 15.f, 5.f)},
      {187, 0.1f, 15.f, kNo},
      {188, 0.1f, 15.f, kNo},
      {189, 0.1f, 2.f, 1.05f},
      {192, 0.1f, 20.f, ExpHalf(0.1f, 20.f, 6.f)},
  };
  const uint32_t explicitIds[] = {39, 44, 129 /* reversed: starts at its top */};
  for (const RetunedRow& row : rows) {
    const float tolerance = 1e-4f * std::max(1.f, std::fabs(row.mAtOne - row.mAtZero));
    EXPECT_NEAR(PlainAt(*mSlot, row.mId, 0.f), row.mAtZero, tolerance) << row.mId;
    EXPECT_NEAR(PlainAt(*mSlot, row.mId, 1.f), row.mAtOne, tolerance) << row.mId;
    if (!std::isnan(row.mAtHalf)) {
      EXPECT_NEAR(PlainAt(*mSlot, row.mId, 0.5f), row.mAtHalf, tolerance) << row.mId;
    }
    if (std::find(std::begin(explicitIds), std::end(explicitIds), row.mId) == std::end(explicitIds)) {
      EXPECT_NEAR(mSlot->FindParam(row.mId)->GetPlain(), row.mAtZero, tolerance) << row.mId;
    }
  }
  EXPECT_FLOAT_EQ(mSlot->FindParam(129)->GetPlain(), 16.f);
  const std::vector<float> phaserRates = mSlot->GetChild<FXVariant::kPhaser>().GetLFO().GetNoteLengths();
  EXPECT_EQ(phaserRates, (std::vector<float>{4.f, 2.f, 1.f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}));
  EXPECT_EQ(mSlot->GetChild<FXVariant::kPhaser>().GetLFO().GetAllRates().size(), 24u);
}

TEST_F(SlotFixture, ExplicitValuesAreSetAfterTheRetuning) {
  const std::pair<uint32_t, float> plains[] = {{8, 0.45f},  {31, 15.f},   {39, 1.f},  {44, 10000.f}, {103, 16.f},
                                               {143, 36.f}, {170, 3.f},   {171, 4.f}, {172, 4.f},    {173, 4.f},
                                               {174, 5.f},  {146, 20.f}};
  for (const auto& [id, plain] : plains)
    EXPECT_NEAR(mSlot->FindParam(id)->GetPlain(), plain, 1e-4f * std::max(1.f, plain)) << id;
  const std::pair<uint32_t, float> normalized[] = {{46, 1.f},  {47, 0.f},  {62, 1.f},  {63, 1.f},  {162, 1.f},
                                                   {165, 1.f}, {166, 1.f}, {167, 1.f}, {168, 1.f}, {169, 1.f}};
  for (const auto& [id, value] : normalized)
    EXPECT_EQ(mSlot->GetParameter(id), value) << id;
}

TEST_F(SlotFixture, DryWetDrivesTheWetAmountOfEveryType) {
  SelectType(FXVariant::kDelay);
  mSlot->SetParameter(FXVariant::kDryWetId, 0.7f);
  for (uint32_t id : FXVariant::kDryWetLinks)
    EXPECT_FLOAT_EQ(mSlot->GetParameter(id), 0.7f) << id;
  SelectType(FXVariant::kChorus);
  EXPECT_FLOAT_EQ(mSlot->GetParameter(32), 0.7f);
}

TEST_F(SlotFixture, StereoPanRateTypePicksFreeOrASyncedKind) {
  const float values[] = {0.f, 1.f / 3.f, 2.f / 3.f, 1.f};
  const float midiSync[] = {0.f, 1.f, 1.f, 1.f};
  const float syncedType[] = {0.f, 0.f, 1.f, 2.f};
  for (uint32_t k = 0; k < 4; ++k) {
    mSlot->SetParameter(FXVariant::kStereoPanRateTypeId, values[k]);
    EXPECT_EQ(mSlot->FindParam(FXVariant::kStereoPanMidiSyncId)->GetPlain(), midiSync[k]) << k;
    EXPECT_EQ(mSlot->FindParam(FXVariant::kStereoPanRateSyncedTypeId)->GetPlain(), syncedType[k]) << k;
  }
  mSlot->SetParameter(FXVariant::kStereoPanRateTypeId, std::nanf("")); // refused, nothing moves
  EXPECT_EQ(mSlot->FindParam(FXVariant::kStereoPanRateSyncedTypeId)->GetPlain(), 2.f);
}

TEST_F(SlotFixture, ModuleTypeAtFiveEleventhsRunsThePhaser) {
  Prepare();
  mSlot->SetParameter(FXVariant::kModuleTypeId, 5.f / 11.f);
  FeedNoise(1);
  mDriver.Run();
  EXPECT_EQ(mSlot->GetActiveType(), static_cast<uint32_t>(FXVariant::kPhaser));
}

TEST_F(SlotFixture, BypassClearsTheCompressorMeterWhateverTheType) {
  Prepare();
  for (uint32_t type : {static_cast<uint32_t>(FXVariant::kCompressor), static_cast<uint32_t>(FXVariant::kDelay)}) {
    SelectType(type);
    mSlot->SetParameter(FXVariant::kBypassId, 0.f);
    mSlot->SetParameterPlain(112, -60.f); // threshold far below the signal, ratio 10
    mSlot->SetParameterPlain(113, 10.f);
    mSlot->SetParameter(FXVariant::kDryWetId, 1.f);
    for (uint32_t block = 0; block < 40; ++block) {
      FeedNoise(block);
      mDriver.Run();
    }
    if (type == FXVariant::kCompressor) {
      EXPECT_NE(mSlot->FindParam(FXVariant::kCompressorGainReductionId)->GetPlain(), 0.f);
    } else {
      mSlot->SetParameterPlain(FXVariant::kCompressorGainReductionId, 0.5f);
    }
    mSlot->SetParameter(FXVariant::kBypassId, 1.f);
    mDriver.Run();
    EXPECT_EQ(mSlot->FindParam(FXVariant::kCompressorGainReductionId)->GetPlain(), 0.f) << type;
  }
}

// The largest distance between input and output of a fresh slot of the type at "Dry_Wet" 0
// over 100 blocks of noise (`expected` turns the input into what should come out).
float WorstDryError(uint32_t type, bool stereoInput, bool stereoChorus, bool expectMonoSum = false) {
  FXVariant slot("FX1");
  Driver driver(slot, 71, 2);
  slot.SetParameterPlain(FXVariant::kModuleTypeId, static_cast<float>(type));
  slot.SetParameter(FXVariant::kDryWetId, 0.f);
  if (stereoChorus) {
    slot.SetParameter(FXVariant::FirstIdOf(FXVariant::kChorus) + dsp::Chorus::kStereoMode, 1.f);
    slot.SetParameter(FXVariant::FirstIdOf(FXVariant::kFlanger) + dsp::Chorus::kStereoMode, 1.f);
  }
  slot.Prepare(kRate, kBlock);
  float worst = 0.f;
  for (uint32_t block = 0; block < 100; ++block) {
    const Signal left = Noise(kBlock, block, 0.5f);
    const Signal right = stereoInput ? Noise(kBlock, block + 1000, 0.5f) : left;
    std::copy(left.begin(), left.end(), driver.In()[0]);
    std::copy(right.begin(), right.end(), driver.In()[1]);
    driver.Run();
    for (uint32_t c = 0; c < 2; ++c) {
      const Signal out = driver.Output(c);
      for (uint32_t i = 0; i < kBlock; ++i) {
        const float expected = expectMonoSum ? (left[i] + right[i]) * 0.5f : (c == 0 ? left[i] : right[i]);
        worst = std::max(worst, std::fabs(out[i] - expected));
      }
    }
  }
  return worst;
}

TEST(FXVariantDry, AllDryReturnsTheInputForEveryType) {
  for (uint32_t type = 0; type < FXVariant::kTypeCountOfSlot; ++type) {
    // The reverb's bipolar curve and the equaliser's flat bands land within float precision.
    const float tolerance = type == FXVariant::kReverb || type == FXVariant::kParamEq ? 1e-5f : 0.f;
    EXPECT_LE(WorstDryError(type, false, false), tolerance) << "mono input, type " << type;
    EXPECT_LE(WorstDryError(type, true, true), tolerance) << "stereo input, type " << type;
  }
}

TEST(FXVariantDry, ChorusAndFlangerInMonoGiveTheMonoSum) {
  for (uint32_t type : {static_cast<uint32_t>(FXVariant::kChorus), static_cast<uint32_t>(FXVariant::kFlanger)})
    EXPECT_EQ(WorstDryError(type, true, false, true), 0.f) << type;
}

// "Bypass" on the slot, over a reverb that is ringing.
TEST_F(SlotFixture, BypassCopiesSilencesOrCrossfadesTheReverb) {
  SelectType(FXVariant::kReverb);
  mSlot->SetParameter(FXVariant::kDryWetId, 1.f);
  mSlot->SetParameter(4, 0.9f); // long decay
  Prepare();
  FeedImpulse();
  mDriver.Run();
  FeedNoise(3);
  mDriver.Run();
  // Copy on, no crossfade: the input, bit for bit.
  mSlot->SetParameter(FXVariant::kBypassId, 1.f);
  FeedNoise(4);
  mDriver.Run();
  EXPECT_EQ(mDriver.Output(0), mDriver.Input(0));
  EXPECT_EQ(mDriver.Output(1), mDriver.Input(1));
  // Copy off: silence.
  mSlot->SetParameter(FXVariant::kCopyOnBypassId, 0.f);
  mDriver.Run();
  EXPECT_EQ(OutputEnergy(), 0.f);
  // Back on without crossfade: reset first, so silence in gives silence out.
  mSlot->SetParameter(FXVariant::kBypassId, 0.f);
  mDriver.SetInput(0.f);
  mDriver.Run();
  EXPECT_EQ(OutputEnergy(), 0.f);
}

TEST_F(SlotFixture, BypassCrossfadeOverTheReverbLasts2205Samples) {
  SelectType(FXVariant::kReverb);
  mSlot->SetParameter(FXVariant::kDryWetId, 1.f);
  mSlot->SetParameter(FXVariant::kCrossfadeOnBypassId, 1.f);
  Prepare(); // the bypass gain rests at 1
  mDriver.SetInput(0.25f);
  mDriver.Run();
  mSlot->SetParameter(FXVariant::kBypassId, 1.f);
  uint32_t settledAt = 0;
  for (uint32_t block = 0; block < 60 && settledAt == 0; ++block) {
    mDriver.Run();
    if (mSlot->GetBypassGain().IsSettled())
      settledAt = (block + 1) * kBlock;
    else
      EXPECT_NE(mDriver.Output(0)[kBlock - 1], 0.25f) << block;
  }
  EXPECT_EQ(settledAt, 51u * kBlock); // 2205 samples end in block 51
  mDriver.Run();
  EXPECT_EQ(mDriver.Output(0), Signal(kBlock, 0.25f));
}

TEST_F(SlotFixture, TypeChangeCutsTheRingingReverb) {
  SelectType(FXVariant::kReverb);
  mSlot->SetParameter(FXVariant::kDryWetId, 1.f);
  mSlot->SetParameter(4, 1.f);
  Prepare();
  FeedImpulse();
  mDriver.Run();
  mDriver.SetInput(0.f);
  mDriver.Run();
  ASSERT_GT(OutputEnergy(), 0.f);
  SelectType(FXVariant::kBypassed);
  mDriver.Run();
  EXPECT_EQ(OutputEnergy(), 0.f);
  SelectType(FXVariant::kReverb);
  for (uint32_t block = 0; block < 20; ++block) {
    mDriver.Run();
    EXPECT_EQ(OutputEnergy(), 0.f) << block;
  }
}

TEST_F(SlotFixture, SeventyInputsAreRefused) {
  Prepare();
  Driver shortDriver(*mSlot, 70, 2);
  for (uint32_t i = 0; i < kBlock; ++i)
    shortDriver.Out()[0][i] = shortDriver.Out()[1][i] = 3.f;
  shortDriver.SetInput(1.f);
  EXPECT_FALSE(shortDriver.Run());
  EXPECT_EQ(shortDriver.Output(0), Signal(kBlock, 3.f));
  EXPECT_EQ(shortDriver.Output(1), Signal(kBlock, 3.f));
}

// Slot-level settings that once reached outside the effects' buffers or left a channel stale.
struct RegressionRow {
  uint32_t mType;
  uint32_t mId;
  float mPlain;
  bool mMono; // the right output must be written every block
  uint32_t mAudibleId = 0; // a setting (normalised 0.5) that makes the effect's output audible
};

class SlotRegression : public SlotFixture, public ::testing::WithParamInterface<RegressionRow> {};

TEST_P(SlotRegression, RunsCleanAndWritesBothChannels) {
  const RegressionRow& row = GetParam();
  SelectType(row.mType);
  mSlot->SetParameter(FXVariant::kDryWetId, 1.f);
  mSlot->SetParameterPlain(row.mId, row.mPlain);
  if (row.mAudibleId != 0)
    mSlot->SetParameter(row.mAudibleId, 0.5f);
  Prepare();
  Signal previous;
  for (uint32_t block = 0; block < 200; ++block) {
    FeedNoise(block);
    mDriver.Run();
    const Signal right = mDriver.Output(1);
    for (uint32_t c = 0; c < 2; ++c)
      for (float x : mDriver.Output(c))
        ASSERT_TRUE(std::isfinite(x)) << block;
    if (row.mMono && block > 0) {
      ASSERT_NE(right, previous) << block;
    }
    previous = right;
  }
}

INSTANTIATE_TEST_SUITE_P(FXVariant, SlotRegression,
                         ::testing::Values(RegressionRow{FXVariant::kFlanger, 55, 8.f, false},
                                           RegressionRow{FXVariant::kTubeScreamer, 102, 0.f, true, 101},
                                           RegressionRow{FXVariant::kCompressor, 124, 0.f, true},
                                           RegressionRow{FXVariant::kBitCrusher, 132, 0.f, true},
                                           RegressionRow{FXVariant::kMultiModeFilter, 144, 0.f, true},
                                           RegressionRow{FXVariant::kCompressor, 125, 1.f, false},
                                           RegressionRow{FXVariant::kBitCrusher, 142, 1.f, false},
                                           RegressionRow{FXVariant::kMultiModeFilter, 150, 1.f, false}));

} // namespace
} // namespace Norvane::Test::FxChain
