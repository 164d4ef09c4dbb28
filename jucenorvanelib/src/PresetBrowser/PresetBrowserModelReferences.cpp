// Instruments, variations, status rows and the reference tables that presets point to by key.

#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <chrono>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";

std::string SecondsSince1970() {
  using namespace std::chrono;
  return std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

const InstrumentEntry* CatalogueEntry(uint32_t index) {
  const auto entries = GetCatalogueTables().mEntries;
  return index < entries.size() ? &entries[index] : nullptr;
}

int32_t MajorVersion(uint32_t index) {
  const InstrumentEntry* entry = CatalogueEntry(index);
  return entry != nullptr ? entry->mGeneration : 0;
}

int32_t Category(uint32_t index) {
  const InstrumentEntry* entry = CatalogueEntry(index);
  return entry != nullptr ? entry->mCategory : 0;
}

// The variation names of an instrument, or null when it has no row in the table.
const std::vector<std::string>* VariationNames(uint32_t index) {
  const auto* variations = GetCatalogueTables().mVariations;
  if (variations == nullptr || index > INT32_MAX)
    return nullptr;
  const auto it = variations->find(static_cast<int32_t>(index));
  return it != variations->end() ? &it->second.VariationNames : nullptr;
}

std::string InstrumentRowText(uint32_t index, const std::string& name) {
  return "INSERT OR REPLACE INTO Instruments (key_id, name, display_name, version, category_id) VALUES (" +
         std::to_string(index) + ", '" + EscapeSqlQuotes(name) + "', '" +
         EscapeSqlQuotes(GetInstrumentDisplayName(index)) + "', '" +
         EscapeSqlQuotes(std::to_string(MajorVersion(index))) + "', " + std::to_string(Category(index)) + ")";
}

int StoreNameKey(void* map, int columns, char** values, char**) {
  if (columns == 2 && values[0] != nullptr)
    (*static_cast<std::map<std::string, int>*>(map))[values[0]] = std::stoi(values[1] != nullptr ? values[1] : "");
  return 0;
}

struct VariationRow {
  int mKey = 0;
  std::string mName;
};

int ReadVariationRow(void* row, int columns, char** values, char**) {
  if (columns == 2) {
    auto* target = static_cast<VariationRow*>(row);
    target->mKey = std::atoi(values[0] != nullptr ? values[0] : "");
    target->mName = values[1] != nullptr ? values[1] : "";
  }
  return 0;
}

struct StatusRow {
  std::string* mValue;
  uint64_t* mTimestamp;
};

int ReadStatusRow(void* row, int columns, char** values, char**) {
  if (columns == 2) {
    auto* target = static_cast<StatusRow*>(row);
    *target->mValue = values[0] != nullptr ? values[0] : "";
    // A stamp that is no number fails the query.
    *target->mTimestamp = std::stoull(values[1] != nullptr ? values[1] : "");
  }
  return 0;
}

} // namespace

std::string JoinEscaped(const std::string& separator, const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i)
    joined += (i == 0 ? "" : separator) + EscapeSqlQuotes(texts[i]);
  return joined;
}

std::string JoinEscaped(const std::string& separator, const std::set<std::string>& texts) {
  return JoinEscaped(separator, std::vector<std::string>(texts.begin(), texts.end()));
}

// ---------------------------------------------------------------------------------------------
// Instruments and variations

void PresetBrowserModel::AddInstruments(const std::vector<std::string>& instruments) {
  mInstrumentKeys.clear();
  if (instruments.empty())
    return;
  CLog::Log(kCategory, LogNotice, "Adding Instruments : ");
  for (const std::string& text : instruments) {
    uint32_t index = FindInstrumentIndexByKey(text);
    if (index == 0)
      index = FindInstrumentIndexByName(text);
    if (index == 0) {
      CLog::Log(kCategory, LogNotice, "No valid instrument id found for instrument: ", text);
      continue;
    }
    if (text.empty())
      NV_THROW("ERROR: Instrument name is not defined");
    if (MajorVersion(index) == 0)
      NV_THROW("ERROR: Instrument major version will never be 0");
    mDatabase.Execute(InstrumentRowText(index, text));
    mInstrumentKeys.push_back(std::to_string(index));
  }
  CLog::Log(kCategory, LogNotice, "-> success");
}

void PresetBrowserModel::AddInstrumentRow(uint32_t index) {
  if (index == 0)
    return;
  mDatabase.Execute(InstrumentRowText(index, GetInstrumentKey(index, false)));
}

