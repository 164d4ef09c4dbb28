#include "PresetStoreFakes.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetDataArchive.h"
#include "jucenorvanelib/src/Preset/PresetExchange.h"
#include "tests/support/LogCapture.h"
#include "ziptool/src/ZipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Norvane::JuceNorvaneLib::Test {
namespace {

namespace fs = std::filesystem;
using Norvane::Test::TempDir;

class PresetExchangeTest : public Norvane::Test::TempDirTest {
protected:
  std::string Images() const { return mTemp / "images"; }
  std::string Samples() const { return mTemp / "samples"; }
  bool ImportFile(const std::string& zip, std::vector<PresetData>& presets, std::vector<PresetDataId>& failed,
                  const ImportFilesCallback& callback = {}) {
    return Import(zip, presets, failed, callback, Images(), Samples());
  }
  // An archive holding one preset entry per (entry name, content).
  std::string CraftArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip::ZipFile container;
    for (const auto& [name, content] : entries) {
      std::istringstream stream(content);
      EXPECT_TRUE(container.AddFile(name, stream));
    }
    std::ostringstream out;
    container.Write(out);
    return mTemp.Write("crafted" + std::to_string(mCrafted++) + ".zip", out.str());
  }
  int mCrafted = 0;
};

PresetData Preset(const std::string& bank, const std::string& name) {
  PresetData preset(MakeHeader(bank, name));
  preset.mValues["Cutoff"] = 0.375f;
  preset.mData["Sample"] = "kick.wav";
  return preset;
}

std::string EntryContent(PresetData preset, std::vector<FileToImport> files) {
  std::ostringstream stream;
  WritePresetDataArchive(stream, preset);
  if (!files.empty())
    WriteFilesToImportArchive(stream, files);
  return stream.str();
}

TEST_F(PresetExchangeTest, RoundTripKeepsValuesFilesAndBankImage) {
  mTemp.Write("images/Drums.png", "image bytes");
  mTemp.Write("source/kick.wav", "RIFF kick");
  std::vector<PresetData> presets = {Preset("Drums", "Kick"), Preset("Other", "Snare")};
  const std::string zip = mTemp / "out/export.zip";
  fs::create_directories(mTemp / "out");
  auto callback = [&](const PresetData& preset, std::vector<FileToExport>& files) {
    if (preset.mId.mName == "Kick")
      files.push_back({mTemp / "source/kick.wav", "Drums/kick.wav", {}});
  };

  ASSERT_EQ(Export(zip, presets, callback, Images()), (ExportResult{true, ""}));

  std::vector<PresetData> imported = {Preset("Earlier", "Kept")};
  std::vector<PresetDataId> failed;
  ASSERT_TRUE(ImportFile(zip, imported, failed));
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0].mId.mName, "Kept"); // earlier entries stay in front
  EXPECT_EQ(imported[1].mId.mName, "Kick");
  EXPECT_FLOAT_EQ(imported[1].mValues.at("Cutoff"), 0.375f);
  EXPECT_EQ(imported[1].mData.at("Sample"), "kick.wav");
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(TempDir::Read(Samples() + "/Drums/kick.wav"), "RIFF kick");
  EXPECT_EQ(TempDir::Read(Images() + "/" + kBankImageStagingName), "image bytes");

  // Only the first preset's bank image travels.
  std::ifstream file(zip, std::ios::binary);
  zip::ZipFile container;
  container.Load(file);
  const std::string root = GetInstrumentName(52);
  EXPECT_EQ(container.GetDatas().count("Drums.png"), 1u);
  EXPECT_EQ(container.GetDatas().count("Other.png"), 0u);
  EXPECT_EQ(container.GetDatas().count(root + "/User/Drums/Kick"), 1u);
}

TEST_F(PresetExchangeTest, ExportedFormsOfFactoryAndHostSingles) {
  PresetData factory = Preset("Factory", "Bell");
  factory.mId.mFactory = true;
  PresetData hostSingle(MakeHeader("Host", "Wrapped", 60));
  hostSingle.mSlots = {MakeHeader("Host", "Inner", 52), PresetDataId()};
  hostSingle.mChildren.resize(2);
  hostSingle.mValues["_Slot1_Cutoff"] = 0.5f;
  std::vector<PresetData> presets = {factory, hostSingle};

  ASSERT_TRUE(Export(mTemp / "x.zip", presets, {}, Images()).first);

  EXPECT_FALSE(presets[0].mId.mFactory);
  EXPECT_TRUE(presets[0].mId.mOriginalFactory);
  EXPECT_EQ(presets[0].mId.mOriginalPackName, "Factory");
  EXPECT_EQ(presets[0].mId.mOriginalPresetName, "Bell");
  EXPECT_EQ(presets[1].mId.mInstrument, 52);
  EXPECT_FLOAT_EQ(presets[1].mValues.at("Cutoff"), 0.5f);

  std::vector<PresetData> imported;
  std::vector<PresetDataId> failed;
  ASSERT_TRUE(ImportFile(mTemp / "x.zip", imported, failed));
  ASSERT_EQ(imported.size(), 2u);
  // Entries come back in name order: ".../User/Factory/Bell" first.
  EXPECT_FALSE(imported[0].mId.mFactory);
  EXPECT_TRUE(imported[0].mId.mOriginalFactory);
  EXPECT_EQ(imported[0].mId.mOriginalPresetName, "Bell");
  EXPECT_EQ(imported[1].mId.mInstrument, 52);
}

