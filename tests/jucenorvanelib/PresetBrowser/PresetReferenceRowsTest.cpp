// Instruments, variations, status rows and the reference tables of the model, checked in the file.

#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "basictools/CException.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using Test::ScopedConsoleLog;

using ReferenceRows = ModelTest;

// A catalogue with a few made-up entries: 7 with three variations, 8 whose name and variation
// names hold quotes, 9 of major version 0.
class InjectedCatalogue {
public:
  InjectedCatalogue() {
    std::copy(InstrumentCatalogue.begin(), InstrumentCatalogue.end(), mEntries.begin());
    mEntries[7] = {"Seven", 1, 2, "", "seven", "seven"};
    mEntries[8] = {"O'Clock", 2, 3, "", "oclock", "oclock"};
    mEntries[9] = {"Zero", 0, 3, "", "zero", "zero"};
    mVariations[7] = {"Model", {"One", "Two", "Three"}, true};
    mVariations[8] = {"Model", {"it's", "isn't"}, false};
    mScope.emplace(CatalogueTables{mEntries, &mVariations, &mAliases});
  }

private:
  std::array<InstrumentEntry, kInstrumentCount> mEntries{};
  std::map<int32_t, ProductVariation> mVariations;
  std::map<int32_t, std::string> mAliases;
  std::optional<ScopedCatalogueTables> mScope;
};

TEST_F(ReferenceRows, NamesGetOneKeyEachAndKeepTheirQuotes) {
  const int user = mModel->GetOrAddPackKey("B", false);
  EXPECT_NE(user, 0);
  EXPECT_EQ(mModel->GetOrAddPackKey("B", false), user);
  const int factory = mModel->GetOrAddPackKey("B", true);
  EXPECT_NE(factory, 0);
  EXPECT_NE(factory, user);
  EXPECT_EQ(mModel->GetOrAddPackKey("", true), 0);

  const int designer = mModel->GetOrAddSoundDesignerKey("O'Brien");
  EXPECT_NE(designer, 0);
  EXPECT_EQ(mModel->GetOrAddSoundDesignerKey("O'Brien"), designer);
  EXPECT_EQ(Scalar(mFile, "SELECT name FROM Sound_Designers"), "O'Brien");
  EXPECT_NE(mModel->GetOrAddArtistKey("Ann's"), 0);
  const int type = mModel->GetOrAddTypeKey("Bass'n");
  EXPECT_EQ(mModel->GetTypeKey("Bass'n"), std::to_string(type));
  const int subtype = mModel->GetOrAddSubtypeKey("Sub'", "Bass'n");
  EXPECT_NE(subtype, 0);
  EXPECT_EQ(mModel->GetOrAddSubtypeKey("Sub'", "Bass'n"), subtype);

  // A subtype under an unregistered type is not stored.
  EXPECT_EQ(mModel->GetOrAddSubtypeKey("Orphan", "Nothing"), 0);
  mModel->AddSubtypes({{"Orphan", "Nothing"}});
  mModel->AddSubtypes({{"Other", "Nothing"}, {"Deep", "Bass'n"}});
  EXPECT_EQ(Query(mFile, "SELECT name, type_key FROM Subtypes_V2 ORDER BY key_id"),
            (Rows{{"Sub'", std::to_string(type)}, {"Deep", std::to_string(type)}}));

  const ReferenceKeyCache cache = mModel->LoadReferenceKeys();
  EXPECT_EQ(cache.mPacks.at({"B", false}), user);
  EXPECT_EQ(cache.mPacks.at({"B", true}), factory);
  EXPECT_EQ(cache.mSoundDesigners.at("O'Brien"), designer);
  EXPECT_EQ(cache.mSubtypes.at({"Sub'", type}), subtype);
  EXPECT_EQ(cache.mTypes.at("Bass'n"), type);
}

TEST_F(ReferenceRows, BulkInsertsSendOneStatementAndSkipWhatIsEmpty) {
  ScopedConsoleLog log(kDatabaseLog);
  mModel->AddArtists({""});
  EXPECT_FALSE(log.Capture().Contains("INTO Artists"));
  EXPECT_EQ(Count("Artists"), "0");
  mModel->AddSoundDesigners({""});
  EXPECT_EQ(Query(mFile, "SELECT name FROM Sound_Designers"), (Rows{{""}}));

  mModel->AddArtists({"", "Z'z", "A"});
  mModel->AddPacks({{"P'1", true}, {"P'1", false}});
  mModel->AddTypesV2({"Lead", "Pad"});
  mModel->AddTypes({"Old'"});
  mModel->AddCharacteristics(
      std::map<std::string, std::vector<std::string>>{{"Genres", {"Rock", "Pop"}}, {"Empty", {}}});
  mModel->AddCharacteristics(std::map<std::string, std::set<std::string>>{{"Styles", {"Rock", "Soft'"}}});
  EXPECT_EQ(Query(mFile, "SELECT name FROM Artists ORDER BY name"), (Rows{{"A"}, {"Z'z"}}));
  EXPECT_EQ(Count("Packs"), "2");
  EXPECT_EQ(Scalar(mFile, "SELECT group_concat(name) FROM Types_V2"), "Lead,Pad");
  EXPECT_EQ(Scalar(mFile, "SELECT name FROM Types"), "Old'");
  EXPECT_EQ(Scalar(mFile, "SELECT group_concat(name) FROM Characteristics_Types"), "Genres,Styles");
  // A characteristic name keeps its first type.
  const auto keys = mModel->GetCharacteristicKeys();
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys.count({"Rock", "Genres"}));
  EXPECT_TRUE(keys.count({"Soft'", "Styles"}));
  EXPECT_EQ(mModel->GetCharacteristicTypeKey("Missing"), "");

  mModel->DeleteUnusedRows("Artists", "artist", "Preset_Id", "name != 'A'", "");
  EXPECT_EQ(Query(mFile, "SELECT name FROM Artists"), (Rows{{"A"}}));
}

