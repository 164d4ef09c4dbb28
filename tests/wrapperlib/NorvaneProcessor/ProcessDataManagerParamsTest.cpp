#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"

#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"

namespace Norvane::WrapperLib::HostTests {
namespace {

using JuceNorvaneLib::MidiAssignmentConfig;

class ProcessDataManagerParamsTest : public ProcessDataManagerFixture {
protected:
  // A current MIDI configuration with one assignment of (controller, channel).
  void Assign(int cc, int channel, int paramId, float min = 0.0f, float max = 1.0f, bool relative = false,
              int takeover = 0) {
    MidiAssignmentConfig config;
    config.SetName("Test", false);
    config.mReadOnly = false;
    config.AddCCAssignment(cc, channel, paramId, false, false);
    config.SetMinMax(cc, channel, min, max);
    config.SetRelative(cc, channel, relative);
    config.SetTakeoverMode(cc, channel, takeover);
    mController.AddOrReplaceMIDIConfig({"Test", false}, config, false);
    mController.SetCurrentMIDIConfig({"Test", false});
  }
  static uint32_t Helper(int channel, int cc) { return kFirstHelper + static_cast<uint32_t>(channel) * 130 + cc; }
};

// ---------------------------------------------------------------------------------------------
// Editor and host values

TEST_F(ProcessDataManagerParamsTest, EditorValueGoesFirstThenTheHostPointsInOrder) {
  ASSERT_TRUE(Push(mGain, 0.25f));
  mHost.mChanges.Add(mGain, 5, 0.1);
  mHost.mChanges.Add(mGain, 20, 0.2);
  mHost.mChanges.Add(mGain, 40, 0.3);
  EXPECT_TRUE(RunBlock());
  const std::vector<ProcessorParamChange> expected = {
      {kGainId, 0, 0.25f}, {kGainId, 5, 0.1f}, {kGainId, 20, 0.2f}, {kGainId, 40, 0.3f}};
  EXPECT_EQ(Packets(), expected);
  EXPECT_EQ(mDataManager->GetValueCache(0).mVst[mGain], 0.3f);
}

TEST_F(ProcessDataManagerParamsTest, APreProcessorIdDoublesEveryPacket) {
  ASSERT_TRUE(Push(mMix, 0.5f));
  mHost.mChanges.Add(mMix, 3, 0.75);
  RunBlock();
  const std::vector<ProcessorParamChange> expected = {
      {kMixId, 0, 0.5f}, {kPreMixId, 0, 0.5f}, {kMixId, 3, 0.75f}, {kPreMixId, 3, 0.75f}};
  EXPECT_EQ(Packets(), expected);
}

TEST_F(ProcessDataManagerParamsTest, AllNotesOffOnSlotZeroBecomesOneThenZero) {
  mHost.mChanges.Add(mAllNotesOff, 10, 0.3);
  RunBlock();
  const std::vector<ProcessorParamChange> expected = {{kGainId, 10, 1.0f}, {kGainId, 10, 0.0f}};
  EXPECT_EQ(Packets(), expected);
}

TEST_F(ProcessDataManagerParamsTest, UnknownAndUnboundParametersFailTheBlockButOthersPass) {
  mHost.mChanges.Add(123456, 0, 0.5);
  mHost.mChanges.Add(mUnbound, 0, 0.5);
  mHost.mChanges.Add(mGain, 8, 0.5);
  EXPECT_FALSE(RunBlock());
  EXPECT_TRUE(Log().Contains("error paramid unknown"));
  EXPECT_TRUE(Log().Contains("can't forward parameter Unbound as it was not connected to a processor param"));
  const std::vector<ProcessorParamChange> expected = {{kGainId, 8, 0.5f}};
  EXPECT_EQ(Packets(), expected);
}

TEST_F(ProcessDataManagerParamsTest, AValueTaggedWithAnotherInstrumentIsDropped) {
  ASSERT_TRUE(Push(mGain, 0.5f));
  mController.mSlotInstruments[0] = kSecondInstrument; // the slot was reloaded in between
  RunBlock();
  mController.mSlotInstruments[0] = 52;
  EXPECT_TRUE(Packets().empty());
  EXPECT_TRUE(Log().Contains(" GUI pushed an internal parameter for the wrong instrument"));
}

TEST_F(ProcessDataManagerParamsTest, EditorValuesWaitWhileFewerThanTwoPlacesAreFree) {
  ASSERT_TRUE(Push(mGain, 0.5f));
  mRecord.mData.mNbParamChanges = ProcessDataWithBuffers::kMaxParamChanges - 1;
  EXPECT_TRUE(mDataManager->SetUpParams(nullptr, mRecord, 0, Handler(0)));
  EXPECT_EQ(mRecord.mData.mNbParamChanges, ProcessDataWithBuffers::kMaxParamChanges - 1);
  EXPECT_EQ(mDataManager->GetQueues(0).mParamInputQueue.Size(), 1u);
  RunBlock();
  const std::vector<ProcessorParamChange> expected = {{kGainId, 0, 0.5f}};
  EXPECT_EQ(Packets(), expected);
}

TEST_F(ProcessDataManagerParamsTest, AChangeOfAnotherSlotIsForwardedWithItsOffset) {
  mHost.mChanges.Add(mSecondGain, 12, 0.6);
  RunBlock(0);
  EXPECT_TRUE(Packets().empty());
  mHost.mChanges.Clear();
  RunBlock(1);
  const std::vector<ProcessorParamChange> expected = {{kGainId, 12, 0.6f}};
  EXPECT_EQ(Packets(), expected);
}

// ---------------------------------------------------------------------------------------------
// MIDI controller helpers

TEST_F(ProcessDataManagerParamsTest, AnAssignedHelperDrivesItsParameterScaledToTheRange) {
  Assign(7, 2, static_cast<int>(mGain), 0.2f, 0.6f);
  const auto assignment = mController.GetControllerAssignment(7, 2, true);
  ASSERT_NEAR(assignment.mMin, 0.2f, 0.01f); // stored on the 7-bit grid
  mHost.mChanges.Add(Helper(2, 7), 4, 0.5);
  RunBlock();
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].mId, kGainId);
  EXPECT_EQ(Packets()[0].mSampleOffset, 4);
  EXPECT_NEAR(Packets()[0].mValue, (assignment.mMax - assignment.mMin) * 0.5f + assignment.mMin, 1e-6f);
}

