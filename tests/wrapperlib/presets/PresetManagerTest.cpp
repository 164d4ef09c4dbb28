#include "PresetManagerTestSupport.h"

#include "jucenorvanelib/src/Preset/IOutputHWManager.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetExchange.h"
#include "tests/support/LogCapture.h"
#include "wrapperlib/src/Params/IParamManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace Norvane::WrapperLib::Test {
namespace {

constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset notice\naudio_engine notice\n";

class RecordingParamManager : public IParamManager {
public:
  void BeginEdit(int, ParamId) override {}
  void PerformEdit(int source, ParamId id, const ParamValue& value) override {
    mEdits.push_back({source, id, value.GetFloat()});
  }
  void EndEdit(int, ParamId) override {}
  BaseParameter* GetParameter(ParamId) override { return nullptr; }
  const ParameterDescriptor& GetDescriptor(ParamId) const override { return mDescriptor; }

  struct Edit {
    int mSource;
    ParamId mId;
    float mValue;
    bool operator==(const Edit&) const = default;
  };
  std::vector<Edit> mEdits;
  ParameterDescriptor mDescriptor;
};

class RecordingListener : public JuceNorvaneLib::IPresetManager::IListener {
public:
  void OnPresetManagerChanged() override {}
  void OnCurrentPresetChanged() override {}
  void OnPresetManagerEvent() override { ++mEvents; }
  int mEvents = 0;
};

// Records the display texts it is given.
class RecordingOutputHW : public JuceNorvaneLib::IOutputHWManager {
public:
  void SendPreset(const PresetData&) override {}
  void SendCurrentPreset(bool) override {}
  void SetPartAction(bool) override {}
  void RefreshParts() override {}
  void RefreshPartLeds() override {}
  void BrowseStep() override {}
  void SetPresetBrowsingStarted(bool) override {}
  bool IsAtRootEntry() override { return false; }
  void NotifyBrowserChanged() override {}
  void SetLikedState(bool) override {}
  void ShowDisplayText(const std::string& text) override { mTexts.push_back(text); }
  std::vector<std::string> mTexts;
};

// One forwarding operation: its call, printed result, and what it should give.
struct ForwardRow {
  const char* mName;
  std::function<std::string()> mCall;
  std::string mResult;
  std::vector<std::string> mControllerCalls;
};
std::string Text(bool value) { return value ? "true" : "false"; }

constexpr uint32_t kPresetLoadingId = 0x80000004;
constexpr uint32_t kPresetModeSlot0 = 0x80000010;
constexpr uint32_t kPresetModeSlot1 = 0x80000011;

class PresetManagerTest : public ::testing::Test {
protected:
  PresetManagerTest() {
    mRig.mController.mParamManager = &mParams;
    mRig.mController.mParamKeys = {{{"PresetLoading", 0}, kPresetLoadingId},
                                   {{"PresetMode", 0}, kPresetModeSlot0},
                                   {{"PresetMode", 1}, kPresetModeSlot1}};
  }
  std::vector<std::string> StepTwoCalls() {
    const auto calls = mRig.mController.PresetCalls();
    const auto start =
        std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Apply(", 0) == 0; });
    return start == calls.end() ? std::vector<std::string>() : std::vector<std::string>(std::next(start), calls.end());
  }

  PresetManagerRig mRig;
  RecordingParamManager mParams;
};

TEST(PresetManagerStepTwoTest, RunsTheControllerCallsInOrder) {
  struct Case {
    const char* mName;
    uint32_t mSlot;
    std::vector<std::string> mCalls;
  };
  const std::vector<Case> cases = {
      {"whole preset",
       0,
       {"WaitSlotEngineHandover(0)",
        "SetPresetLoadingFlag(1)",
        "BeginPresetUndoStep(0)",
        "SetSlotBusy(1,0)",
        "SetSlotBusy(1,1)",
        "SetSlotBusy(1,2)",
        "RestoreKeptParameters(0)",
        "PrepareMappingsForPresetLoad()",
        "SetSlotEngineSwapState(0,0)",
        "PrepareSlotForPresetLoad(0,1)",
        "RestoreLockedParameters(0)",
        "RestoreLockedParameters(1)",
        "RestoreLockedParameters(2)",
        "RenotifySlotListeners(0,4)",
        "RenotifySlotListeners(1,4)",
        "RenotifySlotListeners(2,4)",
        "ReloadSlotSamples(0)",
        "ReloadSlotSamples(1)",
        "ReloadSlotSamples(2)",
        "RebindSlotParameters(0)",
        "SelectMappingSlot(0)",
        "SetSlotsBusy(0,0)",
        "FinishSlotPresetLoad(0,4)",
        "ShowPresetOnHardware()",
        "RestartComponentForValues()"}},
      {"part",
       1,
       {"WaitSlotEngineHandover(1)", "SetPresetLoadingFlag(1)", "BeginPresetUndoStep(0)", "SetSlotBusy(1,1)",
        "RestoreKeptParameters(1)", "SetSlotEngineSwapState(1,0)", "PrepareSlotForPresetLoad(1,1)",
        "RestoreLockedParameters(1)", "RenotifySlotListeners(1,4)", "ReloadSlotSamples(1)", "RebindSlotParameters(1)",
        "SelectMappingSlot(1)", "SetSlotsBusy(0,1)", "FinishSlotPresetLoad(1,4)", "ShowPresetOnHardware()",
        "RestartComponentForValues()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    PresetManagerRig rig;
    rig.mController.mHasMixer = true;
    rig.mController.mTransitionKind = 0;
    rig.mController.mRebindResult = false;
    auto browser = std::make_unique<FakeBrowser>();
    FakeBrowser& seen = *browser;
    rig.mManager.SetBrowserController(std::move(browser));
    auto request = PresetManagerRig::Request(rig.WritePreset("Init"), c.mSlot, 1);
    request.mMarkModified = true;
    rig.mManager.RequestPresetLoad(request);
    ASSERT_TRUE(rig.Settle());
    const auto calls = rig.mController.PresetCalls();
    const auto start = std::find(calls.begin(), calls.end(), "Apply(Init," + std::to_string(c.mSlot) + ")");
    ASSERT_NE(start, calls.end());
    EXPECT_EQ(std::vector<std::string>(std::next(start), calls.end()), c.mCalls);
    // Load mode 1 with mark-modified: the flag and the part-loaded hook.
    EXPECT_TRUE(rig.mManager.mModified);
    EXPECT_EQ(seen.mPartLoaded, std::vector<bool>{c.mSlot > 0});
    // The worker reports its result after its step 2 was posted, so it may arrive after it.
    ASSERT_TRUE(PumpUntil([&] { return !seen.mResults.empty(); }));
    EXPECT_EQ(seen.mResults, std::vector<int32_t>{0});
  }
}

TEST_F(PresetManagerTest, StepTwoResultIsTheRebindAndHostStateRestoreSkipsTheRestart) {
  const std::string path = mRig.WritePreset("Init");
  // Prepares the path as the loader's latest request.
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 0));
  mRig.mController.ClearPresetCalls();
  mRig.mController.mRebindResult = false;
  mRig.mController.mRestoringHostState = true;
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));
  PresetLoadStep2Job job{&mRig.mManager, preset, PresetManagerRig::Request(path, 0, 0), 0};
  EXPECT_FALSE(mRig.mManager.LoadPresetStep2(job));
  const auto calls = mRig.mController.PresetCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RebindSlotParameters(0)"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "RestartComponentForValues()"), calls.end());
  // Load mode 0 leaves the modified flag and the kept parameters alone.
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "RestoreKeptParameters(0)"), calls.end());
  mRig.mController.mRebindResult = true;
  EXPECT_TRUE(mRig.mManager.LoadPresetStep2(job));
}

