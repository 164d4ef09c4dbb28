// Preset rows, their characteristic links and metadata, and the featured order.

#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "basictools/Log.h"
#include "basictools/xml/XMLReader.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";
constexpr const char* kFeaturedFile = "presets.featured.xml";

std::string Flag(bool value) { return value ? "1" : "0"; }

// Logs the refusal; true when every key may be written unquoted.
bool CheckKeys(const char* operation, std::initializer_list<const std::string*> keys) {
  for (const std::string* key : keys) {
    if (!IsDecimalKey(*key)) {
      CLog::Log(kCategory, LogError, operation, ": key is not a decimal integer: ", *key);
      return false;
    }
  }
  return true;
}

bool CheckOptionalKeys(const char* operation, std::initializer_list<const std::string*> keys) {
  for (const std::string* key : keys)
    if (!key->empty() && !CheckKeys(operation, {key}))
      return false;
  return true;
}

struct KeyAndHidden {
  std::string mKey;
  bool mHidden = false;
};

int ReadKeyAndHidden(void* context, int columns, char** values, char**) {
  if (columns == 2) {
    auto& row = *static_cast<KeyAndHidden*>(context);
    row.mKey = values[0] != nullptr ? values[0] : "";
    row.mHidden = values[1] == nullptr || std::string(values[1]) != "0";
  }
  return 0;
}

} // namespace

bool IsDecimalKey(const std::string& text) {
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == start || text.size() - start > 19)
    return false;
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  errno = 0;
  std::strtoll(text.c_str(), nullptr, 10);
  return errno != ERANGE;
}

int PresetBrowserModel::AddOrUpdatePreset(const PresetDataId& header, const std::string& path, uint64_t stamp) {
  AddInstrumentRow(static_cast<uint32_t>(header.mInstrument));
  AddInstrumentRow(static_cast<uint32_t>(header.mInstrumentPart1));
  AddInstrumentRow(static_cast<uint32_t>(header.mInstrumentPart2));

  const int bankKey = GetOrAddPackKey(header.mPack, header.mFactory);
  const int designerKey = GetOrAddSoundDesignerKey(header.mAuthor);
  const int artistKey = GetOrAddArtistKey(header.mArtist);
  const int typeKey = GetOrAddTypeKey(header.mType);
  const int subtypeKey = GetOrAddSubtypeKey(header.mSubtype, header.mType);
  const int variationKey = GetVariationKey(header.mVariationIndex, static_cast<uint32_t>(header.mInstrument), false);
  const int part1VariationKey =
      GetVariationKey(header.mInstrumentPart1VariationIdx, static_cast<uint32_t>(header.mInstrumentPart1), false);
  const int part2VariationKey =
      GetVariationKey(header.mInstrumentPart2VariationIdx, static_cast<uint32_t>(header.mInstrumentPart2), false);

  KeyAndHidden stored;
  mDatabase.Execute("SELECT key_id, hide_in_browser FROM Preset_Id WHERE file_path='" + EscapeSqlQuotes(path) + "'",
                    ReadKeyAndHidden, &stored);

  int key = 0;
  if (!stored.mKey.empty() && IsDecimalKey(stored.mKey)) {
    key = static_cast<int>(std::strtol(stored.mKey.c_str(), nullptr, 10));
    UpdatePresetRow(stored.mKey, std::to_string(designerKey), header.mFavorite, header.mComment, stamp,
                    std::to_string(header.mMode), std::to_string(typeKey), std::to_string(subtypeKey),
                    std::to_string(bankKey), std::to_string(artistKey), std::to_string(variationKey), header.mName,
                    path, true, true, stored.mHidden, header.mInstrument, header.mInstrumentVersion,
                    header.mInstrumentPart1, header.mInstrumentPart2, part1VariationKey, part2VariationKey,
                    header.mInstVersionPart1, header.mInstVersionPart2, header.mMetadata, true);
  } else {
    // Headers carry no hidden flag of their own: only the playlist scan stores hidden rows.
    key = InsertPresetRow(header, 0, typeKey, subtypeKey, header.mInstrument, designerKey, bankKey, variationKey, path,
                          header.mComment, stamp, std::to_string(header.mMode), header.mFavorite, header.mMetadata,
                          artistKey, false, header.mInstrumentPart1, header.mInstrumentPart2, part1VariationKey,
                          part2VariationKey, header.mInstrumentVersion, header.mInstVersionPart1,
                          header.mInstVersionPart2);
  }
  AddCharacteristics(header.mCharacteristics);
  return key;
}

