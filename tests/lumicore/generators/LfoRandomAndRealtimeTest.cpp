// Random seeds of per-voice instances, and the audio-path rule: no allocation while running.

#include "LfoRig.h"

#include "dsp/RandomSeed.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace Norvane::dsp {
namespace {

using GeneratorTest::LfoRig;

TEST(RandomSeed, InstancesBuiltInTheSameMicrosecondDiffer) {
  // Equal clock values: the instance number alone separates the seeds, and none is 0.
  std::set<uint32_t> seeds;
  for (uint64_t instance = 0; instance < 20000; ++instance) {
    const uint32_t seed = MixRandomSeed(1700000000000000ull, instance);
    ASSERT_NE(seed, 0u);
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 20000u);

  std::set<uint32_t> fresh;
  for (int i = 0; i < 1000; ++i)
    fresh.insert(NewRandomSeed());
  EXPECT_EQ(fresh.size(), 1000u);
}

TEST(RandomSeed, ZeroStateNeverSticks) {
  XorShift32 zero(0);
  EXPECT_NE(zero.GetState(), 0u);
  std::set<float> values;
  for (int i = 0; i < 100; ++i) {
    const float v = zero.NextBipolar();
    ASSERT_TRUE(v >= -1.f && v <= 1.f);
    values.insert(v);
  }
  EXPECT_EQ(values.size(), 100u);

  // A copy is another instance with a sequence of its own.
  XorShift32 original;
  XorShift32 copy(original);
  EXPECT_NE(copy.Next(), original.Next());
}

TEST(RandomSeed, FiftySevenVoicesDrawTheirOwnSampleAndHold) {
  // Built back to back as the modulations manager builds its voice LFOs, run at control rate
  // with a cycle every 4 blocks.
  std::vector<std::unique_ptr<LfoRig>> voices;
  for (int v = 0; v < 57; ++v)
    voices.push_back(std::make_unique<LfoRig>());
  std::vector<std::vector<float>> sequences;
  for (auto& voice : voices) {
    voice->FreeRunning();
    voice->SetFreeRate(250.f);
    voice->SetPlain(LFO::kWaveform, LFO::kSampleAndHold);
    voice->Set(LFO::kControlRate, 1.f);
    voice->Prepare();
    voice->Run(200);
    sequences.push_back(voice->mRec.mLeft);
  }
  for (size_t a = 0; a < sequences.size(); ++a) {
    EXPECT_GE(std::set<float>(sequences[a].begin(), sequences[a].end()).size(), 40u) << "voice " << a << " moves";
    for (size_t b = a + 1; b < sequences.size(); ++b)
      ASSERT_NE(sequences[a], sequences[b]) << "voices " << a << " and " << b;
  }
}

TEST(LfoRealtime, RunningAndChangingSettingsAllocatesNothing) {
  for (bool controlRate : {false, true}) {
    SCOPED_TRACE(controlRate ? "control rate" : "audio rate");
    LfoRig rig;
    rig.mRecord = false;
    rig.FreeRunning();
    rig.SetFreeRate(3.f);
    rig.Set(LFO::kControlRate, controlRate ? 1.f : 0.f);
    rig.Prepare();
    rig.mInputs[0].Set(0.05f);
    rig.mInputs[1].Set(-0.2f);
    rig.mInputs[2].Set(0.1f);

    ::Norvane::Test::AllocationScope scope;
    for (uint32_t b = 0; b < 3000; ++b) {
      switch (b % 300) {
      case 10: rig.Set(LFO::kMidiSync, (b / 300) % 2 == 0 ? 1.f : 0.f); break;
      case 30: rig.SetPlain(LFO::kRateSynced, static_cast<float>(b % 9)); break;
      case 40: rig.SetPlain(LFO::kRateSyncedType, static_cast<float>((b / 300) % 3)); break;
      case 50: rig.SetPlain(LFO::kRateUnSynced, 0.5f + static_cast<float>(b % 7)); break;
      case 60: rig.SetPlain(LFO::kMode, static_cast<float>((b / 300) % 3)); break;
      case 70: rig.SetPlain(LFO::kWaveform, static_cast<float>((b / 300) % 6)); break;
      case 80: rig.Set(LFO::kStereo, (b / 300) % 2 == 0 ? 1.f : 0.f); break;
      case 90: rig.SetPlain(LFO::kSmooth, 0.02f); rig.SetPlain(LFO::kSmoothRateLinked, 1.f); break;
      case 100: rig.SetPlain(LFO::kFade, 0.3f); rig.mLfo.Restart(); break;
      case 110: rig.SetPlain(LFO::kSwing, 66.f); rig.Set(LFO::kSppHardFollow, 1.f); break;
      case 120: rig.Set(LFO::kKbTracking, 1.f); rig.SetPlain(LFO::kKbTrackingFreq, 880.f); break;
      case 130: rig.Set(LFO::kGateIn, (b / 300) % 2 == 0 ? 1.f : 0.f); break;
      case 140: rig.SetPlain(LFO::kPhaseInit, 120.f); break;
      case 150: rig.mPlaying = !rig.mPlaying; break;
      case 160: rig.mPosition -= 3.0; break;
      case 170: rig.mTempo = 90.f + static_cast<float>(b % 50); break;
      case 180: rig.SetPlain(LFO::kSnHStereoMode, static_cast<float>((b / 300) % 2)); break;
      case 190: rig.Set(LFO::kUnipolar, (b / 300) % 2 == 0 ? 1.f : 0.f); break;
      default: break;
      }
      rig.RunBlock();
    }
    EXPECT_EQ(scope.Count(), 0);
  }
}

} // namespace
} // namespace Norvane::dsp
