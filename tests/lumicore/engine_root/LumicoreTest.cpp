#include "processor/Lumicore.h"

#include "platform/mts/MtsLibrary.h"
#include "tests/lumicore/voices/TunableMts.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

constexpr uint32_t kIdCount = 2386;

// Engines are large (57 copies of every voice module): one per test, built off the stack.
std::unique_ptr<Lumicore> MakeEngine() {
  static const Platform::Mts::Binding kNoTuning;
  return std::make_unique<Lumicore>(kNoTuning);
}

std::string NameOf(Lumicore& engine, uint32_t id) {
  char buffer[256];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer), 1);
  engine.GetParameterName(id, writer);
  EXPECT_LE(writer.GetTotal(), 256u) << "name of " << id << " was cut";
  return std::string(writer.GetText());
}

float PlainOf(Lumicore& engine, uint32_t id) { return engine.FindParam(id)->GetPlain(); }

dsp::EngineEvent NoteEvent(uint8_t status, uint8_t note, uint8_t velocity) {
  dsp::EngineEvent event;
  event.mKind = 1;
  event.mStatus = status;
  event.mData1 = note;
  event.mData2 = velocity;
  return event;
}

// ---------------------------------------------------------------------------------------------
// Vocabulary

TEST(LumicoreVocabularyTest, EveryIdHasADistinctNameAndTheEngineLevelOnesAreExact) {
  auto engine = MakeEngine();
  ASSERT_EQ(engine->GetParameterCount(), kIdCount);
  ASSERT_EQ(Lumicore::kFirstEngineId, 2314u);
  std::set<std::string> names;
  for (uint32_t id = 0; id < kIdCount; ++id) {
    const std::string name = NameOf(*engine, id);
    EXPECT_FALSE(name.empty()) << id;
    EXPECT_LE(name.size(), 255u) << id;
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name << " at " << id;
  }
  const std::pair<uint32_t, const char*> exact[] = {
      {357, "Modulator_KeyboardSampleOctave"},
      {382, "Modulator_ExternalInput"},
      {388, "Modulations_Dst1_Src1_Amount"},
      {905, "EnvFollower_Enable"},
      {911, "LFO_Retrig"},
      {939, "Carrier_Oscillators_ADSR_Attack"},
      {972, "Carrier_Glider_Continuous_Tuning"},
      {995, "Carrier_EnsembleAmount"},
      {2071, "FX2_ModuleType"},
      {2313, "FX_Enable"},
      {2314, "VST3_PitchBend"},
      {2331, "MPE_PitchBend_0"},
      {2346, "MPE_PitchBend_15"},
      {2347, "MPE_Aftertouch_0"},
      {2385, "LFO Feedback"},
  };
  for (const auto& [id, name] : exact)
    EXPECT_EQ(NameOf(*engine, id), name) << id;
  const std::pair<uint32_t, std::string> prefixes[] = {
      {0, "Modulator_"}, {912, "ChordGenerator_"}, {939, "Carrier_"}, {996, engine->GetVocoder().mName + "_"}};
  for (const auto& [id, prefix] : prefixes)
    EXPECT_EQ(NameOf(*engine, id).rfind(prefix, 0), 0u) << id << " " << NameOf(*engine, id);
}

TEST(LumicoreVocabularyTest, IdPastTheEngineParametersWritesNothingAndLogs) {
  auto engine = MakeEngine();
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\naudio_engine debug\n");
  EXPECT_EQ(NameOf(*engine, kIdCount), "");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 2386 out of bounds. Accessing 73 "
                                     "additional parameters but only 72 ModuleParam are initialized"));
}

