// The database file the model settles on construction: a fresh file, the version rules and the
// odd shapes of the creation texts.

#include "jucenorvanelib/src/PresetBrowser/PresetDatabaseSchema.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using Test::ScopedConsoleLog;

const std::vector<std::string> kProduct = {"Lumitone"};

std::string Tables(const std::string& file) {
  return Scalar(file, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
                      "ORDER BY name)");
}

std::string TableCount(const std::string& file) {
  return Scalar(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
}

std::string IndexCount(const std::string& file) {
  return Scalar(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'");
}

TEST_F(SqliteTest, AFreshFileGetsTheWholeSchemaAtVersionFifty) {
  const std::string file = mTemp / "db.db3";
  ScopedConsoleLog log(kDatabaseLog);
  { PresetBrowserModel model(file, kProduct); }
  EXPECT_EQ(Scalar(file, "PRAGMA user_version"), "50");
  EXPECT_EQ(Scalar(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(TableCount(file), "28");
  EXPECT_EQ(IndexCount(file), "6");
  EXPECT_EQ(Scalar(file, "SELECT group_concat(value) FROM Booleans"), "0,1");
  EXPECT_EQ(Scalar(file, "SELECT name || '/' || version || '/' || category_id FROM Instruments WHERE key_id = 52"),
            "Lumitone/1/5");

  // Created once, in order, with the short name for the songs table.
  std::vector<std::string> created;
  for (const auto& line : log.Capture().Lines())
    if (auto at = line.find("Creating table "); at != std::string::npos)
      created.push_back(line.substr(at + 15, line.find(" : ", at) - at - 15));
  ASSERT_EQ(created.size(), 28u);
  EXPECT_EQ(created[0], "Status");
  EXPECT_EQ(created[1], "Booleans");
  EXPECT_EQ(created[23], "Songs");
  EXPECT_FALSE(log.Capture().Contains("Creating table Playlist_Songs"));
  EXPECT_FALSE(log.Capture().Contains("Tables not created correctly"));
}

TEST_F(SqliteTest, CreationTextsKeepTheirDefaultsAndCanRunTwice) {
  const std::string file = mTemp / "db.db3";
  { PresetBrowserModel model(file, kProduct); }
  RunSql(file, PresetDatabaseSchema::CreateBooleansTable);
  EXPECT_EQ(Scalar(file, "SELECT group_concat(value) FROM Booleans"), "0,1");

  RunSql(file, "INSERT INTO Preset_Id (name, instrument_key, sound_designer, pack, file_path, time_last_save) "
               "VALUES ('p', 52, 0, 0, '/x.preset', '0')");
  EXPECT_EQ(Query(file, "SELECT instrument_variation_key_id, instrument_variation_part1_key_id, "
                        "instrument_variation_part2_key_id, featured_idx, subtype_v2, artist FROM Preset_Id"),
            (Rows{{"1", "1", "1", "10000", "0", "0"}}));
  // The tab characters of the text are part of the stored schema.
  EXPECT_NE(Scalar(file, "SELECT sql FROM sqlite_master WHERE name = 'Preset_Id'").find("`name`\tTEXT NOT NULL"),
            std::string::npos);
}

// What a file holds before the model opens it, and what it holds after.
TEST_F(SqliteTest, TheStoredVersionDecidesWhatHappensToAFile) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    std::function<void(const std::string&, const ::Norvane::Test::LogCapture&)> check;
  };
  const Case cases[] = {
      {"49 with tables of its own: emptied, compacted and rebuilt",
       [](const std::string& f) {
         RunSql(f, "CREATE TABLE Old (x); CREATE TABLE \"a; b\" (y); CREATE INDEX old_x ON Old(x); "
                   "CREATE TABLE Packs (key_id INTEGER PRIMARY KEY, name TEXT); INSERT INTO Packs VALUES (1, 'kept?'); "
                   "PRAGMA user_version = 49;");
       },
       [](const std::string& f, const ::Norvane::Test::LogCapture& log) {
         EXPECT_EQ(Scalar(f, "PRAGMA user_version"), "50");
         EXPECT_EQ(TableCount(f), "28");
         EXPECT_EQ(IndexCount(f), "6");
         EXPECT_EQ(Tables(f).find("Old"), std::string::npos);
         EXPECT_EQ(Tables(f).find("a; b"), std::string::npos);
         EXPECT_EQ(Scalar(f, "SELECT COUNT(*) FROM Packs"), "0");
         EXPECT_TRUE(log.Contains("DROP TABLE \"a; b\""));
         EXPECT_TRUE(log.Contains("DROP INDEX \"old_x\""));
         EXPECT_TRUE(log.Contains("[execute] VACUUM"));
         EXPECT_FALSE(log.Contains("Database was not cleaned correctly."));
       }},
      {"50 with its tables dropped by hand: recreated",
       [](const std::string& f) { RunSql(f, "PRAGMA user_version = 50;"); },
       [](const std::string& f, const ::Norvane::Test::LogCapture& log) {
         EXPECT_EQ(TableCount(f), "28");
         EXPECT_TRUE(log.Contains("Creating table Status : "));
       }},
      {"51: untouched",
       [](const std::string& f) {
         RunSql(f, "CREATE TABLE Future (x); INSERT INTO Future VALUES (5); PRAGMA user_version = 51;");
       },
       [](const std::string& f, const ::Norvane::Test::LogCapture& log) {
         EXPECT_EQ(Scalar(f, "PRAGMA user_version"), "51");
         EXPECT_EQ(Tables(f), "Future");
         EXPECT_FALSE(log.Contains("Creating table"));
         EXPECT_FALSE(log.Contains("EmptyDatabase"));
       }},
      {"0 with the tables present: the texts without IF NOT EXISTS fail, the rows stay",
       [](const std::string& f) {
         { PresetBrowserModel model(f, kProduct); }
         RunSql(f, "INSERT INTO Packs (name, factory) VALUES ('Mine', 0); PRAGMA user_version = 0;");
       },
       [](const std::string& f, const ::Norvane::Test::LogCapture& log) {
         EXPECT_EQ(Scalar(f, "PRAGMA user_version"), "50");
         EXPECT_EQ(Scalar(f, "SELECT name FROM Packs"), "Mine");
         EXPECT_TRUE(log.Contains("(table `Preset_Tags` already exists): CREATE TABLE `Preset_Tags`"));
         EXPECT_TRUE(log.Contains("(index pid_instkey already exists): CREATE INDEX pid_instkey"));
         EXPECT_TRUE(log.Contains("(index charac_type_name already exists): CREATE INDEX charac_type_name"));
         EXPECT_FALSE(log.Contains("EmptyDatabase"));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = mTemp / ("v" + std::to_string(n++) + ".db3");
    c.prepare(file);
    ScopedConsoleLog log(kDatabaseLog);
    { PresetBrowserModel model(file, kProduct); }
    c.check(file, log.Capture());
  }
}

TEST_F(SqliteTest, WithoutTheLibraryTheModelComesUpAndAnswersNothing) {
  PlaceLibrary(LUMI_FAKE_SQLITE_NOSTEP);
  Database::SetSystemLibraryName("");
  const std::string file = mTemp / "sub/../db.db3";
  PresetBrowserModel model(file, kProduct);
  EXPECT_FALSE(model.GetDatabase().IsLoaded());
  EXPECT_EQ(model.GetDatabaseFolder(), std::filesystem::canonical(mTemp.Path()).generic_string());
  EXPECT_EQ(model.GetTypeKey("Bass"), "");
  EXPECT_EQ(model.GetOrAddPackKey("B", false), 0);
  EXPECT_TRUE(model.LoadReferenceKeys().mPacks.empty());
  EXPECT_FALSE(std::filesystem::exists(mTemp / "db.db3"));
}

TEST_F(SqliteTest, TheModelKeepsTheCurrentPresetAndTheResults) {
  PresetBrowserModel model(mTemp / "db.db3", kProduct);
  auto& results = model.GetResults();
  for (int i = 0; i < 5; ++i) {
    PresetResultRow row;
    PresetDataId header;
    header.mName = "p" + std::to_string(i);
    header.mInstrument = 52;
    row.Set(header, i + 1, "/presets/p" + std::to_string(i), false, false);
    results.push_back(row);
  }
  EXPECT_EQ(model.GetResultPaths({2, -1, 9, 0}), (std::vector<std::string>{"/presets/p2", "/presets/p0"}));

  model.SetPendingIndex(3);
  EXPECT_EQ(model.TakePendingSelection(), 3);
  EXPECT_EQ(model.GetCurrentHeader().mName, "p3");
  EXPECT_EQ(model.GetCurrentPath(), "/presets/p3");
  model.SetPendingIndex(7);
  EXPECT_EQ(model.TakePendingSelection(), -1);
  EXPECT_EQ(model.GetCurrentIndex(), 3);
  EXPECT_EQ(model.GetPendingIndex(), -1);
  EXPECT_EQ(model.TakePendingSelection(), 3);

  PresetDataId none; // instrument 0 never becomes current
  model.SetCurrentHeader(none, "/x", 1);
  EXPECT_EQ(model.GetCurrentIndex(), 3);
  model.SetCurrentHeader(results[1], "", 1);
  EXPECT_EQ(model.GetCurrentIndex(), -1);
  EXPECT_EQ(model.GetCurrentPath(), "");
  model.SetPendingIndex(2);
  model.ClearResults();
  EXPECT_TRUE(model.GetResults().empty());
  EXPECT_EQ(model.GetPendingIndex(), -1);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
