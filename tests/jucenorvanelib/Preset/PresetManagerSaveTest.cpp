#include "PresetStoreFakes.h"

#include "jucenorvanelib/src/Preset/DesignModeFlags.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetNameRules.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Norvane::JuceNorvaneLib::Test {
namespace {

namespace fs = std::filesystem;
using Norvane::Test::TempDir;

class PresetManagerSaveTest : public MessageThreadTest {};

PresetData Single(const std::string& name, int32_t instrument = 52) {
  PresetData preset(MakeHeader("Bank", name, instrument));
  preset.mValues["Cutoff"] = 0.25f;
  return preset;
}

TEST_F(PresetManagerSaveTest, EmptyPathIsComputedLoggedAndStoredSlotZeroClearsModified) {
  StoreManager manager(mTemp);
  FakeStoreBrowser& browser = manager.AddBrowser();
  browser.mPresetsPath = mTemp / "base/presets";
  RecordingListener listener;
  manager.AddListener(&listener);
  manager.mModified = true;
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();

  manager.SetCurrentPreset(Single("Lead"), "", 0);

  const std::string expected = mTemp / "base" + "/" + GetInstrumentKey(52, true) + "/User/Bank/Lead";
  EXPECT_EQ(manager.mCurrentPresetPath, expected);
  EXPECT_TRUE(log.Contains("SetCurrentPreset -> Got an empty path, set path to " + expected));
  EXPECT_FALSE(manager.mModified);
  EXPECT_EQ(manager.GetModifiedMarker(), "");
  EXPECT_EQ(listener.mCurrentChanged, 1);
  // Versions are stamped by the bridge.
  EXPECT_EQ(manager.mCurrentPreset.mId.mInstrumentVersion, "1.0");
}

TEST_F(PresetManagerSaveTest, MultiPartOnASingleWrapsTheCurrentSoundAndMergesThePart) {
  StoreManager manager(mTemp);
  manager.mCurrentPreset = Single("Current");
  manager.mModified = true;
  PresetData incoming(MakeHeader("Bank", "Multi", 60));
  incoming.mId.mMode = 1;
  incoming.mSlots = {MakeHeader("Bank", "P1", 52), MakeHeader("Bank", "P2", 7)};
  incoming.mChildren = {{}, {MakeHeader("Bank", "C0", 7), MakeHeader("Bank", "C1", 7)}};
  incoming.mValues["_Slot2_Gain"] = 0.75f;

  manager.SetCurrentPreset(incoming, "/x", 2);

  const PresetData& current = manager.mCurrentPreset;
  ASSERT_EQ(current.mSlots.size(), 2u);
  EXPECT_EQ(current.mSlots[1].mName, "P2");
  ASSERT_EQ(current.mChildren.size(), 2u);
  EXPECT_EQ(current.mChildren[1].size(), 2u);
  EXPECT_EQ(current.mId.mInstrument, 60);
  EXPECT_EQ(current.mId.mInstrumentPart2, 7);
  EXPECT_FLOAT_EQ(current.mValues.at("_Slot2_Gain"), 0.75f);
  EXPECT_TRUE(manager.mModified);
}

TEST_F(PresetManagerSaveTest, SingleIntoSlotOneReplacesTheWholePreset) {
  StoreManager manager(mTemp);
  PresetData multi(MakeHeader("Bank", "Multi", 60));
  multi.mId.mMode = 1;
  multi.mSlots = {MakeHeader("Bank", "P1"), MakeHeader("Bank", "P2")};
  manager.mCurrentPreset = multi;
  manager.SetCurrentPreset(Single("Lead"), "/x", 1);
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Lead");
  EXPECT_TRUE(manager.mCurrentPreset.mSlots.empty());
  EXPECT_EQ(manager.mLoadedSlot, 1);
}

TEST_F(PresetManagerSaveTest, PartBeyondTheCurrentSlotsLeavesTheCurrentPresetUnchanged) {
  StoreManager manager(mTemp);
  PresetData current(MakeHeader("Bank", "Three", 50));
  current.mId.mMode = 1;
  current.mSlots = {MakeHeader("Bank", "A")};
  current.mChildren = {{}};
  manager.mCurrentPreset = current;
  manager.mCurrentPresetPath = "/old";
  PresetData incoming(MakeHeader("Bank", "In", 50));
  incoming.mId.mMode = 1;
  incoming.mSlots = {MakeHeader("Bank", "X"), MakeHeader("Bank", "Y")};
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();

  manager.SetCurrentPreset(incoming, "/new", 2);

  EXPECT_FALSE(manager.mCurrentPreset.IsDifferent(current));
  EXPECT_EQ(manager.mCurrentPresetPath, "/old");
  EXPECT_TRUE(log.Contains("cannot merge part 2"));
}

TEST_F(PresetManagerSaveTest, BaseLoadAppliesThenMakesCurrentOrChangesNothing) {
  StoreManager manager(mTemp);
  FakeStoreBrowser& browser = manager.AddBrowser();
  PresetToLoad request;
  request.mPath = "/p/Lead";
  ASSERT_TRUE(manager.LoadPreset(Single("Lead"), request, false));
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Lead");
  EXPECT_EQ(manager.mCurrentPresetPath, "/p/Lead");
  EXPECT_EQ(manager.mWrapper->mSelections.back(), "load");
  EXPECT_EQ(manager.mWrapper->mApplied, (std::vector<uint32_t>{0, 1}));
  (void)browser;

  PresetData nameless = Single("");
  request.mPath = "/p/none";
  EXPECT_FALSE(manager.LoadPreset(nameless, request, false));
  EXPECT_EQ(manager.mCurrentPresetPath, "/p/Lead");
}

TEST_F(PresetManagerSaveTest, SaveCheckReportsTheFirstFailureOnly) {
  struct Case {
    PresetDataId header;
    bool soundDesign;
    bool accepted;
    std::string title;
    std::string message;
  };
  auto with = [](auto change) {
    PresetDataId id = MakeHeader("Bank", "Name");
    change(id);
    return id;
  };
  const std::vector<Case> cases = {
      {with([](PresetDataId& id) { id.mName.clear(); id.mAuthor.clear(); }), false, false, "Missing information",
       "Preset's name is mandatory"},
      {with([](PresetDataId& id) { id.mAuthor.clear(); }), false, false, "Missing information",
       "Author's name is mandatory"},
      {with([](PresetDataId& id) { id.mPack.clear(); }), false, false, "Missing information",
       "Bank's name is mandatory"},
      {with([](PresetDataId& id) { id.mType.clear(); }), false, false, "Missing information",
       "Type's name is mandatory"},
      {with([](PresetDataId& id) { id.mPack = "FACTORY"; }), false, false, "Reserved bank name",
       "FACTORY is a reserved bank name"},
      {with([](PresetDataId& id) { id.mPack = "FACTORY"; }), true, true, "", ""},
      {with([](PresetDataId& id) { id.mPack = "COM1"; }), false, false, "Action canceled",
       "This bank name cannot be used because it's reserved by the system."},
      {with([](PresetDataId& id) { id.mName = " Lead"; }), false, false, "Action canceled",
       "This preset name cannot start or end with a space."},
      {with([](PresetDataId& id) { id.mName = "Lead."; }), false, false, "Action canceled",
       "This preset name cannot start or end with a dot."},
      {with([](PresetDataId& id) { id.mName = "lpt9"; }), false, false, "Action canceled",
       "This preset name cannot be used because it's reserved by the system."},
      {with([](PresetDataId&) {}), false, true, "", ""},
  };
  StoreManager manager(mTemp);
  for (const Case& c : cases) {
    manager.mSoundDesign = c.soundDesign;
    const auto result = manager.ValidatePresetForSave(c.header);
    EXPECT_EQ(result.mAccepted, c.accepted) << c.message;
    EXPECT_EQ(result.mTitle, c.title);
    EXPECT_EQ(result.mMessage, c.message);
  }
}

TEST(PresetNameRulesTest, CodesAndMessages) {
  const std::vector<std::pair<std::string, int32_t>> codes = {
      {"", 1}, {"con", 4}, {"COM0", 0}, {"LPT10", 0}, {" a", 2}, {"a ", 2}, {".a", 3}, {"a.b", 0}, {"Lead", 0}};
  for (const auto& [name, code] : codes)
    EXPECT_EQ(IsValidUserName(name), code) << name;
  EXPECT_EQ(GetNameValidationError("bank", 0), "");
  EXPECT_EQ(GetNameValidationError("bank", 1), "This bank name cannot be empty.");
  EXPECT_EQ(GetNameValidationError("preset", 5), "This preset already exists.");
  EXPECT_EQ(GetNameValidationError("preset", 9), "This preset name is not allowed.");
}

TEST_F(PresetManagerSaveTest, SavingWritesByModeRegistersAndRefreshesOnce) {
  for (const bool soundDesign : {false, true}) {
    StoreManager manager(mTemp);
    FakeStoreBrowser& browser = manager.AddBrowser();
    manager.mSoundDesign = soundDesign;
    manager.mCurrentPreset = Single("Old");
    PresetData target(MakeHeader("Mine", "Saved"));
    target.mId.mArtist = "Artist";

    ASSERT_TRUE(manager.SaveCurrentPreset(target, 0, true));

    const std::string kind = soundDesign ? "Factory" : "User";
    const std::string file = mTemp / "presets/" + GetInstrumentKey(52, true) + "/" + kind + "/Mine/Saved";
    PresetData written;
    ASSERT_TRUE(PresetData::ReadPresetFile(file, written, 0));
    EXPECT_EQ(written.mId.mFactory, soundDesign);
    EXPECT_EQ(written.mId.mArtist, soundDesign ? "Artist" : "");
    EXPECT_FLOAT_EQ(written.mValues.at("Key0"), 0.5f); // the live values
    EXPECT_EQ(browser.mAdded, (std::vector<std::pair<std::string, std::string>>{{"Saved", file}}));
    EXPECT_EQ(browser.mRefreshes, std::vector<bool>{true});
    EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Saved");
    EXPECT_EQ(manager.mCurrentPresetPath, file);
    EXPECT_EQ(manager.mEvents, (std::vector<std::string>{"step 0", "end step"}));
  }
}

TEST_F(PresetManagerSaveTest, FailedWriteLogsRegistersNothingAndKeepsTheCurrentPreset) {
  StoreManager manager(mTemp);
  FakeStoreBrowser& browser = manager.AddBrowser();
  manager.mCurrentPreset = Single("Old");
  // A file where the instrument folder should be.
  mTemp.Write("presets/" + GetInstrumentKey(52, true), "x");
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();

  EXPECT_FALSE(manager.SaveCurrentPreset(PresetData(MakeHeader("Mine", "Saved")), 0, true));
  EXPECT_TRUE(log.Contains("could not save to file " + MakeHeader("Mine", "Saved").ToDebugString()));
  EXPECT_TRUE(browser.mAdded.empty());
  EXPECT_TRUE(browser.mRefreshes.empty());
  EXPECT_EQ(manager.mCurrentPreset.mId.mName, "Old");
}

TEST_F(PresetManagerSaveTest, PlaylistPresetGoesToTheSelectedEntryOnly) {
  StoreManager manager(mTemp);
  FakeStoreBrowser& browser = manager.AddBrowser();
  PresetData preset = Single("Listed");
  preset.mId.mPlaylistPreset = 1;
  browser.mEntries = {{true, {mTemp / "separator"}}, {false, {mTemp / "list/Listed"}}};

  browser.mSelected = 0; // a separator
  EXPECT_FALSE(manager.SavePresetFileAndUpdatePresetList(preset, 0, false, false).mAccepted);
  browser.mSelected = 1;
  const auto saved = manager.SavePresetFileAndUpdatePresetList(preset, 0, false, false);
  EXPECT_TRUE(saved.mAccepted);
  EXPECT_EQ(saved.mPath, mTemp / "list/Listed");
  EXPECT_TRUE(fs::exists(mTemp / "list/Listed"));
}

TEST_F(PresetManagerSaveTest, ImportIntoATakenBankRenamesBankAndImage) {
  for (const bool firstSuffixTaken : {false, true}) {
    TempDir temp;
    StoreManager manager(temp);
    FakeStoreBrowser& browser = manager.AddBrowser();
    browser.mPresets = {{"B", "Two"}};
    if (firstSuffixTaken)
      browser.mBanks = {"B_1"};
    temp.Write("images/__Bank_Image", "png bytes");
    std::vector<PresetData> presets = {PresetData(MakeHeader("B", "One")), PresetData(MakeHeader("B", "Two"))};

    EXPECT_TRUE(manager.AddPresetsToDataBase(presets, false).empty());

    const std::string bank = firstSuffixTaken ? "B_2" : "B_1";
    const std::string folder = temp / "presets/" + GetInstrumentKey(52, true) + "/User/" + bank;
    EXPECT_TRUE(fs::exists(folder + "/One"));
    EXPECT_TRUE(fs::exists(folder + "/Two"));
    EXPECT_EQ(TempDir::Read(temp / "images/" + bank + ".png"), "png bytes");
    EXPECT_FALSE(fs::exists(temp / "images/__Bank_Image"));
    EXPECT_EQ(browser.mRefreshes, std::vector<bool>{false}); // once, after the batch
    EXPECT_FALSE(manager.mSuppressBrowserRefresh);
  }
}

TEST_F(PresetManagerSaveTest, UniqueNames) {
  StoreManager manager(mTemp);
  std::string free = "Free";
  manager.MakeBankNameUnique(free); // no browser: kept
  EXPECT_EQ(free, "Free");

  FakeStoreBrowser& browser = manager.AddBrowser();
  const std::string longBank = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"; // 30 characters
  browser.mBanks = {longBank, "Pad_", "Pad__1"};
  std::string bank = longBank;
  manager.MakeBankNameUnique(bank);
  EXPECT_EQ(bank, longBank.substr(0, 22) + "_1");
  bank = "Pad_";
  manager.MakeBankNameUnique(bank);
  EXPECT_EQ(bank, "Pad__2");

  browser.mPresets = {{"X", "Lead_3"}, {"Y", "Lead_1"}};
  PresetDataId header = MakeHeader("Z", "Lead_3");
  manager.MakePresetNameUnique(header);
  EXPECT_EQ(header.mName, "Lead_2");
}

TEST_F(PresetManagerSaveTest, BatchImportReturnsWhatItCouldNotSaveAndNeverLeavesItsFolders) {
  StoreManager manager(mTemp);
  manager.AddBrowser();
  mTemp.Write("images/__Bank_Image", "png");
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();
  // Names that are not one path component come from crafted archives.
  std::vector<PresetData> presets = {PresetData(MakeHeader("a/b", "Escape")), PresetData(MakeHeader("a/b", ".."))};

  const auto unsaved = manager.AddPresetsToDataBase(presets, false);

  ASSERT_EQ(unsaved.size(), 2u);
  EXPECT_EQ(unsaved[1].mName, "..");
  EXPECT_TRUE(log.Contains("Import : could not save to file "));
  EXPECT_TRUE(log.Contains("could not rename bank png file to a/b.png"));
  EXPECT_TRUE(fs::exists(mTemp / "images/__Bank_Image"));
  EXPECT_FALSE(fs::exists(mTemp / "images/a"));
  EXPECT_FALSE(fs::exists(mTemp / "presets/" + GetInstrumentKey(52, true) + "/User/a"));
}

TEST_F(PresetManagerSaveTest, VersionCompatibility) {
  StoreManager manager(mTemp);
  PresetData preset = Single("Lead", 7);
  preset.mId.mInstrumentVersion = "2.1";
  for (const auto& [installed, compatible] :
       std::vector<std::pair<std::string, bool>>{{"2.0.9", false}, {"2.1.0", true}, {"", true}, {"3.0", true}}) {
    manager.mWrapper->mVersions[7] = installed;
    EXPECT_EQ(manager.IsPresetVersionCompatible(preset, 7), compatible) << installed;
  }
  EXPECT_TRUE(manager.IsPresetVersionCompatible(preset, 0));

  PresetData multi(MakeHeader("Bank", "Multi", 60));
  multi.mSlots = {MakeHeader("Bank", "A", 7), MakeHeader("Bank", "B", 8)};
  multi.mSlots[0].mInstrumentVersion = "1.0";
  multi.mSlots[1].mInstrumentVersion = "2.1";
  manager.mWrapper->mVersions = {{7, "1.0"}, {8, "2.0"}};
  EXPECT_FALSE(manager.IsPresetVersionCompatible(multi, 60));
  manager.mWrapper->mVersions = {{7, ""}, {8, "2.0"}}; // an unknown instrument ends the check
  EXPECT_TRUE(manager.IsPresetVersionCompatible(multi, 60));
}

TEST_F(PresetManagerSaveTest, DesignModeMarkerFiles) {
  struct Case {
    std::optional<std::string> soundDesign;
    bool validatorFile;
    DesignModeFlags expected;
  };
  const std::vector<Case> cases = {
      {"0", true, {true, false, false}},
      {"", true, {true, true, false}},
      {"1", false, {true, true, false}},
      {std::nullopt, true, {false, false, true}},
      {std::nullopt, false, {false, false, false}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    if (c.soundDesign)
      folder.Write("sounddesignmode.txt", *c.soundDesign);
    if (c.validatorFile)
      folder.Write("validatormode.txt", "");
    const DesignModeFlags flags = ReadDesignModeFlags(folder.Path());
    EXPECT_EQ(flags.mSoundDesignMarkerPresent, c.expected.mSoundDesignMarkerPresent);
    EXPECT_EQ(flags.mSoundDesignMode, c.expected.mSoundDesignMode);
    EXPECT_EQ(flags.mValidatorMode, c.expected.mValidatorMode);
  }
}

TEST_F(PresetManagerSaveTest, TemporaryFilesNeverShareAFileAndReadBackUnderTheirNames) {
  StoreManager manager(mTemp);
  PresetData preset = Single("Lead");
  const std::string first = manager.WriteTemporaryPreset(preset);
  const std::string second = manager.WriteTemporaryPreset(preset);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(mTemp / "root/tmp/"));
  EXPECT_TRUE(manager.TempFolderExists());
  PresetData read;
  ASSERT_TRUE(PresetData::ReadPresetFile(first, read, PresetData::kReadCheckFileSystem));
  EXPECT_EQ(read.mId.mName, "Lead");
  EXPECT_EQ(read.mId.mPack, "Bank");

  std::string path;
  manager.mCurrentPreset = Single("Current");
  EXPECT_TRUE(manager.SaveCurrentToTempFile(path));
  EXPECT_TRUE(path.ends_with("/Current"));
  PresetData hostile = Single("x");
  hostile.mId.mPack = "..";
  EXPECT_FALSE(manager.SavePresetToTempFile(path, hostile));

  std::string extracted;
  EXPECT_TRUE(manager.ExtractSlotToTempFile(extracted, 0, first, false));
  EXPECT_NE(extracted, first);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Test
