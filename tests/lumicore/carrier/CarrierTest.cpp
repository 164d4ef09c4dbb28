// The carrier played through the engine's voice hooks (tests/support/CarrierVoiceRig.h):
// keyboard pitch, master tune, pitch offsets and microtuning measured on the output, voice
// ends, pitch-track voices alone and as chords, the ensemble switch, allocation-free blocks.

#include "dsp/Observable.h"
#include "engine/ChordGenerator.h"
#include "tests/lumicore/voices/TunableMts.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CarrierVoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::CarrierVoiceRig;
using ::Norvane::Test::MeasureFrequency;

constexpr uint32_t kOwn = Carrier::kFirstOwnId;
constexpr double kRate = 48000.0;

// A saw on oscillator 1 at 0 semitones and 0 dB, oscillator 2 silent, "MasterTune" 440.
std::unique_ptr<CarrierVoiceRig> MakeRig() {
  auto rig = std::make_unique<CarrierVoiceRig>();
  Carrier& carrier = rig->mCarrier;
  carrier.SetParameterPlain(15, 1.f);  // "Osc1Waveform": saw
  carrier.SetParameter(17, 0.5f);      // "Osc1Coarse": 0 semitones
  carrier.SetParameter(20, 1.f);       // "Osc1Volume": 0 dB
  carrier.SetParameterPlain(kOwn + Carrier::kMasterTune, 440.f);
  return rig;
}

double Measure(CarrierVoiceRig& rig) { return MeasureFrequency(rig.Record(rig.BlocksPerSecond()), kRate); }

uint32_t OnlyActiveVoice(CarrierVoiceRig& rig) {
  EXPECT_EQ(rig.GetActiveVoices().size(), 1u);
  return rig.GetActiveVoices().empty() ? 0u : rig.GetActiveVoices()[0];
}

TEST(CarrierParams, IdsAndConstructionValues) {
  auto rig = std::make_unique<CarrierVoiceRig>();
  Carrier& carrier = rig->mCarrier;
  EXPECT_EQ(carrier.GetParameterCount(), 57u);
  const std::pair<uint32_t, const char*> names[] = {
      {0, "Carrier_Oscillators_ADSR_Attack"}, {14, "Carrier_Oscillators_Frequency"},
      {27, "Carrier_VoiceKiller_State"},      {29, "Carrier_Glider_On"},
      {35, "Carrier_Ensemble_DryWet"},        {50, "Carrier_Ensemble_HPFOn"},
      {51, "Carrier_PitchTrack"},             {56, "Carrier_EnsembleAmount"}};
  for (const auto& [id, name] : names) {
    char text[256];
    dsp::ParamNameWriter writer(text, sizeof(text));
    carrier.GetParameterName(id, writer);
    EXPECT_EQ(std::string(writer.GetText()), name) << id;
  }
  const std::pair<uint32_t, float> plains[] = {
      {kOwn + Carrier::kMasterTune, 400.f}, {kOwn + Carrier::kPitchTrackHoldNoteDuration, 1.f},
      {kOwn + Carrier::kGlideTime, 0.f},    {Carrier::kFirstEnsembleId + dsp::Chorus::kDelay, 6.42f},
      {Carrier::kFirstEnsembleId + dsp::Chorus::kDepth, 2.72f}, {Carrier::kFirstEnsembleId + dsp::Chorus::kFreq, 0.678f},
      {Carrier::kFirstEnsembleId + dsp::Chorus::kFeedback, 0.194f}, {Carrier::kFirstEnsembleId + dsp::Chorus::kVoices, 3.f}};
  for (const auto& [id, plain] : plains)
    EXPECT_NEAR(carrier.FindParam(id)->GetPlain(), plain, 1e-4f) << id;
  EXPECT_EQ(carrier.GetParameter(Carrier::kFirstGliderId + engine::KeyboardGlider::kOn), 1.f);
  // "GlideTime" reaches the glider's "Time" (exponential over 0 .. 10 s).
  carrier.SetParameterPlain(kOwn + Carrier::kGlideTime, 2.5f);
  rig->Block();
  EXPECT_NEAR(carrier.GetGlider().GetParam(engine::KeyboardGlider::kTime).GetPlain(), 2.5f, 1e-3f);
}