TEST(LumicoreVocabularyTest, InitialValuesConversionsLinksAndSlotPresets) {
  auto engine = MakeEngine();
  for (uint32_t id = 2314; id < kIdCount; ++id) {
    float expected = 0.f;
    if (id >= 2331 && id <= 2346)
      expected = 0.5f;
    if (id == 2322)
      expected = 1.f;
    EXPECT_FLOAT_EQ(engine->GetParameter(id), expected) << NameOf(*engine, id);
  }
  const struct {
    const char* mName;
    uint32_t mId;
    float mNormalized;
    float mPlain;
  } conversions[] = {
      {"PitchBendRange", 2384, 1.f, 24.f},
      {"PitchBendRange", 2384, 0.f, 1.f},
      {"PolyphonyMode", 2383, 1.f, 12.f},
      {"OutputSelection", 2379, 0.5f, 1.f},
  };
  for (const auto& c : conversions) {
    ASSERT_EQ(NameOf(*engine, c.mId), c.mName);
    engine->SetParameter(c.mId, c.mNormalized);
    EXPECT_FLOAT_EQ(PlainOf(*engine, c.mId), c.mPlain) << c.mName;
  }

  // "MTS_Retuning_Mode" drives the glide's continuous tuning; not the other way round.
  engine->SetParameter(972, 0.f);
  engine->SetParameter(2328, 1.f);
  EXPECT_FLOAT_EQ(engine->GetParameter(972), 1.f);
  engine->SetParameter(2328, 0.f);
  engine->SetParameter(972, 1.f);
  EXPECT_FLOAT_EQ(engine->GetParameter(2328), 0.f);

  for (uint32_t slot = 0; slot < 3; ++slot) {
    const uint32_t first = 1610 + 234 * slot;
    EXPECT_EQ(NameOf(*engine, first + 143).substr(NameOf(*engine, first + 143).size() - 17), "InGainCompensated");
    EXPECT_FLOAT_EQ(PlainOf(*engine, first + 143), 17.f) << slot;
    EXPECT_FLOAT_EQ(PlainOf(*engine, first + 103), -22.f) << slot;
  }
}

TEST(LumicoreVocabularyTest, ChordGeneratorWritesReachTheCarrier) {
  auto engine = MakeEngine();
  Carrier& carrier = engine->GetCarrier();
  EXPECT_TRUE(carrier.IsRegistered());
  ASSERT_EQ(NameOf(*engine, 912), "ChordGenerator_ChordOn");
  engine->SetParameter(912, 1.f);
  EXPECT_TRUE(carrier.IsChordOn());
  engine->SetParameter(912, 0.f);
  EXPECT_FALSE(carrier.IsChordOn());
  // The interval switches too: "ChordKey1" + 4 is the major third.
  engine->SetParameter(912 + 2 + 4, 1.f);
  const auto keys = carrier.GetChordKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 4), 1);
}

// ---------------------------------------------------------------------------------------------
// Voice callbacks

class LumicoreVoicesTest : public testing::Test {
protected:
  void SetUp() override {
    mEngine = MakeEngine();
    mEngine->Prepare(48000.f, 48);
    // The side-chain is the modulator: every note plays carrier voices.
    mEngine->SetParameter(Lumicore::kExternalInputId, 1.f);
  }
  void Press(uint8_t note, uint8_t velocity = 100, uint8_t channel = 0) {
    mEngine->HandleNoteEvent(NoteEvent(static_cast<uint8_t>(0x90 | channel), note, velocity));
  }
  void Lift(uint8_t note, uint8_t channel = 0) {
    mEngine->HandleNoteEvent(NoteEvent(static_cast<uint8_t>(0x80 | channel), note, 0));
  }
  float Source(int32_t voice, uint32_t source) {
    ModulationsManager& modulations = mEngine->GetModulations();
    return voice < 0 ? modulations.GetSourceBuffer(source)[0]
                     : modulations.GetVoiceSourceBuffer(static_cast<uint32_t>(voice), source)[0];
  }
  float Gate(uint32_t voice) { return mEngine->GetCarrier().GetVoice(voice).GetParameter(Carrier::kGateId); }
  float KillerState(uint32_t voice) {
    return mEngine->GetCarrier().GetKiller(voice).FindParam(engine::VoiceKiller::kState)->GetPlain();
  }

  std::unique_ptr<Lumicore> mEngine;
};

TEST_F(LumicoreVoicesTest, KeyboardSampleOctaveTakesItsNotesAwayFromTheCarrier) {
  mEngine->SetParameter(Lumicore::kExternalInputId, 0.f);
  mEngine->SetParameterPlain(Lumicore::kSamplerPlayModeId, 0.f);
  mEngine->SetParameterPlain(Lumicore::kKeyboardSampleOctaveId, 2.f);
  for (uint8_t note = 24; note <= 35; ++note) {
    Press(note);
    EXPECT_TRUE(mEngine->GetActiveVoices().empty()) << int(note);
    EXPECT_TRUE(mEngine->IsKeyboardSampleNote(note));
  }
  Press(36);
  EXPECT_EQ(mEngine->GetActiveVoices().size(), 1u);
  EXPECT_FALSE(mEngine->IsKeyboardSampleNote(23));
}

