// Cycle modes and the host transport: one cycle then hold, gate restarts, start phase changes,
// the song-position lock, transport starts and host loops.

#include "LfoRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using GeneratorTest::LfoRig;
using GeneratorTest::PhaseDistance;
using GeneratorTest::TriggerIndices;

constexpr double kBeatsPerSample = 120.0 / 60.0 / 48000.0;

double Frac(double x) { return x - std::floor(x); }

// Mode 0 with a free 2 Hz rate, or synced to one whole note at 120 BPM.
void OneCycleSetup(LfoRig& rig, bool synced, float phaseInitDegrees) {
  rig.SetPlain(LFO::kMode, 0.f);
  if (synced) {
    rig.Set(LFO::kMidiSync, 1.f);
    rig.SetPlain(LFO::kRateSynced, 3.f);
  } else {
    rig.SetFreeRate(2.f);
  }
  rig.SetPlain(LFO::kPhaseInit, phaseInitDegrees);
}

// One trigger at `start`, the phase moving for one cycle of `length` values, then held just
// below the start phase with no further trigger.
void ExpectOneCycleThenHold(const LfoRig& rig, size_t start, size_t length, double init) {
  const auto& phase = rig.mRec.mPhase;
  const std::vector<size_t> triggers = TriggerIndices(rig.mRec.mTrigger);
  ASSERT_FALSE(triggers.empty());
  EXPECT_EQ(triggers.back(), start);
  EXPECT_NEAR(PhaseDistance(phase[start], init), 0.0, 1e-4);
  EXPECT_NEAR(PhaseDistance(phase[start + length / 2], Frac(init + 0.5)), 0.0, 1e-3) << "runs through the cycle";
  const float held = phase.back();
  EXPECT_NEAR(Frac(init - held), 1e-6, 1e-6) << "holds just below the start phase";
  size_t firstHeld = phase.size();
  while (firstHeld > start && phase[firstHeld - 1] == held)
    --firstHeld;
  EXPECT_NEAR(static_cast<double>(firstHeld - start), static_cast<double>(length), 1.0) << "after one full cycle";
  EXPECT_TRUE(rig.mLfo.IsCycleFinished());
}

TEST(GeneratorMode, OneCycleThenHoldUntilTheGateRises) {
  struct Case {
    bool synced;
    float init;
    size_t length;
  };
  const Case cases[] = {{false, 0.f, 24000}, {false, 90.f, 24000}, {true, 0.f, 96000}, {true, 90.f, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.synced ? "synced" : "free") << " init " << c.init);
    LfoRig rig;
    OneCycleSetup(rig, c.synced, c.init);
    rig.Prepare();
    const double init = c.init / 360.0;
    const uint32_t blocks = static_cast<uint32_t>(c.length * 2 / 48);
    // Two cycles' worth of values hold one trigger: the value that ends the run starts no new
    // cycle, so it carries none (a held LFO must not fire its sample and hold again).
    rig.Run(blocks);
    EXPECT_EQ(TriggerIndices(rig.mRec.mTrigger).size(), 1u);
    ExpectOneCycleThenHold(rig, 0, c.length, init);

    // A rising gate runs one more cycle; a gate that stays high does nothing more.
    rig.Set(LFO::kGateIn, 1.f);
    rig.Run(blocks);
    EXPECT_EQ(TriggerIndices(rig.mRec.mTrigger).size(), 2u);
    ExpectOneCycleThenHold(rig, blocks * 48, c.length, init);
    rig.Set(LFO::kGateIn, 1.f);
    rig.Run(blocks / 2);
    EXPECT_EQ(TriggerIndices(rig.mRec.mTrigger).size(), 2u);
  }
}

TEST(GeneratorMode, EveryStartPhaseBeginsItsCycleAtTheFirstValue) {
  // The first value after a restart is a cycle start whatever the rounding of the start phase,
  // so a one-cycle run never runs two cycles.
  struct Case {
    bool synced;
    float hertz;
    size_t length;
  };
  const Case cases[] = {{false, 2.f, 24000}, {false, 13.1f, 3664}, {false, 97.f, 495}, {true, 0.f, 12000}};
  for (const Case& c : cases) {
    for (float degrees = 0.f; degrees < 360.f; degrees += 7.3f) {
      SCOPED_TRACE(testing::Message() << "hertz " << c.hertz << " init " << degrees);
      LfoRig rig;
      rig.SetPlain(LFO::kMode, 0.f);
      if (c.synced) {
        rig.Set(LFO::kMidiSync, 1.f);
        rig.SetPlain(LFO::kRateSynced, 6.f); // an eighth of a bar: 0.25 s
      } else {
        rig.SetFreeRate(c.hertz);
      }
      rig.SetPlain(LFO::kPhaseInit, degrees);
      rig.Prepare();
      rig.Run(static_cast<uint32_t>(c.length * 3 / 2 / 48 + 2));
      const std::vector<size_t> triggers = TriggerIndices(rig.mRec.mTrigger);
      ASSERT_EQ(triggers.size(), 1u);
      ASSERT_EQ(triggers.front(), 0u);
      const float held = rig.mRec.mPhase.back();
      size_t firstHeld = rig.mRec.mPhase.size();
      while (firstHeld > 0 && rig.mRec.mPhase[firstHeld - 1] == held)
        --firstHeld;
      ASSERT_NEAR(static_cast<double>(firstHeld), static_cast<double>(c.length), 1.5);
    }
  }
}