TEST_F(PresetManagerTest, SupersededStepTwoOnlyClearsLoadPending) {
  PresetLoadStep2Job job{&mRig.mManager, PresetData(), PresetManagerRig::Request("/elsewhere", 0, 1), 1};
  mRig.mController.ClearPresetCalls();
  EXPECT_TRUE(mRig.mManager.LoadPresetStep2(job));
  EXPECT_TRUE(mRig.mController.PresetCalls().empty());
  EXPECT_FALSE(mRig.mManager.IsLoadPending());
}

TEST_F(PresetManagerTest, EngineCacheGivesEnginesBackAndAwaitsTheHandoverBeforeStepOne) {
  mRig.mController.mTransitionKind = 1;
  mRig.mController.mEngineSwapEnabled = true;
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 0));
  const auto calls = mRig.mController.PresetCalls();
  const std::vector<std::string> beforeStepOne(calls.begin(), calls.begin() + 6);
  EXPECT_EQ(beforeStepOne, (std::vector<std::string>{"ReleasePreparedEngine(0)", "ReleasePreparedEngine(1)",
                                                     "ReleasePreparedEngine(2)", "WaitSlotEngineHandover(0)",
                                                     "SetSlotEngineSwapState(0,0)", "CollectSwappedEngines()"}));
  EXPECT_EQ(calls[6], "Apply(Init,0)");
  EXPECT_EQ(calls[7], "SwapEngines(52,0,0,0)");
}

TEST_F(PresetManagerTest, LoadPresetOutcomes) {
  const std::string path = mRig.WritePreset("Init");
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));

  // Skipped (the loader is stopping): true, nothing scheduled.
  mRig.Loader().Stop();
  EXPECT_TRUE(mRig.mManager.LoadPreset(preset, PresetManagerRig::Request(path, 0, 0), false));
  EXPECT_FALSE(mRig.mManager.IsLoadPending());
  EXPECT_TRUE(mRig.mBridge->Applied().empty());
  EXPECT_TRUE(StepTwoCalls().empty());
}

