#include "PresetManagerTestSupport.h"

#include "basictools/CException.h"
#include "jucenorvanelib/src/Preset/PresetSaveAsHelper.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib::Test {
namespace {

using Part = RecordingListener::Part;

PresetDataId Header(const std::string& name, int32_t mode = 0) {
  PresetDataId id;
  id.mName = name;
  id.mPack = "Bank";
  id.mMode = mode;
  return id;
}

// A multi with two parts; part 1 is itself a multi with two children.
PresetData TwoPartMulti() {
  PresetData preset(Header("Multi", 1));
  preset.mSlots = {Header("Part1", 1), Header("Part2")};
  preset.mChildren = {{Header("Child0"), Header("Child1")}, {}};
  return preset;
}

// The calling thread is JUCE's message thread, as in the plug-in.
class PresetManagerTest : public ::testing::Test {
protected:
  PresetManagerTest() { juce::MessageManager::getInstance(); }
  ~PresetManagerTest() override { juce::MessageManager::deleteInstance(); }
  void Pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }
};

TEST_F(PresetManagerTest, NotificationsRunAtOnceOnTheMessageThreadAndLaterFromAWorker) {
  TestPresetManager manager;
  RecordingListener first, second;
  manager.AddListener(&first);
  manager.AddListener(&second);

  manager.NotifyListeners(IPresetManager::kCurrentPresetChanged);
  EXPECT_EQ(first.mCurrentChanged, 1);
  EXPECT_EQ(second.mCurrentChanged, 1);

  std::thread([&] { manager.NotifyListeners(IPresetManager::kCurrentPresetChanged); }).join();
  EXPECT_EQ(first.mCurrentChanged, 1);
  Pump();
  EXPECT_EQ(first.mCurrentChanged, 2);
  EXPECT_EQ(second.mCurrentChanged, 2);

  manager.NotifyListeners(IPresetManager::kManagerChanged);
  EXPECT_EQ(first.mManagerChanged, 1);
}

TEST_F(PresetManagerTest, PartModifiedReportsTheValuesAtDelivery) {
  TestPresetManager manager;
  manager.mCurrentPreset = TwoPartMulti();
  RecordingListener listener;
  manager.AddListener(&listener);
  std::thread([&] { manager.NotifyListeners(IPresetManager::kPartModified); }).join();
  manager.mModifiedPart = Header("Later");
  manager.mModifiedSlot = 2;
  manager.mModifiedChild = 1;
  Pump();
  EXPECT_EQ(listener.mParts, (std::vector<Part>{{"Later", 2, 1}}));
}

TEST_F(PresetManagerTest, MessageQueuedWhenTheManagerDiesIsDropped) {
  RecordingListener listener;
  {
    TestPresetManager manager;
    manager.AddListener(&listener);
    std::thread([&] { manager.NotifyListeners(IPresetManager::kCurrentPresetChanged); }).join();
  }
  Pump();
  EXPECT_EQ(listener.mCurrentChanged, 0);
}

TEST_F(PresetManagerTest, ListenerAddedTwiceAndRemovedOnceIsGone) {
  TestPresetManager manager;
  RecordingListener listener;
  manager.AddListener(&listener);
  manager.AddListener(&listener);
  manager.RemoveListener(&listener);
  manager.BroadcastCurrentPresetChanged();
  EXPECT_EQ(listener.mCurrentChanged, 0);
  EXPECT_TRUE(manager.mListeners.empty());
}

TEST_F(PresetManagerTest, ParameterChangesReportTheModifiedPart) {
  struct Case {
    const char* what;
    PresetData preset;
    int32_t slot;
    int32_t child;
    std::vector<Part> reported;
  };
  PresetData single(Header("Single"));
  const Case cases[] = {
      {"slot 3 of two", TwoPartMulti(), 3, 0, {}},
      {"slot 0 child 1 of a single", single, 0, 1, {{"Single", 0, -1}}},
      {"slot 0 child 1 of a multi", TwoPartMulti(), 0, 1, {{"Part2", 0, 1}}},
      {"child of a multi part", TwoPartMulti(), 1, 1, {{"Child1", 1, 1}}},
      {"negative child", TwoPartMulti(), 1, -1, {{"Part1", 1, -1}}},
      {"single part", TwoPartMulti(), 2, 0, {{"Part2", 2, -1}}},
  };
  for (const Case& c : cases) {
    TestPresetManager manager;
    manager.mCurrentPreset = c.preset;
    RecordingListener listener;
    manager.AddListener(&listener);
    manager.OnPresetParameterChanged(7, c.slot, c.child);
    EXPECT_TRUE(manager.mModified) << c.what;
    EXPECT_EQ(manager.GetModifiedMarker(), "*") << c.what;
    EXPECT_EQ(listener.mParts, c.reported) << c.what;
  }
}

