// Preset folder and metadata keys against the record writer, the tag table and the export text.
#include "jucenorvanelib/src/PresetBrowser/PresetFileKeys.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"
#include "jucenorvanelib/src/PresetBrowser/SoundDesignExportText.h"
#include "jucenorvanelib/src/PresetBrowser/TagPlaylistTables.h"

#include "basictools/stlutils/StringUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

namespace Norvane::JuceNorvaneLib {
namespace {

std::set<std::string> KeysOf(const std::map<std::string, std::string>& map) {
  std::set<std::string> keys;
  for (const auto& [key, value] : map)
    keys.insert(key);
  return keys;
}

TEST(PresetFileKeys, WriterStoresExactlyTheMirroredKeys) {
  PresetDataId id;
  id.mPlaylistPreset = 1;
  id.mInstrumentPart1 = 52;
  id.mInstVersionPart1 = "1.0.0";
  id.mInstrumentPart2 = 60;
  id.mInstVersionPart2 = "";
  id.mInstrumentPart1VariationIdx = 0;
  id.mInstrumentPart2VariationIdx = 2;
  id.mSVVersionFirst = "1.0";
  id.mSVVersionLast = "2.0";
  id.mOriginalPackName = "Pack";
  id.mOriginalPresetName = "Preset";
  id.mOriginalFactory = true;
  id.mArtist = "Artist";
  id.mSubtype = "Bass Line";
  id.mType = "Bass";
  id.mCharacteristics = {{"Mood", {"Dark"}}};
  id.mHardwareVersion = 3;
  id.mIsInitPreset = 0;
  id.mMetadata[std::string(PresetMetadataKeys::Tags)] = "Red,Blue";
  id.WriteFieldsToMetadata();

  std::set<std::string> expected(PresetMetadataKeys::All.begin(), PresetMetadataKeys::All.end());
  ASSERT_EQ(expected.size(), 20u);
  expected.erase(std::string(PresetMetadataKeys::Tags));
  expected.erase(std::string(PresetMetadataKeys::SampleDuration));
  EXPECT_EQ(KeysOf(id.mMetadata), expected);

  // An entry of a version-6 record passes through the writer untouched.
  id.mMetadata[std::string(PresetMetadataKeys::SampleDuration)] = "48000";
  id.WriteFieldsToMetadata();
  EXPECT_EQ(id.mMetadata.at(std::string(PresetMetadataKeys::SampleDuration)), "48000");

  // Reading it back gives the members again.
  PresetDataId read;
  read.mMetadata = id.mMetadata;
  read.ReadFieldsFromMetadata();
  EXPECT_EQ(read.mInstVersionPart1, "1.0.0");
  EXPECT_EQ(read.mInstrumentPart2VariationIdx, 2);
  EXPECT_EQ(read.mCharacteristics, id.mCharacteristics);
}

TEST(PresetFileKeys, DefaultRecordWritesNothingAndDropsTags) {
  PresetDataId id;
  id.mMetadata = {{"Tags", "Red"}, {"Custom", "kept"}};
  id.WriteFieldsToMetadata();
  EXPECT_EQ(KeysOf(id.mMetadata), (std::set<std::string>{"Custom"}));
}

TEST(PresetFileKeys, CharacteristicsText) {
  const PresetDataId::Characteristics groups = {{"Mood", {"Dark", "Warm"}}, {"Style", {"Pad"}}};
  EXPECT_EQ(PresetDataId::CharacteristicsToText(groups), "Mood,Dark|Warm;Style,Pad;");
  // A characteristic named twice keeps its first values.
  EXPECT_EQ(PresetDataId::CharacteristicsFromText("Mood,Dark;Mood,Warm;"),
            (PresetDataId::Characteristics{{"Mood", {"Dark"}}}));
  EXPECT_EQ(PresetDataId::CharacteristicsFromText(";;Mood,Dark||Warm;Solo;"),
            (PresetDataId::Characteristics{{"Mood", {"Dark", "Warm"}}, {"Solo", {}}}));
}

TEST(PresetFileKeys, FolderNames) {
  EXPECT_EQ(PresetFolderNames::FactoryAndUser, (std::array<std::string_view, 2>{"Factory", "User"}));
  EXPECT_EQ(PresetFolderNames::Playlists, "Playlists");
  EXPECT_EQ(PresetFolderNames::Playlists.data(), LegacyImportNames::PlaylistsFolder.data());
  EXPECT_EQ(PresetFolderNames::NotPresetTrees, (std::array<std::string_view, 3>{"FactoryEdit", "tmp", "Shared"}));

  PresetDataId id;
  id.mPack = "Bank";
  id.mName = "Pad";
  EXPECT_EQ(id.GetPresetFilePath("/root", true).generic_string(), "/root/Factory/Bank/Pad");
  EXPECT_EQ(id.GetPresetFilePath("/root", false).generic_string(), "/root/User/Bank/Pad");
  EXPECT_EQ(std::string(id.mName) + std::string(ModifiedPresetMarker), "Pad*");
}

TEST(PresetFileKeys, ValidatorListsAreEmptyUntilFilled) {
  EXPECT_TRUE(AllowedSoundDesigners().empty());
  EXPECT_TRUE(AllowedTributeArtists().empty());
  for (uint32_t index : {22u, 26u, 52u, 66u})
    EXPECT_TRUE(ExtraAcceptedPacks(index).empty()) << index;

  const PresetNameSet designers = {"Designer A", "Designer B"};
  const PresetNameSet tributes = {"Tribute Pack"};
  const std::map<uint32_t, PresetNameSet> packs = {{26, {"Disk 01", "Disk 02"}}, {66, {"V1"}}};
  {
    const ScopedPresetValidatorLists lists({&designers, &tributes, &packs});
    EXPECT_TRUE(AllowedSoundDesigners().contains(std::string_view("Designer B")));
    EXPECT_FALSE(AllowedSoundDesigners().contains(std::string_view("designer b")));
    EXPECT_TRUE(AllowedTributeArtists().contains(std::string_view("Tribute Pack")));
    EXPECT_TRUE(ExtraAcceptedPacks(26).contains(std::string_view("Disk 02")));
    EXPECT_TRUE(ExtraAcceptedPacks(66).contains(std::string_view("V1")));
    EXPECT_TRUE(ExtraAcceptedPacks(22).empty());
  }
  EXPECT_TRUE(AllowedSoundDesigners().empty());
}

// Read by a static initialiser of another file, before main.
const std::string kFirstTagAtStaticInit = DefaultTags[0].mName;

bool IsUpperHex(std::string_view text) {
  return text.size() == 6 && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

TEST(DefaultTags, SevenColourTags) {
  const std::array<std::string_view, 7> names = {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
  std::set<std::string> uniqueNames, uniqueDisplayNames;
  ASSERT_EQ(DefaultTags.size(), 7u);
  EXPECT_EQ(kFirstTagAtStaticInit, "Red");
  for (int32_t i = 0; i < 7; ++i) {
    const JsonData::Tag& tag = DefaultTags[i];
    EXPECT_EQ(tag.mIdx, i);
    EXPECT_EQ(tag.mName, names[i]);
    EXPECT_EQ(tag.mVersion, 1);
    EXPECT_TRUE(tag.mPresets.empty());
    EXPECT_EQ(tag.mShowInMenu, i < 3) << tag.mName;
    EXPECT_TRUE(IsUpperHex(tag.mColor)) << tag.mColor;
    uniqueNames.insert(tag.mName);
    uniqueDisplayNames.insert(tag.mDisplayName);
  }
  EXPECT_EQ(uniqueNames.size(), 7u);
  EXPECT_EQ(uniqueDisplayNames.size(), 7u);
  EXPECT_EQ(DefaultTags[0].mColor, "E41D1D");
  EXPECT_EQ(DefaultTags[6].mColor, "888888");

  ASSERT_NE(FindDefaultTag("Red"), nullptr);
  EXPECT_EQ(FindDefaultTag("Red")->mIdx, 0);
  EXPECT_EQ(FindDefaultTag("Gray")->mColor, "888888");
  for (std::string_view notATag : {"red", "Grey", "", "Red "})
    EXPECT_EQ(FindDefaultTag(notATag), nullptr) << notATag;
  EXPECT_EQ(PlaylistArchiveExtension, ".nplst");
}

TEST(DefaultTags, RecordMembersFollowTheFileKeys) {
  // One member per key, in the keys' order: a member added or moved breaks the bindings.
  static_assert(TagPlaylistKeys::TagFile.size() == 7 && TagPlaylistKeys::TagPreset.size() == 3);
  const auto& [version, idx, name, displayName, color, showInMenu, presets] = DefaultTags[0];
  static_assert(std::is_same_v<decltype(version), const int32_t> && std::is_same_v<decltype(idx), const int32_t>);
  static_assert(std::is_same_v<decltype(showInMenu), const bool>);
  static_assert(std::is_same_v<decltype(presets), const std::vector<JsonData::TagPreset>>);
  EXPECT_EQ(TagPlaylistKeys::TagFile, (std::array<std::string_view, 7>{"version", "idx", "name", "display_name",
                                                                       "color", "show_in_menu", "presets"}));
  EXPECT_EQ(name, "Red");
  EXPECT_EQ(displayName, "Red");
  EXPECT_EQ(color, "E41D1D");

  const JsonData::TagPreset preset{"Pad", "/Lumitone/User/Bank/Pad", 1700000000};
  const auto& [presetName, path, dateAdded] = preset;
  static_assert(std::is_same_v<decltype(dateAdded), const uint64_t>);
  EXPECT_EQ(TagPlaylistKeys::TagPreset, (std::array<std::string_view, 3>{"name", "path", "date_added"}));
  EXPECT_EQ(presetName, "Pad");
  EXPECT_EQ(path, "/Lumitone/User/Bank/Pad");
}

TEST(SoundDesignExportText, FreeTextStaysInOneField) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Warm pad; slow attack", "Warm pad. slow attack"},
      {";;", ".."},
      {"Line one\nline two", "Line one line two"},
      {"Line one\r\nline two\rthree", "Line one line two three"},
      {"", ""},
      {"Plain.", "Plain."},
  };
  for (const auto& [text, field] : cases)
    EXPECT_EQ(ToSoundDesignExportField(text), field) << text;

  const std::string row = "Pad" + std::string(SoundDesignExportSeparator) +
                          ToSoundDesignExportField("Warm pad; slow attack\nand long;release") +
                          std::string(SoundDesignExportSeparator) + "Bank";
  std::vector<std::string> fields;
  stlutils::SplitString(row, fields, SoundDesignExportSeparator, true);
  EXPECT_EQ(fields, (std::vector<std::string>{"Pad", "Warm pad. slow attack and long.release", "Bank"}));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
