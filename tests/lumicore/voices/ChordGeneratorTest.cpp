#include "engine/ChordGenerator.h"

#include "dsp/Observable.h"
#include "dsp/ProcessContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Norvane::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

class RecordingObserver : public dsp::IModuleObserver {
public:
  void OnParameterChanged(uint32_t index, float normalized) override { mCalls.emplace_back(index, normalized); }
  float LastValueOf(uint32_t index) const {
    float value = -1.f;
    for (const auto& [i, v] : mCalls)
      if (i == index)
        value = v;
    return value;
  }
  std::vector<std::pair<uint32_t, float>> mCalls;
};

dsp::EngineEvent Message(uint8_t status, uint8_t data1, uint8_t data2) {
  dsp::EngineEvent event;
  event.mKind = 1;
  event.mStatus = status;
  event.mData1 = data1;
  event.mData2 = data2;
  return event;
}

// "on 60/2/90": note-on, note 60, channel 2, velocity 90; "cc 1/0/5" for other messages.
std::string Describe(const dsp::EngineEvent& event) {
  const int type = event.mStatus & 0xF0;
  const char* name = type == 0x90 ? "on" : type == 0x80 ? "off" : "cc";
  return std::string(name) + " " + std::to_string(event.mData1) + "/" + std::to_string(event.mStatus & 0x0F) + "/" +
         std::to_string(event.mData2);
}

// The chord generator as the engine runs it: the block's input list in, the engine's list
// (emptied first) out.
class ChordGeneratorTest : public ::testing::Test {
protected:
  ChordGeneratorTest() {
    mChord.AddObserver(mObserver);
    mChord.Prepare(48000.f, 48);
  }

  void Press(uint8_t note, uint8_t channel = 0, uint8_t velocity = 100) {
    mIn.Push(Message(static_cast<uint8_t>(0x90 | channel), note, velocity));
  }
  void Lift(uint8_t note, uint8_t channel = 0, uint8_t velocity = 64) {
    mIn.Push(Message(static_cast<uint8_t>(0x80 | channel), note, velocity));
  }
  Lines Run() {
    mOut.Clear();
    RunKeepingOutput();
    Lines lines;
    for (uint32_t i = 0; i < mOut.mCount; ++i)
      lines.push_back(Describe(mOut.mEvents[i]));
    return lines;
  }
  void RunKeepingOutput() {
    dsp::ProcessContext context;
    context.mMidiIn = &mIn;
    context.mMidiOut = &mOut;
    context.mNbFrames = 48;
    dsp::RunChild(mChord, context);
    mIn.Clear();
  }
  void SetChord(std::initializer_list<uint32_t> intervals) {
    for (uint32_t g = 0; g < ChordGenerator::kMaxChordSize; ++g)
      mChord.SetParameter(ChordGenerator::kChordKey1 + g, 0.f);
    for (uint32_t g : intervals)
      mChord.SetParameter(ChordGenerator::kChordKey1 + g, 1.f);
    mChord.SetParameter(ChordGenerator::kChordOn, 1.f);
    Run();
  }
  std::vector<uint8_t> Chord() const { return {mChord.GetChord().begin(), mChord.GetChord().end()}; }

  dsp::Observable<ChordGenerator> mChord;
  RecordingObserver mObserver;
  dsp::EngineEventList mIn;
  dsp::EngineEventList mOut;
};

TEST_F(ChordGeneratorTest, EveryKeySoundsTheChordAboveIt) {
  SetChord({0, 4, 7});
  EXPECT_THAT(Chord(), ElementsAre(0, 4, 7));
  Press(60, 2, 90);
  EXPECT_THAT(Run(), ElementsAre("on 60/2/90", "on 64/2/90", "on 67/2/90"));
  Lift(60, 2, 30);
  EXPECT_THAT(Run(), ElementsAre("off 60/2/30", "off 64/2/30", "off 67/2/30"));
  // A note-on at velocity 0 is a note-off.
  Press(50);
  mIn.Push(Message(0x90, 50, 0));
  EXPECT_THAT(Run(), ElementsAre("on 50/0/100", "on 54/0/100", "on 57/0/100", "off 50/0/0", "off 54/0/0",
                                 "off 57/0/0"));
}