TEST_F(PresetManagerTest, ParameterChangeWithoutListenerOnlySetsTheFlag) {
  TestPresetManager manager;
  manager.mCurrentPreset = TwoPartMulti();
  manager.mModifiedPart = Header("Before");
  manager.OnPresetParameterChanged(7, 2, 0);
  EXPECT_TRUE(manager.mModified);
  EXPECT_EQ(manager.mModifiedPart.mName, "Before");
  EXPECT_EQ(manager.mModifiedSlot, 0);
  EXPECT_EQ(manager.mModifiedChild, -1);
}

TEST_F(PresetManagerTest, RenamePartNamesTheEntryAndReportsItsPart) {
  TestPresetManager manager;
  manager.mCurrentPreset = TwoPartMulti();
  RecordingListener listener;
  manager.AddListener(&listener);

  manager.RenamePart("Renamed", 1, 1);
  EXPECT_EQ(manager.mCurrentPreset.mChildren[0][1].mName, "Renamed");
  manager.RenamePart("Top", 0, 1);
  EXPECT_EQ(manager.mCurrentPreset.mSlots[1].mName, "Top");
  EXPECT_EQ(listener.mParts, (std::vector<Part>{{"Part1", 1, 1}, {"Top", 0, 1}}));

  manager.mModified = false;
  manager.RenamePart("Nowhere", 2, 0); // slot 2 has no children
  manager.RenamePart("Nowhere", 0, 5);
  EXPECT_FALSE(manager.mModified);
  EXPECT_EQ(listener.mParts.size(), 2u);
}

TEST_F(PresetManagerTest, OverwriteAndSaveInPlaceFollowFactoryAndSoundDesignMode) {
  TestPresetManager manager;
  PresetDataId factory = Header("F");
  factory.mFactory = true;
  EXPECT_FALSE(manager.CanOverwritePreset(factory));
  EXPECT_TRUE(manager.CanOverwritePreset(Header("U")));
  manager.mCurrentPreset = PresetData(Header("U"));
  EXPECT_FALSE(manager.CanSaveCurrentPresetInPlace());
  manager.mModified = true;
  EXPECT_TRUE(manager.CanSaveCurrentPresetInPlace());
  manager.mSoundDesign = true;
  EXPECT_TRUE(manager.CanOverwritePreset(factory));
}

TEST_F(PresetManagerTest, MissingBridgeAndBrowserAreReported) {
  TestPresetManager manager;
  try {
    manager.GetParameterIds(0);
    FAIL() << "no exception";
  } catch (const CException& error) {
    EXPECT_NE(std::string(error.what()).find("You need to define a mPresetParamWrapper to use this function "),
              std::string::npos);
  }
  EXPECT_EQ(manager.GetParameterNameById(3), "");
  try {
    manager.GetBrowserController();
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The preset Browser Controller hasn't been created yet");
  }
}

TEST_F(PresetManagerTest, BridgeAnswersNamesAndFlaggedLists) {
  TestPresetManager manager;
  auto wrapper = std::make_unique<RecordingParamWrapper>(manager);
  RecordingParamWrapper& bridge = *wrapper;
  manager.SetPresetParamWrapper(std::move(wrapper));
  EXPECT_EQ(manager.GetParameterKeyById(3), "Key3");
  EXPECT_EQ(manager.GetFlaggedParameterIds(1), std::vector<uint32_t>{1000000});
  EXPECT_EQ(bridge.mSelections, std::vector<std::string>{"flagged"});
  EXPECT_EQ(manager.GetParameterIds(1), (std::vector<uint32_t>{1000000, 1000001}));
  EXPECT_EQ(manager.GetParamDisplayTexts("Cutoff", 0.25f), std::make_pair(std::string("Cutoff"), std::string("0.250000")));
}

