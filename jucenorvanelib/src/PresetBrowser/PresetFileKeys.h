#pragma once

#include "basictools/PresetLibraryKeys.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

// Folder names below the presets root. The root holds one folder per product (named by the
// product title) and the shared folders; a product's folder holds the two preset trees and its
// playlists.
namespace PresetFolderNames {
inline constexpr std::string_view Factory = "Factory";
inline constexpr std::string_view User = "User";
// The two preset trees, in the order the file browser adds them as roots.
inline constexpr std::array<std::string_view, 2> FactoryAndUser = {Factory, User};
// Mirrors the factory trees with the side files of factory presets.
inline constexpr std::string_view FactoryEdit = "FactoryEdit";
inline constexpr std::string_view Shared = "Shared";
// Below Shared: one JSON file per tag.
inline constexpr std::string_view Tags = "Tags";
// Inside a product's folder: one JSON file per playlist. The legacy import names the same folder.
inline constexpr std::string_view Playlists = LegacyImportNames::PlaylistsFolder;
inline constexpr std::string_view Tmp = "tmp";
// Folders of the root that hold no preset tree; the database builder skips them and the product's
// own folder (which it reads first).
inline constexpr std::array<std::string_view, 3> NotPresetTrees = {FactoryEdit, Tmp, Shared};
} // namespace PresetFolderNames

// Keys of a preset identity record's metadata map.
namespace PresetMetadataKeys {
// Of older records only: dropped on every write.
inline constexpr std::string_view Tags = "Tags";
inline constexpr std::string_view PlaylistPreset = "PlaylistPreset";
inline constexpr std::string_view InstrumentPart1 = "InstrumentPart1";
inline constexpr std::string_view InstVersionPart1 = "InstVersionPart1";
inline constexpr std::string_view InstrumentPart2 = "InstrumentPart2";
inline constexpr std::string_view InstVersionPart2 = "InstVersionPart2";
inline constexpr std::string_view InstrumentPart1VariationIdx = "InstrumentPart1VariationIdx";
inline constexpr std::string_view InstrumentPart2VariationIdx = "InstrumentPart2VariationIdx";
inline constexpr std::string_view SVVersionFirst = "SVVersionFirst";
inline constexpr std::string_view SVVersionLast = "SVVersionLast";
inline constexpr std::string_view OriginalPackName = "OriginalPackName";
inline constexpr std::string_view OriginalPresetName = "OriginalPresetName";
inline constexpr std::string_view OriginalFactory = "OriginalFactory";
inline constexpr std::string_view Artist = "Artist";
inline constexpr std::string_view Subtype = "Subtype";
inline constexpr std::string_view Type = "Type";
inline constexpr std::string_view Characteristics = "Characteristics";
inline constexpr std::string_view HardwareVersion = "HardwareVersion";
inline constexpr std::string_view IsInitPreset = "IsInitPreset";
// Put there when a version-6 record is read; never written from a member.
inline constexpr std::string_view SampleDuration = "SampleDuration";

inline constexpr std::array<std::string_view, 20> All = {Tags,
                                                         PlaylistPreset,
                                                         InstrumentPart1,
                                                         InstVersionPart1,
                                                         InstrumentPart2,
                                                         InstVersionPart2,
                                                         InstrumentPart1VariationIdx,
                                                         InstrumentPart2VariationIdx,
                                                         SVVersionFirst,
                                                         SVVersionLast,
                                                         OriginalPackName,
                                                         OriginalPresetName,
                                                         OriginalFactory,
                                                         Artist,
                                                         Subtype,
                                                         Type,
                                                         Characteristics,
                                                         HardwareVersion,
                                                         IsInitPreset,
                                                         SampleDuration};
} // namespace PresetMetadataKeys

// The "Characteristics" value: name "," values joined by "|" ";" per characteristic.
inline constexpr std::string_view CharacteristicEntryEnd = ";";
inline constexpr std::string_view CharacteristicNameEnd = ",";
inline constexpr std::string_view CharacteristicValueSeparator = "|";

// Appended to the displayed name of the current preset while it is modified.
inline constexpr std::string_view ModifiedPresetMarker = "*";

// Content lists of the preset validator. Sorted sets of names; the product ships them empty and
// tests fill them. What the preset-file keys call the artist tribute packs is AllowedTributeArtists
// here; the three per-product lists of extra accepted pack names are ExtraAcceptedPacks by
// catalogue index (instruments 26, 22 and 66).
using PresetNameSet = std::set<std::string, std::less<>>;
struct PresetValidatorLists {
  const PresetNameSet* mAllowedSoundDesigners = nullptr;
  const PresetNameSet* mAllowedTributeArtists = nullptr;
  const std::map<uint32_t, PresetNameSet>* mExtraAcceptedPacks = nullptr;
};

const PresetNameSet& AllowedSoundDesigners();
const PresetNameSet& AllowedTributeArtists();
// The extra pack names accepted for one instrument's presets; empty for most.
const PresetNameSet& ExtraAcceptedPacks(uint32_t instrumentIndex);

// Makes the lists above read other sets for its lifetime (tests). The sets must outlive the
// object; overrides nest and end in reverse order.
class ScopedPresetValidatorLists {
public:
  explicit ScopedPresetValidatorLists(const PresetValidatorLists& lists);
  ~ScopedPresetValidatorLists();
  ScopedPresetValidatorLists(const ScopedPresetValidatorLists&) = delete;
  ScopedPresetValidatorLists& operator=(const ScopedPresetValidatorLists&) = delete;

private:
  PresetValidatorLists mLists;
  const PresetValidatorLists* mPrevious;
};

} // namespace Norvane::JuceNorvaneLib