TEST(CarrierKeyboard, PitchFollowsMasterTuneAndPitchOffset) {
  auto rig = MakeRig();
  rig->Press(69);
  rig->Blocks(10);
  const uint32_t v = OnlyActiveVoice(*rig);
  EXPECT_NEAR(Measure(*rig), 440.0, 0.44);

  rig->mCarrier.SetParameterPlain(kOwn + Carrier::kMasterTune, 432.f);
  rig->Block();
  EXPECT_NEAR(rig->VoiceFrequency(v), 432.f, 0.01f);
  EXPECT_NEAR(Measure(*rig), 432.0, 0.432);

  rig->mPitchOffsets[v] = 2.f;
  rig->Block();
  const double expected = 432.0 * std::exp2(2.0 / 12.0);
  EXPECT_NEAR(rig->VoiceFrequency(v), expected, 0.01);
  EXPECT_NEAR(Measure(*rig), expected, expected * 1e-3);
}

TEST(CarrierKeyboard, ContinuousTuningMovesHeldNotes) {
  for (bool continuous : {true, false}) {
    const auto& mts = ::Norvane::Test::TunableMts::Fresh();
    engine::TuningClient client(mts.Binding());
    auto rig = MakeRig();
    rig->SetTuning(&client);
    rig->mCarrier.SetParameter(Carrier::kFirstGliderId + engine::KeyboardGlider::kContinuousTuning,
                               continuous ? 1.f : 0.f);
    rig->Press(69);
    rig->Blocks(10);
    EXPECT_NEAR(Measure(*rig), 440.0, 0.44);
    mts.SetFrequency(69, 432.0);
    rig->Blocks(2);
    EXPECT_NEAR(Measure(*rig), continuous ? 432.0 : 440.0, 0.44) << continuous;
    rig->SetTuning(nullptr);
  }
}

TEST(CarrierKeyboard, NoVoiceMeansExactSilence) {
  auto rig = MakeRig();
  for (uint32_t b = 0; b < 20; ++b) {
    rig->Block();
    for (uint32_t i = 0; i < rig->mBlockSize; ++i)
      ASSERT_TRUE(rig->mOut[0][i] == 0.f && rig->mOut[1][i] == 0.f);
    EXPECT_FALSE(rig->mCarrier.AreVoicesRunning());
  }
}

TEST(CarrierKeyboard, ReleasedVoiceFinishesWhenItsEnvelopeIsIdle) {
  auto rig = MakeRig();
  rig->mCarrier.SetParameter(5, 0.1f); // "Release": some blocks long
  rig->Press(60, 100);
  rig->Blocks(10);
  const uint32_t v = OnlyActiveVoice(*rig);
  EXPECT_TRUE(rig->mCarrier.AreVoicesRunning());
  EXPECT_NEAR(rig->Source(v, 3), 100.f / 127.f, 1e-6f);
  EXPECT_GT(rig->Source(v, 2), 0.9f); // the envelope reaches the matrix
  EXPECT_TRUE(rig->IsSounding(v));

  // A voice fading under its killer is never finished.
  rig->mCarrier.GetKiller(v).SetParameterPlain(0, 1.f);
  EXPECT_FALSE(rig->mCarrier.IsVoiceFinished(v));
  rig->mCarrier.GetKiller(v).SetParameterPlain(0, 0.f);

  rig->Lift(60);
  bool idleSeen = false;
  for (int b = 0; b < 2000 && !idleSeen; ++b) {
    rig->Block();
    ASSERT_EQ(rig->GetActiveVoices().size(), 1u) << "ended before its envelope was idle, block " << b;
    idleSeen = rig->mCarrier.GetVoice(v).GetParameter(Carrier::kEnvelopeStateId) == 0.f;
  }
  ASSERT_TRUE(idleSeen);
  rig->Block(); // the voice manager asks, the carrier answers finished
  EXPECT_TRUE(rig->GetActiveVoices().empty());
  EXPECT_EQ(rig->Source(v, 2), 0.f);
  EXPECT_EQ(rig->Source(v, 3), 0.f);
  EXPECT_EQ(rig->Source(v, 4), 0.f);
  EXPECT_FALSE(rig->IsSounding(v));
  rig->Block();
  EXPECT_FALSE(rig->mCarrier.AreVoicesRunning());
}