TEST_F(LumicoreVoicesTest, VelocityAndKeySourcesOfTheStartedVoice) {
  const std::pair<uint8_t, float> keys[] = {{0, -1.f}, {60, 0.f}, {127, 1.f}};
  for (const auto& [note, key] : keys) {
    Press(note, 127);
    const uint32_t voice = mEngine->GetActiveVoices().back();
    ASSERT_EQ(mEngine->GetVoice(voice).mNote.mNote, note);
    EXPECT_EQ(Source(static_cast<int32_t>(voice), Lumicore::kVelocitySource), 1.f) << int(note);
    EXPECT_EQ(Source(static_cast<int32_t>(voice), Lumicore::kKeySource), key) << int(note);
  }
  EXPECT_NE(mEngine->GetModulations().GetChangedSources() & (1u << 3), 0u);
  EXPECT_NE(mEngine->GetModulations().GetChangedSources() & (1u << 4), 0u);
}

TEST_F(LumicoreVoicesTest, FirstNoteAfterEveryKeyIsUpStartsWithoutAGlide) {
  mEngine->SetParameter(939 + 29, 1.f); // "Carrier_Glider_On"
  engine::KeyboardGlider& glider = mEngine->GetCarrier().GetGlider();
  Press(60);
  Press(64);
  const uint32_t second = mEngine->GetActiveVoices().back();
  // A key is held: the new note glides from the last one.
  EXPECT_EQ(glider.GetVoicePitch(second), 60.f);
  Lift(60);
  Lift(64);
  Press(67);
  uint32_t third = 0;
  for (uint32_t v : mEngine->GetActiveVoices())
    if (mEngine->GetVoice(v).mNote.mNote == 67)
      third = v;
  EXPECT_EQ(glider.GetVoicePitch(third), 67.f);
}

TEST_F(LumicoreVoicesTest, GateFollowsNoteOnAndNoteOff) {
  Press(64);
  const uint32_t voice = mEngine->GetActiveVoices().back();
  EXPECT_EQ(Gate(voice), 1.f);
  Lift(64);
  EXPECT_EQ(Gate(voice), 0.f);
  EXPECT_TRUE(mEngine->GetVoice(voice).mReleased);
}

TEST_F(LumicoreVoicesTest, ReleasedVoiceLeavesTheHeldListAndTheEarlierVoiceBecomesCurrent) {
  Press(60);
  const uint32_t first = mEngine->GetActiveVoices().back();
  Press(67);
  const uint32_t second = mEngine->GetActiveVoices().back();
  ASSERT_NE(first, second);
  ModulationsManager& modulations = mEngine->GetModulations();
  EXPECT_EQ(modulations.GetReferenceVoice(), static_cast<int32_t>(second));
  Lift(67);
  const auto held = modulations.GetHeldVoices();
  EXPECT_EQ(std::count(held.begin(), held.end(), static_cast<int32_t>(second)), 0);
  EXPECT_EQ(modulations.GetReferenceVoice(), static_cast<int32_t>(first));
}

TEST_F(LumicoreVoicesTest, LastKeyReleasedClearsTheSharedAftertouch) {
  Press(60);
  Press(62);
  mEngine->GetModulations().GetSourceBuffer(Lumicore::kAftertouchSource)[0] = 0.7f;
  Lift(60);
  EXPECT_EQ(Source(-1, Lumicore::kAftertouchSource), 0.7f); // a key is still held
  Lift(62);
  EXPECT_EQ(mEngine->GetModulator().GetHeldNoteCount(), 0u);
  EXPECT_EQ(Source(-1, Lumicore::kAftertouchSource), 0.f);
}

TEST_F(LumicoreVoicesTest, KillVoiceStartsTheVoiceKillersFade) {
  Press(60);
  const uint32_t voice = mEngine->GetActiveVoices().back();
  EXPECT_EQ(KillerState(voice), 0.f);
  mEngine->KillVoice(voice);
  EXPECT_EQ(KillerState(voice), 1.f);
  EXPECT_TRUE(mEngine->GetVoice(voice).mKilled);
  EXPECT_EQ(KillerState(voice + 1), 0.f);
}

