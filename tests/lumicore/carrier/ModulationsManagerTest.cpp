// The modulations manager alone: group enables, the follower and LFO level rules, the LFOs of
// sounding and reference voices, and the reference voice that feeds global destinations.

#include "processor/ModulationsManager.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::Processor {
namespace {

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48; // one block is one millisecond
constexpr uint32_t kOwn = ModulationsManager::kFirstOwnId;
constexpr uint32_t kLfo = ModulationsManager::kFirstLfoId;

uint32_t AmountId(uint32_t s, uint32_t d) { return s + 8 * d; }
uint32_t FlagId(uint32_t s, uint32_t d) { return 240 + s + 8 * d; }
float AmountNormalized(float amount) { return (amount + 1.f) * 0.5f; }

// Drives a prepared manager as the engine does: the modulator pair as inputs, no auxiliary
// outputs at all (the manager keeps its own work buffers), transport at 120 BPM, playing.
struct ManagerRig {
  ManagerRig() {
    mManager = std::make_unique<ModulationsManager>();
    mManager->Prepare(kRate, kBlock);
  }

  ModulationsManager& M() { return *mManager; }
  void Set(uint32_t id, float normalized) { mManager->SetParameter(id, normalized); }
  void SetPlain(uint32_t id, float plain) { mManager->SetParameterPlain(id, plain); }
  void Route(uint32_t s, uint32_t d, float amount) { Set(AmountId(s, d), AmountNormalized(amount)); }
  void SetInput(float value) {
    std::fill(std::begin(mLeft), std::end(mLeft), value);
    std::fill(std::begin(mRight), std::end(mRight), value);
  }

  void Run(uint32_t blocks = 1) {
    for (uint32_t b = 0; b < blocks; ++b) {
      float* inputs[2] = {mLeft, mRight};
      dsp::ProcessContext context;
      context.mInputs = inputs;
      context.mNbInputs = 2;
      context.mNbFrames = kBlock;
      context.mTempo = 120.f;
      context.mPosition = static_cast<float>(mPosition);
      context.mIsPlaying = 1;
      dsp::RunChild(*mManager, context);
      mPosition += 120.0 / 60.0 / kRate * kBlock;
    }
  }
  float Lfo(uint32_t voice) { return mManager->GetVoiceSourceBuffer(voice, 1)[0]; }
  float Global(uint32_t destination) { return mManager->GetDestinationBuffer(destination)[0]; }
  // The follower output after `blocks` of settling.
  float SettledFollower(uint32_t blocks = 400) {
    Run(blocks);
    return mManager->GetFollowerOutput()[kBlock - 1];
  }

