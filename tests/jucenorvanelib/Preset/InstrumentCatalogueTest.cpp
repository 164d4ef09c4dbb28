// Names, keys and part layout of the instrument catalogue, with the built-in tables and with
// injected rows.
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

const std::set<uint32_t> kKeysWithoutGeneration = {15, 22, 48, 60, 66, 71, 77, 78, 82, 84, 86, 96, 101};

// A copy of the built-in tables that a test may change before it installs them.
struct InjectedTables {
  std::array<InstrumentEntry, kInstrumentCount> mEntries = InstrumentCatalogue;
  std::map<int32_t, ProductVariation> mVariations = ProductVariations;
  std::map<int32_t, std::string> mAliases = DisplayNameAliases;
  CatalogueTables Tables() const { return {mEntries, &mVariations, &mAliases}; }
};

TEST(InstrumentCatalogue, LookupsOfTheBuiltInTable) {
  struct KeyCase {
    uint32_t index;
    bool withGeneration;
    std::string key;
  };
  for (const KeyCase& c : std::vector<KeyCase>{
           {52, true, "Lumitone"},
           {52, false, "Lumitone"},
           {0, true, ""},
           {0, false, ""},
           {105, true, ""},
           {4294967295u, true, ""},
           {1, true, "Sonvista"},
           {60, true, "Sonvista II"},
           {72, true, "Instrument Four2"}, // a later generation of index 4
           {72, false, "Instrument Four"},
       })
    EXPECT_EQ(GetInstrumentKey(c.index, c.withGeneration), c.key) << c.index << " " << c.withGeneration;

  EXPECT_EQ(GetInstrumentName(52), "Lumitone");
  EXPECT_EQ(GetInstrumentName(60), "Sonvista");
  EXPECT_EQ(GetInstrumentName(105), "");
  EXPECT_EQ(GetProductTitle(), "Lumitone");
  EXPECT_EQ(FindInstrumentIndexByKey("Lumitone"), 52u);
  EXPECT_EQ(FindInstrumentIndexByKey("No Such Instrument"), 0u);
  EXPECT_EQ(FindInstrumentIndexByKey(""), 0u);
  EXPECT_EQ(FindInstrumentIndexByKey("lumitone"), 0u);
  // A name shared by two generations finds the first.
  EXPECT_EQ(FindInstrumentIndexByName("Sonvista"), 1u);
  EXPECT_EQ(FindInstrumentIndexByName("Instrument Four"), 4u);
  EXPECT_EQ(FindInstrumentIndexByName("Nothing"), 0u);
  EXPECT_EQ(GetCatalogueTables().mEntries[52].mCategory, 5);
  EXPECT_EQ(GetCatalogueTables().mEntries[52].mGeneration, 1);
}

TEST(InstrumentCatalogue, EveryKeyIsUniqueAndFindsItsIndex) {
  std::set<std::string> keys;
  for (uint32_t index = 1; index < kInstrumentCount; ++index) {
    const std::string key = GetInstrumentKey(index, true);
    EXPECT_FALSE(key.empty()) << index;
    EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
    EXPECT_EQ(FindInstrumentIndexByKey(key), index) << key;
  }
  EXPECT_EQ(GetInstrumentName(1), GetInstrumentName(60));
}

TEST(InstrumentCatalogue, GenerationNumberFollowsTheFlagExceptForFixedFullNames) {
  InjectedTables injected;
  for (auto& entry : injected.mEntries) {
    entry.mName = "Probe";
    entry.mSuffix = " X";
    entry.mGeneration = 3;
  }
  injected.mEntries[30].mGeneration = 1;
  ScopedCatalogueTables scope(injected.Tables());
  for (uint32_t index = 1; index < kInstrumentCount; ++index) {
    const bool digit = index != 30 && !kKeysWithoutGeneration.contains(index);
    EXPECT_EQ(GetInstrumentKey(index, true), digit ? "Probe X3" : "Probe X") << index;
    EXPECT_EQ(GetInstrumentKey(index, false), "Probe X") << index;
  }
  EXPECT_EQ(GetInstrumentKey(0, true), "");
  EXPECT_EQ(FindInstrumentIndexByKey("Probe X3"), 1u);
  EXPECT_EQ(FindInstrumentIndexByKey("Probe X"), 15u);
}