int PresetBrowserModel::InsertPresetRow(const PresetDataId& header, int legacyTypeKey, int typeKey, int subtypeKey,
                                        int instrument, int designerKey, int bankKey, int variationKey,
                                        const std::string& path, const std::string& comment, uint64_t stamp,
                                        const std::string& mode, bool favorite,
                                        const std::map<std::string, std::string>& metadata, int artistKey, bool hidden,
                                        int part1Instrument, int part2Instrument, int part1VariationKey,
                                        int part2VariationKey, const std::string& version,
                                        const std::string& part1Version, const std::string& part2Version) {
  if (!CheckKeys("InsertPresetRow", {&mode}))
    return 0;
  const std::string stored = EscapeSqlQuotes(PathToUtf8(path, true));
  const auto n = [](auto value) { return std::to_string(value); };
  mDatabase.Execute(
      "INSERT OR REPLACE INTO Preset_Id (name, type, type_v2, subtype_v2, instrument_key, sound_designer, artist, "
      "pack, instrument_variation_key_id, file_path, time_last_save, comment, mode, instrument_key_part1, "
      "instrument_key_part2, instrument_variation_part1_key_id, instrument_variation_part2_key_id, "
      "instrument_version, instrument_version_part1, instrument_version_part2, favorite, hide_in_browser) VALUES ('" +
      EscapeSqlQuotes(header.mName) + "'" + "," + n(legacyTypeKey) + "," + n(typeKey) + "," + n(subtypeKey) + "," +
      n(instrument) + "," + n(designerKey) + "," + n(artistKey) + "," + n(bankKey) + "," + n(variationKey) + ",'" +
      stored + "','" + n(stamp) + "', '" + EscapeSqlQuotes(comment) + "', " + mode + "," + n(part1Instrument) + "," +
      n(part2Instrument) + "," + n(part1VariationKey) + "," + n(part2VariationKey) + ",'" + EscapeSqlQuotes(version) +
      "','" + EscapeSqlQuotes(part1Version) + "','" + EscapeSqlQuotes(part2Version) + "'" + ", " + Flag(favorite) +
      ", " + Flag(hidden) + " )");
  const int key = mDatabase.ExecuteScalarInt("SELECT key_id FROM Preset_Id WHERE file_path = '" + stored + "'");
  SetPresetMetadata(std::to_string(key), metadata);
  return key;
}

void PresetBrowserModel::UpdatePresetRow(const std::string& key, const std::string& designerKey, bool favorite,
                                         const std::string& comment, uint64_t stamp, const std::string& mode,
                                         const std::string& typeKey, const std::string& subtypeKey,
                                         const std::string& bankKey, const std::string& artistKey,
                                         const std::string& variationKey, const std::string& name,
                                         const std::string& path, bool updateComment, bool updateFavorite, bool hidden,
                                         int instrument, const std::string& version, int part1Instrument,
                                         int part2Instrument, int part1VariationKey, int part2VariationKey,
                                         const std::string& part1Version, const std::string& part2Version,
                                         const std::map<std::string, std::string>& metadata, bool rewriteMetadata) {
  if (!CheckKeys("UpdatePresetRow", {&key}) ||
      !CheckOptionalKeys("UpdatePresetRow",
                         {&designerKey, &artistKey, &mode, &typeKey, &subtypeKey, &bankKey, &variationKey}))
    return;
  std::string sql = "UPDATE Preset_Id SET time_last_save='" + std::to_string(stamp) + "'";
  if (!designerKey.empty())
    sql += ", sound_designer=" + designerKey;
  if (!artistKey.empty())
    sql += ", artist=" + artistKey;
  if (updateFavorite)
    sql += ", favorite=" + Flag(favorite);
  if (updateComment)
    sql += ", comment='" + EscapeSqlQuotes(comment) + "'";
  if (!typeKey.empty())
    sql += ", type_v2=" + typeKey;
  if (!subtypeKey.empty())
    sql += ", subtype_v2=" + subtypeKey;
  if (!bankKey.empty())
    sql += ", pack=" + bankKey;
  if (!variationKey.empty())
    sql += ", instrument_variation_key_id=" + variationKey;
  if (!name.empty())
    sql += ", name='" + EscapeSqlQuotes(name) + "'";
  if (!path.empty())
    sql += ", file_path='" + EscapeSqlQuotes(path) + "'";
  if (!mode.empty())
    sql += ", mode=" + mode;
  sql +=
      ", instrument_key=" + std::to_string(instrument) + ", instrument_key_part1=" + std::to_string(part1Instrument) +
      ", instrument_key_part2=" + std::to_string(part2Instrument) +
      ", instrument_variation_part1_key_id=" + std::to_string(part1VariationKey) +
      ", instrument_variation_part2_key_id=" + std::to_string(part2VariationKey) + ", hide_in_browser=" + Flag(hidden);
  if (!version.empty())
    sql += ", instrument_version='" + EscapeSqlQuotes(version) + "'";
  if (!part1Version.empty())
    sql += ", instrument_version_part1='" + EscapeSqlQuotes(part1Version) + "'";
  if (!part2Version.empty())
    sql += ", instrument_version_part2='" + EscapeSqlQuotes(part2Version) + "'";
  sql += " WHERE key_id = " + key;
  mDatabase.Execute(sql);
  if (rewriteMetadata)
    SetPresetMetadata(key, metadata);
}

