// The preset records: defaults, identity equality, slot queries, paths and statistics, and the
// comparison of two presets.
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "tests/jucenorvanelib/Preset/PresetArchiveTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace PresetTests;
using Norvane::Test::ScopedConsoleLog;

int CountLines(ScopedConsoleLog& log, const std::string& text) {
  int count = 0;
  for (const std::string& line : log.Capture().Lines())
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

PresetDataId Slot(int32_t instrument, int32_t variation = -1, std::string version = {}) {
  PresetDataId id("Bank", "Part", "", "");
  id.mInstrument = instrument;
  id.mVariationIndex = variation;
  id.mInstrumentVersion = std::move(version);
  return id;
}

TEST(PresetDataId, Defaults) {
  const PresetDataId id;
  EXPECT_EQ(id.mLegacyType, "Unknown");
  EXPECT_EQ(id.mLegacyCategory, "Custom");
  for (const int32_t minusOne : {id.mVariationIndex, id.mInstrumentPart1VariationIdx, id.mInstrumentPart2VariationIdx,
                                 id.mHardwareVersion, id.mIsInitPreset})
    EXPECT_EQ(minusOne, -1);
  for (const int64_t zero : {int64_t(id.mInstrument), int64_t(id.mSaveTime), int64_t(id.mMode),
                             int64_t(id.mPlaylistPreset), int64_t(id.mInstrumentPart1), int64_t(id.mInstrumentPart2),
                             int64_t(id.mLegacyFlag1), int64_t(id.mLegacyFlag2), int64_t(id.mLegacyFlag3)})
    EXPECT_EQ(zero, 0);
  EXPECT_FALSE(id.mFactory || id.mFavorite || id.mOriginalFactory || id.mTransientFlag || id.mConvertedToMulti ||
               id.mMultiPartsComplete);
  EXPECT_TRUE(id.mName.empty() && id.mPack.empty() && id.mType.empty() && id.mMetadata.empty() &&
              id.mCharacteristics.empty() && id.mProductIds.empty() && id.mLegacyTags.empty());

  const PresetDataId named("Bank", "Name", "Bass", "Author");
  EXPECT_EQ(named.mPack, "Bank");
  EXPECT_EQ(named.mName, "Name");
  EXPECT_EQ(named.mType, "Bass");
  EXPECT_EQ(named.mAuthor, "Author");
  EXPECT_EQ(named.mInstrument, 0);
  EXPECT_EQ(named.mLegacyType, "Unknown");

  const PresetData preset(named);
  EXPECT_EQ(preset.mId, named);
  EXPECT_TRUE(preset.mValues.empty() && preset.mData.empty() && preset.mSlots.empty() && preset.mChildren.empty());
}

TEST(PresetDataId, EqualityComparesTheIdentityFieldsOnly) {
  const PresetDataId base = ReferencePreset().mId;
  const std::vector<std::function<void(PresetDataId&)>> ignored = {
      [](PresetDataId& id) { id.mVariationIndex = 3; },
      [](PresetDataId& id) { id.mMetadata["Other"] = "x"; },
      [](PresetDataId& id) { id.mInstrumentPart1 = 7; },
      [](PresetDataId& id) { id.mInstrumentPart2VariationIdx = 2; },
      [](PresetDataId& id) { id.mInstVersionPart1 = "1.0"; },
      [](PresetDataId& id) { id.mLegacyType = "Pad"; },
      [](PresetDataId& id) { id.mPlaylistPreset = 1; },
      [](PresetDataId& id) { id.mProductIds = {1}; },
      [](PresetDataId& id) { id.mTransientText = "t"; },
  };
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    PresetDataId other = base;
    ignored[i](other);
    EXPECT_EQ(other, base) << "ignored change " << i;
  }
  const std::vector<std::function<void(PresetDataId&)>> compared = {
      [](PresetDataId& id) { id.mName = "x"; },
      [](PresetDataId& id) { id.mAuthor = "x"; },
      [](PresetDataId& id) { id.mPack = "x"; },
      [](PresetDataId& id) { id.mArtist = "x"; },
      [](PresetDataId& id) { id.mType = "x"; },
      [](PresetDataId& id) { id.mSubtype = "x"; },
      [](PresetDataId& id) { id.mInstrument = 1; },
      [](PresetDataId& id) { id.mFavorite = true; },
      [](PresetDataId& id) { id.mComment = "x"; },
      [](PresetDataId& id) { id.mFactory = true; },
      [](PresetDataId& id) { id.mSaveTime = 1; },
      [](PresetDataId& id) { id.mInstrumentVersion = "x"; },
      [](PresetDataId& id) { id.mLegacyFlag1 = 1; },
      [](PresetDataId& id) { id.mLegacyFlag2 = 1; },
      [](PresetDataId& id) { id.mLegacyFlag3 = 1; },
      [](PresetDataId& id) { id.mMode = 1; },
      [](PresetDataId& id) { id.mCharacteristics["Genre"] = {}; },
  };
  for (std::size_t i = 0; i < compared.size(); ++i) {
    PresetDataId other = base;
    compared[i](other);
    EXPECT_FALSE(other == base) << "compared change " << i;
  }
  PresetDataId words = base;
  words.mCharacteristics = {{"Genre", {"Pop", "Rock"}}};
  PresetDataId reordered = base;
  reordered.mCharacteristics = {{"Genre", {"Rock", "Pop"}}};
  EXPECT_FALSE(words == reordered);
}

