// Preset rows, characteristic links, metadata, the featured order and the model's lookups,
// checked in the database file.

#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using Test::ScopedConsoleLog;

PresetDataId Header(const std::string& name, const std::string& bank = "Bank") {
  PresetDataId header;
  header.mName = name;
  header.mPack = bank;
  header.mInstrument = 52;
  header.mAuthor = "Designer";
  header.mType = "Bass";
  header.mSubtype = "Sub Bass";
  return header;
}

class PresetRows : public ModelTest {
protected:
  std::string Column(const std::string& column, const std::string& key) {
    return Scalar(mFile, "SELECT " + column + " FROM Preset_Id WHERE key_id = " + key);
  }
  int Insert(const std::string& name, const std::string& path) {
    return mModel->InsertPresetRow(Header(name), 0, 0, 0, 52, 0, 0, 0, path, "", 1, "0", false, {}, 0, false, 0, 0, 0,
                                   0, "", "", "");
  }
};

TEST_F(PresetRows, AddOrUpdateKeepsOneRowItsKeyAndTheStoredHiddenFlag) {
  const std::string path = "/presets/Lumitone/User/Bank/P";
  const int key = mModel->AddOrUpdatePreset(Header("P"), path, 10);
  ASSERT_GT(key, 0);
  RunSql(mFile, "UPDATE Preset_Id SET hide_in_browser = 1");

  PresetDataId changed = Header("P");
  changed.mComment = "second";
  EXPECT_EQ(mModel->AddOrUpdatePreset(changed, path, 20), key);
  EXPECT_EQ(Count("Preset_Id"), "1");
  EXPECT_EQ(Column("hide_in_browser", std::to_string(key)), "1");
  EXPECT_EQ(Column("comment", std::to_string(key)), "second");
  EXPECT_EQ(Column("time_last_save", std::to_string(key)), "20");
}

TEST_F(PresetRows, InsertingAStoredPathAgainReplacesTheRowUnderANewKey) {
  const int first = Insert("A", "/presets/x");
  const int second = Insert("B", "/presets/x");
  EXPECT_NE(first, second);
  EXPECT_EQ(Count("Preset_Id"), "1");
  EXPECT_EQ(Column("name", std::to_string(second)), "B");
}

TEST_F(PresetRows, QuotedTextsAreStoredWithOneQuoteAndFoundAgain) {
  PresetDataId header = Header("O'Hara", "O'Hara");
  header.mAuthor = "O'Hara";
  header.mComment = "O'Hara";
  header.mCharacteristics = {{"Genre", {"O'Hara"}}};
  header.mMetadata = {{"O'Hara", "O'Hara"}};
  const int key = mModel->AddOrUpdatePreset(header, "/presets/O'Hara", 1);
  mModel->LinkPresetToCharacteristics(header.mCharacteristics, std::to_string(key), mModel->GetCharacteristicKeys());

  const std::string k = std::to_string(key);
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"name", "SELECT name FROM Preset_Id WHERE key_id = " + k},
      {"bank", "SELECT p.name FROM Packs p INNER JOIN Preset_Id pi ON pi.pack = p.key_id WHERE pi.key_id = " + k},
      {"designer", "SELECT s.name FROM Sound_Designers s INNER JOIN Preset_Id pi ON pi.sound_designer = s.key_id"},
      {"comment", "SELECT comment FROM Preset_Id WHERE key_id = " + k},
      {"characteristic", "SELECT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
                         "pc.characteristic_key = c.key_id WHERE pc.preset_key = " +
                             k},
      {"metadata name", "SELECT name FROM Preset_Metadata WHERE preset_key = " + k},
      {"metadata value", "SELECT value FROM Preset_Metadata WHERE preset_key = " + k},
      {"path", "SELECT file_path FROM Preset_Id WHERE key_id = " + k},
  };
  for (const auto& [what, sql] : stored)
    EXPECT_EQ(Scalar(mFile, sql), what == "path" ? "/presets/O'Hara" : "O'Hara") << what;

  EXPECT_TRUE(mModel->PresetExistsInBank(header, true));
  EXPECT_EQ(mModel->GetPresetPathInBank(header, false), "/presets/O'Hara");
  EXPECT_EQ(mModel->GetPresetKeyFromPath("/presets/O'Hara"), k);
  EXPECT_EQ(mModel->GetPackKey("O'Hara", false), Scalar(mFile, "SELECT key_id FROM Packs WHERE name = 'O''Hara'"));
}

TEST_F(PresetRows, AMissingCharacteristicStopsTheLinksAtItsType) {
  mModel->AddCharacteristics(std::map<std::string, std::vector<std::string>>{{"A", {"x"}}, {"C", {"z"}}});
  const int key = Insert("P", "/presets/p");
  ScopedConsoleLog log(kDatabaseLog);
  mModel->LinkPresetToCharacteristics({{"A", {"x"}}, {"B", {"unknown"}}, {"C", {"z"}}}, std::to_string(key),
                                      mModel->GetCharacteristicKeys());
  EXPECT_TRUE(log.Capture().Contains("Some characteristics are missing in the database"));
  EXPECT_EQ(Scalar(mFile, "SELECT GROUP_CONCAT(c.name) FROM Preset_Characteristics pc INNER JOIN Characteristics c "
                          "ON c.key_id = pc.characteristic_key"),
            "x");
}

