#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileKeys.h"

#include <nlohmann/json.hpp>

#include <tuple>

namespace Norvane::JuceNorvaneLib {
bool IsSinglePathComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

namespace {

void SetOrErase(std::map<std::string, std::string>& metadata, std::string_view key, bool write, std::string value) {
  if (write)
    metadata[std::string(key)] = std::move(value);
  else
    metadata.erase(std::string(key));
}

int32_t ReadNumber(const std::map<std::string, std::string>& metadata, std::string_view key, int32_t absent) {
  const auto found = metadata.find(std::string(key));
  return found == metadata.end() ? absent : std::stoi(found->second, nullptr, 10);
}

std::string ReadText(const std::map<std::string, std::string>& metadata, std::string_view key) {
  const auto found = metadata.find(std::string(key));
  return found == metadata.end() ? std::string() : found->second;
}

} // namespace

PresetDataId::PresetDataId(std::string pack, std::string name, std::string type, std::string author)
    : mName(std::move(name)), mPack(std::move(pack)), mAuthor(std::move(author)), mType(std::move(type)) {}

bool PresetDataId::operator==(const PresetDataId& other) const {
  const auto fields = [](const PresetDataId& id) {
    return std::tie(id.mName, id.mAuthor, id.mPack, id.mArtist, id.mType, id.mSubtype, id.mInstrument, id.mFavorite,
                    id.mCharacteristics, id.mComment, id.mFactory, id.mSaveTime, id.mInstrumentVersion, id.mLegacyFlag1,
                    id.mLegacyFlag2, id.mLegacyFlag3, id.mMode);
  };
  return fields(*this) == fields(other);
}

std::filesystem::path PresetDataId::GetPresetFilePath(const std::filesystem::path& root, bool factory) const {
  if (!IsSinglePathComponent(mPack) || !IsSinglePathComponent(mName)) {
    CLog::Log("preset", LogError, SourcePlace{__FILE__, __LINE__, __func__},
              "bank and preset name must each be one path component, no preset path for bank \"", mPack,
              "\" and preset \"", mName, "\"");
    return {};
  }
  return root / (factory ? PresetFolderNames::Factory : PresetFolderNames::User) / mPack / mName;
}

std::filesystem::path PresetDataId::GetPresetRelativePath() const {
  return GetPresetFilePath(GetInstrumentKey(static_cast<uint32_t>(mInstrument), true), mFactory);
}

std::string PresetDataId::ToDebugString() const {
  std::string text = "p : " + mName + " sd : " + mAuthor + " pk : " + mPack +
                     " i : " + GetInstrumentName(static_cast<uint32_t>(mInstrument)) + " " +
                     std::to_string(mVariationIndex) + " t : " + mType + " st : " + mSubtype +
                     " m : " + (mMode != 0 ? "Multi" : "Single") + " c : [";
  for (const auto& [category, words] : mCharacteristics)
    text += " [" + category + ", " + stlutils::join(words, ", ") + "] ";
  text += "] (";
  text += mFactory ? PresetFolderNames::Factory : PresetFolderNames::User;
  text += ")";
  return text;
}

nlohmann::json PresetDataId::ToStatsJson() const {
  nlohmann::json stats = nlohmann::json::object();
  stats["path"] = GetPresetRelativePath().generic_string();
  if (!mFactory) {
    stats["preset_name"] = mName;
    stats["type_name"] = mType;
    stats["instrument_name"] = GetInstrumentName(static_cast<uint32_t>(mInstrument));
  }
  return stats;
}

void PresetDataId::WriteFieldsToMetadata() {
  namespace Keys = PresetMetadataKeys;
  auto& m = mMetadata;
  m.erase(std::string(Keys::Tags));
  SetOrErase(m, Keys::PlaylistPreset, mPlaylistPreset > 0, std::to_string(mPlaylistPreset));
  SetOrErase(m, Keys::InstrumentPart1, mInstrumentPart1 != 0, std::to_string(mInstrumentPart1));
  SetOrErase(m, Keys::InstVersionPart1, mInstrumentPart1 != 0, mInstVersionPart1);
  SetOrErase(m, Keys::InstrumentPart2, mInstrumentPart2 != 0, std::to_string(mInstrumentPart2));
  SetOrErase(m, Keys::InstVersionPart2, mInstrumentPart2 != 0, mInstVersionPart2);
  SetOrErase(m, Keys::InstrumentPart1VariationIdx, mInstrumentPart1VariationIdx != -1,
             std::to_string(mInstrumentPart1VariationIdx));
  SetOrErase(m, Keys::InstrumentPart2VariationIdx, mInstrumentPart2VariationIdx != -1,
             std::to_string(mInstrumentPart2VariationIdx));
  SetOrErase(m, Keys::SVVersionFirst, !mSVVersionFirst.empty(), mSVVersionFirst);
  SetOrErase(m, Keys::SVVersionLast, !mSVVersionLast.empty(), mSVVersionLast);
  SetOrErase(m, Keys::OriginalPackName, !mOriginalPackName.empty(), mOriginalPackName);
  SetOrErase(m, Keys::OriginalPresetName, !mOriginalPresetName.empty(), mOriginalPresetName);
  SetOrErase(m, Keys::OriginalFactory, mOriginalFactory, "1");
  SetOrErase(m, Keys::Artist, !mArtist.empty(), mArtist);
  SetOrErase(m, Keys::Subtype, !mSubtype.empty(), mSubtype);
  SetOrErase(m, Keys::Type, !mType.empty(), mType);
  SetOrErase(m, Keys::Characteristics, !mCharacteristics.empty(), CharacteristicsToText(mCharacteristics));
  SetOrErase(m, Keys::HardwareVersion, mHardwareVersion != -1, std::to_string(mHardwareVersion));
  SetOrErase(m, Keys::IsInitPreset, mIsInitPreset != -1, std::to_string(mIsInitPreset));
}

void PresetDataId::ReadFieldsFromMetadata() {
  namespace Keys = PresetMetadataKeys;
  const auto& m = mMetadata;
  mPlaylistPreset = ReadNumber(m, Keys::PlaylistPreset, 0);
  mInstrumentPart1 = ReadNumber(m, Keys::InstrumentPart1, 0);
  mInstrumentPart2 = ReadNumber(m, Keys::InstrumentPart2, 0);
  mInstrumentPart1VariationIdx = ReadNumber(m, Keys::InstrumentPart1VariationIdx, -1);
  mInstrumentPart2VariationIdx = ReadNumber(m, Keys::InstrumentPart2VariationIdx, -1);
  mHardwareVersion = ReadNumber(m, Keys::HardwareVersion, -1);
  mIsInitPreset = ReadNumber(m, Keys::IsInitPreset, -1);
  mOriginalFactory = ReadNumber(m, Keys::OriginalFactory, 0) > 0;
  mInstVersionPart1 = ReadText(m, Keys::InstVersionPart1);
  mInstVersionPart2 = ReadText(m, Keys::InstVersionPart2);
  mSVVersionFirst = ReadText(m, Keys::SVVersionFirst);
  mSVVersionLast = ReadText(m, Keys::SVVersionLast);
  mOriginalPackName = ReadText(m, Keys::OriginalPackName);
  mOriginalPresetName = ReadText(m, Keys::OriginalPresetName);
  mArtist = ReadText(m, Keys::Artist);
  mSubtype = ReadText(m, Keys::Subtype);
  mType = ReadText(m, Keys::Type);
  const auto characteristics = m.find(std::string(Keys::Characteristics));
  mCharacteristics = characteristics == m.end() ? Characteristics() : CharacteristicsFromText(characteristics->second);
}

std::string PresetDataId::CharacteristicsToText(const Characteristics& characteristics) {
  std::string text;
  for (const auto& [category, words] : characteristics)
    text += category + std::string(CharacteristicNameEnd) + stlutils::join(words, CharacteristicValueSeparator) +
            std::string(CharacteristicEntryEnd);
  return text;
}

PresetDataId::Characteristics PresetDataId::CharacteristicsFromText(std::string_view text) {
  Characteristics characteristics;
  std::vector<std::string> pieces;
  stlutils::SplitInto(text, pieces, CharacteristicEntryEnd, false);
  for (const std::string& piece : pieces) {
    std::vector<std::string> parts;
    stlutils::SplitInto(piece, parts, CharacteristicNameEnd, false);
    if (parts.empty())
      continue;
    std::vector<std::string> words;
    if (parts.size() > 1)
      stlutils::SplitInto(parts[1], words, CharacteristicValueSeparator, false);
    characteristics.emplace(parts[0], std::move(words));
  }
  return characteristics;
}

} // namespace Norvane::JuceNorvaneLib
