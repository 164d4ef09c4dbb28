// Identities of the older classification moved to Type, Subtype and characteristic groups; the
// characteristic filter and the Type fix from the Subtype.
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <gtest/gtest.h>

#include <functional>

namespace Norvane::JuceNorvaneLib {
namespace {

using Groups = PresetDataId::Characteristics;
using Tags = std::vector<std::string>;

PresetDataId Legacy(std::string legacyType, Tags tags, bool factory = false, int32_t instrument = 52) {
  PresetDataId id("Bank", "Preset", "", "Author");
  id.mInstrument = instrument;
  id.mLegacyType = std::move(legacyType);
  id.mLegacyTags = std::move(tags);
  id.mFactory = factory;
  return id;
}

TEST(PresetTypeUpgrade, LegacyIdentitiesGetTypeSubtypeAndGroups) {
  struct Case {
    const char* what;
    std::function<PresetDataId()> make;
    std::string type;
    std::string subtype;
    std::optional<Tags> tags;     // legacy list afterwards, when checked
    std::optional<Groups> groups; // characteristic groups afterwards, when checked
  };
  const Case cases[] = {
      {"keys with Funky", [] { return Legacy("Keys", {"Funky", "Bright"}); }, "Keys", "Plucked Keys", {}, {}},
      {"keys without Funky", [] { return Legacy("Keys", {"Bright"}); }, "Keys", "Classic Synth Keys", {}, {}},
      {"sequence named with ARP",
       [] {
         PresetDataId id = Legacy("Sequence", {"Dark"});
         id.mName = "My ARP line";
         return id;
       },
       "Sequence", "Arpeggio", {}, {}},
      {"bass Short first", [] { return Legacy("Bass", {"Short", "Dark"}); }, "Bass", "Plucked Bass", {}, {}},
      {"bass Dark first", [] { return Legacy("Bass", {"Dark", "Short"}); }, "Bass", "Sub Bass", {}, {}},
      {"bass without a key", [] { return Legacy("Bass", {"Bright", "Warm"}); }, "Bass", "", {}, {}},
      {"sound effects", [] { return Legacy("SFX", {"Ambient"}); }, "Sound Effects", "Ambient SFX", {}, {}},
      {"type renamed", [] { return Legacy("Percussion", {"Bright"}); }, "Drums", "", {}, {}},
      {"a set subtype skips derivation, the type is still renamed",
       [] {
         PresetDataId id = Legacy("SFX", {"Ambient"});
         id.mSubtype = "Noise";
         return id;
       },
       "Sound Effects", "Noise", {}, {}},
      {"a Default preset derives nothing",
       [] {
         PresetDataId id = Legacy("Keys", {"Funky"});
         id.mName = "Default";
         return id;
       },
       "Keys", "", {}, {}},
      {"an unknown type becomes the subtype under the fallback type",
       [] {
         PresetDataId id = Legacy("Unknown", {"Bright"});
         id.mType = "Chiptune";
         return id;
       },
       "Custom", "Chiptune", {}, {}},
      {"factory characteristics renamed",
       [] { return Legacy("Lead", {"Aggressive", "Pop/Rock", "Warm"}, true); }, "Lead", "Hard Lead",
       Tags{"Pop", "Warm"}, {}},
      {"user characteristics kept", [] { return Legacy("Lead", {"Aggressive", "Pop/Rock", "Warm"}); }, "Lead",
       "Hard Lead", Tags{"Aggressive", "Pop/Rock", "Warm"}, {}},
      {"flat list into groups", [] { return Legacy("Keys", {"Dark", "Techno", "Analog"}); }, "Keys",
       "Classic Synth Keys", {}, Groups{{"Characteristics", {"Analog"}}, {"Genres", {"Techno"}}, {"Styles", {"Dark"}}}},
      {"factory ambient pad", [] { return Legacy("Pad", {"Ambient"}, true); }, "Pad", "Classic Synth Pad", {}, {}},
      {"factory ambient pad for soundtracks", [] { return Legacy("Pad", {"Ambient", "Soundtrack"}, true); }, "Pad",
       "Atmosphere", {}, {}},
      {"factory woodwind of this synthesizer",
       [] {
         PresetDataId id = Legacy("Brass", {"Bright"}, true, 52);
         id.mSubtype = "Woodwind";
         return id;
       },
       "Brass & Winds", "Winds Synth", {}, {}},
      {"factory woodwind of an acoustic product",
       [] {
         PresetDataId id = Legacy("Brass", {"Bright"}, true, 53);
         id.mSubtype = "Woodwind";
         return id;
       },
       "Brass & Winds", "Winds Acoustic", {}, {}},
      {"user woodwind is not renamed",
       [] {
         PresetDataId id = Legacy("Brass", {"Bright"}, false, 52);
         id.mSubtype = "Woodwind";
         return id;
       },
       "Brass & Winds", "Woodwind", {}, {}},
      {"effect identity", [] { return Legacy("Unknown", {}, false, 44); }, "Delay", "Tape Delay", {}, {}},
      {"factory instrument characteristics fixed",
       [] {
         PresetDataId id = Legacy("Keys", {"Funky"}, true);
         id.mCharacteristics = {{"Characteristics", {"Vintage Factory", "Warm", "Vintage Factory", "Long Release"}},
                                {"Styles", {"Vintage Factory"}}};
         return id;
       },
       "Keys", "Plucked Keys", {},
       Groups{{"Characteristics", {"Warm", "Vintage Factory", "Long"}}, {"Styles", {"Vintage Factory"}}}},
      {"factory effect characteristics kept",
       [] {
         PresetDataId id = Legacy("Unknown", {}, true, 44);
         id.mCharacteristics = {{"Characteristics", {"Vintage Factory", "Long Release"}}};
         return id;
       },
       "Delay", "Tape Delay", {}, Groups{{"Characteristics", {"Vintage Factory", "Long Release"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresetDataId id = c.make();
    EXPECT_TRUE(id.UpgradeTypeAndCharacteristics());
    EXPECT_EQ(id.mType, c.type);
    EXPECT_EQ(id.mSubtype, c.subtype);
    if (c.tags) {
      EXPECT_EQ(id.mLegacyTags, *c.tags);
    }
    if (c.groups) {
      EXPECT_EQ(id.mCharacteristics, *c.groups);
    }
  }
}

// The piano products take their Subtype from the variation name; an index from a file that lies
// outside the name list leaves it empty.
TEST(PresetTypeUpgrade, PianoVariations) {
  std::map<int32_t, ProductVariation> variations = {{16, {"Model", {"Piano Upright", "Piano Grand"}, true}}};
  CatalogueTables tables = GetCatalogueTables();
  tables.mVariations = &variations;
  ScopedCatalogueTables scoped(tables);
  const std::pair<int32_t, std::string> cases[] = {
      {0, "Acoustic Upright"}, {1, "Acoustic Grand"}, {2, ""}, {1000000, ""}, {-1, ""}, {-7, ""}};
  for (const auto& [index, subtype] : cases) {
    PresetDataId id = Legacy("Keys", {"Bright"}, false, 16);
    id.mVariationIndex = index;
    EXPECT_TRUE(id.UpgradeTypeAndCharacteristics());
    EXPECT_EQ(id.mType, "Piano") << index;
    EXPECT_EQ(id.mSubtype, subtype) << index;
  }
}

TEST(PresetTypeUpgrade, FilterCharacteristicsKeepsAllowedValuesOfKnownGroups) {
  PresetDataId id = Legacy("Keys", {});
  id.mCharacteristics = {{"Genres", {"Not A Genre"}}, {"Styles", {"Dark", "Nope", "Dark"}}, {"Mood", {"Odd"}}};
  EXPECT_TRUE(id.FilterCharacteristics());
  EXPECT_EQ(id.mCharacteristics, (Groups{{"Genres", {}}, {"Styles", {"Dark", "Dark"}}, {"Mood", {"Odd"}}}));
}

TEST(PresetTypeUpgrade, FixTypeFromSubtype) {
  PresetDataId effect = Legacy("Unknown", {}, false, 44);
  effect.mType = "Pitch";
  effect.mSubtype = "Doubler";
  EXPECT_TRUE(effect.FixTypeFromSubtype());
  EXPECT_EQ(effect.mType, "Delay");

  effect.mType = "Delay";
  effect.mSubtype = "Tape Delay";
  EXPECT_FALSE(effect.FixTypeFromSubtype());
  EXPECT_EQ(effect.mType, "Delay");

  // Instruments look in their own table: no instrument type lists an effect subtype.
  PresetDataId instrument = Legacy("Unknown", {});
  instrument.mType = "Pad";
  instrument.mSubtype = "Tape Delay";
  EXPECT_FALSE(instrument.FixTypeFromSubtype());
  instrument.mSubtype = "Sub Bass";
  EXPECT_TRUE(instrument.FixTypeFromSubtype());
  EXPECT_EQ(instrument.mType, "Bass");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
