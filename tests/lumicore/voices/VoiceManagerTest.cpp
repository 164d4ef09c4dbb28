#include "engine/IVoiceManager.h"

#include "engine/TuningClient.h"
#include "tests/lumicore/voices/FakeVoiceEngine.h"
#include "tests/lumicore/voices/TunableMts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Norvane::engine {
namespace {

using ::Norvane::Test::FakeVoiceEngine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

std::vector<uint32_t> Active(const FakeVoiceEngine& engine) {
  auto voices = engine.GetActiveVoices();
  return {voices.begin(), voices.end()};
}

TEST(VoiceManagerTest, SameKeyTwiceRestartsItsOwnVoiceOnceSilent) {
  FakeVoiceEngine engine;
  engine.Press(60);
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60"));
  engine.Press(60);
  EXPECT_THAT(engine.Take(), ElementsAre("kill 0"));
  engine.Block();
  EXPECT_THAT(engine.Take(), IsEmpty()); // still fading
  engine.Finish(0);
  engine.Block();
  EXPECT_THAT(engine.Take(), ElementsAre("end 0", "start 0 60"));
  EXPECT_THAT(Active(engine), ElementsAre(0u));
  EXPECT_EQ(engine.GetKeyDownCount(60), 2);
}

TEST(VoiceManagerTest, KeyAgainAfterItsVoiceEndedTakesThatVoiceWithoutAdvancingTheRoundRobin) {
  FakeVoiceEngine engine;
  engine.Press(60);
  engine.Press(62);
  engine.Lift(60);
  engine.Finish(0);
  engine.Block();
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "start 1 62", "release 0", "end 0"));
  EXPECT_EQ(engine.GetRoundRobinOffset(), 2u);

  engine.Press(60);
  EXPECT_EQ(engine.GetRoundRobinOffset(), 2u);
  engine.Press(64);
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "start 2 64"));
}

TEST(VoiceManagerTest, NoteOffsReleaseTheKeysVoiceWhateverTheChannel) {
  FakeVoiceEngine engine;
  engine.Press(60, 3);
  engine.HandleNoteEvent(FakeVoiceEngine::Event(0x95, 60, 0)); // note-on at velocity 0
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "release 0"));
  EXPECT_EQ(engine.GetVoice(0).mNote.mVelocity, 0);
  EXPECT_EQ(engine.GetVoice(0).mNote.mChannel, 3);
  EXPECT_EQ(engine.GetHeldKeyCount(), 0u);
  // Other messages are not notes.
  engine.HandleNoteEvent(FakeVoiceEngine::Event(0xB0, 64, 127));
  engine.HandleNoteEvent(FakeVoiceEngine::Event(0xA0, 60, 100));
  EXPECT_THAT(engine.Take(), IsEmpty());
}

// Note bytes past 127 come from no MIDI source; they would index past the key tables.
TEST(VoiceManagerTest, NoteNumbersPast127AreIgnored) {
  FakeVoiceEngine engine;
  for (uint8_t note : {128, 200, 255}) {
    engine.Press(note);
    engine.Lift(note);
  }
  EXPECT_THAT(engine.Take(), IsEmpty());
  EXPECT_EQ(engine.GetHeldKeyCount(), 0u);
  EXPECT_FALSE(engine.IsAnyKeyDown());
}

TEST(VoiceManagerTest, KeyDownCountSaturatesInsteadOfWrapping) {
  FakeVoiceEngine engine;
  for (int i = 0; i < 300; ++i)
    engine.Press(60);
  EXPECT_EQ(engine.GetKeyDownCount(60), 255);
  engine.Lift(60);
  EXPECT_EQ(engine.GetKeyDownCount(60), 254);
}

// Four held voices: 1 and 2 started in one block, 3 and then 0 in the next.
void FourBusyVoices(FakeVoiceEngine& engine) {
  engine.SetPolyphonyMode(4);
  engine.AdvanceBlockCounter();
  engine.Press(60); // voice 0, then ended so that it restarts later
  engine.Lift(60);
  engine.Finish(0);
  engine.Block();
  engine.Press(62); // voice 1
  engine.Press(64); // voice 2
  engine.AdvanceBlockCounter();
  engine.Press(65); // voice 3
  engine.Press(67); // round robin wraps to voice 0
  engine.Take();
}