TEST(CarrierKeyboard, StolenVoiceEndsAfterItsKillFadeAndTakesTheNewNote) {
  auto rig = MakeRig();
  rig->SetPolyphonyMode(2); // two voices
  rig->Press(60);
  rig->Block();
  rig->Press(64);
  rig->Block();
  rig->Press(67);
  rig->Blocks(20);
  ASSERT_EQ(rig->GetActiveVoices().size(), 2u);
  bool plays67 = false;
  for (uint32_t v : rig->GetActiveVoices()) {
    EXPECT_EQ(rig->mCarrier.GetKiller(v).GetState(), 0);
    plays67 = plays67 || rig->GetVoice(v).mNote.mNote == 67;
  }
  EXPECT_TRUE(plays67);
}

// Pitch tracking: voice 32 and the chord voices follow the tracked pitch on input 0.
std::unique_ptr<CarrierVoiceRig> MakeTrackingRig(float pitch) {
  auto rig = MakeRig();
  rig->mCarrier.SetParameter(kOwn + Carrier::kPitchTrack, 1.f);
  rig->mTrackedPitch = pitch;
  return rig;
}

TEST(CarrierPitchTrack, VoiceThirtyTwoPlaysTheTrackedPitch) {
  auto rig = MakeTrackingRig(220.f);
  rig->Blocks(5);
  ASSERT_EQ(rig->mCarrier.GetPitchTrackVoices().size(), 1u);
  EXPECT_EQ(rig->mCarrier.GetPitchTrackVoices()[0], 32u);
  EXPECT_TRUE(rig->IsSounding(32));
  EXPECT_NEAR(Measure(*rig), 220.0, 0.22);
}

TEST(CarrierPitchTrack, PitchBendMovesAtOnceWhileThePitchGlides) {
  auto rig = MakeTrackingRig(220.f);
  rig->mCarrier.SetParameterPlain(kOwn + Carrier::kGlideTime, 0.5f);
  rig->Blocks(5);
  EXPECT_FLOAT_EQ(rig->VoiceFrequency(32), 220.f); // the first pitch jumps
  rig->mCarrier.SetPitchBendOffset(2.f);
  rig->Block();
  EXPECT_NEAR(rig->VoiceFrequency(32), 220.0 * std::exp2(2.0 / 12.0), 1e-3);
  rig->mCarrier.SetPitchBendOffset(0.f);
  rig->mTrackedPitch = 440.f; // a tracked move glides while the gate is on
  rig->Block();
  EXPECT_LT(rig->VoiceFrequency(32), 230.f);
  rig->Blocks(1000);
  EXPECT_NEAR(rig->VoiceFrequency(32), 440.f, 0.01f);
}

TEST(CarrierPitchTrack, LostPitchHoldsForTheHoldTimeThenReleases) {
  for (float lost : {19.9f, 20001.f, std::numeric_limits<float>::quiet_NaN()}) {
    auto rig = MakeTrackingRig(220.f);
    rig->Blocks(20);
    ASSERT_TRUE(rig->IsGateOn(32));
    rig->mTrackedPitch = lost;
    uint32_t held = 0;
    while (rig->IsGateOn(32) && held < 3000) {
      rig->Block();
      ++held;
    }
    EXPECT_NEAR(held, 1000.0, 1.0) << lost; // 1 s of 1 ms blocks
    rig->Blocks(20);
    EXPECT_TRUE(rig->mCarrier.GetPitchTrackVoices().empty()) << lost;
    EXPECT_FALSE(rig->IsSounding(32));
    EXPECT_EQ(rig->Source(32, 2), 0.f);
  }
}

