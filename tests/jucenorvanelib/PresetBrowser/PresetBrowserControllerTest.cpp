// Rows written from preset headers and the folder scan that fills the database, run on the
// calling thread.

#include "tests/jucenorvanelib/PresetBrowser/PresetControllerTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using ::Norvane::Test::ScopedConsoleLog;

class HeaderRows : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    mController = std::make_unique<PresetBrowserController>(mFile, nullptr, std::vector<std::string>{"Lumitone"});
  }
  void TearDown() override {
    mController.reset();
    ControllerTest::TearDown();
  }
  std::unique_ptr<PresetBrowserController> mController;
};

TEST_F(HeaderRows, AFailedInsertGivesMinusOneAndNoLinks) {
  RunSql(mFile, "CREATE TRIGGER refuse BEFORE INSERT ON Preset_Id BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  PresetDataId header = MakePreset("P", "B").mId;
  header.mCharacteristics = {{"Styles", {"Dark"}}};
  PresetBrowserModel& model = mController->GetModel();
  model.AddCharacteristics(header.mCharacteristics);
  ReferenceKeyCache cache = model.LoadReferenceKeys();

  ScopedConsoleLog log(kDatabaseLog);
  EXPECT_EQ(mController->addPresetFromFile(header, mRoot + "/P", cache, 5, true, false), -1);
  EXPECT_TRUE(log.Capture().Contains("Error on addPresetFromFile " + header.ToDebugString()));
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Preset_Characteristics"), "0");
}

TEST_F(HeaderRows, TimeZeroTakesTheFileStampOrNow) {
  const std::string stamped = WritePreset("Lumitone/User/B/Stamped");
  SetFileTime(stamped, 1700000000);
  const int fromFile = mController->AddPresetFromHeader(MakePreset("Stamped", "B").mId, stamped, 0, true);
  EXPECT_EQ(Scalar(mFile, "SELECT time_last_save FROM Preset_Id WHERE key_id = " + std::to_string(fromFile)),
            "1700000000");

  const uint64_t before = Now();
  ReferenceKeyCache cache = mController->GetModel().LoadReferenceKeys();
  const int missing =
      mController->addPresetFromFile(MakePreset("Gone", "B").mId, mRoot + "/Gone", cache, 0, true, false);
  const uint64_t stored =
      std::stoull(Scalar(mFile, "SELECT time_last_save FROM Preset_Id WHERE key_id = " + std::to_string(missing)));
  EXPECT_GE(stored, before);
  EXPECT_LE(stored, Now());
}

TEST_F(HeaderRows, AnUpdateFromTheFileKeepsTheStoredNameAndPath) {
  ReferenceKeyCache cache = mController->GetModel().LoadReferenceKeys();
  const int key = mController->addPresetFromFile(MakePreset("P", "B").mId, "/elsewhere/P", cache, 5, false, false);
  PresetDataId changed = MakePreset("Renamed", "B").mId;
  changed.mComment = "new";
  mController->updatePresetFromFile(changed, std::to_string(key), cache, 9, true);
  EXPECT_EQ(Query(mFile, "SELECT name, file_path, comment, time_last_save, hide_in_browser FROM Preset_Id"),
            (Rows{{"P", "/elsewhere/P", "new", "9", "1"}}));
}

TEST_F(HeaderRows, ASaveThroughThePresetManagerRegistersRowAndCharacteristics) {
  JuceNorvaneLib::Test::TestPresetManager manager;
  manager.mPresetsFolder = mRoot;
  auto owned = std::make_unique<PresetBrowserController>(mFile, &manager, std::vector<std::string>{"Lumitone"});
  manager.SetBrowserController(std::move(owned));

  PresetData preset = MakePreset("Saved", "Mine");
  preset.mId.mCharacteristics = {{"Styles", {"Dark", "Warm"}}};
  const auto saved = manager.SavePresetFileAndUpdatePresetList(preset, 0, true, false);
  ASSERT_TRUE(saved.mAccepted);
  EXPECT_EQ(Query(mFile, "SELECT pi.name, p.name, pi.file_path FROM Preset_Id pi INNER JOIN Packs p ON "
                         "p.key_id = pi.pack"),
            (Rows{{"Saved", "Mine", std::string(std::filesystem::canonical(saved.mPath).string())}}));
  EXPECT_EQ(Scalar(mFile, "SELECT GROUP_CONCAT(c.name) FROM (SELECT c.name FROM Preset_Characteristics pc INNER "
                          "JOIN Characteristics c ON c.key_id = pc.characteristic_key ORDER BY c.name) c"),
            "Dark,Warm");

  // Saving again updates the same row.
  const std::string key = Scalar(mFile, "SELECT key_id FROM Preset_Id");
  ASSERT_TRUE(manager.SavePresetFileAndUpdatePresetList(preset, 0, true, false).mAccepted);
  EXPECT_EQ(Scalar(mFile, "SELECT GROUP_CONCAT(key_id) FROM Preset_Id"), key);
  manager.SetBrowserController(nullptr);
}

TEST_F(HeaderRows, TheUpdateCounterCountsUpAndFallsBackToZero) {
  const struct {
    const char* mStored;
    const char* mNext;
  } cases[] = {{"7", "8"}, {"abc", "0"}, {"4294967295", "0"}, {"", "0"}};
  for (const auto& entry : cases) {
    SetStatusRow("UpdateCounter", entry.mStored, 1);
    mController->IncrementUpdateCounter();
    EXPECT_EQ(Status("UpdateCounter"), entry.mNext) << entry.mStored;
  }
}

TEST_F(HeaderRows, TheBrowserContentIsFilledOnceForTheControllersLife) {
  class Counting : public PresetBrowserController {
  public:
    using PresetBrowserController::PresetBrowserController;
    void UpdateSmartFilledControllers(bool refilter) override { mRefilters.push_back(refilter); }
    std::vector<bool> mRefilters;
  } controller(mFile, nullptr, {"Lumitone"});
  controller.SetBrowserAttached(true);
  controller.SetBrowserAttached(false);
  EXPECT_FALSE(controller.IsBrowserAttached());
  controller.SetBrowserAttached(true);
  controller.EnsureBrowserContent();
  EXPECT_EQ(controller.mRefilters, std::vector<bool>{true});
}

// ---------------------------------------------------------------------------------------------
// Population, run synchronously

class Population : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    mP1 = WritePreset("Lumitone/Factory/B1/P1");
    WritePreset("Lumitone/Factory/B1/P2");
    WritePreset("Lumitone/Factory/B1/.x");
    WritePreset("Lumitone/Factory/B1/y");
    WritePreset("Lumitone/User/B2/P3");
    WritePreset("Lumitone/User/Loose");
    mOther = WritePreset("Other/User/B3/O1", 10);
    WritePreset("shared/User/B4/S1", 11);
    WritePreset("Shared/User/B5/X1", 12);
    WritePreset("FactoryEdit/User/B6/F1", 13);
    WritePreset("tmp/User/B7/T1", 14);
  }
  void Run() {
    PresetBrowserController controller(mFile, nullptr, {"Lumitone"});
    controller.Initialize(false);
    EXPECT_FALSE(controller.IsUpdateRunning());
    EXPECT_FALSE(controller.isTimerRunning(PresetBrowserController::kUpdateTimer));
    EXPECT_EQ(Status("DBUpdate"), "0");
    EXPECT_EQ(Status("UpdateCounter"), "0");
  }
  std::string Keys() {
    return Scalar(mFile, "SELECT GROUP_CONCAT(k) FROM (SELECT name || key_id AS k FROM Preset_Id ORDER BY name)");
  }

  std::string mP1;
  std::string mOther;
};

