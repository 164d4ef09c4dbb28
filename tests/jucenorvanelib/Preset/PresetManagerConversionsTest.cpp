#include "PresetStoreFakes.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib::Test {
namespace {


class PresetManagerConversionsTest : public MessageThreadTest {};

PresetData TwoSlots(int32_t slotCount) {
  PresetData preset(MakeHeader("Bank", "Multi", 60));
  preset.mId.mMode = 1;
  for (int32_t i = 1; i <= slotCount; ++i)
    preset.mSlots.push_back(MakeHeader("Bank", "Slot" + std::to_string(i)));
  preset.mChildren.resize(preset.mSlots.size());
  return preset;
}

TEST_F(PresetManagerConversionsTest, ConvertToSingleNamesAfterTheRemainingSlotOfTwo) {
  StoreManager manager(mTemp);
  RecordingListener listener;
  manager.AddListener(&listener);
  manager.mCurrentPreset = TwoSlots(2);
  EXPECT_TRUE(manager.ConvertToSingle(2));
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Slot1");
  EXPECT_EQ(manager.mCurrentPreset.mId.mMode, 0);
  manager.mCurrentPreset = TwoSlots(2);
  manager.ConvertToSingle(1);
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Slot2");
  manager.mCurrentPreset = TwoSlots(3);
  manager.ConvertToSingle(2);
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Multi");
  EXPECT_EQ(listener.mCurrentChanged, 3);
}

TEST_F(PresetManagerConversionsTest, ConvertToMultiMarksTheHostPresetComplete) {
  StoreManager manager(mTemp);
  manager.mCurrentPreset = TwoSlots(2);
  manager.mCurrentPreset.mId.mMode = 0;
  manager.mCurrentPreset.mId.mInstrumentPart1 = 52;
  manager.mCurrentPreset.mId.mInstrumentPart2 = 7;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(manager.ConvertToMulti());
    EXPECT_EQ(manager.mCurrentPreset.mId.mMode, 1);
    EXPECT_TRUE(manager.mCurrentPreset.mId.mConvertedToMulti);
    EXPECT_TRUE(manager.mCurrentPreset.mId.mMultiPartsComplete);
  }
  EXPECT_TRUE(manager.mModified);
}

TEST_F(PresetManagerConversionsTest, SingleToMultiOfAMultiOnlyLogs) {
  StoreManager manager(mTemp);
  FakeUndoSystem undo;
  manager.mUndo = &undo;
  RecordingListener listener;
  manager.AddListener(&listener);
  manager.mCurrentPreset = TwoSlots(2);
  manager.mCurrentPreset.mId.mInstrument = 7;
  const PresetData before = manager.mCurrentPreset;
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();

  manager.ConvertCurrentEditedPresetFromSingleToMulti(true);

  EXPECT_FALSE(manager.mCurrentPreset.IsDifferent(before));
  EXPECT_TRUE(log.Contains("Convert Single To Multi "));
  EXPECT_TRUE(undo.mEvents.empty());
  EXPECT_EQ(listener.mCurrentChanged, 0);
}

TEST_F(PresetManagerConversionsTest, SingleToMultiCopiesChildrenInsideItsOwnTransaction) {
  StoreManager manager(mTemp);
  FakeUndoSystem undo;
  manager.mUndo = &undo;
  manager.mCurrentPreset = PresetData(MakeHeader("Bank", "Organ", 7)); // two children

  manager.ConvertCurrentEditedPresetFromSingleToMulti(true);

  const PresetData& current = manager.mCurrentPreset;
  EXPECT_EQ(current.mId.mMode, 1);
  ASSERT_EQ(current.mSlots.size(), 2u);
  EXPECT_EQ(current.mSlots[1].mName, "Organ");
  EXPECT_EQ(current.mChildren.size(), 2u);
  // Child 1 received child 0's values through the bridge; loading was raised around it.
  EXPECT_EQ(manager.mWrapper->mApplied, (std::vector<uint32_t>{1}));
  EXPECT_EQ(manager.mEvents, (std::vector<std::string>{"step 0", "loading 0", "loaded 0", "cancel step"}));
  EXPECT_EQ(undo.mEvents, (std::vector<std::string>{"begin Convert to Multi", "cancel step", "end true"}));
}

TEST_F(PresetManagerConversionsTest, SingleToMultiInsideAnOpenTransactionOpensNone) {
  StoreManager manager(mTemp);
  FakeUndoSystem undo;
  undo.mOpen = true;
  manager.mUndo = &undo;
  manager.mCurrentPreset = PresetData(MakeHeader("Bank", "Lead", 52)); // no children
  manager.mCurrentPreset.mSlots = {MakeHeader("Bank", "Stale")};
  manager.mCurrentPreset.mChildren = {{MakeHeader("Bank", "StaleChild")}};

  manager.ConvertCurrentEditedPresetFromSingleToMulti(false);

  EXPECT_EQ(manager.mCurrentPreset.mId.mMode, 1);
  EXPECT_TRUE(manager.mCurrentPreset.mSlots.empty());
  EXPECT_TRUE(manager.mCurrentPreset.mChildren.empty());
  EXPECT_TRUE(undo.mEvents.empty());
  EXPECT_TRUE(manager.mEvents.empty());
}