TEST_F(PresetRows, KeysThatAreNoDecimalIntegersNeverReachTheStatement) {
  const int key = Insert("P", "/presets/p");
  ScopedConsoleLog log(kDatabaseLog);
  for (const std::string bad : {"1 OR 1=1", "", "1;DROP TABLE Preset_Id", "0x1", "99999999999999999999"})
    mModel->DeletePresetRows(bad, true);
  mModel->UpdatePresetRow("1 OR 1=1", "", false, "", 5, "0", "", "", "", "", "", "X", "", false, false, false, 52, "",
                          0, 0, 0, 0, "", "", {}, false);
  mModel->SetPresetsFavorite({std::to_string(key), "1) OR (1=1"}, true);
  EXPECT_EQ(Count("Preset_Id"), "1");
  EXPECT_EQ(Column("name", std::to_string(key)), "P");
  EXPECT_EQ(Column("favorite", std::to_string(key)), "0");
  EXPECT_TRUE(log.Capture().Contains("key is not a decimal integer"));

  mModel->DeletePresetRows(std::to_string(key), true);
  EXPECT_EQ(Count("Preset_Id"), "0");
}

// ---------------------------------------------------------------------------------------------
// Featured presets

class FeaturedPresets : public PresetRows {
protected:
  void WriteFeatured(const std::string& items) {
    mTemp.MakeDir("Lumitone");
    mTemp.Write("Lumitone/presets.featured.xml", "<rootnode>" + items + "</rootnode>");
  }
  std::string Path(const std::string& name) { return mModel->GetDatabaseFolder() + "/Lumitone/" + name; }
  std::string FeaturedOf(int key) {
    return Scalar(mFile, "SELECT featured_idx FROM Featured WHERE instrument_key = 52 AND preset_key = " +
                             std::to_string(key));
  }
};

TEST_F(FeaturedPresets, TheFirstItemGetsTheHighestNumber) {
  const int a = Insert("A", Path("A"));
  const int b = Insert("B", Path("B"));
  const int c = Insert("C", Path("C"));
  WriteFeatured(R"(<item path="/Lumitone/A"/><other path="/Lumitone/B"/><item path="/Lumitone/B"/>)"
                R"(<item path="/Lumitone/C"/>)");
  ASSERT_TRUE(mModel->ImportFeaturedPresets(52));
  EXPECT_EQ(FeaturedOf(c), "1");
  EXPECT_EQ(FeaturedOf(b), "2");
  EXPECT_EQ(FeaturedOf(a), "3");
}

TEST_F(FeaturedPresets, AMissingItemUsesUpItsNumberAndLogsUnlessIgnored) {
  const struct {
    const char* mAttribute;
    bool mLogged;
  } cases[] = {{"", true},
               {R"( ignore-not-existing="false")", true},
               {R"( ignore-not-existing="true")", false},
               {R"( ignore-not-existing="1")", false}};
  const int a = Insert("A", Path("A"));
  const int c = Insert("C", Path("C"));
  for (const auto& entry : cases) {
    WriteFeatured(R"(<item path="/Lumitone/A"/><item path="/Lumitone/Gone")" + std::string(entry.mAttribute) +
                  R"(/><item path="/Lumitone/C"/>)");
    ScopedConsoleLog log(kDatabaseLog);
    ASSERT_TRUE(mModel->ImportFeaturedPresets(52));
    EXPECT_EQ(log.Capture().Contains("Preset " + Path("Gone") + " from presets.featured.xml not found in db."),
              entry.mLogged)
        << entry.mAttribute;
    EXPECT_EQ(FeaturedOf(c), "1");
    EXPECT_EQ(FeaturedOf(a), "3");
  }
}

TEST_F(FeaturedPresets, WithoutAFileTheOldRowsStay) {
  const int a = Insert("A", Path("A"));
  WriteFeatured(R"(<item path="/Lumitone/A"/>)");
  ASSERT_TRUE(mModel->ImportFeaturedPresets(52));
  std::filesystem::remove(mTemp / "Lumitone/presets.featured.xml");
  EXPECT_FALSE(mModel->ImportFeaturedPresets(52));
  EXPECT_EQ(FeaturedOf(a), "1");
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST_F(PresetRows, LookupsChangeAndFindExactlyWhatTheyName) {
  std::vector<int> keys;
  for (int i = 0; i < 8; ++i)
    keys.push_back(Insert("P" + std::to_string(i), "/presets/p" + std::to_string(i)));
  ASSERT_EQ(keys[7], 8);
  mModel->SetPresetsFavorite({"3", "7"}, true);
  EXPECT_EQ(Scalar(mFile, "SELECT GROUP_CONCAT(key_id) FROM Preset_Id WHERE favorite = 1"), "3,7");
  mModel->SetPresetFavorite("3", false);
  EXPECT_EQ(Scalar(mFile, "SELECT GROUP_CONCAT(key_id) FROM Preset_Id WHERE favorite = 1"), "7");

  // Used subtypes of the type and the built-in ones, once each, in byte order.
  PresetDataId used = Header("U");
  used.mSubtype = "Zed Bass";
  mModel->AddOrUpdatePreset(used, "/presets/u", 1);
  PresetDataId builtIn = Header("V");
  builtIn.mSubtype = "Sub Bass";
  mModel->AddOrUpdatePreset(builtIn, "/presets/v", 1);
  EXPECT_EQ(mModel->GetSubtypesOfType("Bass", 52),
            (std::vector<std::string>{"Bass Line", "Hard Bass", "Plucked Bass", "Soft Bass", "Sub Bass", "Zed Bass"}));
  EXPECT_EQ(mModel->GetSubtypesOfType("Nothing", 52), std::vector<std::string>());

  // The normalised root's length is cut, whether or not the path lies below it.
  const std::string root = mModel->GetDatabaseFolder();
  EXPECT_EQ(mModel->ToPresetsRelativePath(root + "/Lumitone/User/B/./P"), "/Lumitone/User/B/P");
  const std::string outside = "/" + std::string(root.size() - 1, 'o') + "/tail";
  EXPECT_EQ(mModel->ToPresetsRelativePath(outside), "/tail");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