TEST_F(PresetManagerTest, NewerPresetVersionIsRefusedBeforeAnyValueChanges) {
  mRig.mBridge->mInstalledVersion = "1.0.0";
  const std::string path = mRig.WritePreset("Init");
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));
  preset.mId.mInstrumentVersion = "2.0.0";
  EXPECT_FALSE(mRig.mManager.LoadPreset(preset, PresetManagerRig::Request(path, 0, 0), false));
  EXPECT_TRUE(mRig.mBridge->Applied().empty());
}

TEST_F(PresetManagerTest, WorkerLoadPostsStepTwoToTheMessageThread) {
  const std::string path = mRig.WritePreset("Init");
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 1));
  // Step 1 runs on the worker; step 2 waits for the message loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mRig.mManager.IsLoadPending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(mRig.mManager.IsLoadPending());
  EXPECT_NE(mRig.mBridge->Threads().front(), std::this_thread::get_id());
  EXPECT_TRUE(StepTwoCalls().empty());
  ASSERT_TRUE(mRig.Settle());
  EXPECT_FALSE(StepTwoCalls().empty());
  EXPECT_EQ(mRig.mManager.mCurrentPresetPath, path);
}

TEST_F(PresetManagerTest, WaitForAPendingLoadGivesUpWhenStopping) {
  const std::string path = mRig.WritePreset("Init");
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mRig.mManager.IsLoadPending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(mRig.mManager.IsLoadPending());
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));
  std::atomic<int> result{-1};
  std::thread other([&] { result = mRig.mManager.LoadPreset(preset, PresetManagerRig::Request(path, 0, 0), false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result, -1); // still waiting
  mRig.mManager.SetStopping();
  other.join();
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(mRig.Settle());
}

TEST_F(PresetManagerTest, MessageThreadLoadDuringAPendingStepTwoRunsThatStepFirst) {
  const std::string path = mRig.WritePreset("Init");
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mRig.mManager.IsLoadPending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(mRig.mManager.IsLoadPending());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Next"), 0, 0));
  EXPECT_FALSE(mRig.mManager.IsLoadPending());
  EXPECT_EQ(mRig.mManager.mCurrentPresetPath, mRig.mFolder.Path() + "/Bank/Next.preset");
}

TEST_F(PresetManagerTest, PresetLoadingStateFollowsTheSlotAndTheHostRestore) {
  RecordingListener listener;
  mRig.mManager.AddListener(&listener);
  {
    Norvane::Test::ScopedConsoleLog log(kLogConf);
    mRig.mManager.SetPresetLoading(true, 0);
    EXPECT_TRUE(log.Capture().Contains("[Controller] set param PresetLoading to 1"));
    mRig.mManager.SetPresetLoading(false, 0);
    EXPECT_TRUE(log.Capture().Contains("[Controller] set param PresetLoading to 0"));
  }
  EXPECT_EQ(mParams.mEdits,
            (std::vector<RecordingParamManager::Edit>{{2, kPresetLoadingId, 1.0f}, {2, kPresetLoadingId, 0.0f}}));
  EXPECT_EQ(mRig.mController.PresetCalls(),
            (std::vector<std::string>{"SetPresetLoadingFlag(1)", "BeginPresetUndoStep(0)", "SetPresetLoadingFlag(0)",
                                      "EndPresetUndoStep()"}));
  EXPECT_EQ(listener.mEvents, 1);

  mParams.mEdits.clear();
  mRig.mController.ClearPresetCalls();
  mRig.mManager.SetPresetLoading(true, 1);
  EXPECT_TRUE(mRig.mManager.IsPresetLoading());
  EXPECT_EQ(mRig.mController.PresetCalls(),
            (std::vector<std::string>{"SetPresetLoadingFlag(1)", "BeginPresetUndoStep(0)"}));
  mRig.mController.mRestoringHostState = true;
  mRig.mManager.SetPresetLoading(false, 0);
  EXPECT_TRUE(mParams.mEdits.empty());
  mRig.mManager.RemoveListener(&listener);
}

TEST(PresetManagerWithoutControllerTest, HooksAnswerNeutralValues) {
  PresetManagerRig rig(false);
  PresetManager& m = rig.mManager;
  EXPECT_FALSE(m.IsRestoringHostState());
  EXPECT_FALSE(m.IsApplyingPreset());
  EXPECT_FALSE(m.IsPresetLoading());
  EXPECT_FALSE(m.IsPresetLoadingOrRestoring());
  EXPECT_FALSE(m.IsEngineSwapInProgress());
  EXPECT_EQ(m.GetSlotInstrumentKey(1), JuceNorvaneLib::GetInstrumentKey(52, true));
  EXPECT_EQ(m.GetCurrentPresetData().mId.mInstrument, PresetData().mId.mInstrument);
  m.SetPresetLoading(true, 0);
  m.BeginPresetUndoStep(0);
  m.EndPresetUndoStep();
  m.CancelPresetUndoStep();
  m.UpdatePresetModeParameter(0);
  EXPECT_FALSE(m.IsPresetLoading());
  // A load has nothing to apply it to: skipped.
  const std::string path = rig.WritePreset("Init");
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));
  EXPECT_TRUE(m.LoadPreset(preset, PresetManagerRig::Request(path, 0, 0), false));
  EXPECT_TRUE(rig.mBridge->Applied().empty());

  // The forwarding operations: neutral answers, out-parameters untouched, no throw.
  std::string text = "kept";
  float number = 7.0f;
  std::vector<JuceNorvaneLib::FileToExport> files;
  std::vector<JuceNorvaneLib::FileToImport> imported;
  const std::vector<ForwardRow> rows = {
      {"RefreshPresetBrowser",
       [&] {
         m.RefreshPresetBrowser();
         return std::string();
       },
       "",
       {}},
      {"ShowHardwareDisplayText",
       [&] {
         m.ShowHardwareDisplayText("x");
         return std::string();
       },
       "",
       {}},
      {"SetMapControllerTab",
       [&] {
         m.SetMapControllerTab(0.5f);
         return std::string();
       },
       "",
       {}},
      {"GetMapControllerTab", [&] { return std::to_string(m.GetMapControllerTab()); }, std::to_string(0.0f), {}},
      {"GenerateDefaultMacros", [&] { return Text(m.GenerateDefaultMacros(52, 1)); }, "false", {}},
      {"LoadMappingsOfSlot", [&] { return Text(m.LoadMappingsOfSlot(1, 2)); }, "false", {}},
      {"ApplyPresetDataToController", [&] { return Text(m.ApplyPresetDataToController(preset, 1)); }, "false", {}},
      {"LoadInstrumentParameterFile", [&] { return Text(m.LoadInstrumentParameterFile(52)); }, "false", {}},
      {"SupportsSysexImport", [&] { return Text(m.SupportsSysexImport()); }, "false", {}},
      {"GetSlotPreferenceText", [&] { return Text(m.GetSlotPreferenceText("k", text, 1)); }, "false", {}},
      {"GetSlotPreferenceFloat", [&] { return Text(m.GetSlotPreferenceFloat("k", number, 1)); }, "false", {}},
      {"SetSlotPreferenceTextMoved",
       [&] {
         m.SetSlotPreferenceTextMoved("k", "v", true, 1);
         return std::string();
       },
       "",
       {}},
      {"SetSlotPreferenceText",
       [&] {
         m.SetSlotPreferenceText("k", "v", true, 1);
         return std::string();
       },
       "",
       {}},
      {"SetSlotPreferenceFloat",
       [&] {
         m.SetSlotPreferenceFloat("k", 1.0f, true, 1);
         return std::string();
       },
       "",
       {}},
      {"IsMidiAssignModeOn", [&] { return Text(m.IsMidiAssignModeOn()); }, "false", {}},
      {"QueryControllerHook1", [&] { return Text(m.QueryControllerHook1()); }, "false", {}},
      {"QueryControllerHook2", [&] { return Text(m.QueryControllerHook2()); }, "false", {}},
      {"QueryControllerHook3", [&] { return Text(m.QueryControllerHook3()); }, "false", {}},
      {"ExportNKSText",
       [&] {
         m.ExportNKSText();
         return std::string();
       },
       "",
       {}},
      {"GetOutputHWManager", [&] { return Text(m.GetOutputHWManager() != nullptr); }, "false", {}},
      {"SelectMidiController",
       [&] {
         m.SelectMidiController("Keys");
         return std::string();
       },
       "",
       {}},
      {"CollectPresetFiles",
       [&] {
         m.CollectPresetFiles(preset, files, true);
         return std::to_string(files.size());
       },
       "0",
       {}},
      {"CollectPresetFilesOfRecord",
       [&] {
         m.CollectPresetFilesOfRecord(preset, imported, true);
         return std::to_string(imported.size());
       },
       "0",
       {}},
      {"SetAudioPreviewSource",
       [&] {
         m.SetAudioPreviewSource("a.ogg");
         return std::string();
       },
       "",
       {}},
      {"StopAudioPreview", [&] { return std::to_string(m.StopAudioPreview()); }, "0", {}},
      {"GetUndoSystem", [&] { return Text(m.GetUndoSystem() != nullptr); }, "false", {}},
      {"GetUndoSystemGetter", [&] { return Text(m.GetUndoSystemGetter() != nullptr); }, "false", {}},
  };
  for (const ForwardRow& row : rows)
    EXPECT_EQ(row.mCall(), row.mResult) << row.mName;
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, 7.0f);
}

