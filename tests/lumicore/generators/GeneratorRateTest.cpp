// Rates measured as the distance between a running LFO's cycle starts: synced note lengths at
// the host tempo, free hertz, keyboard tracking, swing, rate modulation and custom sync tables.

#include "LfoRig.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using GeneratorTest::Intervals;
using GeneratorTest::LfoRig;
using GeneratorTest::MeanPeriod;
using GeneratorTest::TriggerIndices;

// Every interval within a sample of the expected one, the first trigger at value 0.
void ExpectTriggerEvery(const std::vector<float>& triggers, double samples, size_t minimumCount) {
  const std::vector<size_t> indices = TriggerIndices(triggers);
  ASSERT_GE(indices.size(), minimumCount);
  EXPECT_EQ(indices.front(), 0u);
  for (double interval : Intervals(indices))
    EXPECT_NEAR(interval, samples, 1.0);
}

TEST(GeneratorRate, SyncedNoteLengthsAtTheHostTempo) {
  struct Case {
    float tempo;
    float typeStep;
    double samples;
  };
  // One whole note at 120 BPM is 2 s: straight, triplet (x 0.6666667) and dotted (x 1.5); at
  // 60 BPM it is 4 s.
  const Case cases[] = {{120.f, 0.f, 96000.0}, {120.f, 1.f, 64000.0}, {120.f, 2.f, 144000.0}, {60.f, 0.f, 192000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << " type " << c.typeStep);
    LfoRig rig;
    rig.FreeRunning();
    rig.mTempo = c.tempo;
    rig.Set(LFO::kMidiSync, 1.f);
    rig.SetPlain(LFO::kRateSynced, 3.f);
    rig.SetPlain(LFO::kRateSyncedType, c.typeStep);
    rig.Prepare();
    rig.Run(static_cast<uint32_t>(c.samples * 3.5 / 48));
    ExpectTriggerEvery(rig.mRec.mTrigger, c.samples, 4);
    // The phase advances 0.5 cycle per second at the straight setting.
    if (c.samples == 96000.0) {
      EXPECT_NEAR(rig.mRec.mPhase[48000], 0.5, 1e-4);
    }
  }
}

TEST(GeneratorRate, FreeHertzGivesTriggersAndSineAtThatRate) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Prepare();
  rig.Run(3000); // 3 s
  ExpectTriggerEvery(rig.mRec.mTrigger, 24000.0, 6);
  EXPECT_NEAR(MeanPeriod(rig.mRec.mLeft), 24000.0, 0.5);
  // The phase rises linearly between cycle starts.
  EXPECT_NEAR(rig.mRec.mPhase[6000], 0.25, 1e-4);
  EXPECT_NEAR(rig.mRec.mPhase[18000], 0.75, 1e-4);
}

TEST(GeneratorRate, KeyboardTrackingScalesTheRate) {
  struct Case {
    bool synced;
    float amount; // percent
    float keyHertz;
    double samples;
  };
  // The exponent is log2(key / middle C) x amount %, rounded to whole octaves when synced.
  const Case cases[] = {
      {false, 100.f, 523.2511f, 12000.0},             // one octave up doubles
      {false, 0.f, 523.2511f, 24000.0},                // no amount, no change
      {false, 50.f, 523.2511f, 24000.0 / std::sqrt(2.0)}, // half an octave
      {false, 100.f, 130.8128f, 48000.0},              // an octave down halves
      {true, 60.f, 523.2511f, 48000.0},                // 0.6 octave rounds up to 1 when synced
      {true, 40.f, 523.2511f, 96000.0},                // 0.4 rounds to 0
      {true, 60.f, 130.8128f, 192000.0},               // -0.6 rounds to -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "synced " << c.synced << " amount " << c.amount << " key " << c.keyHertz);
    LfoRig rig;
    rig.FreeRunning();
    if (c.synced) {
      rig.Set(LFO::kMidiSync, 1.f);
      rig.SetPlain(LFO::kRateSynced, 3.f);
    } else {
      rig.SetFreeRate(2.f);
    }
    rig.Set(LFO::kKbTracking, 1.f);
    rig.mLfo.GetParam(LFO::kKbTrackingAmount).Configure(1, 0.f, 100.f, 1.f, 0.5f, false);
    rig.SetPlain(LFO::kKbTrackingAmount, c.amount);
    rig.SetPlain(LFO::kKbTrackingFreq, c.keyHertz);
    rig.Prepare();
    rig.Run(static_cast<uint32_t>(c.samples * 3.5 / 48));
    ExpectTriggerEvery(rig.mRec.mTrigger, c.samples, 4);
  }
}