TEST(VoiceManagerTest, StealingPrefersReleasedThenOldestThenLowestAndNeverKilledOrQueued) {
  struct Case {
    const char* mName;
    std::function<void(FakeVoiceEngine&)> mSetup;
    uint32_t mStolen;
  };
  const std::vector<Case> cases = {
      {"held only: oldest block, lower index on a tie", [](FakeVoiceEngine&) {}, 1},
      {"a released voice before every held one", [](FakeVoiceEngine& e) { e.Lift(67); }, 0},
      {"oldest released first", [](FakeVoiceEngine& e) {
         e.Lift(65);
         e.Lift(64);
       }, 2},
      {"a queued voice is skipped", [](FakeVoiceEngine& e) { e.Press(62); }, 2},
      {"a killed voice is skipped", [](FakeVoiceEngine& e) { e.KillVoice(1); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    FakeVoiceEngine engine;
    FourBusyVoices(engine);
    c.mSetup(engine);
    engine.Take();
    engine.Press(72);
    EXPECT_THAT(engine.Take(), ElementsAre("kill " + std::to_string(c.mStolen)));
    EXPECT_TRUE(engine.GetPendingNote(c.mStolen).mPending);
    EXPECT_EQ(engine.GetPendingNote(c.mStolen).mNote.mNote, 72);
  }
}

TEST(VoiceManagerTest, HeldVoicesRankAfterReleasedOnesInTheStealStamp) {
  FakeVoiceEngine engine;
  FourBusyVoices(engine);
  const auto held = engine.FindVoiceToSteal();
  EXPECT_EQ(held.mIndex, 1u);
  EXPECT_EQ(held.mStamp, engine.GetVoice(1).mStartStamp + (uint64_t{1} << 51));
  engine.Lift(67);
  EXPECT_EQ(engine.FindVoiceToSteal().mStamp, engine.GetVoice(0).mStartStamp);
}

TEST(VoiceManagerTest, WhenEveryVoiceIsKilledOrQueuedANewNoteReplacesVoiceZerosQueuedNote) {
  FakeVoiceEngine engine;
  engine.SetPolyphonyMode(2);
  engine.Press(60);
  engine.Press(62);
  engine.Press(64); // steals voice 0
  engine.Press(65); // steals voice 1
  engine.Press(67); // nothing left: voice 0 again
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "start 1 62", "kill 0", "kill 1", "kill 0"));
  EXPECT_EQ(engine.GetPendingNote(0).mNote.mNote, 67);
  EXPECT_EQ(engine.GetPendingNote(1).mNote.mNote, 65);
  EXPECT_EQ(engine.GetPendingVoiceCount(), 2u);
}

TEST(VoiceManagerTest, SustainHoldsNoteOffsUntilThePedalReleasesTheKeysThatAreUp) {
  FakeVoiceEngine engine;
  engine.Press(60);
  engine.Press(64);
  engine.Press(67);
  engine.SetSustain(true);
  engine.Lift(60);
  engine.Lift(64);
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "start 1 64", "start 2 67"));

  engine.SetSustain(false);
  EXPECT_THAT(engine.Take(), ElementsAre("release 0", "release 1"));
  ASSERT_EQ(engine.GetHeldKeyCount(), 1u);
  EXPECT_EQ(engine.GetHeldKeys()[0].mNote, 67);
  EXPECT_FALSE(engine.GetVoice(2).mReleased);
  engine.Lift(67);
  EXPECT_THAT(engine.Take(), ElementsAre("release 2"));
}

TEST(VoiceManagerTest, MonoFollowsTheLastKeyAndReturnsToTheKeyStillHeld) {
  {
    SCOPED_TRACE("mono: restarts");
    FakeVoiceEngine engine;
    engine.SetPolyphonyMode(0);
    engine.Press(60);
    engine.Press(64);
    engine.Finish(0);
    engine.Block();
    EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "kill 0", "end 0", "start 0 64"));
    engine.Lift(64);
    engine.Finish(0);
    engine.Block();
    EXPECT_THAT(engine.Take(), ElementsAre("kill 0", "end 0", "start 0 60"));
    engine.Lift(60);
    EXPECT_THAT(engine.Take(), ElementsAre("release 0"));
    EXPECT_THAT(Active(engine), ElementsAre(0u));
  }
  {
    SCOPED_TRACE("mono legato: re-pitches the sounding voice");
    FakeVoiceEngine engine;
    engine.SetPolyphonyMode(1);
    engine.Press(60);
    engine.Press(64);
    engine.Lift(64);
    engine.Lift(60);
    EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "start 0 64 legato", "start 0 60 legato", "release 0"));
  }
}

