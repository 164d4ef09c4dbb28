// Single-fact statements of the model: favourites, keys and paths by name, renames, tag and
// playlist rows, and moves of the current preset within the results.

#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"
#include "jucenorvanelib/src/PresetBrowser/PresetTypeTables.h"
#include "jucenorvanelib/src/PresetBrowser/TagPlaylistTables.h"

#include <algorithm>
#include <chrono>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";

std::string Flag(bool value) { return value ? "1" : "0"; }
std::string Quoted(const std::string& text) { return "'" + EscapeSqlQuotes(text) + "'"; }

bool KeyAllowed(const char* operation, const std::string& key) {
  if (IsDecimalKey(key))
    return true;
  CLog::Log(kCategory, LogError, operation, ": key is not a decimal integer: ", key);
  return false;
}

std::string NowSeconds() {
  using namespace std::chrono;
  return std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

int CollectTagRecord(void* context, int columns, char** values, char**) {
  if (columns >= 3) {
    const auto text = [&](int i) { return values[i] != nullptr ? std::string(values[i]) : std::string(); };
    static_cast<std::vector<TagRecord>*>(context)->push_back({text(0), text(1), text(2)});
  }
  return 0;
}

int CollectDistinctName(void* context, int columns, char** values, char**) {
  if (columns >= 1 && values[0] != nullptr)
    static_cast<std::set<std::string>*>(context)->insert(values[0]);
  return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Favourites

void PresetBrowserModel::SetPresetFavorite(const std::string& key, bool liked) {
  if (key.empty() || !KeyAllowed("SetPresetFavorite", key))
    return;
  mDatabase.Execute("UPDATE Preset_Id SET favorite = " + Flag(liked) + " WHERE key_id = " + key);
}

void PresetBrowserModel::SetPresetsFavorite(const std::vector<std::string>& keys, bool liked) {
  if (keys.empty())
    return;
  std::string joined;
  for (const std::string& key : keys) {
    if (!KeyAllowed("SetPresetsFavorite", key))
      return;
    joined += (joined.empty() ? "" : ",") + key;
  }
  mDatabase.Execute("UPDATE Preset_Id SET favorite = " + Flag(liked) + " WHERE key_id IN ( " + joined + " )");
}

// ---------------------------------------------------------------------------------------------
// Presets by name and bank

bool PresetBrowserModel::PresetExistsInBank(const PresetDataId& header, bool checkFactory) {
  std::string sql = "SELECT count(*) FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.name = " +
                    Quoted(header.mName) + "  AND pi.instrument_key = " + std::to_string(header.mInstrument) +
                    "  AND pi.hide_in_browser = 0  AND p.name = " + Quoted(header.mPack);
  if (checkFactory)
    sql += " AND p.factory = " + Flag(header.mFactory);
  uint64_t count = 0;
  mDatabase.Execute(sql, RowToUnsigned, &count);
  return count != 0;
}

std::string PresetBrowserModel::GetPresetPathInBank(const PresetDataId& header, bool checkFactory) {
  if (header.mPlaylistPreset != 0)
    return {};
  std::string sql = "SELECT file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack  WHERE pi.name = " +
                    Quoted(header.mName) + "  AND pi.instrument_key = " + std::to_string(header.mInstrument) +
                    " AND p.name = " + Quoted(header.mPack) + "  AND pi.hide_in_browser = 0";
  if (checkFactory)
    sql += " AND p.factory = " + Flag(header.mFactory);
  std::string path;
  mDatabase.Execute(sql, RowToText, &path);
  return path;
}

std::string PresetBrowserModel::GetPresetKeyFromPath(const std::string& path) {
  std::string key;
  mDatabase.Execute("SELECT key_id FROM Preset_Id WHERE file_path = " + Quoted(path), RowToText, &key);
  return key;
}

std::string PresetBrowserModel::GetPackKey(const std::string& name, bool factory) {
  if (name.empty())
    return {};
  std::string key;
  mDatabase.Execute("SELECT key_id FROM Packs WHERE name = " + Quoted(name) + " AND factory = " + Flag(factory),
                    RowToText, &key);
  return key;
}

std::string PresetBrowserModel::GetSubtypeKey(const std::string& subtype, const std::string& typeName) {
  const std::string typeKey = GetTypeKey(typeName);
  if (subtype.empty() || typeKey.empty() || !KeyAllowed("GetSubtypeKey", typeKey))
    return {};
  std::string key;
  mDatabase.Execute("SELECT key_id FROM Subtypes_V2 WHERE name = " + Quoted(subtype) + " AND type_key = " + typeKey,
                    RowToText, &key);
  return key;
}

std::vector<std::string> PresetBrowserModel::GetSubtypesOfType(const std::string& typeName, uint32_t instrument) {
  const std::string typeKey = GetTypeKey(typeName);
  std::vector<std::string> subtypes;
  mDatabase.Execute("SELECT DISTINCT(st.name) FROM Subtypes_V2 st  INNER JOIN Preset_Id pi ON pi.subtype_v2 = "
                    "st.key_id  INNER JOIN Types_V2 t ON t.key_id = st.type_key  WHERE t.key_id = " +
                        Quoted(typeKey) + " " + " AND st.name != ''",
                    RowsToTexts, &subtypes);
  const PresetTypeTable& table = GetPresetTypeTable(instrument);
  if (const auto found = table.find(typeName); found != table.end())
    for (const std::string& subtype : found->second)
      if (std::find(subtypes.begin(), subtypes.end(), subtype) == subtypes.end())
        subtypes.push_back(subtype);
  std::stable_sort(subtypes.begin(), subtypes.end());
  return subtypes;
}

// ---------------------------------------------------------------------------------------------
// Renames and paths

void PresetBrowserModel::UpdatePresetPath(const std::string& oldPath, const std::string& newPath) {
  mDatabase.Execute("UPDATE Preset_Id SET file_path = " + Quoted(newPath) + " WHERE file_path = " + Quoted(oldPath));
}

void PresetBrowserModel::RenamePresetRow(const std::string& oldPath, const std::string& newName,
                                         const std::string& newPath) {
  mDatabase.Execute("UPDATE Preset_Id SET name = " + Quoted(newName) + ", file_path = " + Quoted(newPath) +
                    " WHERE file_path = " + Quoted(oldPath));
}

void PresetBrowserModel::RenamePack(const std::string& oldName, const std::string& newName) {
  mDatabase.Execute("UPDATE Packs SET name=" + Quoted(newName) + " WHERE name=" + Quoted(oldName));
}

std::string PresetBrowserModel::ToPresetsRelativePath(const std::string& path) {
  const std::string normalised = PathToUtf8(path, false);
  const std::size_t separator = mDatabasePath.find_last_of("/\\");
  const std::string root =
      PathToUtf8(separator == std::string::npos ? std::string() : mDatabasePath.substr(0, separator + 1), true);
  return normalised.size() > root.size() ? normalised.substr(root.size()) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Tags

std::vector<TagRecord> PresetBrowserModel::GetTags(bool onlyShownInMenu) {
  std::vector<TagRecord> tags;
  tags.reserve(7);
  mDatabase.Execute(std::string("SELECT name, display_name, color FROM Tags_V2 ") +
                        (onlyShownInMenu ? "WHERE show_in_menu = 1 " : "") + "ORDER BY idx",
                    CollectTagRecord, &tags);
  return tags;
}

void PresetBrowserModel::DeleteUnknownTags() {
  std::vector<std::string> names;
  for (const JsonData::Tag& tag : DefaultTags.Get())
    names.push_back(tag.mName);
  mDatabase.Execute("DELETE FROM Tags_V2 WHERE name NOT IN ('" + JoinEscaped("', '", names) + "')");
}

std::vector<std::string> PresetBrowserModel::GetPresetTagNames(const std::string& path) {
  std::vector<std::string> names;
  mDatabase.Execute("SELECT t.name FROM Tags_V2 t INNER JOIN Preset_Tags_V2 pt ON pt.tag_key = t.key_id INNER JOIN "
                    "Preset_Id pi ON pi.key_id = pt.preset_key WHERE pi.file_path = " +
                        Quoted(path),
                    RowsToTexts, &names);
  return names;
}

std::set<std::string> PresetBrowserModel::GetTagNamesOfPresets(const std::vector<std::string>& paths) {
  std::set<std::string> names;
  mDatabase.Execute("SELECT DISTINCT t.name FROM Tags_V2 t INNER JOIN Preset_Tags_V2 pt ON pt.tag_key = t.key_id "
                    "INNER JOIN Preset_Id pi ON pi.key_id = pt.preset_key WHERE pi.file_path IN ('" +
                        JoinEscaped("', '", paths) + "')",
                    CollectDistinctName, &names);
  return names;
}

std::string PresetBrowserModel::GetTagKey(const std::string& name) {
  if (name.empty())
    return {};
  std::string key;
  mDatabase.Execute("SELECT key_id FROM Tags_V2 WHERE name = " + Quoted(name), RowToText, &key);
  return key;
}

std::string PresetBrowserModel::GetTagNameFromDisplayName(const std::string& displayName) {
  if (displayName.empty())
    return {};
  std::string name;
  mDatabase.Execute("SELECT name FROM Tags_V2 WHERE display_name = " + Quoted(displayName), RowToText, &name);
  return name;
}

void PresetBrowserModel::InsertTag(const std::string& name, const std::string& displayName, int idx, bool showInMenu,
                                   const std::string& color) {
  mDatabase.Execute("INSERT INTO Tags_V2 (name, display_name, idx, show_in_menu, color) VALUES (" + Quoted(name) +
                    ", " + Quoted(displayName) + ", " + std::to_string(idx) + ", " + (showInMenu ? "1, " : "0, ") +
                    Quoted(color) + ")");
}

void PresetBrowserModel::UpdateTag(const std::string& key, const std::string& name, const std::string& displayName,
                                   int idx, bool showInMenu, const std::string& color) {
  if (!KeyAllowed("UpdateTag", key))
    return;
  mDatabase.Execute("UPDATE Tags_V2 SET name = " + Quoted(name) + ", display_name = " + Quoted(displayName) +
                    ", idx = " + std::to_string(idx) + ", show_in_menu = " + (showInMenu ? "1, " : "0, ") +
                    "color = " + Quoted(color) + " WHERE key_id = " + key);
}

void PresetBrowserModel::SetTagShownInMenu(const std::string& key, bool shown) {
  if (!KeyAllowed("SetTagShownInMenu", key))
    return;
  mDatabase.Execute("UPDATE Tags_V2 SET show_in_menu = " + Flag(shown) + " WHERE key_id = " + key);
}

// ---------------------------------------------------------------------------------------------
// Playlists and songs

std::vector<std::string> PresetBrowserModel::GetPlaylistNames(const std::string& instrumentKey) {
  std::vector<std::string> names;
  if (KeyAllowed("GetPlaylistNames", instrumentKey))
    mDatabase.Execute("SELECT name FROM Playlists_V2 WHERE instrument_key = " + instrumentKey + " ORDER BY idx",
                      RowsToTexts, &names);
  return names;
}

void PresetBrowserModel::InsertPlaylist(const std::string& name, const std::string& instrumentKey, int idx) {
  if (!KeyAllowed("InsertPlaylist", instrumentKey))
    return;
  mDatabase.Execute("INSERT OR IGNORE INTO Playlists_V2 (name, instrument_key, idx, last_change) VALUES (" +
                    Quoted(name) + ", " + instrumentKey + ", " + std::to_string(idx) + ", " + NowSeconds() + ")");
}

void PresetBrowserModel::TouchPlaylist(const std::string& name) {
  mDatabase.Execute("UPDATE Playlists_V2 SET last_change = '" + NowSeconds() + "' WHERE name = " + Quoted(name));
}

std::string PresetBrowserModel::GetPlaylistKey(const std::string& name, const std::string& instrumentKey) {
  std::string key;
  if (KeyAllowed("GetPlaylistKey", instrumentKey))
    mDatabase.Execute("SELECT key_id FROM Playlists_V2 WHERE name = " + Quoted(name) +
                          " AND instrument_key = " + instrumentKey,
                      RowToText, &key);
  return key;
}

void PresetBrowserModel::DeletePlaylistRows(const std::string& playlistKey) {
  if (!KeyAllowed("DeletePlaylistRows", playlistKey))
    return;
  mDatabase.Execute("DELETE FROM Playlists_V2 WHERE key_id = " + playlistKey);
  mDatabase.Execute("DELETE FROM Playlist_Songs WHERE playlist_key = " + playlistKey);
  DeletePlaylistPresets(playlistKey);
}

void PresetBrowserModel::DeletePlaylistPresets(const std::string& playlistKey) {
  if (KeyAllowed("DeletePlaylistPresets", playlistKey))
    mDatabase.Execute("DELETE FROM Playlist_Presets WHERE playlist_key = " + playlistKey);
}

void PresetBrowserModel::InsertSong(const std::string& playlistKey, const std::string& name, int idx) {
  if (KeyAllowed("InsertSong", playlistKey))
    mDatabase.Execute("INSERT OR IGNORE INTO Playlist_Songs (playlist_key, name, idx) VALUES (" + playlistKey + ", " +
                      Quoted(name) + ", " + std::to_string(idx) + ")");
}

void PresetBrowserModel::SetSongIndex(const std::string& playlistKey, const std::string& name, int idx) {
  if (KeyAllowed("SetSongIndex", playlistKey))
    mDatabase.Execute("UPDATE Playlist_Songs SET idx = " + std::to_string(idx) +
                      " WHERE playlist_key = " + playlistKey + " AND name = " + Quoted(name));
}

std::string PresetBrowserModel::GetSongKey(const std::string& playlistKey, const std::string& name) {
  std::string key;
  if (!name.empty() && KeyAllowed("GetSongKey", playlistKey))
    mDatabase.Execute("SELECT key_id FROM Playlist_Songs WHERE playlist_key = " + playlistKey +
                          " AND name = " + Quoted(name),
                      RowToText, &key);
  return key;
}

bool PresetBrowserModel::SongExists(const std::string& playlistName, const std::string& instrumentKey,
                                    const std::string& songName) {
  std::string key;
  if (KeyAllowed("SongExists", instrumentKey))
    mDatabase.Execute("SELECT ps.key_id FROM Playlist_Songs ps INNER JOIN Playlists_V2 p ON p.key_id = "
                      "ps.playlist_key WHERE p.name = " +
                          Quoted(playlistName) + "  AND p.instrument_key = " + instrumentKey +
                          "  AND ps.name = " + Quoted(songName),
                      RowToText, &key);
  return !key.empty();
}

void PresetBrowserModel::RenameSong(const std::string& playlistKey, const std::string& oldName,
                                    const std::string& newName) {
  if (KeyAllowed("RenameSong", playlistKey))
    mDatabase.Execute("UPDATE Playlist_Songs SET name = " + Quoted(newName) + " WHERE name = " + Quoted(oldName) +
                      "   AND playlist_key = " + playlistKey);
}

// ---------------------------------------------------------------------------------------------
// Current results

int PresetBrowserModel::FindResultIndex(const PresetDataId& header, int hint) const {
  const auto matches = [&](const PresetResultRow& row) {
    return row.mPack == header.mPack && row.mName == header.mName;
  };
  if (hint >= 0 && static_cast<std::size_t>(hint) < mResults.size() &&
      matches(mResults[static_cast<std::size_t>(hint)]))
    return hint;
  for (std::size_t i = 0; i < mResults.size(); ++i)
    if (matches(mResults[i]))
      return static_cast<int>(i);
  return -1;
}

void PresetBrowserModel::SelectNextLoadableResult(int from) {
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < mResults.size(); ++i) {
    const PresetResultRow& row = mResults[i];
    if (row.mPath.empty())
      continue;
    if (row.mInstrument != 0) {
      SetCurrentHeader(row, row.mPath, static_cast<int>(i));
      mPendingIndex = -1;
    }
    return;
  }
}

void PresetBrowserModel::SelectPreviousLoadableResult(int from) {
  if (from < 0 || static_cast<std::size_t>(from) >= mResults.size())
    return;
  for (int i = from; i >= 0; --i) {
    const PresetResultRow& row = mResults[static_cast<std::size_t>(i)];
    if (row.mPath.empty())
      continue;
    if (row.mInstrument != 0) {
      SetCurrentHeader(row, row.mPath, i);
      mPendingIndex = -1;
    }
    return;
  }
}

} // namespace Norvane::JuceNorvaneLib