TEST_F(ProcessDataManagerParamsTest, HelpersWithoutAUsableAssignmentGiveNoPacket) {
  struct Case {
    const char* mName;
    int mAssignedParam; // -2: no assignment at all
    bool mLearning;
  };
  const Case cases[] = {{"no assignment", -2, false}, {"assigned to -1", -1, false}, {"MIDI learn on", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    if (c.mAssignedParam != -2)
      Assign(9, 0, c.mAssignedParam == 0 ? static_cast<int>(mGain) : c.mAssignedParam);
    mController.mMidiLearn = c.mLearning;
    mHost.mChanges.Clear();
    mHost.mChanges.Add(Helper(0, 9), 0, 0.5);
    EXPECT_TRUE(RunBlock());
    EXPECT_TRUE(Packets().empty());
  }
}

TEST_F(ProcessDataManagerParamsTest, RelativeControllersMoveFromTheCachedValueWithinTheRange) {
  Assign(20, 0, static_cast<int>(mGain), 0.0f, 1.0f, true);
  mHost.mChanges.Add(mGain, 0, 0.3);
  RunBlock();
  mHost.mChanges.Clear();
  mHost.mChanges.Add(Helper(0, 20), 0, 64.0 / 127.0);
  RunBlock();
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_FLOAT_EQ(Packets()[0].mValue, 0.3f); // centre: unchanged

  Assign(20, 0, static_cast<int>(mGain), 0.2f, 0.6f, true);
  const auto assignment = mController.GetControllerAssignment(20, 0, true);
  mHost.mChanges.Clear();
  mHost.mChanges.Add(Helper(0, 20), 0, 1.0);
  mHost.mChanges.Add(Helper(0, 20), 1, 1.0);
  RunBlock();
  ASSERT_EQ(Packets().size(), 2u);
  EXPECT_NEAR(Packets()[0].mValue, 0.3f + (1.0f - 64.0f / 127.0f) * (assignment.mMax - assignment.mMin), 1e-5f);
  EXPECT_FLOAT_EQ(Packets()[1].mValue, assignment.mMax); // clamped to the maximum
}

TEST_F(ProcessDataManagerParamsTest, OfflineTakeoverModesOneAndTwoActAsZero) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    mController.ResetAllTakeoverStates();
    Assign(30, 0, static_cast<int>(mGain), 0.0f, 1.0f, false, mode);
    mHost.mChanges.Clear();
    mHost.mChanges.Add(mGain, 0, 0.1); // far from the controller's value
    RunBlock();
    mHost.mChanges.Clear();
    mHost.mChanges.Add(Helper(0, 30), 0, 0.9);
    mRecord.mData.mOffline = 0;
    RunBlock();
    EXPECT_TRUE(Packets().empty() || Packets()[0].mValue != 0.9f) << "online, the takeover holds the jump back";
    mController.ResetAllTakeoverStates();
    mRecord.mData.mOffline = 1;
    RunBlock();
    const std::vector<ProcessorParamChange> expected = {{kGainId, 0, 0.9f}};
    EXPECT_EQ(Packets(), expected);
    mRecord.mData.mOffline = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Macros

TEST_F(ProcessDataManagerParamsTest, MacroDestinationsFormOneBlockInPointOrderWithoutOtherSlots) {
  mMapping.mDestinations[mMacro] = {{mGain, 0.5f}, {mSecondGain, 1.0f}, {mMix, -1.0f}};
  mHost.mChanges.Add(mMacro, 0, 0.2);
  mHost.mChanges.Add(mMacro, 10, 0.4);
  mHost.mChanges.Add(mMacro, 20, 0.8);
  RunBlock();
  const std::vector<ProcessorParamChange> expected = {{kGainId, 0, 0.1f},        {kGainId, 10, 0.2f},
                                                      {kGainId, 20, 0.4f},       {kMixId, 0, 1.0f - 0.2f},
                                                      {kMixId, 10, 1.0f - 0.4f}, {kMixId, 20, 1.0f - 0.8f}};
  EXPECT_EQ(Packets(), expected);
  EXPECT_FLOAT_EQ(mDataManager->GetValueCache(0).mVst[mMix], 1.0f - 0.8f);
  EXPECT_TRUE(mDataManager->GetQueues(1).mSlotParamQueue.IsEmpty());
}

TEST_F(ProcessDataManagerParamsTest, UnfilledMacroPlacesLeaveNoUnusablePacket) {
  // Point 0 has one destination, later points two; the second destination is refused by the
  // handler too.
  mMapping.mGrowAfterFirst = true;
  mMapping.mDestinations[mMacro] = {{mGain, 1.0f}, {mRefused, 1.0f}};
  mHost.mChanges.Add(mMacro, 0, 0.2);
  mHost.mChanges.Add(mMacro, 5, 0.4);
  mHost.mChanges.Add(mGain, 7, 0.9);
  RunBlock();
  const std::vector<ProcessorParamChange> expected = {{kGainId, 0, 0.2f}, {kGainId, 5, 0.4f}, {kGainId, 7, 0.9f}};
  EXPECT_EQ(Packets(), expected);

  mMapping.mGrowAfterFirst = false;
  mMapping.mDestinations[mMacro] = {{mRefused, 1.0f}, {mGain, 1.0f}};
  mHost.mChanges.Clear();
  mHost.mChanges.Add(mMacro, 0, 0.3);
  RunBlock();
  for (const ProcessorParamChange& packet : Packets())
    EXPECT_NE(packet.mId, 0xFFFFFFFFu);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].mValue, 0.3f);
}

