// The type, characteristic and migration tables of the preset classification, and how an
// instrument index chooses between the instrument and the effect tables.
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/PresetBrowser/PresetCharacteristicTables.h"
#include "jucenorvanelib/src/PresetBrowser/PresetMigrationTables.h"
#include "jucenorvanelib/src/PresetBrowser/PresetTypeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace Norvane::JuceNorvaneLib {
namespace {

template <class Map> std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map)
    keys.push_back(key);
  return keys;
}

bool Holds(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(PresetTypeTables, TypesIterateInByteOrder) {
  EXPECT_EQ(
      Keys(InstrumentTypes),
      (std::vector<std::string>{"Bass", "Brass & Winds", "Custom", "Drums", "Electric Piano", "Keys", "Lead", "Organ",
                                "Pad", "Piano", "Sequence", "Sound Effects", "Strings", "Template", "Vocal"}));
  EXPECT_EQ(Keys(EffectTypes),
            (std::vector<std::string>{"Custom", "Delay", "Distortion", "Dynamics", "EQ", "Experimental", "FX Chain",
                                      "Filter", "Modulation", "Other", "Pitch", "Reverb", "Rhythmic", "Stereo",
                                      "Template", "Texture", "Transition", "Utilities"}));
  for (const PresetTypeTable* table : {&InstrumentTypes, &EffectTypes}) {
    EXPECT_TRUE(table->at("Template").empty());
    EXPECT_TRUE(table->at("Custom").empty());
    for (const auto& [type, subtypes] : *table)
      EXPECT_EQ(std::set<std::string>(subtypes.begin(), subtypes.end()).size(), subtypes.size()) << type;
  }
  // Stored order, not alphabetical.
  EXPECT_EQ(InstrumentTypes.at("Vocal"), (std::vector<std::string>{"Real Choir", "Synth Choir", "Dozadaz"}));
  EXPECT_EQ(EffectTypes.at("Transition"), (std::vector<std::string>{"Sweeps", "Risers"}));
  EXPECT_EQ(InstrumentTypeOrder.front(), "Bass");
  EXPECT_EQ(InstrumentTypeOrder[1], "Keys");
  EXPECT_EQ(InstrumentTypeOrder.back(), "Template");
  auto ordered = InstrumentTypeOrder;
  std::sort(ordered.begin(), ordered.end());
  EXPECT_EQ(ordered, Keys(InstrumentTypes));
}

TEST(PresetTypeTables, TypeOfASubtypeIsTheFirstMatchInKeyOrder) {
  struct Case {
    const PresetTypeTable* table;
    std::string subtype;
    std::optional<std::string> type;
  };
  for (const Case& c : std::vector<Case>{
           {&EffectTypes, "Doubler", "Delay"},
           {&EffectTypes, "Enhancer", "Other"},
           {&EffectTypes, "Template", "Other"},
           {&InstrumentTypes, "Template", std::nullopt},
           {&EffectTypes, "High Pass", std::nullopt},
           {&EffectTypes, "High pass", "Filter"},
           {&EffectTypes, "Sub Bass", "Other"},
           {&InstrumentTypes, "Sub Bass", "Bass"},
           {&InstrumentTypes, "Dozadaz", "Vocal"},
           {&EffectTypes, "Dozadaz", "Pitch"},
           {&InstrumentTypes, "", std::nullopt},
       })
    EXPECT_EQ(TypeOfSubtype(*c.table, c.subtype), c.type) << c.subtype;
}

TEST(PresetTypeTables, OnlyEffectEntriesOfTheCatalogueSelectTheEffectTables) {
  for (const uint32_t index : {52u, 0u, 1u, 105u, 4000000000u}) {
    EXPECT_EQ(&GetPresetTypeTable(index), &InstrumentTypes) << index;
    EXPECT_EQ(&GetPresetCharacteristicTable(index), &InstrumentCharacteristics) << index;
  }
  EXPECT_EQ(&GetPresetTypeTable(24), &EffectTypes);
  EXPECT_EQ(&GetPresetCharacteristicTable(24), &EffectCharacteristics);

  // The choice follows the catalogue's category, not the index.
  std::array<InstrumentEntry, kInstrumentCount> entries = InstrumentCatalogue;
  entries[24].mCategory = 1;
  entries[52].mCategory = kEffectCategory;
  ScopedCatalogueTables scope({entries, &ProductVariations, &DisplayNameAliases});
  EXPECT_EQ(&GetPresetTypeTable(24), &InstrumentTypes);
  EXPECT_EQ(&GetPresetTypeTable(52), &EffectTypes);
  EXPECT_EQ(&GetPresetCharacteristicTable(52), &EffectCharacteristics);
}

TEST(PresetCharacteristicTables, GroupsAndTheirNames) {
  for (const PresetCharacteristicTable* table : {&InstrumentCharacteristics, &EffectCharacteristics})
    EXPECT_EQ(Keys(*table), (std::vector<std::string>{"Characteristics", "Genres", "Styles"}));
  EXPECT_EQ(InstrumentCharacteristics.at("Characteristics").size(), 46u);
  EXPECT_EQ(InstrumentCharacteristics.at("Styles").size(), 25u);
  EXPECT_EQ(InstrumentCharacteristics.at("Genres").size(), 51u);
  EXPECT_EQ(EffectCharacteristics.at("Characteristics").size(), 39u);
  EXPECT_EQ(EffectCharacteristics.at("Styles").size(), 27u);
  EXPECT_EQ(EffectCharacteristics.at("Genres").size(), 51u);

  // No name twice in one table, across its groups.
  for (const PresetCharacteristicTable* table : {&InstrumentCharacteristics, &EffectCharacteristics}) {
    std::set<std::string> seen;
    for (const auto& [group, names] : *table)
      for (const std::string& name : names)
        EXPECT_TRUE(seen.insert(name).second) << group << ": " << name;
  }

  const auto& instrumentTraits = InstrumentCharacteristics.at("Characteristics");
  EXPECT_EQ(instrumentTraits[2], " Ad Libs");
  EXPECT_FALSE(Holds(instrumentTraits, "Ad Libs"));
  EXPECT_TRUE(Holds(InstrumentCharacteristics.at("Genres"), "Hip Hop/Trap"));
  EXPECT_FALSE(Holds(InstrumentCharacteristics.at("Genres"), "Hip Hop / Trap"));
  EXPECT_TRUE(Holds(EffectCharacteristics.at("Genres"), "Hip Hop / Trap"));
  EXPECT_FALSE(Holds(EffectCharacteristics.at("Genres"), "Hip Hop/Trap"));
  EXPECT_FALSE(Holds(instrumentTraits, "Orchestral"));
  EXPECT_TRUE(Holds(EffectCharacteristics.at("Characteristics"), "Orchestral"));
  // The instrument genres keep "Disco" before "Detroit", the effect genres the other way round.
  const auto& genres = InstrumentCharacteristics.at("Genres");
  EXPECT_LT(std::find(genres.begin(), genres.end(), "Disco"), std::find(genres.begin(), genres.end(), "Detroit"));
  const auto& effectGenres = EffectCharacteristics.at("Genres");
  EXPECT_GT(std::find(effectGenres.begin(), effectGenres.end(), "Disco"),
            std::find(effectGenres.begin(), effectGenres.end(), "Detroit"));
  EXPECT_EQ(FirstCharacteristicName, "Vintage Factory");
}

TEST(PresetMigrationTables, SizesAndRows) {
  EXPECT_EQ(TypeRenames.size(), 6u);
  EXPECT_EQ(TypeRenames.at("Percussion"), "Drums");
  EXPECT_EQ(TypeRenames.at("SFX"), "Sound Effects");
  EXPECT_FALSE(TypeRenames.contains("Drums"));

  EXPECT_EQ(Keys(SubtypeRenames), (std::vector<std::string>{"Brass & Winds", "Piano"}));
  EXPECT_EQ(SubtypeRenames.at("Piano").size() + SubtypeRenames.at("Brass & Winds").size(), 9u);
  EXPECT_EQ(SubtypeRenames.at("Piano").at("Creative Piano"), "Hybrid");
  EXPECT_FALSE(SubtypeRenames.at("Piano").contains("Acoustic Grand"));

  EXPECT_EQ(BassSubtypeByCharacteristic.size(), 6u);
  EXPECT_EQ(LeadSubtypeByCharacteristic.size(), 10u);
  EXPECT_EQ(PadSubtypeByCharacteristic.size(), 14u);
  EXPECT_EQ(SoundEffectsSubtypeByCharacteristic.size(), 3u);
  EXPECT_EQ(StringsSubtypeByCharacteristic.size(), 3u);
  EXPECT_EQ(BassSubtypeByCharacteristic.at("Short"), "Plucked Bass");
  EXPECT_EQ(BassSubtypeByCharacteristic.at("Dark"), "Sub Bass");
  EXPECT_EQ(SoundEffectsSubtypeByCharacteristic.at("Ambient"), "Ambient SFX");

  EXPECT_EQ(CharacteristicRenames.size(), 14u);
  EXPECT_EQ(std::count_if(CharacteristicRenames.begin(), CharacteristicRenames.end(),
                          [](const auto& row) { return row.second.empty(); }),
            9);
  EXPECT_EQ(CharacteristicRenames.at("Hip Hop / Trap"), "Hip Hop/Trap");
  EXPECT_EQ(CharacteristicRenames.at("Pop/Rock"), "Pop");
  EXPECT_FALSE(CharacteristicRenames.contains("Hip Hop/Trap"));
}

// Every name a migration produces is a name of the current instrument tables, except the two
// subtypes that the conversion replaces or keeps on its own.
TEST(PresetMigrationTables, TargetsAreCurrentInstrumentNames) {
  for (const auto& [old, type] : TypeRenames)
    EXPECT_TRUE(InstrumentTypes.contains(type)) << old;
  for (const auto& [type, renames] : SubtypeRenames)
    for (const auto& [old, subtype] : renames)
      EXPECT_TRUE(Holds(InstrumentTypes.at(type), subtype)) << old;

  const std::vector<std::pair<std::string, const PresetRenameMap*>> byCharacteristic = {
      {"Bass", &BassSubtypeByCharacteristic},
      {"Lead", &LeadSubtypeByCharacteristic},
      {"Pad", &PadSubtypeByCharacteristic},
      {"Sound Effects", &SoundEffectsSubtypeByCharacteristic},
      {"Strings", &StringsSubtypeByCharacteristic}};
  std::set<std::string> strangers;
  for (const auto& [type, map] : byCharacteristic)
    for (const auto& [characteristic, subtype] : *map)
      if (!Holds(InstrumentTypes.at(type), subtype))
        strangers.insert(subtype);
  EXPECT_EQ(strangers, (std::set<std::string>{"Ambient Pad", "Digital Bass"}));

  for (const auto& [old, current] : CharacteristicRenames) {
    if (current.empty())
      continue;
    bool found = false;
    for (const auto& [group, names] : InstrumentCharacteristics)
      found = found || Holds(names, current);
    EXPECT_TRUE(found) << old << " -> " << current;
  }
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