TEST(GeneratorRate, SwingStretchesTheFirstCycleOfEveryPair) {
  struct Case {
    bool synced;
    double longCycle, shortCycle;
  };
  // Swing 75: 1.5 and 0.5 of the period, synced (2 s whole note) and free (2 Hz).
  const Case cases[] = {{true, 144000.0, 48000.0}, {false, 36000.0, 12000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.synced ? "synced" : "free");
    LfoRig rig;
    rig.FreeRunning();
    if (c.synced) {
      rig.Set(LFO::kMidiSync, 1.f);
      rig.SetPlain(LFO::kRateSynced, 3.f);
    } else {
      rig.SetFreeRate(2.f);
    }
    rig.SetPlain(LFO::kSwing, 75.f);
    rig.Prepare();
    rig.Run(static_cast<uint32_t>((c.longCycle + c.shortCycle) * 3.2 / 48));
    const std::vector<size_t> indices = TriggerIndices(rig.mRec.mTrigger);
    ASSERT_GE(indices.size(), 6u);
    EXPECT_EQ(indices.front(), 0u);
    const std::vector<double> intervals = Intervals(indices);
    for (size_t i = 0; i < intervals.size(); ++i)
      EXPECT_NEAR(intervals[i], i % 2 == 0 ? c.longCycle : c.shortCycle, 1.0) << "interval " << i;
  }
}

TEST(GeneratorRate, SwingAtFiftyPercentIsStraight) {
  LfoRig rig;
  rig.FreeRunning();
  rig.Set(LFO::kMidiSync, 1.f);
  rig.SetPlain(LFO::kRateSynced, 5.f); // quarter note: 0.5 s
  rig.SetPlain(LFO::kSwing, 50.f);
  rig.Prepare();
  rig.Run(2000);
  ExpectTriggerEvery(rig.mRec.mTrigger, 24000.0, 4);
}

TEST(GeneratorRate, ControlRateComputesOneValuePerBlockAtTheSameRate) {
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Set(LFO::kControlRate, 1.f);
  rig.Prepare();
  rig.Run(2000);
  ASSERT_EQ(rig.mRec.mTrigger.size(), 2000u); // one value per block
  ExpectTriggerEvery(rig.mRec.mTrigger, 500.0, 4); // 24000 samples / 48
  EXPECT_NEAR(rig.mRec.mPhase[125], 0.25, 1e-4);
}

TEST(GeneratorRate, RateInputMovesTheNormalisedRateOncePerBlock) {
  // Input 0 adds its first value to the normalised rate; without the route marker it is ignored.
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "routed" : "no route");
    LfoRig rig;
    rig.FreeRunning();
    rig.SetFreeRate(2.f);
    const float offset = 0.08f;
    if (active)
      rig.mInputs[0].Set(offset);
    else
      rig.mInputs[0].Values()[0] = offset; // marker stays 0
    ModuleParam& rate = rig.mLfo.GetParam(LFO::kRateUnSynced);
    const float expectedHertz = active ? rate.ToPlain(rate.GetNormalized() + offset) : 2.f;
    rig.Prepare();
    rig.Run(4000); // 4 s
    ExpectTriggerEvery(rig.mRec.mTrigger, 48000.0 / expectedHertz, 3);
  }
}

TEST(GeneratorRate, SyncTablesCanBeReplaced) {
  LfoRig rig;
  const std::vector<float> lengths = {0.5f, 0.25f};
  rig.mLfo.SetSyncedRates(lengths);
  EXPECT_EQ(rig.mLfo.GetParam(LFO::kRateSynced).GetStepCount(), 2.f);
  EXPECT_EQ(rig.mLfo.GetParam(LFO::kAllRateSynced).GetStepCount(), 6.f);
  const std::vector<float>& all = rig.mLfo.GetAllRates();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_FLOAT_EQ(all.front(), 0.25f * 2.f * 0.33333334f);
  EXPECT_FLOAT_EQ(all.back(), 0.75f);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

  // Entry 1, a quarter note, is one cycle per beat: 0.5 s at 120 BPM.
  rig.FreeRunning();
  rig.Set(LFO::kMidiSync, 1.f);
  rig.SetPlain(LFO::kRateSynced, 1.f);
  rig.Prepare();
  rig.Run(2000);
  ExpectTriggerEvery(rig.mRec.mTrigger, 24000.0, 4);

  // A separate all-rates source; bad tables are refused and leave the tables as they were.
  const std::vector<float> source = {1.f};
  rig.mLfo.SetSyncedRates(lengths, source);
  EXPECT_EQ(rig.mLfo.GetAllRates().size(), 3u);
  EXPECT_THROW(rig.mLfo.SetSyncedRates({}), CException);
  const std::vector<float> negative = {1.f, -0.5f};
  EXPECT_THROW(rig.mLfo.SetSyncedRates(negative), CException);
  const std::vector<float> zero = {0.f};
  EXPECT_THROW(rig.mLfo.SetSyncedRates(lengths, zero), CException);
  EXPECT_EQ(rig.mLfo.GetNoteLengths(), lengths);
}

} // namespace
} // namespace Norvane::dsp