TEST(CarrierPitchTrack, APitchBackInTheGapRestartsTheHoldTime) {
  auto rig = MakeTrackingRig(220.f);
  rig->Blocks(5);
  rig->mTrackedPitch = 0.f;
  rig->Blocks(700);
  rig->mTrackedPitch = 220.f;
  rig->Blocks(5);
  rig->mTrackedPitch = 0.f;
  rig->Blocks(700);
  EXPECT_TRUE(rig->IsGateOn(32));
}

TEST(CarrierPitchTrack, QuantizeSnapsToTheMasterTunedScale) {
  struct Case {
    float mMasterTune;
    float mTracked;
    float mExpected; // 0: no pitch, no voice
  };
  const Case cases[] = {
      {440.f, 440.f, 440.f},
      {440.f, 452.f, 440.f},
      {432.f, 432.f, 432.f},
      {440.f, 12600.f, 0.f}, // note 127
  };
  for (const Case& c : cases) {
    auto rig = MakeTrackingRig(c.mTracked);
    rig->mCarrier.SetParameter(kOwn + Carrier::kPitchTrackQuantize, 1.f);
    rig->mCarrier.SetParameterPlain(kOwn + Carrier::kMasterTune, c.mMasterTune);
    rig->Blocks(5);
    if (c.mExpected == 0.f) {
      EXPECT_TRUE(rig->mCarrier.GetPitchTrackVoices().empty()) << c.mTracked;
      continue;
    }
    ASSERT_EQ(rig->mCarrier.GetPitchTrackVoices().size(), 1u);
    if (c.mMasterTune == 440.f)
      EXPECT_EQ(rig->VoiceFrequency(32), c.mExpected) << c.mTracked;
    else
      EXPECT_NEAR(rig->VoiceFrequency(32), c.mExpected, 1e-3f) << c.mTracked;
  }
}

TEST(CarrierPitchTrack, ChordsPlayTheirIntervalsAndReleaseOneKey) {
  auto rig = MakeTrackingRig(200.f);
  dsp::Observable<engine::ChordGenerator> chords;
  chords.AddObserver(rig->mCarrier);
  chords.SetParameter(engine::ChordGenerator::kChordOn, 1.f);
  for (uint32_t key : {0u, 4u, 7u})
    chords.SetParameter(engine::ChordGenerator::kChordKey1 + key, 1.f);
  rig->Blocks(5);
  const auto voices = rig->mCarrier.GetPitchTrackVoices();
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[0], 32u);
  EXPECT_EQ(voices[1], 36u);
  EXPECT_EQ(voices[2], 39u);
  EXPECT_FLOAT_EQ(rig->VoiceFrequency(32), 200.f);
  EXPECT_NEAR(rig->VoiceFrequency(36), 200.0 * std::exp2(4.0 / 12.0), 1e-3);
  EXPECT_NEAR(rig->VoiceFrequency(39), 200.0 * std::exp2(7.0 / 12.0), 1e-3);

  chords.SetParameter(engine::ChordGenerator::kChordKey1 + 4, 0.f);
  EXPECT_FALSE(rig->IsGateOn(36));
  EXPECT_TRUE(rig->IsGateOn(32));
  EXPECT_TRUE(rig->IsGateOn(39));
  rig->Blocks(20);
  const auto left = rig->mCarrier.GetPitchTrackVoices();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], 32u);
  EXPECT_EQ(left[1], 39u);
  EXPECT_FALSE(rig->IsSounding(36));

  // "PitchTrack" toggled: every pitch-track voice ends at once, killers cleared.
  rig->mCarrier.GetKiller(39).SetParameterPlain(0, 1.f);
  rig->mCarrier.SetParameter(kOwn + Carrier::kPitchTrack, 0.f);
  rig->Block();
  EXPECT_TRUE(rig->mCarrier.GetPitchTrackVoices().empty());
  EXPECT_TRUE(rig->mModulations.GetSoundingVoices().empty());
  for (uint32_t v = 32; v < 57; ++v)
    EXPECT_EQ(rig->mCarrier.GetKiller(v).GetState(), 0) << v;
  EXPECT_FALSE(rig->mCarrier.AreVoicesRunning());
  chords.RemoveObserver(rig->mCarrier);
}