TEST_F(ReferenceRows, InstrumentsRegisterTheKnownAndLogTheRest) {
  ScopedConsoleLog log(kDatabaseLog);
  mModel->AddInstruments({"Lumitone", "Nope"});
  EXPECT_EQ(mModel->GetInstrumentKeys(), (std::vector<std::string>{"52"}));
  EXPECT_EQ(Query(mFile, "SELECT key_id, name, display_name, version, category_id FROM Instruments"),
            (Rows{{"52", "Lumitone", "Lumitone", "1", "5"}}));
  EXPECT_TRUE(log.Capture().Contains("No valid instrument id found for instrument: Nope"));

  InjectedCatalogue catalogue;
  mModel->AddInstruments({"O'Clock2"});
  EXPECT_EQ(Scalar(mFile, "SELECT name || '/' || version FROM Instruments WHERE key_id = 8"), "O'Clock2/2");
  try {
    mModel->AddInstruments({"Zero"});
    ADD_FAILURE() << "no error";
  } catch (const CException& error) {
    EXPECT_EQ(std::string(error.what()).rfind("ERROR: Instrument major version will never be 0", 0), 0u);
  }
}

TEST_F(ReferenceRows, VariationKeys) {
  InjectedCatalogue catalogue;
  {
    ScopedConsoleLog log(kDatabaseLog);
    EXPECT_EQ(mModel->GetVariationKey(5, 7, true), 1);
    EXPECT_EQ(mModel->GetVariationKey(-1, 7, false), 1);
    EXPECT_FALSE(log.Capture().Contains("[execute]"));
  }
  // Registered on the first call, found on the next.
  EXPECT_EQ(mModel->GetVariationKey(1, 7, true), 0);
  const int two = mModel->GetVariationKey(1, 7, true);
  EXPECT_NE(two, 0);
  EXPECT_EQ(mModel->GetVariationKey(1, 7, false), two);
  // Without a list every index is variation 0, named after the instrument.
  EXPECT_EQ(mModel->GetVariationKey(4, 52, true), 0);
  EXPECT_EQ(Scalar(mFile, "SELECT name FROM Variations WHERE instrument_id = 52"), "Lumitone");
  EXPECT_EQ(mModel->GetVariationKey(0, 52, false), mModel->GetVariationKey(9, 52, false));

  mModel->AddInstrumentRows({7, 8});
  EXPECT_EQ(Query(mFile, "SELECT name, display_name FROM Variations WHERE instrument_id = 8 ORDER BY variation_idx"),
            (Rows{{"it's", "it's"}, {"isn't", "isn't"}}));
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Variations WHERE instrument_id = 7"), "3");
  EXPECT_EQ(Scalar(mFile, "SELECT name FROM Instruments WHERE key_id = 8"), "O'Clock");

  // A variation renamed in the table is renamed in place.
  RunSql(mFile, "UPDATE Variations SET name = 'Old' WHERE key_id = " + std::to_string(two));
  EXPECT_EQ(mModel->GetVariationKey(1, 7, true), two);
  EXPECT_EQ(Scalar(mFile, "SELECT name FROM Variations WHERE key_id = " + std::to_string(two)), "Two");
}

TEST_F(ReferenceRows, StatusRows) {
  std::string value = "1";
  uint64_t stamp = 99;
  EXPECT_EQ(mModel->ExchangeStatus(value, stamp), SQLITE_OK);
  EXPECT_EQ(value, "");
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(Scalar(mFile, "SELECT value FROM Status WHERE name = 'DBUpdate'"), "1");
  value = "0";
  EXPECT_EQ(mModel->ExchangeStatus(value, stamp), SQLITE_OK);
  EXPECT_EQ(value, "1");
  EXPECT_GT(stamp, 1600000000u);

  EXPECT_EQ(mModel->SetStatus("it's", "can't"), SQLITE_OK);
  std::string read;
  EXPECT_EQ(mModel->GetStatus("it's", read, stamp), SQLITE_OK);
  EXPECT_EQ(read, "can't");
}

// A row handler that throws ends its query; the connection stays usable and closes cleanly.
TEST_F(ReferenceRows, AThrowingRowHandlerFailsItsQueryOnly) {
  RunSql(mFile, "INSERT INTO Status VALUES ('Broken', 'v', 'x')");
  ScopedConsoleLog log(kDatabaseLog);
  std::string value;
  uint64_t stamp = 0;
  EXPECT_EQ(mModel->GetStatus("Broken", value, stamp), SQLITE_ABORT);
  EXPECT_TRUE(log.Capture().Contains("[execute] PREVIOUS CMD THROW"));
  EXPECT_EQ(mModel->SetStatus("After", "ok"), SQLITE_OK);
  EXPECT_EQ(mModel->GetStatus("After", value, stamp), SQLITE_OK);
  EXPECT_EQ(value, "ok");
  mModel.reset();
  EXPECT_FALSE(log.Capture().Contains("Failed to close a database connection"));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