TEST(VoiceManagerTest, MonoNoteQueuedOnADyingVoiceWhoseKeyIsAlreadyUp) {
  {
    SCOPED_TRACE("another key down: dropped");
    FakeVoiceEngine engine;
    engine.SetPolyphonyMode(0);
    engine.Press(60);
    engine.Lift(60);
    engine.Press(62); // queued on the releasing voice
    engine.Press(64); // replaces it
    engine.Lift(64);
    engine.Finish(0);
    engine.Block();
    EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "release 0", "kill 0", "kill 0", "end 0"));
    EXPECT_THAT(Active(engine), IsEmpty());
    EXPECT_FALSE(engine.GetPendingNote(0).mPending);
  }
  {
    SCOPED_TRACE("no key down: played and released at once");
    FakeVoiceEngine engine;
    engine.SetPolyphonyMode(0);
    engine.Press(60);
    engine.Lift(60);
    engine.Press(64);
    engine.Lift(64);
    engine.Finish(0);
    engine.Block();
    EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "release 0", "kill 0", "end 0", "start 0 64", "release 0"));
    EXPECT_THAT(Active(engine), ElementsAre(0u));
  }
}

TEST(VoiceManagerTest, PolyQueuedNoteWhoseKeyIsUpIsDropped) {
  FakeVoiceEngine engine;
  engine.SetSustain(true); // the note-offs leave the queued note in place
  engine.Press(60);
  engine.Press(60); // queued on voice 0
  engine.Lift(60);
  engine.Lift(60);
  engine.Finish(0);
  engine.Block();
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60", "kill 0", "end 0"));
  EXPECT_THAT(Active(engine), IsEmpty());
}

TEST(VoiceManagerTest, FewerVoicesKillTheVoicesAboveAndMonoKillsEveryActiveVoice) {
  FakeVoiceEngine engine;
  engine.SetPolyphonyMode(10);
  EXPECT_EQ(engine.GetVoiceCount(), 16u);
  for (uint8_t i = 0; i < 16; ++i)
    engine.Press(static_cast<uint8_t>(40 + i));
  engine.Take();

  engine.SetPolyphonyMode(8);
  EXPECT_EQ(engine.GetVoiceCount(), 8u);
  EXPECT_THAT(engine.Take(), ElementsAre("kill 8", "kill 9", "kill 10", "kill 11", "kill 12", "kill 13", "kill 14",
                                         "kill 15"));
  engine.Press(70); // a queued note, cleared by the switch to mono
  EXPECT_EQ(engine.Take().size(), 1u);

  engine.SetPolyphonyMode(0);
  EXPECT_TRUE(engine.IsMono());
  Lines expected;
  for (int v = 0; v < 16; ++v)
    expected.push_back("kill " + std::to_string(v));
  EXPECT_EQ(engine.Take(), expected);
  EXPECT_EQ(engine.GetPendingVoiceCount(), 0u);
  EXPECT_EQ(engine.GetVoiceCount(), 8u);

  // Back to poly: every voice ends, none restarts.
  engine.SetPolyphonyMode(12);
  EXPECT_FALSE(engine.IsMono());
  EXPECT_EQ(engine.GetVoiceCount(), 32u);
  for (uint32_t v = 0; v < 16; ++v)
    engine.Finish(v);
  engine.Block();
  EXPECT_THAT(Active(engine), IsEmpty());
}

TEST(VoiceManagerTest, ResetFreesEveryVoice) {
  FakeVoiceEngine engine;
  engine.Press(60);
  engine.Press(62);
  engine.Press(60);
  engine.ResetVoices();
  engine.ClearHeldKeys();
  EXPECT_THAT(Active(engine), IsEmpty());
  EXPECT_EQ(engine.GetRoundRobinOffset(), 0u);
  EXPECT_EQ(engine.GetPendingVoiceCount(), 0u);
  EXPECT_EQ(engine.GetVoice(0).mLastNote, VoiceInfoT<NoteInfo>::kNoNote);
  EXPECT_FALSE(engine.IsAnyKeyDown());
}

TEST(VoiceManagerTest, ANoteTheTuningMasterFiltersIsNeitherHeldNorPlayed) {
  const auto& mts = ::Norvane::Test::TunableMts::Fresh();
  mts.SetFiltered(61, true);
  TuningClient client(mts.Binding());
  FakeVoiceEngine engine;
  engine.mTuning = &client;
  engine.Press(61);
  EXPECT_THAT(engine.Take(), IsEmpty());
  EXPECT_EQ(engine.GetKeyDownCount(61), 0);
  EXPECT_EQ(engine.GetHeldKeyCount(), 0u);
  engine.Press(60);
  EXPECT_THAT(engine.Take(), ElementsAre("start 0 60"));
}

} // namespace
} // namespace Norvane::engine