TEST(GeneratorMode, SwitchingToOneCycleRunsAFullCycle) {
  // A free-running LFO has counted cycles; switched to one-cycle mode and restarted (as the
  // modulations manager does), it runs one whole cycle before holding.
  LfoRig rig;
  rig.FreeRunning();
  rig.SetFreeRate(2.f);
  rig.Prepare();
  rig.Run(1500);
  EXPECT_EQ(TriggerIndices(rig.mRec.mTrigger).size(), 3u);
  rig.SetPlain(LFO::kMode, 0.f);
  rig.mLfo.Restart();
  rig.mRec.Clear();
  rig.Run(1000);
  ExpectOneCycleThenHold(rig, 0, 24000, 0.0);
}

TEST(GeneratorMode, PhaseInitShiftsTheRunningPhaseWithoutRestart) {
  struct Case {
    const char* name;
    bool synced;
    float mode;
    bool hardFollow;
  };
  const Case cases[] = {{"free", false, 1.f, false}, {"synced", true, 1.f, false}, {"song lock", true, 2.f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LfoRig plain, shifted;
    for (LfoRig* rig : {&plain, &shifted}) {
      rig->SetPlain(LFO::kMode, c.mode);
      rig->mPosition = 1.3;
      if (c.synced) {
        rig->Set(LFO::kMidiSync, 1.f);
        rig->SetPlain(LFO::kRateSynced, 5.f); // quarter note: 0.5 s
      } else {
        rig->SetFreeRate(2.1f); // cycle starts between samples
      }
      rig->Set(LFO::kSppHardFollow, c.hardFollow ? 1.f : 0.f);
      rig->Prepare();
      rig->Run(130);
    }
    shifted.SetPlain(LFO::kPhaseInit, 90.f);
    plain.Run(1000);
    shifted.Run(1000);
    // At once, on the first value after the change, and from then on; cycle starts and cycle
    // counts are untouched (no trigger, no restart).
    const size_t change = 130 * 48;
    for (size_t i = change; i < plain.mRec.mPhase.size(); ++i) {
      ASSERT_NEAR(PhaseDistance(shifted.mRec.mPhase[i], Frac(plain.mRec.mPhase[i] + 0.25)), 0.0, 2e-5) << "value " << i;
      ASSERT_EQ(shifted.mRec.mTrigger[i], plain.mRec.mTrigger[i]) << "value " << i;
      ASSERT_EQ(shifted.mRec.mCycle[i], plain.mRec.mCycle[i]) << "value " << i;
    }
  }
}

// Mode 2, one cycle per quarter note, start phase 45 degrees.
void SongLockSetup(LfoRig& rig, bool hardFollow) {
  rig.SetPlain(LFO::kMode, 2.f);
  rig.Set(LFO::kMidiSync, 1.f);
  rig.SetPlain(LFO::kRateSynced, 5.f);
  rig.SetPlain(LFO::kPhaseInit, 45.f);
  rig.Set(LFO::kSppHardFollow, hardFollow ? 1.f : 0.f);
}

TEST(GeneratorMode, HardFollowTracksTheSongPositionAtEveryValue) {
  LfoRig rig;
  SongLockSetup(rig, true);
  rig.mPosition = 3.3;
  rig.Prepare();
  // The expected phase: start phase + cycles since the sync point (song position 0).
  auto expectFollows = [&rig](uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
      const double blockStart = rig.mPosition;
      const size_t first = rig.mRec.mPhase.size();
      rig.RunBlock();
      for (uint32_t j = 0; j < 48; ++j) {
        const double expected = Frac(0.125 + (static_cast<float>(blockStart) + j * kBeatsPerSample));
        ASSERT_NEAR(PhaseDistance(rig.mRec.mPhase[first + j], expected), 0.0, 2e-5) << "block " << b << " value " << j;
      }
    }
  };
  expectFollows(300);
  rig.mPosition += 5.55; // jump forward
  expectFollows(50);
  rig.mPosition -= 7.2; // jump back
  expectFollows(50);
}