void PresetBrowserModel::AddInstrumentRows(const std::set<uint32_t>& indexes) {
  if (indexes.empty())
    return;
  std::string groups;
  for (uint32_t index : indexes) {
    if (!groups.empty())
      groups += ",";
    groups += "(" + std::to_string(index) + ",'" + EscapeSqlQuotes(GetInstrumentKey(index, false)) + "','" +
              EscapeSqlQuotes(GetInstrumentDisplayName(index)) + "'," + std::to_string(MajorVersion(index)) + "," +
              std::to_string(Category(index)) + ")";
  }
  mDatabase.Execute("INSERT OR IGNORE INTO Instruments (key_id, name, display_name, version, category_id) VALUES " +
                    groups);
  for (uint32_t index : indexes) {
    const std::vector<std::string>* names = VariationNames(index);
    if (names == nullptr)
      GetVariationKey(0, index, true);
    else
      for (std::size_t i = 0; i < names->size(); ++i)
        GetVariationKey(static_cast<int>(i), index, true);
  }
  DeleteUnusedRows("Variations", "key_id", "Instruments", "", "instrument_id");
}

int PresetBrowserModel::GetVariationKey(int variationIndex, uint32_t instrumentIndex, bool registerMissing) {
  std::string name = GetInstrumentKey(instrumentIndex, false);
  std::string display = GetInstrumentDisplayName(instrumentIndex);
  if (const std::vector<std::string>* names = VariationNames(instrumentIndex)) {
    // Out of the list: the first variation row, which the Preset_Id defaults point to.
    if (variationIndex < 0 || static_cast<std::size_t>(variationIndex) >= names->size())
      return 1;
    name = display = (*names)[static_cast<std::size_t>(variationIndex)];
  } else {
    variationIndex = 0;
  }

  const std::string variation = std::to_string(variationIndex);
  const std::string instrument = std::to_string(instrumentIndex);
  VariationRow row;
  mDatabase.Execute("SELECT key_id,name FROM Variations WHERE variation_idx = '" + variation + "'" +
                        " AND instrument_id = '" + instrument + "'",
                    ReadVariationRow, &row);
  if (!registerMissing)
    return row.mKey;
  if (row.mKey != 0) {
    if (row.mName != name)
      mDatabase.Execute("UPDATE Variations SET name='" + EscapeSqlQuotes(name) + "', display_name='" +
                        EscapeSqlQuotes(display) + "' WHERE key_id=" + std::to_string(row.mKey));
    return row.mKey;
  }
  // The new key is read by a later call.
  mDatabase.Execute("INSERT OR IGNORE INTO Variations (name, display_name, variation_idx, instrument_id) VALUES  ('" +
                    EscapeSqlQuotes(name) + "', '" + EscapeSqlQuotes(display) + "', '" + variation + "', '" +
                    instrument + "')");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Status rows

int PresetBrowserModel::SetStatus(const std::string& name, const std::string& value) {
  return mDatabase.Execute("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('" + EscapeSqlQuotes(name) +
                           "', '" + EscapeSqlQuotes(value) + "','" + SecondsSince1970() + "')");
}

int PresetBrowserModel::GetStatus(const std::string& name, std::string& value, uint64_t& timestamp) {
  value.clear();
  timestamp = 0;
  StatusRow row{&value, &timestamp};
  return mDatabase.Execute("SELECT value,timestamp FROM Status WHERE name = '" + EscapeSqlQuotes(name) + "'",
                           ReadStatusRow, &row);
}

int PresetBrowserModel::ExchangeStatus(std::string& value, uint64_t& timestamp) {
  if (mDatabase.IsLoaded())
    mDatabase.CheckpointWal(1);
  ScopedTransaction transaction(mDatabase);
  std::string oldValue;
  int result = GetStatus(kStatusUpdate, oldValue, timestamp);
  if (result != 0) {
    transaction.Commit();
    return result;
  }
  result = SetStatus(kStatusUpdate, value);
  value = oldValue;
  transaction.Commit();
  if (mDatabase.IsLoaded())
    mDatabase.CheckpointWal(1);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Reference rows

int PresetBrowserModel::ReadKey(const std::string& insert, const std::string& query) {
  mDatabase.Execute(insert);
  return mDatabase.ExecuteScalarInt(query);
}

int PresetBrowserModel::GetOrAddPackKey(const std::string& name, bool factory) {
  if (name.empty())
    return 0;
  const std::string e = EscapeSqlQuotes(name);
  const std::string f = factory ? "1" : "0";
  return ReadKey("INSERT OR IGNORE INTO Packs (name, factory) VALUES ('" + e + "', " + f + ")",
                 "SELECT key_id FROM Packs WHERE name = '" + e + "' AND factory = " + f);
}

int PresetBrowserModel::GetOrAddSoundDesignerKey(const std::string& name) {
  if (name.empty())
    return 0;
  const std::string e = EscapeSqlQuotes(name);
  return ReadKey("INSERT OR IGNORE INTO Sound_Designers (name) VALUES ('" + e + "')",
                 "SELECT key_id FROM Sound_Designers WHERE name = '" + e + "'");
}

int PresetBrowserModel::GetOrAddArtistKey(const std::string& name) {
  if (name.empty())
    return 0;
  const std::string e = EscapeSqlQuotes(name);
  return ReadKey("INSERT OR IGNORE INTO Artists (name) VALUES ('" + e + "')",
                 "SELECT key_id FROM Artists WHERE name = '" + e + "'");
}

int PresetBrowserModel::GetOrAddTypeKey(const std::string& name) {
  if (name.empty())
    return 0;
  const std::string e = EscapeSqlQuotes(name);
  return ReadKey("INSERT OR IGNORE INTO Types_V2 (name) VALUES ('" + e + "')",
                 "SELECT key_id FROM Types_V2 WHERE name = '" + e + "'");
}

int PresetBrowserModel::GetOrAddSubtypeKey(const std::string& subtype, const std::string& type) {
  if (type.empty())
    return 0;
  // A subtype belongs under a registered type; without one it would be stored under key ''.
  const std::string t = GetTypeKey(type);
  if (t.empty())
    return 0;
  const std::string e = EscapeSqlQuotes(subtype);
  return ReadKey("INSERT OR IGNORE INTO Subtypes_V2 (name, type_key) VALUES ('" + e + "', '" + t + "')",
                 "SELECT key_id FROM Subtypes_V2 WHERE name = '" + e + "' AND type_key = " + t);
}

std::string PresetBrowserModel::GetCharacteristicTypeKey(const std::string& typeName) {
  std::string key;
  if (typeName.empty())
    return key;
  mDatabase.Execute("SELECT key_id FROM Characteristics_Types WHERE name = '" + EscapeSqlQuotes(typeName) + "'",
                    RowToText, &key);
  return key;
}

std::string PresetBrowserModel::GetTypeKey(const std::string& typeName) {
  std::string key;
  if (typeName.empty())
    return key;
  mDatabase.Execute("SELECT key_id FROM Types_V2 WHERE name = '" + EscapeSqlQuotes(typeName) + "'", RowToText, &key);
  return key;
}

std::map<std::pair<std::string, std::string>, int> PresetBrowserModel::GetCharacteristicKeys() {
  std::map<std::pair<std::string, std::string>, int> keys;
  mDatabase.Execute("SELECT c.name, ct.name, c.key_id FROM Characteristics c INNER JOIN Characteristics_Types ct ON "
                    "ct.key_id = c.type_key",
                    CollectCharacteristicKey, &keys);
  return keys;
}

// ---------------------------------------------------------------------------------------------
// Bulk inserts

void PresetBrowserModel::AddPacks(const std::set<std::pair<std::string, bool>>& packs) {
  if (packs.empty())
    return;
  std::string groups;
  for (const auto& [name, factory] : packs)
    groups.append(groups.empty() ? "'" : "), ('").append(EscapeSqlQuotes(name)).append(factory ? "',1" : "',0");
  mDatabase.Execute("INSERT OR IGNORE INTO Packs (name,factory) VALUES (" + groups + ")");
}

void PresetBrowserModel::AddNames(const std::string& table, const std::set<std::string>& names) {
  if (names.empty())
    return;
  mDatabase.Execute("INSERT OR IGNORE INTO " + table + " (name) VALUES ('" + JoinEscaped("'), ('", names) + "')");
}

// An empty designer name is kept as a row of its own; an empty artist name is not.
void PresetBrowserModel::AddSoundDesigners(const std::set<std::string>& names) { AddNames("Sound_Designers", names); }

void PresetBrowserModel::AddArtists(std::set<std::string> names) {
  names.erase(std::string());
  AddNames("Artists", names);
}

void PresetBrowserModel::AddTypesV2(const std::set<std::string>& names) { AddNames("Types_V2", names); }

void PresetBrowserModel::AddTypes(const std::set<std::string>& names) { AddNames("Types", names); }

void PresetBrowserModel::AddSubtypes(const std::set<std::pair<std::string, std::string>>& subtypes) {
  std::string groups;
  for (const auto& [subtype, type] : subtypes) {
    const std::string typeKey = GetTypeKey(type);
    if (typeKey.empty())
      continue; // an unregistered type: nothing to file the subtype under
    groups += (groups.empty() ? "" : ",") + ("('" + EscapeSqlQuotes(subtype) + "'," + typeKey + ")");
  }
  if (!groups.empty())
    mDatabase.Execute("INSERT OR IGNORE INTO Subtypes_V2 (name,type_key) VALUES " + groups);
}

template <class Names>
void PresetBrowserModel::AddCharacteristicsOf(const std::map<std::string, Names>& characteristics) {
  std::string groups;
  for (const auto& [type, names] : characteristics) {
    if (names.empty())
      continue;
    std::string typeKey = GetCharacteristicTypeKey(type);
    if (typeKey.empty()) {
      mDatabase.Execute("INSERT OR IGNORE INTO Characteristics_Types (name) VALUES ('" + EscapeSqlQuotes(type) + "')");
      typeKey = GetCharacteristicTypeKey(type);
    }
    if (typeKey.empty())
      continue;
    for (const std::string& name : names)
      groups.append(groups.empty() ? "('" : ",('").append(EscapeSqlQuotes(name)).append("',").append(typeKey).append(")");
  }
  if (!groups.empty())
    mDatabase.Execute("INSERT OR IGNORE INTO Characteristics (name, type_key) VALUES " + groups);
}

void PresetBrowserModel::AddCharacteristics(const std::map<std::string, std::vector<std::string>>& characteristics) {
  AddCharacteristicsOf(characteristics);
}

void PresetBrowserModel::AddCharacteristics(const std::map<std::string, std::set<std::string>>& characteristics) {
  AddCharacteristicsOf(characteristics);
}

// ---------------------------------------------------------------------------------------------
// Reference cache and clean-up

int PresetBrowserModel::StorePackRow(void* map, int columns, char** values, char**) {
  if (columns == 3 && values[0] != nullptr) {
    const bool factory = values[1] != nullptr && std::string(values[1]) == "1";
    (*static_cast<std::map<std::pair<std::string, bool>, int>*>(map))[{values[0], factory}] =
        std::stoi(values[2] != nullptr ? values[2] : "");
  }
  return 0;
}

int PresetBrowserModel::StoreSubtypeRow(void* map, int columns, char** values, char**) {
  if (columns == 3 && values[0] != nullptr)
    (*static_cast<std::map<std::pair<std::string, int>, int>*>(
        map))[{values[0], std::stoi(values[1] ? values[1] : "")}] = std::stoi(values[2] != nullptr ? values[2] : "");
  return 0;
}

int PresetBrowserModel::CollectCharacteristicKey(void* map, int columns, char** values, char**) {
  if (columns == 3 && values[0] != nullptr && values[1] != nullptr)
    (*static_cast<std::map<std::pair<std::string, std::string>, int>*>(map))[{values[0], values[1]}] =
        std::stoi(values[2] != nullptr ? values[2] : "");
  return 0;
}

ReferenceKeyCache PresetBrowserModel::LoadReferenceKeys() {
  ReferenceKeyCache cache;
  mDatabase.Execute("SELECT name, factory, key_id FROM Packs", StorePackRow, &cache.mPacks);
  mDatabase.Execute("SELECT name, key_id FROM Sound_Designers", StoreNameKey, &cache.mSoundDesigners);
  mDatabase.Execute("SELECT name, key_id FROM Artists", StoreNameKey, &cache.mArtists);
  mDatabase.Execute("SELECT name, key_id FROM Types_V2", StoreNameKey, &cache.mTypes);
  mDatabase.Execute("SELECT name, key_id FROM Types", StoreNameKey, &cache.mLegacyTypes);
  mDatabase.Execute("SELECT name, type_key, key_id FROM Subtypes_V2", StoreSubtypeRow, &cache.mSubtypes);
  cache.mCharacteristics = GetCharacteristicKeys();
  return cache;
}

void PresetBrowserModel::DeleteUnusedRows(const std::string& table, const std::string& column,
                                          const std::string& sourceTable, const std::string& condition,
                                          const std::string& keyColumn) {
  std::string sql = "DELETE FROM " + table + " WHERE " + (keyColumn.empty() ? "key_id" : keyColumn) +
                    " NOT IN (SELECT DISTINCT " + column + " FROM " + sourceTable + ")";
  if (!condition.empty())
    sql += " AND " + condition;
  mDatabase.Execute(sql);
}

} // namespace Norvane::JuceNorvaneLib