TEST(InstrumentCatalogue, InjectedTablesEndWithTheirScope) {
  {
    InjectedTables injected;
    injected.mEntries[52].mName = "Other";
    ScopedCatalogueTables scope(injected.Tables());
    EXPECT_EQ(GetInstrumentKey(52, true), "Other");
    {
      InjectedTables inner;
      inner.mEntries[52].mName = "Inner";
      ScopedCatalogueTables nested(inner.Tables());
      EXPECT_EQ(GetInstrumentKey(52, true), "Inner");
    }
    EXPECT_EQ(GetInstrumentKey(52, true), "Other");
  }
  EXPECT_EQ(GetInstrumentKey(52, true), "Lumitone");
}

TEST(InstrumentCatalogue, EffectIndicesAreTheEffectCategoryRowsInAscendingOrder) {
  const std::vector<std::string> effects = GetEffectInstrumentIndices();
  // The effects whose presets the type upgrade knows.
  for (const int index : {24, 29, 30, 31, 32, 33, 40, 41, 42, 43, 44, 45, 46, 47, 49, 54, 55, 56, 61})
    EXPECT_NE(std::find(effects.begin(), effects.end(), std::to_string(index)), effects.end()) << index;
  EXPECT_TRUE(std::is_sorted(effects.begin(), effects.end(),
                             [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
  EXPECT_EQ(std::find(effects.begin(), effects.end(), "52"), effects.end());
  EXPECT_FALSE(IsEffectInstrument(52));
  EXPECT_TRUE(IsEffectInstrument(24));
  EXPECT_FALSE(IsEffectInstrument(105));

  InjectedTables injected;
  for (auto& entry : injected.mEntries)
    entry.mCategory = 1;
  for (const uint32_t index : {104u, 3u, 17u})
    injected.mEntries[index].mCategory = kEffectCategory;
  ScopedCatalogueTables scope(injected.Tables());
  EXPECT_EQ(GetEffectInstrumentIndices(), (std::vector<std::string>{"3", "17", "104"}));
  EXPECT_TRUE(IsEffectInstrument(17));
  EXPECT_FALSE(IsEffectInstrument(24));
}

TEST(InstrumentCatalogue, DisplayNameAliases) {
  EXPECT_TRUE(DisplayNameAliases.empty());
  EXPECT_EQ(GetInstrumentDisplayName(52), "Lumitone");
  EXPECT_EQ(GetInstrumentDisplayName(105), "");
  EXPECT_EQ(GetCatalogueNameFromDisplayName("Lumitone"), "Lumitone");

  InjectedTables injected;
  injected.mAliases = {{30, "Shared"}, {26, "Lux"}, {35, "Shared"}, {200, "Outside"}};
  ScopedCatalogueTables scope(injected.Tables());
  EXPECT_EQ(GetInstrumentDisplayName(26), "Lux");
  EXPECT_EQ(GetInstrumentDisplayName(52), "Lumitone");
  EXPECT_EQ(GetCatalogueNameFromDisplayName("Lux"), GetInstrumentName(26));
  // The first instrument in index order wins.
  EXPECT_EQ(GetCatalogueNameFromDisplayName("Shared"), GetInstrumentName(30));
  EXPECT_EQ(GetCatalogueNameFromDisplayName("Outside"), "");
  EXPECT_EQ(GetCatalogueNameFromDisplayName("Unknown text"), "Unknown text");
}

TEST(InstrumentCatalogue, PartNamesAndCounts) {
  struct SlotCase {
    uint32_t n, instrument;
    std::string prefix, name;
  };
  for (const SlotCase& c : std::vector<SlotCase>{
           {0, 60, "", ""},
           {2, 60, "_Slot2_", "Part 2"},
           {1, 1, "_Slot1_", "Part 1"},
           {2, 50, "_Slot2_", "Part 2"},
           {0, 13, "Voice0_", "Voice 1"},
           {9, 26, "Voice9_", "Voice 10"},
           {0, 7, "PROG0_", "Upper"},
           {1, 7, "PROG1_", "Lower"},
           {3, 4, "Patch3_", "Patch 4"},
           {1, 52, "", ""},
           {0, 105, "", ""},
       }) {
    const auto [prefix, name] = GetSlotDisplayName(c.n, c.instrument);
    EXPECT_EQ(prefix, c.prefix) << c.n << " of " << c.instrument;
    EXPECT_EQ(name, c.name) << c.n << " of " << c.instrument;
  }
  for (const auto& [instrument, count] : std::vector<std::pair<uint32_t, int32_t>>{
           {1, 2}, {7, 2}, {50, 2}, {60, 2}, {13, 12}, {26, 10}, {52, 0}, {4, 0}, {0, 0}, {105, 0}})
    EXPECT_EQ(GetInstrumentSlotCount(instrument), count) << instrument;
}

TEST(InstrumentCatalogue, ListsWithVariationsAsEntriesOfTheirOwn) {
  InjectedTables injected;
  injected.mVariations[20] = {"Variations", {"Stereo", "Mono"}, true};
  injected.mVariations[26].VariationsVisibleInBrowser = true; // not in the list: no effect
  ScopedCatalogueTables scope(injected.Tables());
  const std::vector<std::string> list = {"52", "20"};
  EXPECT_EQ(CountInstrumentListEntries(list), 4); // 0, both variations of 20, 52
  EXPECT_EQ(GetInstrumentListEntry(list, 0), (std::pair<int32_t, std::string>{0, "Undefined"}));
  EXPECT_EQ(GetInstrumentListEntry(list, 20), (std::pair<int32_t, std::string>{1, "Stereo"}));
  EXPECT_EQ(GetInstrumentListEntry(list, 52), (std::pair<int32_t, std::string>{3, "Lumitone"}));
  EXPECT_EQ(GetInstrumentListEntry(list, 7), (std::pair<int32_t, std::string>{0, ""}));
  // Repeats and 0 itself count once.
  EXPECT_EQ(CountInstrumentListEntries({"20", "0", "20"}), 3);
  EXPECT_EQ(CountInstrumentListEntries({}), 1);
}

TEST(InstrumentCatalogue, ListsOfTheBuiltInTablesCountEveryIndexOnce) {
  std::vector<std::string> all;
  for (uint32_t index = 0; index < kInstrumentCount; ++index)
    all.push_back(std::to_string(index));
  EXPECT_EQ(CountInstrumentListEntries(all), static_cast<int32_t>(kInstrumentCount));
  EXPECT_EQ(GetInstrumentListEntry(all, 79), (std::pair<int32_t, std::string>{79, GetInstrumentName(79)}));
  EXPECT_EQ(GetInstrumentListEntry({"104", "79"}, 104), (std::pair<int32_t, std::string>{2, GetInstrumentName(104)}));
  // An index beyond the catalogue still takes its place, without a name.
  EXPECT_EQ(GetInstrumentListEntry({"300", "52"}, 300), (std::pair<int32_t, std::string>{2, ""}));
}

TEST(InstrumentCatalogue, ListTextsThatAreNoNumbersRaise) {
  EXPECT_THROW(CountInstrumentListEntries({"52", "x"}), std::invalid_argument);
  EXPECT_THROW(GetInstrumentListEntry({"x"}, 52), std::invalid_argument);
  EXPECT_THROW(CountInstrumentListEntries({"99999999999"}), std::out_of_range);
  EXPECT_THROW(GetInstrumentListEntry({"99999999999"}, 0), std::out_of_range);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