TEST_F(PresetManagerTest, StampsVersionsAndSkipsConversionForAnEmptyPart) {
  TestPresetManager manager;
  RecordingParamWrapper bridge(manager);
  EXPECT_EQ(bridge.GetInstrumentVersion(52), "1.6.5.6366");
  EXPECT_EQ(bridge.GetInstrumentVersion(105), "0");

  PresetData preset = TwoPartMulti();
  preset.mId.mInstrument = 60;
  preset.mSlots[0].mInstrument = 52;
  preset.mSlots[1].mInstrument = 52;
  preset.mChildren[0][0].mInstrument = 52;
  EXPECT_TRUE(bridge.ApplyPresetData(preset, 1, 0, {}));
  EXPECT_EQ(bridge.mConverted, (std::vector<uint32_t>{1000000, 1000001}));
  EXPECT_EQ(bridge.mApplied, bridge.mConverted);
  EXPECT_EQ(preset.mSlots[1].mInstrumentVersion, "1.6.5.6366");
  EXPECT_EQ(preset.mId.mInstVersionPart1, "1.6.5.6366");
  EXPECT_EQ(preset.mId.mInstVersionPart2, "1.6.5.6366");
  EXPECT_EQ(preset.mChildren[0][0].mInstrumentVersion, "1.6.5.6366");

  preset.mSlots[1].mPack.clear();
  bridge.mConverted.clear();
  bridge.mApplied.clear();
  EXPECT_TRUE(bridge.ApplyPresetData(preset, 2, 0, {}));
  EXPECT_TRUE(bridge.mConverted.empty());
  EXPECT_EQ(bridge.mApplied, (std::vector<uint32_t>{2000000, 2000001}));
}

TEST_F(PresetManagerTest, FillStartsFromTheCurrentPresetAndChildListsFilterById) {
  TestPresetManager manager;
  manager.mCurrentPreset.mValues["Kept"] = 0.1f;
  RecordingParamWrapper bridge(manager);
  PresetData filled;
  bridge.FillPresetData(filled, 0, {});
  EXPECT_EQ(filled.mValues, (std::map<std::string, float>{{"Kept", 0.1f}, {"Key0", 0.5f}, {"Key1", 0.5f}}));
  EXPECT_EQ(bridge.GetChildParameterIds(1, 2, {}), std::vector<uint32_t>{2000001});
  EXPECT_EQ(bridge.MakePresetFromChild(1, 2, {}).mValues, (std::map<std::string, float>{{"Key2000001", 0.5f}}));
}

TEST_F(PresetManagerTest, FactoryIdentityBecomesUserUnlessInSoundDesignMode) {
  TestPresetManager manager;
  PresetDataId factory = Header("Lead");
  factory.mPack = "Factory Bank";
  factory.mFactory = true;

  PresetDataId user = PresetSaveAsHelper(manager, factory).MakeSaveIdentity();
  EXPECT_FALSE(user.mFactory);
  EXPECT_TRUE(user.mOriginalFactory);
  EXPECT_EQ(user.mOriginalPackName, "Factory Bank");
  EXPECT_EQ(user.mOriginalPresetName, "Lead");
  EXPECT_GT(user.mSaveTime, 1600000000u);

  manager.mSoundDesign = true;
  Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\npreset notice\n");
  PresetDataId kept = PresetSaveAsHelper(manager, factory).MakeSaveIdentity();
  EXPECT_TRUE(kept.mFactory);
  EXPECT_FALSE(kept.mOriginalFactory);
  EXPECT_TRUE(kept.mOriginalPackName.empty());
  EXPECT_TRUE(log.Capture().Contains("Sound Design Mode : save into Factory"));
}

TEST(PresetManagerImportRootTest, WithoutAFilesRootNothingIsImported) {
  // An empty root would put the files relative to the working folder.
  Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\npreset notice\n");
  TestPresetManager manager;
  std::vector<PresetData> presets;
  std::vector<PresetDataId> failed;
  EXPECT_FALSE(manager.ImportPresets("any.zip", presets, failed));
  EXPECT_TRUE(presets.empty());
  EXPECT_TRUE(log.Capture().Contains("Presets not imported: no folder for their additional files"));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Test