TEST(PresetData, SlotQueries) {
  PresetData preset;
  preset.mId.mInstrument = 60;
  preset.mId.mVariationIndex = -1;
  preset.mId.mInstrumentVersion = "3.0";
  preset.mSlots = {Slot(52, -4, "2.5.1.2022"), Slot(7, 2, "1.4")};
  EXPECT_EQ(preset.GetSlotInstrument(0), 60);
  EXPECT_EQ(preset.GetSlotInstrument(2), 7);
  EXPECT_EQ(preset.GetSlotVariationIndex(0), -1);
  EXPECT_EQ(preset.GetSlotVariationIndex(1), 0);
  EXPECT_EQ(preset.GetSlotVariationIndex(2), 2);
  EXPECT_EQ(preset.GetSlotInstrumentVersion(0), "3.0");
  EXPECT_EQ(preset.GetSlotInstrumentVersion(1), "2.5.1.2022");
  EXPECT_EQ(preset.GetSlotVersionNumbers(1), (Version{2, 5, 1}));
  EXPECT_EQ(preset.GetSlotVersionNumbers(2), (Version{1, 4, 0}));
  EXPECT_EQ(preset.GetAllInstruments(), (std::vector<int32_t>{60, 52, 7}));

  ScopedConsoleLog log(kPresetLogConf);
  EXPECT_EQ(preset.GetSlotInstrument(3), 0);
  EXPECT_EQ(preset.GetSlotVariationIndex(3), -1);
  EXPECT_EQ(preset.GetSlotInstrumentVersion(3), "");
  EXPECT_EQ(preset.GetSlotVersionNumbers(3), (Version{0, 0, 0}));
  EXPECT_EQ(CountLines(log, "Cannot get instrument on slot 3 - only 2 slots availables"), 4);
  EXPECT_TRUE(log.Capture().Contains("Empty version"));
}