void PresetBrowserModel::LinkPresetToCharacteristics(
    const PresetDataId::Characteristics& characteristics, const std::string& key,
    const std::map<std::pair<std::string, std::string>, int>& characteristicKeys) {
  if (!CheckKeys("LinkPresetToCharacteristics", {&key}))
    return;
  mDatabase.Execute("DELETE FROM Preset_Characteristics WHERE preset_key = " + key);
  for (const auto& [type, names] : characteristics) {
    if (names.empty())
      continue;
    std::string groups;
    for (const std::string& name : names) {
      const auto found = characteristicKeys.find({name, type});
      const int characteristic = found != characteristicKeys.end() ? found->second : 0;
      if (characteristic == 0) {
        CLog::Log(kCategory, LogError, "Some characteristics are missing in the database");
        return;
      }
      if (!groups.empty())
        groups += "), (";
      groups += key + "," + std::to_string(characteristic);
    }
    mDatabase.Execute("INSERT OR IGNORE INTO Preset_Characteristics (preset_key, characteristic_key) VALUES (" +
                      groups + ")");
  }
}

void PresetBrowserModel::SetPresetMetadata(const std::string& key, const std::map<std::string, std::string>& metadata) {
  if (!CheckKeys("SetPresetMetadata", {&key}))
    return;
  mDatabase.Execute("DELETE FROM Preset_Metadata WHERE preset_key = " + key);
  if (metadata.empty())
    return;
  std::string groups;
  for (const auto& [name, value] : metadata) {
    if (!groups.empty())
      groups += "), (";
    groups += key + ",'" + EscapeSqlQuotes(name) + "','" + EscapeSqlQuotes(value) + "'";
  }
  mDatabase.Execute("INSERT OR REPLACE INTO Preset_Metadata (preset_key, name, value) VALUES (" + groups + ")");
}

void PresetBrowserModel::DeletePresetRows(const std::string& key, bool useTransaction) {
  if (!CheckKeys("DeletePresetRows", {&key}))
    return;
  std::optional<ScopedTransaction> transaction;
  if (useTransaction)
    transaction.emplace(mDatabase);
  mDatabase.Execute("DELETE FROM Preset_Characteristics WHERE preset_key =" + key);
  mDatabase.Execute("DELETE FROM Preset_Metadata WHERE preset_key =" + key);
  mDatabase.Execute("DELETE FROM Preset_Tags_V2 WHERE preset_key = " + key);
  mDatabase.Execute("DELETE FROM Preset_Id WHERE key_id =" + key);
  if (transaction)
    transaction->Commit();
}

bool PresetBrowserModel::ImportFeaturedPresets(uint32_t instrument) {
  std::string folder = mDatabaseFolder;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  std::string file = folder + "/" + GetInstrumentKey(instrument, true) + "/" + kFeaturedFile;
  std::replace(file.begin(), file.end(), '\\', '/');

  XMLReader reader(file);
  if (!reader.IsLoaded() || reader.GetRootNode() == nullptr)
    return false;

  mDatabase.Execute("DELETE FROM Featured WHERE instrument_key = " + std::to_string(instrument));
  std::list<FeaturedPreset> featured;
  for (XmlNode* item = reader.GetRootNode()->first_node("item"); item != nullptr; item = item->next_sibling("item")) {
    FeaturedPreset entry;
    if (const XmlAttribute* ignore = item->first_attribute("ignore-not-existing"))
      entry.mIgnoreMissing = xml_tools::StringToBool(ignore->value(), "item", "ignore-not-existing");
    entry.mPath = folder + xml_tools::GetRequiredAttribute(item, "path");
    featured.push_front(std::move(entry));
  }

  ScopedTransaction transaction(mDatabase);
  int counter = 1;
  for (const FeaturedPreset& entry : featured) {
    std::string key;
    mDatabase.Execute("SELECT key_id FROM Preset_Id WHERE file_path = '" + EscapeSqlQuotes(entry.mPath) + "'",
                      RowToText, &key);
    if (!key.empty() && IsDecimalKey(key))
      mDatabase.Execute("INSERT INTO Featured (instrument_key, preset_key, featured_idx) VALUES (" +
                        std::to_string(instrument) + ", " + key + ", " + std::to_string(counter) + ");");
    else if (!entry.mIgnoreMissing)
      CLog::Log(kCategory, LogError, "Preset ", entry.mPath, " from presets.featured.xml not found in db.");
    ++counter;
  }
  transaction.Commit();
  return true;
}

} // namespace Norvane::JuceNorvaneLib