TEST_F(Population, RowsComeFromBankFoldersOfThisAndOtherProducts) {
  Run();
  EXPECT_EQ(Names(), "O1,P1,P2,P3,S1,y");
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Preset_Id WHERE instrument_key = 52"), "4");
}

TEST_F(Population, ASecondRunReadsOnlyChangedFiles) {
  Run();
  const std::string keys = Keys();
  // Unreadable now, but with the stored stamp: a run that read it would log and drop it.
  const std::string p2 = mRoot + "/Lumitone/Factory/B1/P2";
  const auto stamp = std::filesystem::last_write_time(p2);
  mTemp.Write("presets/Lumitone/Factory/B1/P2", "not a preset");
  std::filesystem::last_write_time(p2, stamp);

  PresetData changed = MakePreset("P1", "B1");
  changed.mId.mComment = "changed";
  ASSERT_TRUE(PresetData::WritePresetFile(mP1, changed));
  SetFileTime(mP1, 1700000000);

  ScopedConsoleLog log("LogInRelease 1\npreset debug\n");
  Run();
  EXPECT_FALSE(log.Capture().Contains("P2"));
  EXPECT_EQ(Keys(), keys);
  EXPECT_EQ(Query(mFile, "SELECT comment, time_last_save FROM Preset_Id WHERE name = 'P1'"),
            (Rows{{"changed", "1700000000"}}));
}

TEST_F(Population, DeletedFilesLoseTheirRowsOnlyForThisProduct) {
  Run();
  std::filesystem::remove(mP1);
  std::filesystem::remove(mOther);
  Run();
  EXPECT_EQ(Names(), "O1,P2,P3,S1,y");
}

TEST_F(Population, ALinkedBankFolderKeepsItsKeys) {
  const std::string target = mTemp.MakeDir("elsewhere/B9");
  const PresetData preset = MakePreset("L1", "B9");
  ASSERT_TRUE(PresetData::WritePresetFile(target + "/L1", preset));
  std::filesystem::create_directory_symlink(target, mRoot + "/Lumitone/User/B9");
  Run();
  const std::string keys = Keys();
  ASSERT_NE(keys.find("L1"), std::string::npos);
  Run();
  EXPECT_EQ(Keys(), keys);
}

TEST_F(Population, EveryRunEndsWithTheStatusRowsAtZero) {
  // An empty root, and a run whose featured file is malformed.
  std::filesystem::remove_all(mRoot);
  std::filesystem::create_directories(mRoot);
  Run();
  SetStatusRow("UpdateCounter", "5", 1);
  SetStatusRow("DBUpdate", "1", 1);
  Run();
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Preset_Id"), "0");

  mTemp.Write("presets/Lumitone/presets.featured.xml", "<rootnode><item/></rootnode>");
  ScopedConsoleLog log(kDatabaseLog);
  Run();
  EXPECT_TRUE(log.Capture().Contains("Exception caught in PresetBrowserController::populateDatabase: "));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