TEST_F(LumicoreVoicesTest, PolyphonicAftertouchReachesOnlyTheCurrentVoiceOfThatNote) {
  Press(60, 100, 0);
  const uint32_t first = mEngine->GetActiveVoices().back();
  Press(64, 100, 5);
  const uint32_t second = mEngine->GetActiveVoices().back();
  const struct {
    uint8_t mNote, mChannel;
    std::vector<uint32_t> mVoices;
  } cases[] = {{64, 5, {second}}, {64, 0, {second}}, {64, 9, {second}}, {60, 0, {}}, {61, 0, {}}};
  for (const auto& c : cases) {
    engine::FixedList<uint32_t, 32> voices;
    mEngine->GetVoicesOfNote(c.mNote, c.mChannel, voices);
    EXPECT_EQ(std::vector<uint32_t>(voices.begin(), voices.end()), c.mVoices)
        << int(c.mNote) << " on channel " << int(c.mChannel);
  }
  (void)first;
}

TEST_F(LumicoreVoicesTest, SharedAftertouchSwitchesEveryVoiceCopyAndClearsTheSharedBuffer) {
  ModulationsManager& modulations = mEngine->GetModulations();
  dsp::ModulationMatrix& matrix = modulations.GetMatrix();
  constexpr uint32_t kSource = Lumicore::kAftertouchSource;
  constexpr uint32_t kDestination = 8; // a per-voice destination
  // Route aftertouch to the destination with amount 1, switched on.
  mEngine->SetParameter(388 + kDestination * 8 + kSource, 1.f);
  mEngine->SetParameter(388 + 240 + kDestination * 8 + kSource, 1.f);
  const auto readAll = [&](float shared, float own) {
    modulations.GetSourceBuffer(kSource)[0] = shared;
    for (uint32_t v = 0; v < ModulationsManager::kVoices; ++v)
      modulations.GetVoiceSourceBuffer(v, kSource)[0] = own;
    std::vector<float> values;
    for (uint32_t v = 0; v < ModulationsManager::kVoices; ++v) {
      matrix.ComputeVoice(v, 1u << kDestination, 48);
      values.push_back(modulations.GetVoiceDestinationBuffer(v, kDestination)[0]);
    }
    return values;
  };
  mEngine->SetPressureGlobal(false);
  EXPECT_EQ(readAll(0.7f, 0.2f), std::vector<float>(57, 0.2f));
  mEngine->SetPressureGlobal(true);
  EXPECT_EQ(Source(-1, kSource), 0.f);
  EXPECT_EQ(readAll(0.7f, 0.2f), std::vector<float>(57, 0.7f));
  mEngine->SetPressureGlobal(false);
  EXPECT_EQ(Source(-1, kSource), 0.f);
  EXPECT_EQ(readAll(0.7f, 0.2f), std::vector<float>(57, 0.2f));
  EXPECT_NE(modulations.GetChangedSources() & (1u << kSource), 0u);
}

TEST_F(LumicoreVoicesTest, AStartingVoiceTakesItsChannelsExpression) {
  mEngine->SetMPEEnabled(true);
  mEngine->SetParameter(2314, 0.5f);           // "VST3_PitchBend" centred
  mEngine->SetParameterPlain(2324, 48.f);      // "MPE_PitchRange"
  mEngine->SetParameterPlain(2331 + 3, 0.5f);  // "MPE_PitchBend_3"
  mEngine->SetParameterPlain(2347 + 3, 0.4f);  // "MPE_Aftertouch_3"
  mEngine->SetParameterPlain(2326, 0.5f);      // "MPE_GlobalBrightness"
  mEngine->SetParameterPlain(2363 + 3, 0.25f); // "MPE_Brightness_3"
  Press(60, 100, 3);
  const uint32_t voice = mEngine->GetActiveVoices().back();
  EXPECT_FLOAT_EQ(mEngine->GetPitchOffset(voice), 24.f);
  EXPECT_FLOAT_EQ(Source(static_cast<int32_t>(voice), Lumicore::kAftertouchSource), 0.4f);
  EXPECT_FLOAT_EQ(Source(static_cast<int32_t>(voice), Lumicore::kBrightnessSource), 0.75f);
  // A voice on another channel takes that channel's values.
  Press(62, 100, 4);
  const uint32_t other = mEngine->GetActiveVoices().back();
  EXPECT_FLOAT_EQ(mEngine->GetPitchOffset(other), 0.f);
  EXPECT_FLOAT_EQ(Source(static_cast<int32_t>(other), Lumicore::kBrightnessSource), 0.5f);
}

TEST_F(LumicoreVoicesTest, WithMpeAnEndedVoiceLeavesItsChannelList) {
  mEngine->SetMPEEnabled(true);
  Press(60, 100, 3);
  const uint32_t voice = mEngine->GetActiveVoices().back();
  auto list = mEngine->GetChannelVoices(3);
  ASSERT_EQ(std::count(list.begin(), list.end(), voice), 1);
  mEngine->OnVoiceEnd(voice);
  list = mEngine->GetChannelVoices(3);
  EXPECT_EQ(std::count(list.begin(), list.end(), voice), 0);
}