TEST_F(PresetManagerConversionsTest, MultiToSingleChangesTheEditedPartOnly) {
  StoreManager manager(mTemp);
  manager.mCurrentPreset = TwoSlots(2);
  manager.mCurrentPreset.mSlots[1].mMode = 1;
  manager.mCurrentSlot = 2;
  manager.ConvertCurrentEditedPresetFromMultiToSingle();
  EXPECT_EQ(manager.mCurrentPreset.mSlots[1].mMode, 0);
  EXPECT_EQ(manager.mCurrentPreset.mId.mMode, 1);
}

TEST_F(PresetManagerConversionsTest, SetCurrentPresetHeaderForAHost) {
  StoreManager manager(mTemp);
  PresetDataId header = MakeHeader("Bank", "Lead", 52);
  header.mInstrumentVersion = "1.6";
  header.mSVVersionLast = "3.2";

  manager.mCurrentPreset.mSlots = {MakeHeader("Bank", "Kept")};
  manager.SetCurrentPresetHeader(header, 52);
  EXPECT_EQ(manager.mCurrentPreset.mId.mInstrument, 52);
  EXPECT_EQ(manager.mCurrentPreset.mSlots.size(), 1u);

  manager.mCurrentPreset.mSlots = {MakeHeader("Bank", "A"), MakeHeader("Bank", "B"), MakeHeader("Bank", "C")};
  header.mMode = 1;
  manager.SetCurrentPresetHeader(header, 60);
  const PresetDataId& current = manager.mCurrentPreset.mId;
  EXPECT_EQ(current.mInstrument, 60);
  EXPECT_EQ(current.mMode, 0);
  EXPECT_EQ(current.mInstrumentPart1, 52);
  EXPECT_EQ(current.mInstVersionPart1, "1.6");
  EXPECT_EQ(current.mInstrumentVersion, "3.2");
  ASSERT_EQ(manager.mCurrentPreset.mSlots.size(), 2u);
  EXPECT_EQ(manager.mCurrentPreset.mSlots[0], header);
  EXPECT_EQ(manager.mCurrentPreset.mSlots[1], PresetDataId());
}

TEST_F(PresetManagerConversionsTest, LoadSingleIntoChildTakesChildZeroByDefault) {
  StoreManager manager(mTemp);
  FakeStoreBrowser& browser = manager.AddBrowser();
  FakeUndoSystem undo;
  manager.mUndo = &undo;
  manager.mCurrentPreset = TwoSlots(2);
  manager.mCurrentPreset.mChildren[0] = {MakeHeader("Bank", "C0"), MakeHeader("Bank", "C1")};
  manager.mCurrentSlot = 1;
  PresetData source(MakeHeader("Src", "Piano", 52));
  source.mValues["Key0"] = 0.125f;
  ASSERT_TRUE(PresetData::WritePresetFile(mTemp / "Src/Piano", source));
  browser.mFiles["Piano"] = mTemp / "Src/Piano";

  ASSERT_TRUE(manager.LoadSingleIntoChild(source.mId, -1, 1));

  // Only child 1's parameter of part 1 was applied, and child 1 now names the loaded preset.
  EXPECT_EQ(manager.mWrapper->mApplied, (std::vector<uint32_t>{1000001}));
  EXPECT_EQ(manager.mCurrentPreset.mChildren[0][1].mName, "Piano");
  EXPECT_EQ(undo.mEvents, (std::vector<std::string>{"begin Single 2 Load : Piano", "end false"}));
  EXPECT_EQ(manager.mEvents, (std::vector<std::string>{"loading 1", "loaded 1"}));
}

TEST_F(PresetManagerConversionsTest, LoadSingleIntoChildOfAnUnknownPresetFailsAndCleansUp) {
  StoreManager manager(mTemp);
  manager.AddBrowser();
  FakeUndoSystem undo;
  manager.mUndo = &undo;
  manager.mCurrentPreset = TwoSlots(2);
  const PresetData before = manager.mCurrentPreset;

  EXPECT_FALSE(manager.LoadSingleIntoChild(MakeHeader("Src", "Missing"), 0, 0));

  EXPECT_FALSE(manager.mCurrentPreset.IsDifferent(before));
  EXPECT_TRUE(manager.mWrapper->mApplied.empty());
  EXPECT_FALSE(undo.mOpen);
  EXPECT_EQ(manager.mEvents, (std::vector<std::string>{"loading 0", "loaded 0"}));
}

TEST_F(PresetManagerConversionsTest, CopyChildParametersAppliesTheTargetChildOnly) {
  StoreManager manager(mTemp);
  manager.mCurrentPreset = PresetData(MakeHeader("Bank", "Organ", 7));
  EXPECT_TRUE(manager.CopyChildParameters(0, 1));
  EXPECT_EQ(manager.mWrapper->mApplied, (std::vector<uint32_t>{1}));
  EXPECT_EQ(manager.mWrapper->mSelections, (std::vector<std::string>{"child"}));
  EXPECT_EQ(manager.mEvents, (std::vector<std::string>{"loading 0", "loaded 0"}));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Test