TEST_F(PresetExchangeTest, DuplicateKeepsTheFirst) {
  PresetData first = Preset("B", "Same");
  PresetData second = Preset("B", "Same");
  second.mValues["Cutoff"] = 0.9f;
  std::vector<PresetData> presets = {first, second};
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();
  ASSERT_TRUE(Export(mTemp / "d.zip", presets, {}, Images()).first);
  const std::string entry = GetInstrumentName(52) + "/User/B/Same";
  EXPECT_TRUE(log.Contains("This file " + entry + " is already in the ZipFile"));
  std::vector<PresetData> imported;
  std::vector<PresetDataId> failed;
  ASSERT_TRUE(ImportFile(mTemp / "d.zip", imported, failed));
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_FLOAT_EQ(imported[0].mValues.at("Cutoff"), 0.375f);
}

TEST_F(PresetExchangeTest, FailedExportLeavesTheOldFileAndTheCallersRecords) {
  const std::string zip = mTemp.Write("keep.zip", "old archive");
  std::vector<PresetData> none;
  EXPECT_EQ(Export(zip, none, {}, Images()), (ExportResult{false, "Cannot export an empty preset list"}));
  EXPECT_EQ(TempDir::Read(zip), "old archive");

  // A name that cannot be an entry of its own.
  std::vector<PresetData> crafted = {Preset("..", "a/b")};
  EXPECT_EQ(Export(zip, crafted, {}, Images()), (ExportResult{false, "Cannot export preset a/b"}));
  EXPECT_EQ(TempDir::Read(zip), "old archive");

  PresetData factory = Preset("Factory", "Bell");
  factory.mId.mFactory = true;
  std::vector<PresetData> presets = {factory};
  // The target's folder does not exist: nothing can be written.
  const auto result = Export(mTemp / "missing/folder/x.zip", presets, {}, Images());
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second.empty());
  EXPECT_TRUE(presets[0].mId.mFactory);
}

TEST_F(PresetExchangeTest, ImportNormalisesNamesAndSkipsEmptyBanks) {
  const std::string root = GetInstrumentName(52) + "/User/";
  PresetData padded = Preset("  A bank name that is far too long  ", "  Lead  ");
  PresetData emptyBank = Preset("   ", "Orphan");
  const std::string zip = CraftArchive({{root + "x/1", EntryContent(padded, {})},
                                        {root + "x/2", EntryContent(emptyBank, {})},
                                        {root + "x/3", EntryContent(Preset("B", "Bare"), {{"bare.wav", "data"}})}});
  std::vector<PresetData> imported;
  std::vector<PresetDataId> failed;
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();

  EXPECT_TRUE(ImportFile(zip, imported, failed));

  ASSERT_EQ(imported.size(), 2u);
  EXPECT_EQ(imported[0].mId.mPack, "A bank name that is far ");
  EXPECT_EQ(imported[0].mId.mName, "Lead");
  EXPECT_EQ(imported[1].mId.mName, "Bare"); // imported, its file skipped
  EXPECT_TRUE(log.Contains("Additional file: bare.wav has an empty parent directory"));
  EXPECT_FALSE(fs::exists(Samples() + "/bare.wav"));
}

TEST_F(PresetExchangeTest, ImportRefusesWhatIsNotARegularFile) {
  std::vector<PresetData> imported;
  std::vector<PresetDataId> failed;
  Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
  const auto& log = scopedLog.Capture();
  EXPECT_FALSE(ImportFile(mTemp.Path(), imported, failed));
  EXPECT_TRUE(log.Contains("can only import regular files : " + mTemp.Path()));
}