TEST_F(LumicoreVoicesTest, PolyphonySwitchKillsTheVoicesAboveTheNewCount) {
  mEngine->SetPolyphonyMode(12);
  for (uint8_t note = 30; note < 62; ++note)
    Press(note);
  ASSERT_EQ(mEngine->GetActiveVoices().size(), 32u);
  mEngine->SetPolyphonyMode(2);
  for (uint32_t v = 0; v < 32; ++v)
    EXPECT_EQ(KillerState(v), v < 2 ? 0.f : 1.f) << v;
  EXPECT_EQ(mEngine->GetVoiceCount(), 2u);

  mEngine->SetPolyphonyMode(0);
  EXPECT_TRUE(mEngine->IsMono());
  EXPECT_FALSE(mEngine->IsLegato());
  mEngine->SetPolyphonyMode(1);
  EXPECT_TRUE(mEngine->IsMono());
  EXPECT_TRUE(mEngine->IsLegato());
  const uint32_t counts[] = {2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32};
  for (int step = 2; step <= 12; ++step) {
    mEngine->SetPolyphonyMode(step);
    EXPECT_FALSE(mEngine->IsMono());
    EXPECT_EQ(mEngine->GetVoiceCount(), counts[step - 2]) << step;
  }
}

TEST_F(LumicoreVoicesTest, NoteHandlingAllocatesNothingAfterPrepare) {
  ::Norvane::Test::AllocationScope scope;
  for (int i = 0; i < 10000; ++i) {
    const auto note = static_cast<uint8_t>(20 + (i * 7) % 90);
    if (i % 3 == 2)
      Lift(note);
    else
      Press(note, static_cast<uint8_t>(1 + i % 127), static_cast<uint8_t>(i % 16));
    if (i % 500 == 0)
      mEngine->SetPolyphonyMode(i % 13);
    if (i % 700 == 0)
      mEngine->SetMPEEnabled(i % 1400 == 0);
    if (i % 300 == 0)
      mEngine->HandlePolyAftertouch(note, 0, 64);
    if (i % 450 == 0)
      mEngine->SetAftertouch(0.5f);
    if (i % 16 == 0) {
      mEngine->AdvanceBlockCounter();
      mEngine->UpdateVoices();
      mEngine->UpdateMPE(mEngine->GetActiveVoices());
    }
  }
  EXPECT_EQ(scope.Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TEST(LumicoreLifeCycleTest, PrepareTwiceResetAndDestroy) {
  auto engine = MakeEngine();
  engine->Prepare(44100.f, 44);
  engine->Prepare(96000.f, 96);
  engine->Reset(true);
  EXPECT_TRUE(engine->GetActiveVoices().empty());
  engine.reset();
}

TEST(LumicoreLifeCycleTest, ResetForgetsVoicesAndKeys) {
  auto engine = MakeEngine();
  engine->Prepare(48000.f, 48);
  engine->SetParameter(Lumicore::kExternalInputId, 1.f);
  engine->HandleNoteEvent(NoteEvent(0x90, 60, 100));
  ASSERT_FALSE(engine->GetActiveVoices().empty());
  engine->Reset(false);
  EXPECT_TRUE(engine->GetActiveVoices().empty());
  EXPECT_EQ(engine->GetHeldKeyCount(), 0u);
  EXPECT_FALSE(engine->IsAnyKeyDown());
  EXPECT_EQ(engine->GetVoice(0).mLastNote, 255);
}

TEST(LumicoreLifeCycleTest, TheEngineDeregistersItsTuningClientOnce) {
  const auto& mts = ::Norvane::Test::TunableMts::Fresh();
  const int before = mts.RegisteredClients();
  auto engine = std::make_unique<Lumicore>(mts.Binding());
  EXPECT_EQ(mts.RegisteredClients(), before + 1);
  EXPECT_TRUE(engine->GetTuningClient()->HasMaster());
  engine.reset();
  EXPECT_EQ(mts.RegisteredClients(), before);
  // Without the library nothing is called and nothing fails.
  const Platform::Mts::Binding none;
  engine = std::make_unique<Lumicore>(none);
  EXPECT_FALSE(engine->GetTuningClient()->HasMaster());
  engine.reset();
}

} // namespace
} // namespace Norvane::Processor