TEST_F(PresetManagerTest, ForwardingOperationsPassTheirArgumentsAndTheControllerAnswer) {
  PresetManager& m = mRig.mManager;
  Norvane::Test::FakeController& controller = mRig.mController;
  RecordingOutputHW hardware;
  controller.mOutputHWManager = &hardware;
  // Only the identity of these is compared.
  int undoTarget = 0;
  int undoGetterTarget = 0;
  controller.mUndoSystem = reinterpret_cast<JuceNorvaneLib::IUndoSystem*>(&undoTarget);
  controller.mUndoSystemGetter = reinterpret_cast<JuceNorvaneLib::IUndoSystemGetter*>(&undoGetterTarget);
  PresetData preset;
  preset.mId.mName = "Lead";
  std::string text;
  float number = 0.0f;
  std::vector<JuceNorvaneLib::FileToExport> files;
  std::vector<JuceNorvaneLib::FileToImport> imported;

  const std::vector<ForwardRow> rows = {
      {"GenerateDefaultMacros",
       [&] { return Text(m.GenerateDefaultMacros(52, 3)); },
       "true",
       {"GenerateDefaultMacros(52,3)"}},
      {"LoadMappingsOfSlot",
       [&] { return Text(m.LoadMappingsOfSlot(2, std::nullopt)); },
       "true",
       {"LoadMappingsOfSlot(2,-1)"}},
      {"ApplyPresetDataToController",
       [&] { return Text(m.ApplyPresetDataToController(preset, 1)); },
       "true",
       {"ApplyPresetDataToController(Lead,1)"}},
      {"LoadInstrumentParameterFile",
       [&] { return Text(m.LoadInstrumentParameterFile(77)); },
       "true",
       {"LoadInstrumentParameterFile(77)"}},
      {"LoadInstrumentParameterFile of index 0", [&] { return Text(m.LoadInstrumentParameterFile(0)); }, "false", {}},
      {"SupportsSysexImport", [&] { return Text(m.SupportsSysexImport()); }, "true", {"HasSysexImporter()"}},
      {"GetSlotPreferenceText",
       [&] {
         const bool found = m.GetSlotPreferenceText("Zoom", text, 2);
         return Text(found) + "," + text;
       },
       "true,stored",
       {"GetSlotPreferenceText(Zoom,2)"}},
      {"GetSlotPreferenceFloat",
       [&] {
         const bool found = m.GetSlotPreferenceFloat("Zoom", number, 1);
         return Text(found) + "," + std::to_string(number);
       },
       "true," + std::to_string(0.25f),
       {"GetSlotPreferenceFloat(Zoom,1)"}},
      {"SetSlotPreferenceTextMoved",
       [&] {
         m.SetSlotPreferenceTextMoved("Tab", std::string("Mix"), true, 1);
         return std::string();
       },
       "",
       {"SetSlotPreferenceText(Tab,Mix,1,1)"}},
      {"SetSlotPreferenceText",
       [&] {
         m.SetSlotPreferenceText("Tab", "Fx", false, 2);
         return std::string();
       },
       "",
       {"SetSlotPreferenceText(Tab,Fx,0,2)"}},
      {"SetSlotPreferenceFloat",
       [&] {
         m.SetSlotPreferenceFloat("Size", 0.5f, true, 0);
         return std::string();
       },
       "",
       {"SetSlotPreferenceFloat(Size," + std::to_string(0.5f) + ",1,0)"}},
      {"QueryControllerHook1", [&] { return Text(m.QueryControllerHook1()); }, "true", {"QueryControllerHook1()"}},
      {"QueryControllerHook2", [&] { return Text(m.QueryControllerHook2()); }, "true", {"QueryControllerHook2()"}},
      {"QueryControllerHook3", [&] { return Text(m.QueryControllerHook3()); }, "true", {"QueryControllerHook3()"}},
      {"ExportNKSText",
       [&] {
         m.ExportNKSText();
         return std::string();
       },
       "",
       {"ExportNKSText()"}},
      {"SelectMidiController",
       [&] {
         m.SelectMidiController("Keys 61");
         return std::string();
       },
       "",
       {"SelectMidiControllerByName(Keys 61)"}},
      {"CollectPresetFiles",
       [&] {
         m.CollectPresetFiles(preset, files, true);
         return files.at(0).mTargetPath.string();
       },
       "Samples/sample.wav",
       {"CollectPresetFiles(Lead,1)"}},
      {"CollectPresetFilesOfRecord",
       [&] {
         m.CollectPresetFilesOfRecord(preset, imported, false);
         return imported.at(0).mPath.string();
       },
       "Samples/imported.wav",
       {"CollectPresetFilesOfRecord(Lead,0)"}},
      {"SetAudioPreviewSource",
       [&] {
         m.SetAudioPreviewSource("https://host/a.ogg");
         return std::string();
       },
       "",
       {"SetAudioPreviewSource(https://host/a.ogg)"}},
      {"GetOutputHWManager", [&] { return Text(m.GetOutputHWManager() == &hardware); }, "true", {}},
      {"GetUndoSystem", [&] { return Text(m.GetUndoSystem() == controller.mUndoSystem); }, "true", {}},
      {"GetUndoSystemGetter",
       [&] { return Text(m.GetUndoSystemGetter() == controller.mUndoSystemGetter); },
       "true",
       {}},
  };
  for (const ForwardRow& row : rows) {
    controller.ClearPresetCalls();
    EXPECT_EQ(row.mCall(), row.mResult) << row.mName;
    EXPECT_EQ(controller.PresetCalls(), row.mControllerCalls) << row.mName;
  }
  // The controller's "no" comes through too.
  controller.mForwardAnswer = false;
  EXPECT_FALSE(m.GenerateDefaultMacros(52, 3));
  EXPECT_FALSE(m.SupportsSysexImport());
  EXPECT_FALSE(m.QueryControllerHook2());
  EXPECT_TRUE(m.LoadMappingsOfSlot(1, 0)); // always true once the controller loaded them

  m.ShowHardwareDisplayText("Lead 2");
  EXPECT_EQ(hardware.mTexts, std::vector<std::string>{"Lead 2"});
  controller.mMidiLearn = true;
  EXPECT_TRUE(m.IsMidiAssignModeOn());
  controller.mMidiLearn = false;
  EXPECT_FALSE(m.IsMidiAssignModeOn());
}

