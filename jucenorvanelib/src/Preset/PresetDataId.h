#pragma once

#include "jucenorvanelib/src/Preset/ArchiveClassVersion.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The identity and metadata of a preset, of one part of a multi preset or of one child of a
// part. A plain value: copies are deep. Part of the header travels as text entries of mMetadata,
// refreshed from the fields before every write and parsed back into them after every read.
class PresetDataId {
public:
  using Characteristics = std::map<std::string, std::vector<std::string>>;

  PresetDataId() = default;
  PresetDataId(std::string pack, std::string name, std::string type, std::string author);

  // Compares the identity fields only: name, author, pack, artist, type, subtype, instrument,
  // liked flag, characteristics, comment, factory flag, save time, instrument version, the three
  // legacy flags and the mode. Variation, metadata and part fields are not compared.
  bool operator==(const PresetDataId& other) const;

  // root / "Factory" or "User" / mPack / mName. Empty, after an error line, when the bank or the
  // name is not one plain path component: both come from imported and hardware presets.
  std::filesystem::path GetPresetFilePath(const std::filesystem::path& root, bool factory) const;
  // The same below the instrument's folder name and mFactory's kind folder, with no root.
  std::filesystem::path GetPresetRelativePath() const;
  // One line naming the preset in logs: name, author, bank, instrument, type, mode, characteristics.
  std::string ToDebugString() const;
  // {"path": relative path}; a user preset adds "preset_name", "type_name", "instrument_name".
  nlohmann::json ToStatsJson() const;

  // The metadata mirror: fields into mMetadata (before a write) and back (after a read). A
  // numeric entry that does not start with a decimal number throws std::invalid_argument (or
  // std::out_of_range), which fails the read.
  void WriteFieldsToMetadata();
  void ReadFieldsFromMetadata();

  // "Genre,Pop|Rock;Timbre,Dark;": per category its name, ",", its words joined with "|", ";".
  static std::string CharacteristicsToText(const Characteristics& characteristics);
  // The inverse; empty pieces are skipped and the first occurrence of a category wins.
  static Characteristics CharacteristicsFromText(std::string_view text);

  // Moves an identity of the older classification (legacy type and flat characteristics list) to
  // Type, Subtype and characteristic groups. Always true.
  bool UpgradeTypeAndCharacteristics();
  // Keeps, in every group the taxonomy knows, only the values it allows. Always true.
  bool FilterCharacteristics();
  // Gives the Type under which the Subtype is listed; true when the Type changed.
  bool FixTypeFromSubtype();

  template <class Archive> void serialize(Archive& archive, uint32_t version);

  std::string mName;
  std::string mPack;
  int32_t mInstrument = 0;
  std::string mAuthor;
  std::string mLegacyType = "Unknown";
  std::string mLegacyCategory = "Custom";
  std::vector<std::string> mLegacyTags;
  bool mFactory = false;
  bool mFavorite = false;
  std::string mComment;
  uint64_t mSaveTime = 0;
  std::string mInstrumentVersion;
  int32_t mVariationIndex = -1;
  // Archived as single bytes, kept as they were read.
  uint8_t mLegacyFlag1 = 0;
  uint8_t mLegacyFlag2 = 0;
  uint8_t mLegacyFlag3 = 0;
  int32_t mMode = 0;
  bool mTransientFlag = false;
  std::string mTransientText;
  bool mConvertedToMulti = false;
  bool mMultiPartsComplete = false;
  std::vector<int32_t> mProductIds;
  std::string mProductText;
  std::map<std::string, std::string> mMetadata;
  int32_t mPlaylistPreset = 0;
  int32_t mHardwareVersion = -1;
  int32_t mIsInitPreset = -1;
  std::string mOriginalPackName;
  std::string mOriginalPresetName;
  bool mOriginalFactory = false;
  int32_t mInstrumentPart1 = 0;
  int32_t mInstrumentPart2 = 0;
  int32_t mInstrumentPart1VariationIdx = -1;
  int32_t mInstrumentPart2VariationIdx = -1;
  std::string mSVVersionFirst;
  std::string mSVVersionLast;
  std::string mInstVersionPart1;
  std::string mInstVersionPart2;
  std::string mArtist;
  std::string mSubtype;
  std::string mType;
  Characteristics mCharacteristics;
};

template <> inline constexpr uint32_t kArchiveClassVersion<PresetDataId> = 7;

// The newest class version of the preset records that this code reads.
inline constexpr uint32_t kNewestReadablePresetVersion = 9;

// One file or folder name: not empty, no separator, no NUL, not "." or "..". Bank and preset
// names become path components, and imported ones are untrusted.
bool IsSinglePathComponent(std::string_view name);

// Presets of these instruments hold their sounds as parts in the slot list.
constexpr bool IsSlotHoldingInstrument(int32_t instrument) {
  return instrument == 1 || instrument == 50 || instrument == 60;
}
// The two editions of the multi-instrument host product, whose multis combine two parts.
constexpr bool IsTwoPartHostInstrument(int32_t instrument) { return instrument == 1 || instrument == 60; }

} // namespace Norvane::JuceNorvaneLib