  std::unique_ptr<ModulationsManager> mManager;
  float mLeft[kBlock] = {};
  float mRight[kBlock] = {};
  double mPosition = 0.0;
};

TEST(ModulationsManagerParams, IdsMapToTheChildrenAndOwnParameters) {
  ModulationsManager manager;
  EXPECT_EQ(manager.GetParameterCount(), 524u);
  const std::pair<uint32_t, const char*> names[] = {
      {0, "Modulations_Dst1_Src1_Amount"},   {239, "Modulations_Dst30_Src8_Amount"},
      {240, "Modulations_Dst1_Src1_Activated"}, {480, "EnvFollower_Attack"},
      {491, "EnvFollower_ConfCntrlRateOutput"}, {492, "LFO_Mode"},
      {516, "LFO_CurrentValueLFeedback"},     {517, "EnvFollower_Enable"},
      {520, "EnvFollower_Input Gain"},        {523, "LFO_Retrig"}};
  for (const auto& [id, name] : names) {
    char text[256];
    dsp::ParamNameWriter writer(text, sizeof(text));
    manager.GetParameterName(id, writer);
    EXPECT_EQ(std::string(writer.GetText()), name) << id;
  }
  // Construction settings: every LFO at control rate over 0.001 .. 200 Hz.
  manager.SetParameter(kLfo + dsp::LFO::kRateUnSynced, 1.f);
  for (uint32_t v : {0u, 56u}) {
    dsp::LFO& lfo = manager.GetLfos().GetCopy(v);
    EXPECT_NEAR(lfo.GetParam(dsp::LFO::kRateUnSynced).GetPlain(), 200.f, 1e-3f);
    EXPECT_GT(lfo.GetParameter(dsp::LFO::kControlRate), 0.5f);
  }
  // A re-configured LFO parameter reaches every copy.
  manager.ConfigureParameter(kLfo + dsp::LFO::kRateUnSynced, 1, 0.f, 10.f, 1.f, 0.5f, false);
  manager.SetParameter(kLfo + dsp::LFO::kRateUnSynced, 0.5f);
  EXPECT_NEAR(manager.GetLfos().GetCopy(33).GetParam(dsp::LFO::kRateUnSynced).GetPlain(), 5.f, 1e-5f);
}

TEST(ModulationsManagerEnables, DefaultsSwitchOffEveryGatedRouteButKeepSourceTwo) {
  ManagerRig rig;
  rig.Run();
  for (uint32_t d = 0; d < 30; ++d) {
    for (uint32_t s = 0; s < 8; ++s) {
      const float expected = s == 2 ? 1.f : 0.f;
      EXPECT_EQ(rig.M().GetParameter(FlagId(s, d)), expected) << "source " << s << " destination " << d;
    }
  }
}

TEST(ModulationsManagerEnables, OwnFlagsHoldUntilTheirEnableReallyChanges) {
  ManagerRig rig;
  rig.Run();
  rig.Set(FlagId(0, 5), 1.f); // the follower's route into 5, back on by its own flag
  rig.Set(FlagId(2, 7), 0.f); // a route of source 2 follows only its own flag
  rig.Set(FlagId(1, 9), 1.f);
  rig.Run();
  EXPECT_EQ(rig.M().GetParameter(FlagId(0, 5)), 1.f);
  EXPECT_EQ(rig.M().GetParameter(FlagId(2, 7)), 0.f);

  // A new prepare (a sample-rate change) marks everything changed but changes no enable.
  rig.M().Prepare(96000.f, 96);
  rig.Run();
  EXPECT_EQ(rig.M().GetParameter(FlagId(0, 5)), 1.f);
  EXPECT_EQ(rig.M().GetParameter(FlagId(1, 9)), 1.f);

  // "LFO_Enable" on: every route of source 1 on, also one whose own flag was switched off.
  rig.Set(FlagId(1, 3), 0.f);
  rig.Set(kOwn + ModulationsManager::kLfoEnable, 1.f);
  rig.Run();
  for (uint32_t d = 0; d < 30; ++d)
    EXPECT_EQ(rig.M().GetParameter(FlagId(1, d)), 1.f) << d;
  EXPECT_EQ(rig.M().GetParameter(FlagId(0, 5)), 1.f); // other groups untouched

  // "Controls_Enable" on and off again: sources 3 to 7, never source 2.
  rig.Set(kOwn + ModulationsManager::kControlsEnable, 1.f);
  rig.Run();
  rig.Set(kOwn + ModulationsManager::kControlsEnable, 0.f);
  rig.Run();
  for (uint32_t d = 0; d < 30; ++d) {
    for (uint32_t s = 3; s < 8; ++s)
      EXPECT_EQ(rig.M().GetParameter(FlagId(s, d)), 0.f);
    EXPECT_EQ(rig.M().GetParameter(FlagId(2, d)), d == 7 ? 0.f : 1.f);
  }
}

TEST(ModulationsManagerLevels, FollowerLevelRuleAndInputGain) {
  // Source 2 is not gated by an enable and reads 0 for the reference voice.
  struct Case {
    float mInput;
    float mGainDb;
    float mRouteAmount;
    float mExpectedRatio; // against the same input at 0 dB without a route
  };
  const Case cases[] = {
      {0.2f, 0.f, 0.5f, 0.5f},     // halved
      {0.2f, -6.f, 0.f, 0.50119f}, // -6 dB
      {2.0f, 0.f, 0.5f, 0.5f},     // clamped to 1 first, then halved
  };
  for (const Case& c : cases) {
    ManagerRig reference;
    reference.SetPlain(kOwn + ModulationsManager::kEnvFollowerInputGain, 0.f);
    reference.SetInput(c.mInput);
    const float plain = std::min(reference.SettledFollower(), 1.f);
    ASSERT_GT(plain, 0.1f);

    ManagerRig rig;
    rig.SetPlain(kOwn + ModulationsManager::kEnvFollowerInputGain, c.mGainDb);
    rig.Route(2, 29, c.mRouteAmount);
    rig.SetInput(c.mInput);
    const float measured = rig.SettledFollower();
    EXPECT_NEAR(measured / plain, c.mExpectedRatio, c.mExpectedRatio * 0.01f) << c.mInput << " " << c.mGainDb;
    // Source 0 holds the follower's first value of the block.
    EXPECT_EQ(rig.M().GetSourceBuffer(0)[0], rig.M().GetFollowerOutput()[0]);
  }
}

TEST(ModulationsManagerLevels, FollowerOutputNeverLeavesZeroToOne) {
  ManagerRig rig;
  rig.SetPlain(kOwn + ModulationsManager::kEnvFollowerInputGain, 30.f);
  rig.SetInput(0.9f);
  EXPECT_EQ(rig.SettledFollower(), 1.f);
}

TEST(ModulationsManagerLevels, LfoLevelFollowsDestinationOne) {
  // Twin managers run the same sine LFO on voice 0; the first has source 2 routed into
  // destination 1 with amount 1.0 and a voice envelope value m.
  struct Case {
    float mValue;
    float mLevel;
  };
  const Case cases[] = {{0.6f, 0.6f}, {1.3f, 1.f}, {-0.3f, 0.f}};
  for (const Case& c : cases) {
    ManagerRig scaled;
    ManagerRig plain;
    for (ManagerRig* rig : {&scaled, &plain}) {
      rig->SetPlain(kLfo + dsp::LFO::kRateUnSynced, 7.f);
      rig->Set(kOwn + ModulationsManager::kLfoInternalCycleMode, 1.f);
      rig->M().VoiceStarted(0);
    }
    scaled.Route(2, 1, 1.f);
    scaled.M().GetVoiceSourceBuffer(0, 2)[0] = c.mValue;
    scaled.M().SetSourceChanged(2);
    scaled.Run(2);
    plain.Run(2);
    float peak = 0.f;
    for (uint32_t b = 0; b < 200; ++b) {
      scaled.Run();
      plain.Run();
      peak = std::max(peak, std::fabs(plain.Lfo(0)));
      EXPECT_NEAR(scaled.Lfo(0), plain.Lfo(0) * c.mLevel, 1e-6f) << "value " << c.mValue << " block " << b;
    }
    // Without a route into destination 1 the LFO is not scaled: a full sine.
    EXPECT_GT(peak, 0.99f);
  }
}

// Blocks between rising zero crossings of voice 0's LFO.
std::vector<int> RisingCrossings(ManagerRig& rig, uint32_t blocks) {
  std::vector<int> at;
  float previous = rig.Lfo(0);
  for (uint32_t b = 0; b < blocks; ++b) {
    rig.Run();
    const float value = rig.Lfo(0);
    if (previous < 0.f && value >= 0.f)
      at.push_back(static_cast<int>(b));
    previous = value;
  }
  return at;
}

TEST(ModulationsManagerLfo, SyncedTypesSetTheCycleLength) {
  auto cycle = [](float type) {
    ManagerRig rig;
    rig.Set(kOwn + ModulationsManager::kLfoInternalCycleMode, 1.f);
    rig.SetPlain(kOwn + ModulationsManager::kLfoInternalRateSyncedType, type);
    rig.SetPlain(kLfo + dsp::LFO::kRateSynced, 5.f); // a quarter note: 500 ms at 120 BPM
    const std::vector<int> at = RisingCrossings(rig, 3000);
    EXPECT_GE(at.size(), 3u);
    return at.size() >= 3 ? at[2] - at[1] : 0;
  };
  const int straight = cycle(1.f);
  const int triplet = cycle(3.f);
  const int dotted = cycle(2.f);
  EXPECT_NEAR(straight, 500, 1);
  EXPECT_NEAR(triplet, straight * 2.0 / 3.0, 1.0);
  EXPECT_NEAR(dotted, straight * 1.5, 1.0);
}

TEST(ModulationsManagerLfo, OneCycleModeRestartsAtEachNoteThenHolds) {
  ManagerRig rig;
  rig.SetPlain(kLfo + dsp::LFO::kRateUnSynced, 10.f); // 100 blocks per cycle
  rig.Run(30);
  for (int note = 0; note < 2; ++note) {
    rig.M().VoiceStarted(4);
    rig.Run();
    EXPECT_NEAR(rig.Lfo(4), 0.f, 0.08f); // the cycle starts at phase 0
    float low = 1.f;
    float high = -1.f;
    for (int b = 0; b < 105; ++b) {
      rig.Run();
      low = std::min(low, rig.Lfo(4));
      high = std::max(high, rig.Lfo(4));
    }
    EXPECT_LT(low, -0.95f);
    EXPECT_GT(high, 0.95f);
    const float held = rig.Lfo(4);
    for (int b = 0; b < 50; ++b) {
      rig.Run();
      ASSERT_EQ(rig.Lfo(4), held) << "note " << note << " block " << b;
    }
    rig.M().VoiceEnded(4);
  }
}

TEST(ModulationsManagerLfo, FreeRunningKeepsOrRestartsThePhaseByRetrig) {
  for (float retrig : {0.f, 1.f}) {
    ManagerRig restarted;
    ManagerRig untouched;
    for (ManagerRig* rig : {&restarted, &untouched}) {
      rig->SetPlain(kLfo + dsp::LFO::kRateUnSynced, 3.f);
      rig->Set(kOwn + ModulationsManager::kLfoInternalCycleMode, 1.f);
      rig->Set(kOwn + ModulationsManager::kLfoRetrig, retrig);
      rig->M().VoiceStarted(2);
      rig->Run(90);
    }
    restarted.M().VoiceEnded(2);
    restarted.M().VoiceStarted(2);
    restarted.Run();
    untouched.Run();
    if (retrig < 0.5f) {
      EXPECT_EQ(restarted.Lfo(2), untouched.Lfo(2));
    } else {
      EXPECT_NEAR(restarted.Lfo(2), 0.f, 0.03f) << untouched.Lfo(2);
      EXPECT_GT(std::fabs(untouched.Lfo(2)), 0.3f);
    }
  }
}

TEST(ModulationsManagerLfo, WithoutSoundingVoicesVoiceZeroFeedsGlobalDestinations) {
  ManagerRig rig;
  rig.Set(kOwn + ModulationsManager::kLfoEnable, 1.f);
  rig.Set(kOwn + ModulationsManager::kLfoInternalCycleMode, 1.f);
  rig.SetPlain(kLfo + dsp::LFO::kRateUnSynced, 5.f);
  rig.Route(1, 20, 1.f);
  float low = 1.f;
  float high = -1.f;
  for (int b = 0; b < 250; ++b) {
    rig.Run();
    ASSERT_EQ(rig.Global(20), rig.Lfo(0));
    low = std::min(low, rig.Global(20));
    high = std::max(high, rig.Global(20));
  }
  EXPECT_LT(low, -0.9f);
  EXPECT_GT(high, 0.9f);
  EXPECT_EQ(rig.Lfo(1), 0.f); // no other LFO runs
}

TEST(ModulationsManagerVoices, ReferenceVoiceFollowsStartsAndEnds) {
  ManagerRig rig;
  rig.Set(kOwn + ModulationsManager::kControlsEnable, 1.f);
  rig.Route(3, 20, 1.f);
  rig.Run();
  auto start = [&](int32_t voice, float velocity) {
    rig.M().GetVoiceSourceBuffer(static_cast<uint32_t>(voice), 3)[0] = velocity;
    rig.M().SetSourceChanged(3);
    rig.M().VoiceStarted(voice);
  };
  start(3, 0.2f);
  start(5, 0.8f);
  rig.Run();
  EXPECT_FLOAT_EQ(rig.Global(20), 0.8f);
  EXPECT_EQ(rig.M().GetReferenceVoice(), 5);

  rig.M().VoiceEnded(5);
  EXPECT_FLOAT_EQ(rig.Global(20), 0.2f); // at once, before the next block
  EXPECT_EQ(rig.M().GetVoiceSourceBuffer(5, 3)[0], 0.f);
  EXPECT_EQ(rig.M().GetVoiceDestinationBuffer(5, 8)[0], 0.f);

  start(6, 0.5f);
  rig.Run();
  rig.M().VoiceEnded(3); // not the reference
  EXPECT_FLOAT_EQ(rig.Global(20), 0.5f);
  EXPECT_EQ(rig.M().GetReferenceVoice(), 6);

  rig.M().VoiceStarted(-1);
  rig.M().VoiceEnded(-1);
  rig.M().VoiceStarted(57);
  EXPECT_EQ(rig.M().GetReferenceVoice(), 6);
  ASSERT_EQ(rig.M().GetSoundingVoices().size(), 1u);
  EXPECT_EQ(rig.M().GetSoundingVoices()[0], 6);
}

TEST(ModulationsManagerVoices, ReleaseHandsTheReferenceToTheLastHeldVoice) {
  ManagerRig rig;
  rig.M().VoiceStarted(1);
  rig.M().VoiceStarted(2);
  rig.M().VoiceStarted(3);
  rig.M().VoiceReleased(2); // not the reference
  EXPECT_EQ(rig.M().GetReferenceVoice(), 3);
  rig.M().VoiceReleased(3);
  EXPECT_EQ(rig.M().GetReferenceVoice(), 1);
  EXPECT_EQ(rig.M().GetSoundingVoices().size(), 3u); // released voices still sound
  rig.M().Reset(true);
  EXPECT_TRUE(rig.M().GetSoundingVoices().empty());
  EXPECT_EQ(rig.M().GetReferenceVoice(), 1);
}

TEST(ModulationsManagerRealtime, BlocksAndNoteStormsAllocateNothing) {
  ManagerRig rig;
  rig.Set(kOwn + ModulationsManager::kLfoEnable, 1.f);
  rig.Set(kOwn + ModulationsManager::kEnvFollowerEnable, 1.f);
  rig.Set(kOwn + ModulationsManager::kControlsEnable, 1.f);
  rig.Route(1, 8, 0.5f);
  rig.Route(0, 20, 0.7f);
  rig.Route(2, 1, 0.5f);
  rig.Route(0, 29, 0.3f);
  rig.SetInput(0.3f);
  rig.Run();
  ::Norvane::Test::AllocationScope scope;
  uint32_t seed = 12345;
  for (uint32_t b = 0; b < 10000; ++b) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t voice = static_cast<int32_t>((seed >> 8) % 57);
    if (seed & 0x10000u)
      rig.M().VoiceStarted(voice);
    else
      rig.M().VoiceEnded(voice);
    if ((b % 1000) == 0)
      rig.Set(kOwn + ModulationsManager::kLfoInternalCycleMode, (b / 1000) % 2 ? 1.f : 0.f);
    rig.Run();
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::Processor