TEST(CarrierEnsemble, AmountDrivesDryWetAndSkipsTheEnsembleAtZero) {
  auto rig = MakeRig();
  rig->mCarrier.SetParameter(kOwn + Carrier::kEnsembleAmount, 0.3f);
  EXPECT_FLOAT_EQ(rig->mCarrier.GetParameter(Carrier::kFirstEnsembleId + dsp::Chorus::kDryWet), 0.3f);

  rig->mCarrier.SetParameter(kOwn + Carrier::kEnsembleAmount, 0.f);
  rig->Press(57);
  rig->Blocks(30);
  const uint32_t v = OnlyActiveVoice(*rig);
  EXPECT_FALSE(rig->mCarrier.IsEnsembleRunning());
  for (uint32_t i = 0; i < rig->mBlockSize; ++i) {
    ASSERT_EQ(rig->mOut[0][i], 0.5f * rig->mCarrier.GetVoiceBuffer(v, 0)[i]);
    ASSERT_EQ(rig->mOut[1][i], 0.5f * rig->mCarrier.GetVoiceBuffer(v, 1)[i]);
  }

  rig->mCarrier.SetParameter(kOwn + Carrier::kEnsembleAmount, 1.f);
  rig->Blocks(300);
  EXPECT_TRUE(rig->mCarrier.IsEnsembleRunning());
  double difference = 0.0;
  for (uint32_t i = 0; i < rig->mBlockSize; ++i)
    difference += std::fabs(rig->mOut[0][i] - 0.5f * rig->mCarrier.GetVoiceBuffer(v, 0)[i]);
  EXPECT_GT(difference, 1e-3);
}

TEST(CarrierRealtime, TenSecondsOfFullPolyphonyAndNoteStormsAllocateNothing) {
  auto rig = MakeTrackingRig(180.f);
  dsp::Observable<engine::ChordGenerator> chords;
  chords.AddObserver(rig->mCarrier);
  chords.SetParameter(engine::ChordGenerator::kChordOn, 1.f);
  for (uint32_t key = 0; key <= 24; ++key)
    chords.SetParameter(engine::ChordGenerator::kChordKey1 + key, 1.f);
  ModulationsManager& modulations = rig->mModulations;
  modulations.SetParameter(ModulationsManager::kFirstOwnId + ModulationsManager::kLfoEnable, 1.f);
  modulations.SetParameter(ModulationsManager::kFirstOwnId + ModulationsManager::kLfoInternalCycleMode, 1.f);
  modulations.SetParameterPlain(ModulationsManager::kFirstLfoId + dsp::LFO::kRateUnSynced, 5.f);
  modulations.SetParameter(1 + 8 * 10, 0.6f); // LFO into "Osc1Coarse"
  modulations.SetParameter(1 + 8 * 28, 0.8f); // LFO into the ensemble amount
  rig->mCarrier.SetParameter(kOwn + Carrier::kEnsembleAmount, 0.2f);
  for (uint8_t n = 0; n < 32; ++n)
    rig->Press(static_cast<uint8_t>(40 + n));
  rig->Blocks(3);
  ASSERT_EQ(rig->GetActiveVoices().size(), 32u);
  ASSERT_EQ(rig->mCarrier.GetPitchTrackVoices().size(), 25u);

  ::Norvane::Test::AllocationScope scope;
  uint32_t seed = 99;
  for (uint32_t b = 0; b < 10000; ++b) {
    seed = seed * 1664525u + 1013904223u;
    const auto note = static_cast<uint8_t>(30 + (seed >> 10) % 60);
    if (seed & 0x20000u)
      rig->Press(note, static_cast<uint8_t>(1 + (seed >> 20) % 127));
    else
      rig->Lift(note);
    if (b % 997 == 0)
      rig->mTrackedPitch = (b / 997) % 3 == 0 ? 0.f : 150.f + static_cast<float>(b % 200);
    rig->Block();
  }
  EXPECT_EQ(scope.Count(), 0);
  chords.RemoveObserver(rig->mCarrier);
}

} // namespace
} // namespace Norvane::Processor