TEST_F(ProcessDataManagerParamsTest, MacroDestinationsWithoutRoomAreDroppedWithAMessage) {
  mMapping.mDestinations[mMacro] = {{mGain, 1.0f}, {mMix, 1.0f}};
  mHost.mChanges.Add(mMacro, 0, 0.2);
  mHost.mChanges.Add(mMacro, 1, 0.3);
  mRecord.mData.mNbParamChanges = ProcessDataWithBuffers::kMaxParamChanges - 3;
  mDataManager->SetUpParams(&mHost.mChanges, mRecord, 0, Handler(0));
  EXPECT_EQ(mRecord.mData.mNbParamChanges, ProcessDataWithBuffers::kMaxParamChanges - 3);
  EXPECT_TRUE(Log().Contains("too many param messages in input, overflow, mappable param Macro ignored"));
}

TEST_F(ProcessDataManagerParamsTest, AOneToOneMappingCycleEndsAndSetsTheWholeChain) {
  const auto oneToOne = [](ParameterDescriptor& d) {
    d.mProcessorInstance = 0;
    d.mProcessorParamIndex = kGainId;
    d.mMappingFlags = MappingFlag::Mappable;
    d.mMappingCount = 1;
    d.mMappedSlot = -1;
  };
  const uint32_t a = Param(52, "LinkA", oneToOne);
  const uint32_t b = Param(52, "LinkB", oneToOne);
  mDataManager->SetUpSlot(0);
  mMapping.mOneToOne = {{a, b}, {b, a}};
  mDataManager->UpdateValueCaches(a, 0.7f);
  EXPECT_EQ(mDataManager->GetValueCache(0).mVst[a], 0.7f);
  EXPECT_EQ(mDataManager->GetValueCache(0).mVst[b], 0.7f);

  // A mapped parameter of another slot gets the value plus the mapping offset, clamped.
  Descriptor(52, a).mMappedSlot = 1;
  mMapping.mOneToOne = {{a, mSecondGain}};
  mMapping.mOffset = 0.5f;
  mDataManager->UpdateValueCaches(a, 0.7f);
  EXPECT_EQ(mDataManager->GetValueCache(1).mVst[mSecondGain % kSlotIdRange], 1.0f);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
