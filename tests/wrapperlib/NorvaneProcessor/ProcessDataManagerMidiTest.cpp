#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"

#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MutexLockCounter.h"

#include <cstring>
#include <mutex>

namespace Norvane::WrapperLib::HostTests {
namespace {

using ::Norvane::Test::HostEventList;
using Steinberg::Vst::Event;

class ProcessDataManagerMidiTest : public ProcessDataManagerFixture {};

std::vector<std::pair<int, int>> StatusAndKey(const std::vector<NorvaneMIDIPacket>& packets) {
  std::vector<std::pair<int, int>> result;
  for (const NorvaneMIDIPacket& p : packets)
    result.emplace_back(p.mStatus, p.mData1);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Host events

TEST(HostEventConversionTest, NotesArePassedOnAndOtherEventsAreNot) {
  HostEventList list;
  list.NoteOn(3, 2, 60, 0.5f);
  list.NoteOff(4, 1, 61, 1.0f);
  Event pressure{};
  pressure.type = Event::kPolyPressureEvent;
  pressure.polyPressure.channel = 0;
  pressure.polyPressure.pitch = 62;
  pressure.polyPressure.pressure = 0.999f;
  list.addEvent(pressure);
  const uint8_t cc[] = {0xB0, 7, 100}, program[] = {0xC3, 5}, touch[] = {0xD0, 9}, bend[] = {0xE0, 0, 64},
                poly[] = {0xA0, 1, 2}, other[] = {0x70, 1};
  const uint8_t sysex[] = {0xF0, 1, 2, 3, 0xF7};
  for (const auto& [bytes, size] : std::vector<std::pair<const uint8_t*, uint32_t>>{
           {cc, 3}, {program, 2}, {touch, 2}, {bend, 3}, {poly, 3}, {other, 2}})
    list.Data(0, bytes, size, 1);
  list.Data(9, sysex, sizeof(sysex));
  Event unknown{};
  unknown.type = Event::kNoteExpressionValueEvent;
  list.addEvent(unknown);

  struct Expected {
    bool mResult;
    int mStatus, mData1, mData2;
    uint64_t mSize;
  };
  const Expected expected[] = {{true, 0x92, 60, 63, 3}, {true, 0x81, 61, 127, 3}, {true, 0xA0, 62, 126, 3},
                               {false, 0, 0, 0, 0},     {false, 0, 0, 0, 0},      {false, 0, 0, 0, 0},
                               {false, 0, 0, 0, 0},     {false, 0, 0, 0, 0},      {false, 0, 0, 0, 0},
                               {false, 0xF0, 0, 0, 5},  {false, 0, 0, 0, 0}};
  ::Norvane::Test::ScopedConsoleLog log(kDataManagerLogConf);
  for (int32_t i = 0; i < list.mCount; ++i) {
    SCOPED_TRACE(i);
    NorvaneMIDIPacket packet{};
    const bool result =
        ProcessDataManager::HostEventToNorvaneMIDIPacket(list.mEvents[static_cast<std::size_t>(i)], packet);
    EXPECT_EQ(result, expected[i].mResult);
    EXPECT_EQ(packet.mStatus, expected[i].mStatus);
    EXPECT_EQ(packet.mData1, expected[i].mData1);
    EXPECT_EQ(packet.mData2, expected[i].mData2);
    EXPECT_EQ(packet.mSize, expected[i].mSize);
    EXPECT_EQ(packet.mSampleOffset, list.mEvents[static_cast<std::size_t>(i)].sampleOffset);
  }
  for (const char* line :
       {"Receive CC event : ignored", "Receive Program change event : already processed in processor",
        "Receive Pitchbend event : ignored", "Receive Sysex Data : ignored", "send data event not implemented",
        "host event type is "})
    EXPECT_TRUE(log.Capture().Contains(line)) << line;
}

TEST_F(ProcessDataManagerMidiTest, TheMidiChannelParameterSelectsOneChannel) {
  struct Case {
    float mChannelValue;
    std::vector<int> mPassed; // channels of the events that reach the record
  };
  for (const Case& c : {Case{0.0f, {0, 2, 5}}, Case{3.0f / 16.0f, {2}}}) {
    mController.mValues[mMidiChannel] = c.mChannelValue;
    mHost.mEvents.Clear();
    for (int16_t channel : {0, 2, 5})
      mHost.mEvents.NoteOn(0, channel, 40, 0.5f);
    RunBlock();
    std::vector<int> channels;
    for (const NorvaneMIDIPacket& p : Midi())
      channels.push_back(p.mStatus & 0x0F);
    EXPECT_EQ(channels, c.mPassed);
  }
}

TEST_F(ProcessDataManagerMidiTest, AHandOverHoldsNotesUntilALaterBlockHandsThemOnFirst) {
  mHost.mEvents.NoteOff(1, 0, 60);
  mHost.mEvents.NoteOn(2, 0, 62, 0.5f);
  Event pressure{};
  pressure.type = Event::kPolyPressureEvent;
  pressure.sampleOffset = 3;
  pressure.polyPressure.pitch = 63;
  pressure.polyPressure.pressure = 0.5f;
  mHost.mEvents.addEvent(pressure);
  RunBlock(0, 1);
  EXPECT_EQ(mState, 2);
  EXPECT_EQ(StatusAndKey(Midi()), (std::vector<std::pair<int, int>>{{0x80, 60}}));
  EXPECT_EQ(mDataManager->GetQueues(0).mMidiTransferQueue.Size(), 2u);

  // The editor plays a note, and the host one more.
  ASSERT_TRUE(Push(mKeyboardNote + 2, 1.0f));
  mHost.mEvents.Clear();
  mHost.mEvents.NoteOn(7, 0, 64, 0.5f);
  RunBlock(0, 0);
  EXPECT_EQ(StatusAndKey(Midi()), (std::vector<std::pair<int, int>>{{0x90, 62}, {0xA0, 63}, {0x90, 2}, {0x90, 64}}));
  const std::vector<NorvaneMIDIPacket> midi = Midi();
  EXPECT_EQ(midi[0].mSampleOffset, 0);
  EXPECT_EQ(midi[1].mSampleOffset, 0);
  EXPECT_EQ(midi[3].mSampleOffset, 7);
}

TEST_F(ProcessDataManagerMidiTest, TheHeldNoteCountMovesOnlyWithTheKeysBit) {
  mHost.mEvents.NoteOn(0, 0, 60, 0.5f);
  mHost.mEvents.NoteOn(1, 0, 60, 0.5f);
  mHost.mEvents.NoteOff(2, 0, 61);
  mHost.mEvents.NoteOn(3, 0, 100, 0.5f);
  RunBlock();
  EXPECT_EQ(mDataManager->GetNbNotesOn(0), 2);
  EXPECT_EQ(mDataManager->GetNotesOn(0)[0], uint64_t{1} << 60);
  EXPECT_EQ(mDataManager->GetNotesOn(0)[1], uint64_t{1} << (100 - 64));
  mHost.mEvents.Clear();
  mHost.mEvents.NoteOn(0, 0, 100, 0.0f); // velocity 0: a note-off
  RunBlock();
  EXPECT_EQ(mDataManager->GetNbNotesOn(0), 1);
}

TEST_F(ProcessDataManagerMidiTest, AtMost1024EventsAreKept) {
  HostEventList many(1500);
  for (int i = 0; i < 1500; ++i)
    many.NoteOn(i % 64, 0, static_cast<int16_t>(i % 128), 0.5f);
  mHost.mData.inputEvents = &many;
  mState = 0;
  mDataManager->SetUpNorvaneProcessData(mHost.mData, mRecord, 0, Handler(0), true);
  mHost.mData.inputEvents = &many;
  mDataManager->SetUpMidi(mHost.mData, mRecord, 0, Handler(0), &mState);
  EXPECT_EQ(mRecord.mData.mNbMidiEvents, 1024);
  EXPECT_TRUE(Log().Contains("too many midi messages in input, overflow, some message are ignored"));
}

// ---------------------------------------------------------------------------------------------
// Editor side

TEST_F(ProcessDataManagerMidiTest, AKeyboardNoteOfSlotZeroReachesEverySlot) {
  ASSERT_TRUE(Push(mKeyboardNote + 1, 0.5f));
  for (uint32_t slot = 0; slot < ProcessDataManager::kSlotCount; ++slot) {
    NorvaneMIDIPacket packet{};
    ASSERT_TRUE(mDataManager->GetQueues(slot).mMidiInputQueue.Pop(packet)) << slot;
    EXPECT_EQ(packet.mStatus, 0x90);
    EXPECT_EQ(packet.mData1, 1);
    EXPECT_EQ(packet.mData2, 63);
    EXPECT_EQ(packet.mSize, 3u);
  }
}

TEST_F(ProcessDataManagerMidiTest, DataLongerThanTheDescriptorsIsRefusedUnlessVariable) {
  const uint8_t bytes[12] = {};
  struct Case {
    uint64_t mSize;
    bool mVariable;
    bool mAccepted;
  };
  for (const Case& c : {Case{8, false, true}, Case{4, false, true}, Case{12, false, false}, Case{12, true, true}}) {
    SCOPED_TRACE(c.mSize);
    Param(52, "Table", [&](ParameterDescriptor& d) {
      d.mFlags = c.mVariable ? (d.mFlags | ParamFlag::VariableSize) : (d.mFlags & ~ParamFlag::VariableSize);
    });
    EXPECT_EQ(mDataManager->PushParamDataToProcessorFromUIThread(mTable, bytes, c.mSize), c.mAccepted);
  }
  EXPECT_TRUE(Log().Contains("message and data size are not coherent for param Table"));
  Param(52, "Table", [](ParameterDescriptor& d) { d.mFlags &= ~ParamFlag::VariableSize; });
  // Queued data blocks reach the record with their size.
  RunBlock();
  EXPECT_EQ(mRecord.mData.mNbDataChanges, 3);
  EXPECT_EQ(mRecord.mData.mDataChanges[2].mSize, 12u);
  for (int32_t i = 0; i < mRecord.mData.mNbDataChanges; ++i)
    delete[] static_cast<const uint8_t*>(mRecord.mData.mDataChanges[i].mData);
}

TEST_F(ProcessDataManagerMidiTest, AFullValueQueueLogsAndRefuses) {
  for (std::size_t i = 0; i < ProcessDataManager::kParamInputPlaces; ++i)
    ASSERT_TRUE(Push(mGain, 0.5f));
  EXPECT_FALSE(Push(mGain, 0.5f));
  EXPECT_TRUE(Log().Contains(" Push failed in mParamInputQueue for param Gain"));
}

TEST_F(ProcessDataManagerMidiTest, BeforeTheFirstProcessCallAValueReachesTheEngineAtOnceUnlessTheSlotIsBusy) {
  mController.mProcessStarted = false;
  const int32_t before = mProbe->mNbParamCalls;
  ASSERT_TRUE(Push(mGain, 0.625f));
  ASSERT_EQ(mProbe->mNbParamCalls, before + 1);
  EXPECT_EQ(mProbe->mParamCalls[before].mId, kGainId);
  EXPECT_EQ(mProbe->mParamCalls[before].mValue, 0.625f);
  EXPECT_TRUE(mDataManager->GetQueues(0).mParamInputQueue.IsEmpty());
  EXPECT_EQ(mPlugIns->GetSlotBusy(0), PlugInsManager::kSlotFree);

  // The audio side holds the slot: the value is queued instead.
  ASSERT_TRUE(mPlugIns->TryClaimSlot(0));
  ASSERT_TRUE(Push(mGain, 0.125f));
  mPlugIns->ReleaseSlotClaim(0);
  EXPECT_EQ(mProbe->mNbParamCalls, before + 1);
  EXPECT_EQ(mDataManager->GetQueues(0).mParamInputQueue.Size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Real time

TEST_F(ProcessDataManagerMidiTest, TenThousandBlocksAllocateNothingAndTakeNoMutex) {
  mLog.reset();
  CLog::GetInstance(); // the logger exists (and is off) before counting
  {
    JuceNorvaneLib::MidiAssignmentConfig config;
    config.SetName("Rt", false);
    config.mReadOnly = false;
    config.AddCCAssignment(11, 0, static_cast<int>(mGain), false, false);
    mController.AddOrReplaceMIDIConfig({"Rt", false}, config, false);
    mController.SetCurrentMIDIConfig({"Rt", false});
  }
  mMapping.mDestinations[mMacro] = {{mGain, 0.5f}, {mMix, -1.0f}};
  mController.mValues[mMidiChannel] = 0.0f;
  mHost.mChanges.Add(mGain, 3, 0.5);
  mHost.mChanges.Add(mGain, 30, 0.6);
  mHost.mChanges.Add(kFirstHelper + 11, 10, 0.7);
  mHost.mChanges.Add(mMacro, 0, 0.2);
  mHost.mChanges.Add(mMacro, 40, 0.4);
  mHost.mChanges.Add(mAllNotesOff, 5, 1.0);
  mHost.mEvents.NoteOn(0, 0, 60, 0.5f);
  mHost.mEvents.NoteOff(20, 0, 60);
  mHost.Rebind();
  RunBlock(0, 0); // warm-up

  {
    // The counter sees a standard mutex: a zero below means something.
    ::Norvane::Test::MutexLockScope probe;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    ASSERT_EQ(probe.Count(), 1);
  }
  ::Norvane::Test::AllocationScope allocations;
  ::Norvane::Test::MutexLockScope locks;
  int32_t packets = 0;
  for (int block = 0; block < 10000; ++block) {
    int32_t state = block % 2 == 0 ? 0 : 3;
    mDataManager->SetUpNorvaneProcessData(mHost.mData, mRecord, 0, Handler(0), true);
    mDataManager->SetUpMidi(mHost.mData, mRecord, 0, Handler(0), &state);
    packets += mRecord.mData.mNbParamChanges;
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(locks.Count(), 0);
  EXPECT_EQ(packets, 10000 * 9); // automation 2, helper 1, macro block 2 x 2, all-notes-off 2
  EXPECT_EQ(mRecord.mData.mNbMidiEvents, 2);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