TEST_F(PresetExchangeTest, HostileArchivesWriteNothingOutsideTheirFolders) {
  const std::string root = GetInstrumentName(52) + "/User/B/";
  mTemp.MakeDir("outside");
  fs::create_directories(Samples());
  fs::create_symlink(mTemp / "outside", Samples() + "/link");
  std::string withNul = "dir/a";
  withNul += '\0';
  withNul += "b";

  // Each preset's file is refused, so its identity goes to the failed list.
  struct Case {
    std::string label;
    PresetData preset;
    std::vector<FileToImport> files;
  };
  const std::vector<Case> cases = {
      {"absolute", Preset("B", "Abs"), {{mTemp / "outside/abs.wav", "x"}}},
      {"climb", Preset("B", "Climb"), {{"a/../../outside/climb.wav", "x"}}},
      {"symlink", Preset("B", "Link"), {{"link/through.wav", "x"}}},
      {"backslash", Preset("B", "Back"), {{"kit\\evil.wav", "x"}}},
      {"nul", Preset("B", "Nul"), {{withNul, "x"}}},
  };
  for (const Case& c : cases) {
    const std::string zip = CraftArchive({{root + c.label, EntryContent(c.preset, c.files)}});
    std::vector<PresetData> imported;
    std::vector<PresetDataId> failed;
    Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
    const auto& log = scopedLog.Capture();
    EXPECT_TRUE(ImportFile(zip, imported, failed)) << c.label;
    EXPECT_TRUE(imported.empty()) << c.label;
    ASSERT_EQ(failed.size(), 1u) << c.label;
    EXPECT_EQ(failed[0].mName, c.preset.mId.mName);
    EXPECT_TRUE(log.Contains("Couldn't import additional file: ")) << c.label;
  }

  // Names that would become more than one path component.
  for (const auto& [bank, name] : std::vector<std::pair<std::string, std::string>>{
           {"..", "P"}, {"B", "a/b"}, {".", "P"}, {"B", ".."}}) {
    const std::string zip = CraftArchive({{root + "n", EntryContent(Preset(bank, name), {{"ok/f.wav", "x"}})}});
    std::vector<PresetData> imported;
    std::vector<PresetDataId> failed;
    Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
    const auto& log = scopedLog.Capture();
    EXPECT_FALSE(ImportFile(zip, imported, failed)) << bank << " " << name;
    EXPECT_TRUE(imported.empty());
    EXPECT_TRUE(log.Contains("Couldn't import file: "));
  }

  // Broken containers and entries.
  std::vector<PresetData> reference = {Preset("B", "Good")};
  ASSERT_TRUE(Export(mTemp / "good.zip", reference, {}, Images()).first);
  const std::string whole = TempDir::Read(mTemp / "good.zip");
  const std::string truncated = mTemp.Write("truncated.zip", whole.substr(0, whole.size() - 10));
  const std::string garbled = CraftArchive({{root + "garbled", "22 serialization::archive 10 garbage"}});
  for (const std::string& zip : {truncated, garbled}) {
    std::vector<PresetData> imported;
    std::vector<PresetDataId> failed;
    Norvane::Test::ScopedConsoleLog scopedLog(kStoreLogConf);
    const auto& log = scopedLog.Capture();
    EXPECT_FALSE(ImportFile(zip, imported, failed)) << zip;
    EXPECT_TRUE(imported.empty());
    EXPECT_TRUE(log.Contains("Couldn't import file: ")) << zip;
  }

  EXPECT_TRUE(fs::is_empty(mTemp / "outside"));
  EXPECT_FALSE(fs::exists(Samples() + "/kit\\evil.wav"));
  EXPECT_FALSE(fs::exists(mTemp / "ok"));
}

TEST_F(PresetExchangeTest, ACallbackRedirectionIsCheckedToo) {
  const std::string zip =
      CraftArchive({{"x/User/B/P", EntryContent(Preset("B", "P"), {{"kit/ok.wav", "x"}, {"kit/two.wav", "y"}})}});
  std::vector<PresetData> imported;
  std::vector<PresetDataId> failed;
  auto redirect = [](PresetData&, std::vector<FileToImport>& files) { files[1].mPath = "../escape.wav"; };
  EXPECT_TRUE(ImportFile(zip, imported, failed, redirect));
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_FALSE(fs::exists(mTemp / "escape.wav"));
  EXPECT_EQ(TempDir::Read(Samples() + "/kit/ok.wav"), "x");
}

TEST_F(PresetExchangeTest, ManagerExportTakesTheLiveValuesOfTheCurrentPreset) {
  juce::MessageManager::getInstance();
  {
    StoreManager manager(mTemp);
    manager.mCurrentPreset = Preset("B", "Live");
    std::vector<PresetData> presets = {Preset("B", "Other"), Preset("B", "Live")};
    ASSERT_TRUE(manager.ExportPresets(mTemp / "m.zip", presets).first);
    EXPECT_FLOAT_EQ(presets[1].mValues.at("Key0"), 0.5f);
    EXPECT_EQ(presets[0].mValues.count("Key0"), 0u);
  }
  juce::MessageManager::deleteInstance();
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Test