TEST(PresetData, SingleAndEffectiveInstrument) {
  struct Case {
    int32_t instrument;
    int32_t mode;
    int32_t part1;
    int32_t part2;
    std::vector<int32_t> slots;
    std::pair<int32_t, int32_t> single;
    int32_t effective;
  };
  const Case cases[] = {
      {52, 0, 0, 0, {}, {52, 0}, 52},
      {52, 1, 3, 4, {5, 6}, {52, 0}, 52},     // not a slot-holding instrument
      {60, 1, 10, 20, {10, 20}, {60, 0}, 60}, // a complete two-part multi
      {60, 0, 10, 20, {30, 40}, {10, 1}, 30}, // part 1 first
      {1, 1, 0, 20, {}, {20, 2}, 1},          // then part 2; a multi is its own instrument
      {1, 1, 10, 0, {}, {10, 1}, 1},
      {50, 1, 10, 20, {}, {10, 1}, 50},     // 50 holds slots but has no two-part multis
      {50, 0, 0, 0, {30, 40}, {30, 1}, 30}, // then the slots
      {50, 0, 0, 0, {0, 40}, {40, 2}, 0},
      {50, 0, 0, 0, {30}, {0, 0}, 0}, // one slot is not enough
      {60, 0, 0, 0, {}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    PresetData preset;
    preset.mId.mInstrument = c.instrument;
    preset.mId.mMode = c.mode;
    preset.mId.mInstrumentPart1 = c.part1;
    preset.mId.mInstrumentPart2 = c.part2;
    for (const int32_t slot : c.slots)
      preset.mSlots.push_back(Slot(slot));
    EXPECT_EQ(preset.GetSingleInstrument(), c.single) << c.instrument << " mode " << c.mode;
    EXPECT_EQ(preset.GetEffectiveInstrument(), c.effective) << c.instrument << " mode " << c.mode;
    EXPECT_EQ(preset.IsSonvistaMultiWithBothParts(), c.instrument == 60 && c.mode == 1 && c.part1 && c.part2);
  }
}

TEST(PresetDataId, PathsAndStatistics) {
  PresetDataId id("My Bank", "Lead One", "Lead", "Me");
  id.mInstrument = 52;
  EXPECT_EQ(id.GetPresetFilePath("/presets/Lumitone", true),
            std::filesystem::path("/presets/Lumitone/Factory/My Bank/Lead One"));
  EXPECT_EQ(id.GetPresetFilePath("/presets/Lumitone", false),
            std::filesystem::path("/presets/Lumitone/User/My Bank/Lead One"));
  EXPECT_EQ(id.GetPresetRelativePath(), std::filesystem::path("Lumitone/User/My Bank/Lead One"));
  EXPECT_EQ(id.ToStatsJson(), nlohmann::json::parse(R"({"path": "Lumitone/User/My Bank/Lead One",
      "preset_name": "Lead One", "type_name": "Lead", "instrument_name": "Lumitone"})"));
  id.mFactory = true;
  EXPECT_EQ(id.ToStatsJson(), nlohmann::json::parse(R"({"path": "Lumitone/Factory/My Bank/Lead One"})"));
  id.mFactory = false;
  id.mInstrument = 105;
  EXPECT_EQ(id.ToStatsJson().at("instrument_name"), "");

  // Bank and name are each one path component, or there is no path.
  struct Case {
    std::string pack;
    std::string name;
  };
  for (const Case& c :
       {Case{"..", "x"}, Case{"Bank", "../x"}, Case{"/etc", "y"}, Case{"Bank", "/etc/y"}, Case{"", "x"},
        Case{"Bank", ""}, Case{".", "x"}, Case{"Bank", ".."}, Case{"Bank", std::string("a\0b", 3)}, Case{"a/b", "c"}}) {
    ScopedConsoleLog log(kPresetLogConf);
    const PresetDataId unsafe(c.pack, c.name, "", "");
    EXPECT_TRUE(unsafe.GetPresetFilePath("/presets", false).empty()) << c.pack << " / " << c.name;
    EXPECT_TRUE(unsafe.GetPresetRelativePath().empty());
    EXPECT_TRUE(log.Capture().Contains("must each be one path component")) << c.pack << " / " << c.name;
  }
  // Dots and blanks inside a name are fine.
  EXPECT_EQ(PresetDataId("v1.2", "..a b..", "", "").GetPresetFilePath("/p", false),
            std::filesystem::path("/p/User/v1.2/..a b.."));
}

TEST(PresetData, Comparison) {
  struct Case {
    const char* what;
    std::function<void(PresetData& a, PresetData& b)> change;
    bool different;
    const char* logged; // the "Preset are different" line, when one is expected
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"equal", [](PresetData&, PresetData&) {}, false, nullptr},
      {"within 1e-5",
       [](PresetData& a, PresetData& b) {
         a.mValues["Gain"] = 0.500000f;
         b.mValues["Gain"] = 0.500004f;
       },
       false, nullptr},
      {"beyond 1e-5", [](PresetData&, PresetData& b) { b.mValues["Gain"] = 0.50002f; }, true,
       "Preset are different Gain : 0.5 =/= Gain : 0.50002"},
      {"other name",
       [](PresetData&, PresetData& b) {
         b.mValues = {{"Gain", 0.5f}, {"Mixx", 0.12345678901f}};
       },
       true, "Preset are different Mix : 0.123457 =/= Mixx : 0.123457"},
      {"extra value in a", [](PresetData& a, PresetData&) { a.mValues["Zed"] = 1.0f; }, true, nullptr},
      {"extra value in b", [](PresetData&, PresetData& b) { b.mValues["Zed"] = 1.0f; }, true, nullptr},
      {"NaN against a value",
       [nan](PresetData& a, PresetData& b) {
         a.mValues["Gain"] = nan;
         b.mValues["Gain"] = 0.7f;
       },
       false, nullptr},
      {"filled in another order",
       [](PresetData& a, PresetData&) {
         a.mValues.clear();
         a.mValues["Mix"] = 0.12345678901f;
         a.mValues["Gain"] = 0.5f;
         a.mData.clear();
         a.SetDataValue("Mode", "B");
         a.SetDataValue("Mode", "A");
       },
       false, nullptr},
      {"data text", [](PresetData&, PresetData& b) { b.mData["Mode"] = "a"; }, true, nullptr},
      {"extra data", [](PresetData&, PresetData& b) { b.mData["Other"] = ""; }, true, nullptr},
      {"identity", [](PresetData&, PresetData& b) { b.mId.mComment = "x"; }, true, nullptr},
      {"identity metadata only", [](PresetData&, PresetData& b) { b.mId.mMetadata["x"] = "y"; }, false, nullptr},
      {"slot count",
       [](PresetData& a, PresetData& b) {
         a.mSlots = {Slot(52)};
         b.mSlots = {Slot(52), Slot(52)};
       },
       true, nullptr},
      {"slot header",
       [](PresetData& a, PresetData& b) {
         a.mSlots = {Slot(52)};
         b.mSlots = {Slot(7)};
       },
       true, nullptr},
      {"child lists",
       [](PresetData& a, PresetData& b) {
         a.mChildren = {{Slot(52)}};
         b.mChildren = {{Slot(52)}, {}};
       },
       true, nullptr},
      {"child header",
       [](PresetData& a, PresetData& b) {
         a.mChildren = {{Slot(52)}};
         b.mChildren = {{Slot(52, -1, "2.0")}};
       },
       true, nullptr},
  };
  for (const Case& c : cases) {
    PresetData a = ReferencePreset();
    PresetData b = ReferencePreset();
    c.change(a, b);
    ScopedConsoleLog log(kPresetLogConf);
    EXPECT_EQ(a.IsDifferent(b), c.different) << c.what;
    EXPECT_EQ(b.IsDifferent(a), c.different) << c.what;
    if (c.logged) {
      EXPECT_TRUE(log.Capture().Contains(c.logged)) << c.what;
      EXPECT_EQ(CountLines(log, "Preset are different"), 2) << c.what; // once per direction
    } else {
      EXPECT_EQ(CountLines(log, "Preset are different"), 0) << c.what;
    }
  }
}

TEST(PresetData, RemoveReservedStateParameters) {
  PresetData preset = ReferencePreset();
  preset.mData["__STATE__RESERVED__Modified"] = "1";
  preset.mData["Slot__STATE__RESERVED__"] = "x";
  preset.mValues["__STATE__RESERVED__Float"] = 1.0f;
  EXPECT_TRUE(preset.RemoveReservedStateParameters());
  EXPECT_EQ(preset.mData, ReferencePreset().mData);
  EXPECT_EQ(preset.mValues.count("__STATE__RESERVED__Float"), 1u);

  PresetData plain = ReferencePreset();
  EXPECT_FALSE(plain.RemoveReservedStateParameters());
  EXPECT_FALSE(plain.IsDifferent(ReferencePreset()));
  EXPECT_EQ(plain.mData, ReferencePreset().mData);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
