// How the preset records travel in the archives, per class version.
#include "basictools/CLocaleNumbers.h"
#include "jucenorvanelib/src/Preset/PortableBinaryArchive.h"
#include "jucenorvanelib/src/Preset/PresetArchiveRecords.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/TextArchive.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileKeys.h"

#include <cerrno>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

void CheckReadableVersion(const char* record, uint32_t version) {
  if (version > kNewestReadablePresetVersion)
    throw std::runtime_error(std::string(record) + " version " + std::to_string(version) +
                             " is too high. Can't read preset.");
}

// What a version-0 preset stores in front of its header; it now lives in the header.
struct LegacyPresetValues {
  uint8_t mFirst = 0;
  uint8_t mSecond = 0;
  uint8_t mThird = 0;
  int32_t mMode = 0;
  bool mUnused = false;

  template <class Archive> void Load(Archive& archive) { archive& mFirst& mSecond& mThird& mMode& mUnused; }

  void ApplyTo(PresetDataId& id) const {
    id.mLegacyFlag2 = mFirst;
    id.mLegacyFlag1 = mSecond;
    id.mLegacyFlag3 = mThird;
    id.mMode = mMode >= 2 ? 1 : mMode;
  }
};

// Version 0 kept every value as text: those that read as a float become values again.
void MoveNumbersToValues(PresetData& preset) {
  for (auto entry = preset.mData.begin(); entry != preset.mData.end();) {
    const char* text = entry->second.c_str();
    const char* end = text;
    errno = 0;
    const float value = CLocaleNumbers::Strtof(text, &end);
    if (end != text && errno != ERANGE) {
      preset.mValues.insert_or_assign(entry->first, value);
      entry = preset.mData.erase(entry);
    } else {
      ++entry;
    }
  }
}

// The identity of a stored preset: checked version, then the header (after the values a version-0
// preset keeps in front of it).
template <class Archive> void LoadPresetIdentity(Archive& archive, PresetDataId& id, uint32_t version) {
  CheckReadableVersion("PresetData", version);
  LegacyPresetValues legacy;
  if (version == 0)
    legacy.Load(archive);
  archive& id;
  if (version == 0)
    legacy.ApplyTo(id);
}

} // namespace

template <class Archive> void PresetDataId::serialize(Archive& archive, uint32_t version) {
  if constexpr (Archive::kIsSaving) {
    WriteFieldsToMetadata();
    archive& mName& mPack& mInstrument& mAuthor& mLegacyType& mLegacyTags& mFactory& mFavorite& mComment& mSaveTime&
        mInstrumentVersion;
    archive& mLegacyFlag1& mLegacyFlag2& mLegacyFlag3& mMode;
    archive& mVariationIndex;
    archive& mProductIds& mProductText;
    archive& mMetadata;
  } else {
    CheckReadableVersion("PresetDataId", version);
    if (version == 0) {
      archive& mName& mAuthor& mLegacyType& mFactory;
      mPack = mFactory ? PresetFolderNames::Factory : PresetFolderNames::User;
      return;
    }
    archive& mName& mPack& mInstrument& mAuthor& mLegacyType& mLegacyTags& mFactory& mFavorite& mComment& mSaveTime&
        mInstrumentVersion;
    if (version > 1)
      archive& mLegacyFlag1& mLegacyFlag2& mLegacyFlag3& mMode;
    if (version > 3)
      archive& mVariationIndex;
    if (version > 4)
      archive& mProductIds& mProductText;
    if (version == 6) {
      uint64_t sampleDuration = 0;
      archive& sampleDuration;
      if (const std::string key(PresetMetadataKeys::SampleDuration); sampleDuration != 0 && !mMetadata.contains(key))
        mMetadata[key] = std::to_string(sampleDuration);
    }
    if (version > 6) {
      archive& mMetadata;
      ReadFieldsFromMetadata();
    }
    if (version == 8 || version == 9) {
      std::vector<std::string> dropped;
      archive& dropped;
    }
    if (version == 9)
      archive& mPlaylistPreset;
  }
}

template <class Archive> void PresetData::serialize(Archive& archive, uint32_t version) {
  if constexpr (Archive::kIsSaving) {
    archive& mId& mSlots& mChildren;
    for (auto& [key, value] : mValues)
      if (!std::isfinite(value))
        value = 0.0f;
    archive& mValues& mData;
  } else {
    LoadPresetIdentity(archive, mId, version);
    archive& mSlots;
    if (version > 2)
      archive& mChildren;
    else
      mChildren.clear();
    archive& mValues& mData;
    if (version == 0)
      MoveNumbersToValues(*this);
  }
}

template <class Archive> void PresetDataParseHelper::serialize(Archive& archive, uint32_t version) {
  static_assert(!Archive::kIsSaving, "the parse helper only reads");
  LoadPresetIdentity(archive, mId, version);
}

template <class Archive> void PresetDataFactoryModified::serialize(Archive& archive, uint32_t) { archive& mFavorite; }

template <class Archive> void FileToImport::serialize(Archive& archive, uint32_t) {
  std::string path;
  if constexpr (Archive::kIsSaving)
    path = mPath.generic_string();
  archive& path& mContent;
  if constexpr (!Archive::kIsSaving)
    mPath = std::filesystem::path(path);
}

#define NV_PRESET_RECORD_ARCHIVES(Record)                                                                              \
  template void Record::serialize<TextOArchive>(TextOArchive&, uint32_t);                                              \
  template void Record::serialize<TextIArchive>(TextIArchive&, uint32_t);                                              \
  template void Record::serialize<portable_binary_oarchive>(portable_binary_oarchive&, uint32_t);                      \
  template void Record::serialize<portable_binary_iarchive>(portable_binary_iarchive&, uint32_t);

NV_PRESET_RECORD_ARCHIVES(PresetDataId)
NV_PRESET_RECORD_ARCHIVES(PresetData)
NV_PRESET_RECORD_ARCHIVES(PresetDataFactoryModified)
NV_PRESET_RECORD_ARCHIVES(FileToImport)
template void PresetDataParseHelper::serialize<TextIArchive>(TextIArchive&, uint32_t);
template void PresetDataParseHelper::serialize<portable_binary_iarchive>(portable_binary_iarchive&, uint32_t);

#undef NV_PRESET_RECORD_ARCHIVES

} // namespace Norvane::JuceNorvaneLib