TEST(GeneratorMode, TransportStartRestartsInSongLockOnly) {
  // Stopped for 0.7 s with a 0.5 s fade (fully faded in), then the host starts at 7.4 quarter
  // notes: in mode 2 the generator restarts (the fade starts again and the phase jumps to the
  // song position); in mode 1 it runs on.
  for (float mode : {2.f, 1.f}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    LfoRig rig;
    SongLockSetup(rig, false);
    rig.SetPlain(LFO::kMode, mode);
    rig.SetPlain(LFO::kFade, 0.5f);
    rig.mPlaying = false;
    rig.mPosition = 7.4;
    rig.Prepare();
    rig.Run(700);
    const float lastPhase = rig.mRec.mPhase.back();
    EXPECT_NEAR(std::fabs(rig.mRec.mLeft.back()), std::fabs(std::sin(6.2831855f * lastPhase)), 1e-5);
    rig.mPlaying = true;
    rig.mRec.Clear();
    rig.Run(1);
    if (mode == 2.f) {
      EXPECT_NEAR(PhaseDistance(rig.mRec.mPhase[0], Frac(0.125 + 7.4)), 0.0, 1e-4);
      EXPECT_LT(std::fabs(rig.mRec.mLeft[47]), 1e-3) << "the fade starts again";
      EXPECT_EQ(rig.mLfo.GetSyncOffset(), 0.0);
    } else {
      EXPECT_NEAR(PhaseDistance(rig.mRec.mPhase[0], lastPhase + kBeatsPerSample), 0.0, 1e-6) << "runs on";
      EXPECT_NEAR(std::fabs(rig.mRec.mLeft[0]), std::fabs(std::sin(6.2831855f * rig.mRec.mPhase[0])), 1e-5);
    }
  }
}

TEST(GeneratorMode, BackwardsJumpMovesTheBeatBookkeepingBack) {
  const double jumpBack = 2.4; // quarter notes
  const uint32_t before = 250;

  // Mode 1 keeps its own count across a host loop: the accumulator and the sync offset move
  // back by the jump, so phases and cycle starts go on exactly as without the jump.
  {
    LfoRig looped, straight;
    for (LfoRig* rig : {&looped, &straight}) {
      rig->FreeRunning();
      rig->mPosition = 4.1;
      rig->Set(LFO::kMidiSync, 1.f);
      rig->SetPlain(LFO::kRateSynced, 5.f);
      rig->Prepare();
      rig->Run(before);
    }
    const double offsetBefore = looped.mLfo.GetSyncOffset();
    looped.mPosition -= jumpBack;
    looped.Run(1);
    straight.Run(1);
    EXPECT_NEAR(looped.mLfo.GetSyncOffset(), offsetBefore - jumpBack, 1e-5);
    EXPECT_NEAR(looped.mLfo.GetBeatAccumulator(), looped.mPosition - kBeatsPerSample, 1e-5);
    looped.Run(1600);
    straight.Run(1600);
    for (size_t i = 0; i < looped.mRec.mPhase.size(); ++i)
      ASSERT_NEAR(PhaseDistance(looped.mRec.mPhase[i], straight.mRec.mPhase[i]), 0.0, 1e-4) << "value " << i;
    const std::vector<size_t> loopedTriggers = TriggerIndices(looped.mRec.mTrigger);
    const std::vector<size_t> straightTriggers = TriggerIndices(straight.mRec.mTrigger);
    ASSERT_EQ(loopedTriggers.size(), straightTriggers.size());
    EXPECT_GE(loopedTriggers.size(), 3u);
    for (size_t i = 0; i < loopedTriggers.size(); ++i)
      EXPECT_NEAR(static_cast<double>(loopedTriggers[i]), static_cast<double>(straightTriggers[i]), 1.0);
  }

  // Mode 2 without hard follow: the accumulator moves back (no false cycle start at the jump),
  // the sync point stays at song position 0, and the next cycle start comes when the new
  // position reaches a whole beat, at the start phase.
  {
    LfoRig rig;
    SongLockSetup(rig, false);
    rig.mPosition = 4.1;
    rig.Prepare();
    rig.Run(before);
    const size_t triggersBefore = TriggerIndices(rig.mRec.mTrigger).size();
    rig.mPosition = 2.9;
    const size_t jumpIndex = rig.mRec.mPhase.size();
    rig.Run(1);
    EXPECT_EQ(rig.mLfo.GetSyncOffset(), 0.0);
    EXPECT_NEAR(rig.mLfo.GetBeatAccumulator(), 2.9 + kBeatsPerSample * 47, 1e-5);
    rig.Run(100);
    const std::vector<size_t> triggers = TriggerIndices(rig.mRec.mTrigger);
    ASSERT_EQ(triggers.size(), triggersBefore + 1);
    EXPECT_NEAR(static_cast<double>(triggers.back() - jumpIndex), 0.1 / kBeatsPerSample, 1.0);
    EXPECT_NEAR(PhaseDistance(rig.mRec.mPhase[triggers.back()], 0.125), 0.0, 1e-4);
  }
}

} // namespace
} // namespace Norvane::dsp