TEST_F(ChordGeneratorTest, ChordNotesPast127AreSkipped) {
  SetChord({0, 4, 7});
  Press(125);
  EXPECT_THAT(Run(), ElementsAre("on 125/0/100"));
  Lift(125);
  EXPECT_THAT(Run(), ElementsAre("off 125/0/64"));
}

TEST_F(ChordGeneratorTest, WithChordsOffEventsPassUnchanged) {
  mIn.Push(Message(0xB3, 1, 5));
  Press(60, 4);
  Lift(60, 4);
  dsp::EngineEvent other = Message(0x92, 61, 90);
  other.mKind = 7; // not a MIDI message: copied, never read as a note
  mIn.Push(other);
  EXPECT_THAT(Run(), ElementsAre("cc 1/3/5", "on 60/4/100", "off 60/4/64", "on 61/2/90"));
}

TEST_F(ChordGeneratorTest, SwitchingChordsOffReleasesTheChordNotesOfHeldKeysButNotTheKeys) {
  SetChord({0, 4, 7});
  Press(60);
  Run();
  mChord.SetParameter(ChordGenerator::kChordOn, 0.f);
  EXPECT_THAT(Run(), ElementsAre("off 64/0/0", "off 67/0/0"));
  Lift(60);
  EXPECT_THAT(Run(), ElementsAre("off 60/0/64"));
}

TEST_F(ChordGeneratorTest, RemovingAnIntervalReleasesItAboveEveryHeldKey) {
  SetChord({0, 4, 7});
  Press(60);
  Press(62);
  Run();
  mChord.SetParameter(ChordGenerator::kChordKey1 + 4, 0.f);
  EXPECT_THAT(Run(), ElementsAre("off 64/0/0", "off 66/0/0"));
  EXPECT_THAT(Chord(), ElementsAre(0, 7));
  // The key's own note cannot be removed.
  mChord.SetParameter(ChordGenerator::kChordKey1, 0.f);
  EXPECT_THAT(Run(), IsEmpty());
  EXPECT_THAT(Chord(), ElementsAre(0, 7));
}

TEST_F(ChordGeneratorTest, FirstBlockAfterAResetReleasesEveryChordNote) {
  SetChord({0, 4, 7});
  Press(60);
  Run();
  mChord.Reset(true);
  EXPECT_THAT(Run(), ElementsAre("off 60/0/0", "off 64/0/0", "off 67/0/0"));
}

TEST_F(ChordGeneratorTest, RecordingThreeKeysMakesTheirChordAndTellsTheObservers) {
  SetChord({0, 2});
  mChord.SetParameter(ChordGenerator::kRecordMode, 1.f);
  Run();
  mObserver.mCalls.clear();
  Press(48);
  Press(52);
  Press(55);
  EXPECT_THAT(Run(), ElementsAre("on 48/0/100", "on 52/0/100", "on 55/0/100"));
  Lift(48);
  Lift(52);
  Lift(55);
  EXPECT_THAT(Run(), ElementsAre("off 48/0/64", "off 52/0/64", "off 55/0/64"));

  mChord.SetParameter(ChordGenerator::kRecordMode, 0.f);
  Run();
  EXPECT_THAT(Chord(), ElementsAre(0, 4, 7));
  for (uint32_t g = 0; g < ChordGenerator::kMaxChordSize; ++g) {
    const bool on = g == 0 || g == 4 || g == 7;
    EXPECT_EQ(mChord.GetParameter(ChordGenerator::kChordKey1 + g), on ? 1.f : 0.f) << "ChordKey" << g + 1;
  }
  // Observers (the pitch-track chord) learn the recorded keys.
  EXPECT_EQ(mObserver.LastValueOf(ChordGenerator::kChordKey1 + 4), 1.f);
  EXPECT_EQ(mObserver.LastValueOf(ChordGenerator::kChordKey1 + 7), 1.f);
  EXPECT_EQ(mObserver.LastValueOf(ChordGenerator::kChordKey1 + 2), 0.f);

  // The recorded keys are up: playing plays the new chord, and nothing stale is released.
  Press(60);
  EXPECT_THAT(Run(), ElementsAre("on 60/0/100", "on 64/0/100", "on 67/0/100"));
  EXPECT_FALSE(mChord.IsKeyDown(48));
}

