// The browser's query texts, completed the way the browser completes them, run over a small set
// of presets: one without subtype or artist, one complete, one hidden.

#include "jucenorvanelib/src/PresetBrowser/PresetDatabaseQueries.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"
#include "jucenorvanelib/src/PresetBrowser/PresetCharacteristicTables.h"
#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

namespace Q = PresetDatabaseQueries;

struct Result {
  std::vector<int> mColumns;
  Rows mRows;
};

int Collect(void* context, int columns, char** values, char**) {
  auto* result = static_cast<Result*>(context);
  result->mColumns.push_back(columns);
  auto& row = result->mRows.emplace_back();
  for (int i = 0; i < columns; ++i)
    row.emplace_back(values[i] != nullptr ? values[i] : "<null>");
  return 0;
}

std::string Join(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (const auto& text : texts)
    joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

class QueryTexts : public SqliteTest {
protected:
  void SetUp() override {
    SqliteTest::SetUp();
    mModel.emplace(mTemp / "db.db3", std::vector<std::string>{"Lumitone"});
    mModel->AddInstrumentRows({52}); // variation 0 gets key 1, the Preset_Id default
    const std::string pack = std::to_string(mModel->GetOrAddPackKey("Bank", false));
    const std::string designer = std::to_string(mModel->GetOrAddSoundDesignerKey("Sam"));
    const std::string type = std::to_string(mModel->GetOrAddTypeKey("Pad"));
    const std::string subtype = std::to_string(mModel->GetOrAddSubtypeKey("Warm", "Pad"));
    const std::string artist = std::to_string(mModel->GetOrAddArtistKey("Ann"));
    auto insert = [&](const std::string& name, const std::string& sub, const std::string& art, int hidden) {
      Execute("INSERT INTO Preset_Id (name, type_v2, subtype_v2, instrument_key, sound_designer, pack, file_path, "
              "time_last_save, artist, hide_in_browser, comment) VALUES ('" +
              EscapeSqlQuotes(name) + "', " + type + ", " + sub + ", 52, " + designer + ", " + pack + ", '/p/" +
              EscapeSqlQuotes(name) + "', '0', " + art + ", " + std::to_string(hidden) + ", '')");
      return std::to_string(mModel->GetDatabase().ExecuteScalarInt("SELECT MAX(key_id) FROM Preset_Id"));
    };
    mBare = insert("Dawn", "0", "0", 0);
    mComplete = insert("Four o'clock", subtype, artist, 0);
    mHidden = insert("Ghost", "0", "0", 1);

    mModel->AddCharacteristics(std::map<std::string, std::vector<std::string>>{
        {"Characteristics", {"gamma", "Beta", FirstCharacteristicName, "alpha", "unused"}}});
    for (const auto& [name, preset] : std::vector<std::pair<std::string, std::string>>{
             {"gamma", mBare}, {"Beta", mComplete}, {FirstCharacteristicName, mComplete}, {"alpha", mHidden}})
      Execute("INSERT INTO Preset_Characteristics (preset_key, characteristic_key) SELECT " + preset +
              ", key_id FROM Characteristics WHERE name = '" + name + "'");
  }
  void TearDown() override {
    mModel.reset();
    SqliteTest::TearDown();
  }
  void Execute(const std::string& sql) { ASSERT_EQ(mModel->GetDatabase().Execute(sql), SQLITE_OK) << sql; }
  Result Run(const std::string& sql) {
    Result result;
    EXPECT_EQ(mModel->GetDatabase().Execute(sql, Collect, &result), SQLITE_OK) << sql;
    return result;
  }

  std::optional<PresetBrowserModel> mModel;
  std::string mBare, mComplete, mHidden;
};

TEST_F(QueryTexts, TheFilteredListShowsEveryVisiblePresetWithOuterJoins) {
  const std::string tail =
      Q::ListFrom + Q::FilterJoins + "52" + Q::AllowedJoin + " WHERE " + Q::VisibleCondition + " ORDER BY pi.name";
  EXPECT_EQ(Q::ListHead.rfind("SELECT DISTINCT(pi.key_id), pi.name AS pName,", 0), 0u);
  Result list = Run(Q::ListHead + tail);
  ASSERT_EQ(list.mRows.size(), 2u);
  EXPECT_EQ(list.mColumns, (std::vector<int>{27, 27}));
  EXPECT_EQ(list.mRows[0][1], "Dawn");
  EXPECT_EQ(list.mRows[0][8], "<null>");  // no subtype
  EXPECT_EQ(list.mRows[0][26], "<null>"); // no artist
  EXPECT_EQ(list.mRows[0][15], "<null>"); // not featured
  EXPECT_EQ(list.mRows[0][16], "1");      // is_allowed
  EXPECT_EQ(list.mRows[1][1], "Four o'clock");
  EXPECT_EQ(list.mRows[1][26], "Ann");

  Result search = Run(Q::ListHead + Q::SearchColumn("O'Clock") + tail);
  EXPECT_EQ(search.mColumns, (std::vector<int>{28, 28}));
  EXPECT_EQ(search.mRows[0][27], "<null>");
  EXPECT_EQ(search.mRows[1][27], "1");
  EXPECT_EQ(Q::SearchColumn(""), "");
}

TEST_F(QueryTexts, RowsAndSelectionsJoinSubtypesStrictly) {
  Result rows = Run(Q::RowsHead + Q::AllowedJoin + " WHERE " + Q::VisibleCondition);
  ASSERT_EQ(rows.mRows.size(), 1u);
  EXPECT_EQ(rows.mColumns[0], 18);
  EXPECT_EQ(rows.mRows[0][1], "Four o'clock");
  EXPECT_EQ(rows.mRows[0][14], "Warm");
  EXPECT_EQ(rows.mRows[0][15], "Ann");

  Result details = Run(Q::RowsHead + " WHERE pi.key_id = " + mComplete);
  EXPECT_EQ(details.mRows.size(), 1u);

  Result selection = Run(Q::RowsOfSelection + Join({mBare, mComplete, mHidden}, ",") + ")");
  ASSERT_EQ(selection.mRows.size(), 1u);
  EXPECT_EQ(selection.mColumns[0], 15);
  EXPECT_EQ(selection.mRows[0][6], "Ann");
}

TEST_F(QueryTexts, CharacteristicsListPutsTheFactoryNameFirst) {
  const std::string sql = Q::CharacteristicsHead + Q::CharacteristicsJoins + " WHERE i.key_id " +
                          (IsEffectInstrument(kProductInstrumentIndex) ? "" : " NOT") + " IN (" +
                          Join(GetEffectInstrumentIndices(), ",") + ")" + " ORDER BY c.name == '" +
                          FirstCharacteristicName + "' DESC, LOWER(c.name) ASC";
  Result list = Run(sql);
  std::vector<std::string> names;
  for (const auto& row : list.mRows)
    names.push_back(row[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Vintage Factory", "alpha", "Beta", "gamma"}));
  EXPECT_EQ(list.mRows[0][1], "Characteristics");

  Result one = Run(Q::CharacteristicsOfPreset + mComplete);
  EXPECT_EQ(one.mRows.size(), 2u);
  Result several =
      Run(Q::CharacteristicsOfSelection + "(" + Join({mBare, mComplete}, ", ") + ")" + " ORDER BY c.name ASC");
  EXPECT_EQ(several.mRows.size(), 3u);
  EXPECT_EQ(several.mRows[0][0], "Beta");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