TEST_F(PresetManagerTest, ParameterBackedOperationsEditSlotZerosParameter) {
  constexpr uint32_t kTabId = 0x80000020;
  constexpr uint32_t kPreviewId = 0x80000021;
  PresetManager& m = mRig.mManager;
  // Without the parameters: nothing written, the tab reads -1.
  m.SetMapControllerTab(2.0f);
  EXPECT_EQ(m.StopAudioPreview(), 0);
  EXPECT_EQ(m.GetMapControllerTab(), -1.0f);
  EXPECT_TRUE(mParams.mEdits.empty());

  mRig.mController.mParamKeys[{"MapControllerTab", 0}] = kTabId;
  mRig.mController.mParamKeys[{"UrlAudioStreamerPlay", 0}] = kPreviewId;
  mRig.mController.mValues[kTabId] = 0.75f;
  m.SetMapControllerTab(0.5f);
  EXPECT_EQ(m.StopAudioPreview(), 1);
  EXPECT_EQ(m.GetMapControllerTab(), 0.75f);
  EXPECT_EQ(mParams.mEdits, (std::vector<RecordingParamManager::Edit>{{2, kTabId, 0.5f}, {2, kPreviewId, 0.0f}}));
}

TEST_F(PresetManagerTest, RefreshingTheBrowserNeedsOne) {
  try {
    mRig.mManager.RefreshPresetBrowser();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The preset Browser Controller hasn't been created yet");
  }
  auto browser = std::make_unique<FakeBrowser>();
  FakeBrowser* seen = browser.get();
  mRig.mManager.SetBrowserController(std::move(browser));
  mRig.mManager.RefreshPresetBrowser();
  EXPECT_EQ(seen->mRefreshes, std::vector<bool>{true});
}