TEST_F(ChordGeneratorTest, RecordingSilencesSoundingChordsAtItsFirstKey) {
  SetChord({0, 4, 7});
  Press(60);
  Run();
  mChord.SetParameter(ChordGenerator::kRecordMode, 1.f);
  Run();
  Press(64);
  EXPECT_THAT(Run(), ElementsAre("off 60/0/0", "off 64/0/0", "off 67/0/0", "on 64/0/100"));
}

TEST_F(ChordGeneratorTest, RecordingOneKeyOrKeysTooFarApartLeavesTheChord) {
  SetChord({0, 3});
  for (auto keys : {std::vector<uint8_t>{60}, std::vector<uint8_t>{40, 65}}) {
    mChord.SetParameter(ChordGenerator::kRecordMode, 1.f);
    Run();
    for (uint8_t key : keys)
      Press(key);
    for (uint8_t key : keys)
      Lift(key);
    Run();
    mChord.SetParameter(ChordGenerator::kRecordMode, 0.f);
    Run();
    EXPECT_THAT(Chord(), ElementsAre(0, 3));
    EXPECT_EQ(mChord.GetParameter(ChordGenerator::kChordKey1 + 3), 1.f);
    // The recorded keys were released during recording: they hold no chord any more.
    for (uint8_t key : keys)
      EXPECT_FALSE(mChord.IsKeyDown(key)) << int(key);
  }
  // So a chord change releases nothing above them.
  mChord.SetParameter(ChordGenerator::kChordKey1 + 3, 0.f);
  EXPECT_THAT(Run(), IsEmpty());
}

TEST_F(ChordGeneratorTest, EventsPastTheListsRoomAreDropped) {
  SetChord({0, 4, 7});
  for (uint8_t note = 0; note < 100; ++note)
    Press(note);
  const Lines lines = Run();
  ASSERT_EQ(lines.size(), dsp::EngineEventList::kCapacity);
  EXPECT_EQ(lines[254], "on 91/0/100"); // key 84's last chord note
  EXPECT_EQ(lines.back(), "on 85/0/100"); // 256 = 85 x 3 + 1

  // A list that is already full takes nothing more.
  mOut.Clear();
  for (uint32_t i = 0; i < dsp::EngineEventList::kCapacity; ++i)
    mOut.Push(Message(0xB0, 7, static_cast<uint8_t>(i & 0x7F)));
  Press(20);
  RunKeepingOutput();
  ASSERT_EQ(mOut.mCount, dsp::EngineEventList::kCapacity);
  EXPECT_EQ(Describe(mOut.mEvents[255]), "cc 7/0/127");
}

// No MIDI source sends a note number past 127; such messages would index past the key sets.
TEST_F(ChordGeneratorTest, NoteNumbersPast127AreIgnored) {
  for (bool chordOn : {false, true}) {
    for (bool recording : {false, true}) {
      SCOPED_TRACE(std::to_string(chordOn) + " " + std::to_string(recording));
      mChord.SetParameter(ChordGenerator::kChordOn, chordOn ? 1.f : 0.f);
      mChord.SetParameter(ChordGenerator::kRecordMode, recording ? 1.f : 0.f);
      Run();
      for (uint8_t note : {128, 200, 255}) {
        Press(note);
        Lift(note);
      }
      EXPECT_THAT(Run(), IsEmpty());
    }
  }
}

} // namespace
} // namespace Norvane::engine
