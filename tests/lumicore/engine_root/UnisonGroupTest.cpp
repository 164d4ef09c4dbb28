#include "engine/IVoiceManager.h"

#include "dsp/ProcessContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Norvane::engine {
namespace {

// Records the kills the manager asks for, through the manager's own KillVoice and the engine hook.
class GroupRecorder : public KeyboardVoiceManager {
public:
  explicit GroupRecorder(uint8_t unisonSize) : KeyboardVoiceManager(unisonSize) {}

  void KillVoice(uint32_t voice) override {
    mKillVoiceCalls.push_back(voice);
    KeyboardVoiceManager::KillVoice(voice);
  }
  void OnVoiceStart(uint32_t, NoteInfo, bool) override {}
  bool IsVoiceFinished(uint32_t voice) override { return mFinished[voice]; }
  void OnVoiceRelease(uint32_t) override {}
  void OnVoiceKill(uint32_t voice) override { mKillHooks.push_back(voice); }

  bool mFinished[kVoices] = {};
  std::vector<uint32_t> mKillVoiceCalls;
  std::vector<uint32_t> mKillHooks;
};

void ExpectInitialRecords(GroupRecorder& manager) {
  for (uint32_t v = 0; v < GroupRecorder::kVoices; ++v) {
    const auto& voice = manager.GetVoice(v);
    EXPECT_EQ(voice.mNote, NoteInfo{}) << v;
    EXPECT_FALSE(voice.mActive) << v;
    EXPECT_EQ(voice.mStartStamp, ~uint64_t{0}) << v;
    EXPECT_FALSE(voice.mReleased) << v;
    EXPECT_FALSE(voice.mKilled) << v;
    EXPECT_EQ(voice.mLastNote, 255) << v;
    EXPECT_FALSE(manager.GetPendingNote(v).mPending) << v;
  }
}

TEST(UnisonGroupTest, FreshAndResetRecordsHoldTheInitialState) {
  GroupRecorder manager(1);
  ExpectInitialRecords(manager);

  for (uint32_t v = 0; v < 32; ++v)
    manager.StartVoice(v, {static_cast<uint8_t>(40 + v), 100, 3, 0}, false);
  manager.ReleaseVoice(4);
  manager.QueueNoteOnGroup(9, {70, 90, 0, 0});
  manager.ResetVoices();
  ExpectInitialRecords(manager);
  EXPECT_TRUE(manager.GetActiveVoices().empty());
}

TEST(UnisonGroupTest, GroupTakesTheNoteOnEachVoiceInAscendingOrder) {
  struct Case {
    uint8_t mGroupSize;
    uint32_t mVoice;
    std::vector<uint32_t> mTouched;
  };
  const Case cases[] = {
      {1, 6, {6}},
      {1, 31, {31}},
      {4, 6, {4, 5, 6, 7}},
      {4, 4, {4, 5, 6, 7}},
      {8, 31, {24, 25, 26, 27, 28, 29, 30, 31}},
      // A group reaching past the last voice stops at voice 31.
      {5, 31, {30, 31}},
      {7, 30, {28, 29, 30, 31}},
      {255, 3, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
      // A group size of 0 would divide by zero: it counts as 1.
      {0, 6, {6}},
  };
  const NoteInfo note{61, 99, 2, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group " << int(c.mGroupSize) << " voice " << c.mVoice);
    GroupRecorder manager(c.mGroupSize);
    manager.QueueNoteOnGroup(c.mVoice, note);
    EXPECT_EQ(manager.mKillVoiceCalls, c.mTouched);
    EXPECT_EQ(manager.mKillHooks, c.mTouched);
    for (uint32_t v = 0; v < 32; ++v) {
      const bool touched = std::find(c.mTouched.begin(), c.mTouched.end(), v) != c.mTouched.end();
      EXPECT_EQ(manager.GetVoice(v).mKilled, touched) << v;
      EXPECT_EQ(manager.GetPendingNote(v).mPending, touched) << v;
      if (touched) {
        EXPECT_EQ(manager.GetPendingNote(v).mNote, note) << v;
      }
    }
  }
}

TEST(UnisonGroupTest, QueuedGroupStartsTogetherOnceItsVoicesFallSilent) {
  GroupRecorder manager(4);
  manager.HandleNoteEvent({1, 0, 0x90, 64, 100, {}});
  // The first free group, 0 to 3, plays the key.
  ASSERT_EQ(manager.GetActiveVoices().size(), 4u);
  for (uint32_t v = 0; v < 4; ++v)
    EXPECT_EQ(manager.GetVoice(v).mNote.mNote, 64) << v;
  // The same key again kills the whole group and queues the note on it.
  manager.HandleNoteEvent({1, 0, 0x90, 64, 80, {}});
  EXPECT_EQ(manager.mKillVoiceCalls, (std::vector<uint32_t>{0, 1, 2, 3}));
  for (uint32_t v = 0; v < 4; ++v)
    manager.mFinished[v] = true;
  manager.AdvanceBlockCounter();
  manager.UpdateVoices();
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_TRUE(manager.GetVoice(v).mActive) << v;
    EXPECT_FALSE(manager.GetVoice(v).mKilled) << v;
    EXPECT_EQ(manager.GetVoice(v).mNote.mVelocity, 80) << v;
  }
}

TEST(UnisonGroupTest, LeavingMonoKillsOnlyTheMonoVoicesUnisonPartners) {
  for (uint8_t groupSize : {uint8_t{1}, uint8_t{4}}) {
    GroupRecorder manager(groupSize);
    manager.SetPolyphonyMode(0);
    manager.HandleNoteEvent({1, 0, 0x90, 60, 100, {}});
    manager.mKillVoiceCalls.clear();
    manager.SetPolyphonyMode(12);
    std::vector<uint32_t> expected;
    for (uint32_t v = 1; v < groupSize; ++v)
      expected.push_back(v);
    EXPECT_EQ(manager.mKillVoiceCalls, expected) << int(groupSize);
    EXPECT_FALSE(manager.IsMono());
  }
}

} // namespace
} // namespace Norvane::engine