TEST(PresetManagerRemoveSlotTest, RemovesAPartOnlyWhenPartsAndChildListsExist) {
  PresetManagerRig rig(false);
  auto multi = [] {
    PresetData preset;
    preset.mId.mInstrument = 60;
    preset.mId.mMode = 1;
    preset.mSlots.resize(2);
    preset.mSlots[0].mName = "Bass";
    preset.mSlots[1].mName = "Pad";
    return preset;
  };
  rig.mManager.mCurrentPreset = multi();
  rig.mManager.RemoveSlotFromCurrentPreset(2);
  EXPECT_EQ(rig.mManager.mCurrentPreset.mSlots.at(1).mName, "Pad") << "no child lists: kept";

  PresetData withChildren = multi();
  withChildren.mChildren.resize(2, std::vector<JuceNorvaneLib::PresetDataId>(1));
  rig.mManager.mCurrentPreset = withChildren;
  rig.mManager.RemoveSlotFromCurrentPreset(2);
  EXPECT_EQ(rig.mManager.mCurrentPreset.mSlots.at(1).mName, "");
  EXPECT_EQ(rig.mManager.mCurrentPreset.mSlots.at(0).mName, "Bass");
  EXPECT_TRUE(rig.mManager.mCurrentPreset.mChildren.at(1).empty());
}

TEST_F(PresetManagerTest, ConversionsWaitForAPreparedLoad) {
  Norvane::Test::ScopedConsoleLog log(kLogConf);
  const auto before = mRig.mManager.mCurrentPreset.mId.mMode;
  mRig.Loader().mIsLoading = true;
  EXPECT_FALSE(mRig.mManager.ConvertToMulti());
  EXPECT_TRUE(log.Capture().Contains("Cannot convert to multi during a preset load"));
  EXPECT_EQ(mRig.mManager.mCurrentPreset.mId.mMode, before);
  EXPECT_FALSE(mRig.mManager.ConvertToSingle(1));
  EXPECT_TRUE(log.Capture().Contains("Cannot come back to single during a preset load"));
  mRig.Loader().mIsLoading = false;
  EXPECT_TRUE(mRig.mManager.ConvertToMulti());
  EXPECT_EQ(mRig.mManager.mCurrentPreset.mId.mMode, 1);
}

TEST_F(PresetManagerTest, SingleOfAMultiKindUpdatesThePresetModeOfPartOne) {
  PresetData preset;
  preset.mId.mName = "Init";
  preset.mId.mPack = "Bank";
  preset.mId.mInstrument = 60;
  preset.mId.mMode = 0;
  JuceNorvaneLib::PresetDataId part;
  part.mMode = 1;
  preset.mSlots = {part};
  mRig.mManager.SetCurrentPreset(preset, "", 0);
  ASSERT_FALSE(mParams.mEdits.empty());
  EXPECT_EQ(mParams.mEdits.back(), (RecordingParamManager::Edit{2, kPresetModeSlot1, 1.0f}));
}

TEST_F(PresetManagerTest, SoundDesignModeIsWrittenToItsMarkerFile) {
  const std::string marker = mRig.mFolder.Path() + "/sounddesignmode.txt";
  { std::ofstream(marker) << "1"; }
  PresetManager on(&mRig.mController, mRig.mFolder.Path());
  EXPECT_TRUE(on.IsSoundDesignMode());
  on.SetSoundDesignMode(false);
  EXPECT_FALSE(on.IsSoundDesignMode());
  std::ifstream file(marker);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "0");
  PresetManager later(&mRig.mController, mRig.mFolder.Path());
  EXPECT_FALSE(later.IsSoundDesignMode());
  EXPECT_TRUE(later.HasSoundDesignFile());
  EXPECT_FALSE(later.IsValidatorMode());
}

} // namespace
} // namespace Norvane::WrapperLib::Test

namespace Norvane::WrapperLib::Test {
namespace {

class PresetManagerDescriptorTest : public PresetManagerTest {
protected:
  PresetManagerDescriptorTest() {
    mRig.mController.mPresetParamHost = &mRig.mHost;
    InstrumentParamDesc& set = mRig.mHost.Descriptors(52);
    ItemList& items = set.CreateItemList();
    items.mTexts = {"Off", "Low", "Mid", "High"};
    ParameterDescriptor discrete;
    discrete.mName = "Filter";
    discrete.mDisplayName = "Filter Type";
    discrete.mHasItemList = true;
    discrete.mItemList = &items;
    mRig.mHost.AddDescriptor(52, DescriptorList::Vst, discrete);
    mRig.mController.mSlotInstruments = {52, 0, 0};
  }
};

TEST_F(PresetManagerDescriptorTest, DisplayTextsOfDiscreteAndUnknownParameters) {
  using Texts = std::pair<std::string, std::string>;
  EXPECT_EQ(mRig.mManager.GetParamDisplayTexts(52, "Filter", 1.0f, Version{1, 0, 0}), (Texts{"Filter Type", "High"}));
  EXPECT_EQ(mRig.mManager.GetParamDisplayTexts(52, "Filter", 0.5f, Version{1, 0, 0}), (Texts{"Filter Type", "Mid"}));
  EXPECT_EQ(mRig.mManager.GetParamDisplayTexts("Filter", 0.0f), (Texts{"Filter Type", "Off"}));
  EXPECT_EQ(mRig.mManager.GetParamDisplayTexts(52, "Nothing", 0.5f, Version{1, 0, 0}), (Texts{"Nothing", "0.500000"}));
  EXPECT_EQ(mRig.mManager.GetParamDisplayName(52, "Filter"), "Filter Type");
  EXPECT_EQ(mRig.mManager.GetParamNameFromDisplayName("Filter Type"), "Filter");
  EXPECT_EQ(mRig.mManager.GetParamNameFromDisplayName("Nothing"), "");
}

TEST_F(PresetManagerTest, HardwareFilterDisplayIsScaledToItsItemCount) {
  constexpr uint32_t kDisplayId = 0x80000020;
  mRig.mController.mParamKeys[{"Hardware TactrumMk2 Filter Display", 0}] = kDisplayId;
  ItemList items;
  mParams.mDescriptor.mHasItemList = true;
  mParams.mDescriptor.mItemList = &items;
  for (const auto& [texts, expected] :
       std::vector<std::pair<std::vector<std::string>, float>>{{{"a", "b", "c", "d"}, 1.0f}, {{"a"}, 0.0f}}) {
    items.mTexts = texts;
    mParams.mEdits.clear();
    mRig.mManager.SetHardwareFilterDisplay(3.0f);
    EXPECT_EQ(mParams.mEdits, (std::vector<RecordingParamManager::Edit>{{2, kDisplayId, expected}}));
  }
  mParams.mDescriptor.mItemList = nullptr;
}

TEST_F(PresetManagerTest, EditingAHostParameterOfASingleConvertsItToMulti) {
  mRig.mController.mPresetParamHost = &mRig.mHost;
  ParameterDescriptor hostParameter;
  hostParameter.mName = "Host";
  hostParameter.mFlags = 0; // bit 0 clear
  const ParamId id = mRig.mHost.AddDescriptor(60, DescriptorList::Vst, hostParameter);
  mRig.mManager.mCurrentPreset.mId.mInstrument = 60;
  mRig.mManager.mCurrentPreset.mId.mMode = 0;
  mRig.mManager.OnPresetParameterChanged(id, 0, -1);
  EXPECT_EQ(mRig.mManager.mCurrentPreset.mId.mMode, 1);
  EXPECT_TRUE(mRig.mManager.mModified);
}

TEST_F(PresetManagerTest, SavedCopyCarriesNoProductList) {
  auto browser = std::make_unique<FakeBrowser>();
  FakeBrowser& seen = *browser;
  mRig.mManager.SetBrowserController(std::move(browser));
  mRig.mManager.mPresetsFolder = mRig.mFolder.Path() + "/";
  PresetData preset;
  preset.mId.mName = "Init";
  preset.mId.mPack = "Bank";
  preset.mId.mProductIds = {3, 4};
  preset.mId.mProductText = "Products";
  mRig.mManager.SaveCurrentPreset(preset, 0, false);
  ASSERT_EQ(seen.mSaving.size(), 1u);
  EXPECT_TRUE(seen.mSaving[0].mId.mProductIds.empty());
  EXPECT_TRUE(seen.mSaving[0].mId.mProductText.empty());
  // The caller's preset is left as it was.
  EXPECT_EQ(preset.mId.mProductText, "Products");
}

// A step 2 reached while another runs (a nested message loop) is run again later, never dropped.
TEST_F(PresetManagerTest, NestedStepTwoIsPostedAgain) {
  const std::string path = mRig.WritePreset("Init");
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 0));
  PresetData preset;
  ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, 0));
  PresetLoadStep2Job nested{&mRig.mManager, preset, PresetManagerRig::Request(path, 0, 1), 1};
  bool nestedResult = true;
  int finished = 0;
  mRig.mController.mOnFinishSlotPresetLoad = [&](uint32_t) {
    if (++finished == 1)
      nestedResult = mRig.mManager.LoadPresetStep2(nested);
  };
  PresetLoadStep2Job outer{&mRig.mManager, preset, PresetManagerRig::Request(path, 0, 0), 0};
  EXPECT_TRUE(mRig.mManager.LoadPresetStep2(outer));
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(PumpUntil([&] { return finished == 2; }));
  EXPECT_FALSE(mRig.mManager.IsLoadPending());
}

// The worker waits in its next load for a step 2 that needs the message thread, while the
// message thread asks for a synchronous load: both finish.
TEST_F(PresetManagerTest, SynchronousLoadWhileTheWorkerWaitsForStepTwo) {
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("One"), 1, 1));
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Two"), 2, 1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!mRig.mManager.IsLoadPending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Give the worker time to enter its wait for the pending step 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(mRig.mManager.IsLoadPending());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Sync"), 0, 0));
  ASSERT_TRUE(mRig.Settle());
  EXPECT_EQ(mRig.mBridge->Applied().back(), "Sync@0");
  EXPECT_EQ(mRig.mManager.mCurrentPresetPath, mRig.mFolder.Path() + "/Bank/Sync.preset");
}

} // namespace
} // namespace Norvane::WrapperLib::Test

namespace Norvane::WrapperLib::Test {
namespace {

// Exports a preset of the product with one sample file; gives the archive's path.
std::string ExportWithSample(const Norvane::Test::TempDir& folder) {
  std::filesystem::create_directories(folder / "src");
  std::filesystem::create_directories(folder / "images");
  std::ofstream(folder / "src/kick.wav") << "RIFF kick";
  std::vector<PresetData> presets(1);
  presets[0].mId = JuceNorvaneLib::PresetDataId("Drums", "Kick", "Lead", "Someone");
  presets[0].mId.mInstrument = 52;
  const std::string zip = folder / "export.zip";
  const auto files = [&](const PresetData&, std::vector<JuceNorvaneLib::FileToExport>& list) {
    list.push_back({folder / "src/kick.wav", "Drums/kick.wav", {}});
  };
  EXPECT_TRUE(JuceNorvaneLib::Export(zip, presets, files, folder / "images").first);
  return zip;
}

TEST(PresetManagerImportTest, AdditionalFilesGoBelowTheSamplesFolderOnly) {
  PresetManagerRig rig;
  PresetManager& m = rig.mManager;
  Norvane::Test::TempDir source;
  const std::string zip = ExportWithSample(source);
  EXPECT_EQ(m.GetSamplesFolder(), rig.mFolder.Path() + "/Samples/" +
                                      JuceNorvaneLib::GetInstrumentKey(PresetManager::kProductInstrument, true));

  std::vector<PresetData> presets;
  std::vector<JuceNorvaneLib::PresetDataId> failed;
  ASSERT_TRUE(m.ImportPresets(zip, presets, failed));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(Norvane::Test::TempDir::Read(m.GetSamplesFolder() + "/Drums/kick.wav"), "RIFF kick");

  // A target that climbs out of the samples folder is refused and its preset reported.
  presets.clear();
  const auto climb = [](PresetData&, std::vector<JuceNorvaneLib::FileToImport>& files) {
    files.at(0).mPath = "Drums/../../../escape.wav";
  };
  EXPECT_TRUE(m.ImportPresets(zip, presets, failed, climb));
  EXPECT_TRUE(presets.empty());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].mName, "Kick");
  EXPECT_FALSE(std::filesystem::exists(rig.mFolder / "escape.wav"));
}

} // namespace
} // namespace Norvane::WrapperLib::Test
