#pragma once

// The preset database model: owns the Database, settles the file's schema when it is built,
// registers the product's instruments and the reference names that presets point to, and keeps
// the browsing state, the current preset and the current results.

#include "jucenorvanelib/src/Preset/PresetDataId.h"
#include "jucenorvanelib/src/PresetBrowser/Database.h"
#include "jucenorvanelib/src/PresetBrowser/PresetResultRow.h"
#include "jucenorvanelib/src/PresetBrowser/ReferenceKeyCache.h"

#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

enum class BrowseScope : int { All = 0, Liked = 1, Tag = 2, User = 3 };

// Keys, indexes and counts are written into statements without quotes: only a decimal integer
// (an optional minus sign, then digits, within 64 bits) may go there.
bool IsDecimalKey(const std::string& text);

// One entry of the featured-presets file.
struct FeaturedPreset {
  std::string mPath; // full path: the database folder followed by the item's "path"
  bool mIgnoreMissing = false;
};

// Name, display name and colour of one tag row.
struct TagRecord {
  std::string mName;
  std::string mDisplayName;
  std::string mColor;
};

// The texts, each through EscapeSqlQuotes, joined by the separator.
std::string JoinEscaped(const std::string& separator, const std::vector<std::string>& texts);
std::string JoinEscaped(const std::string& separator, const std::set<std::string>& texts);

class PresetBrowserModel {
public:
  static constexpr const char* kStatusUpdate = "DBUpdate";
  static constexpr const char* kStatusUpdateCounter = "UpdateCounter";

  // Opens (or creates) the file, brings it to the current schema and registers the instruments.
  // Throws what the Database throws, and CException from AddInstruments.
  PresetBrowserModel(const std::string& databasePath, const std::vector<std::string>& instrumentKeys);
  PresetBrowserModel(const PresetBrowserModel&) = delete;
  PresetBrowserModel& operator=(const PresetBrowserModel&) = delete;

  void CreateTables();

  Database& GetDatabase() { return mDatabase; }
  const std::string& GetDatabasePath() const { return mDatabasePath; }
  const std::string& GetDatabaseFolder() const { return mDatabaseFolder; }
  const std::vector<std::string>& GetInstrumentKeys() const { return mInstrumentKeys; }
  std::mt19937& GetShuffleGenerator() { return mShuffleGenerator; }

  // Current preset and results.
  void SetCurrentHeader(const PresetDataId& header, const std::string& path, int index);
  void ResetCurrentPreset();
  void ClearResults();
  int TakePendingSelection();
  std::vector<std::string> GetResultPaths(const std::vector<int>& indexes) const;
  const PresetDataId& GetCurrentHeader() const { return mCurrentHeader; }
  const std::string& GetCurrentPath() const { return mCurrentPath; }
  int GetCurrentIndex() const { return mCurrentIndex; }
  int GetPendingIndex() const { return mPendingIndex; }
  void SetPendingIndex(int index) { mPendingIndex = index; }
  std::vector<PresetResultRow>& GetResults() { return mResults; }
  const std::vector<PresetResultRow>& GetResults() const { return mResults; }

  // Instruments, variations and status rows.
  void AddInstruments(const std::vector<std::string>& instruments);
  void AddInstrumentRow(uint32_t index);
  void AddInstrumentRows(const std::set<uint32_t>& indexes);
  int GetVariationKey(int variationIndex, uint32_t instrumentIndex, bool registerMissing);
  int SetStatus(const std::string& name, const std::string& value);
  int GetStatus(const std::string& name, std::string& value, uint64_t& timestamp);
  int ExchangeStatus(std::string& value, uint64_t& timestamp);

  // Reference rows: a key of 0 (or an empty key text) means not found.
  int GetOrAddPackKey(const std::string& name, bool factory);
  int GetOrAddSoundDesignerKey(const std::string& name);
  int GetOrAddArtistKey(const std::string& name);
  int GetOrAddTypeKey(const std::string& name);
  int GetOrAddSubtypeKey(const std::string& subtype, const std::string& type);
  std::string GetCharacteristicTypeKey(const std::string& typeName);
  std::string GetTypeKey(const std::string& typeName);
  std::map<std::pair<std::string, std::string>, int> GetCharacteristicKeys();

  void AddPacks(const std::set<std::pair<std::string, bool>>& packs);
  void AddSoundDesigners(const std::set<std::string>& names);
  void AddArtists(std::set<std::string> names);
  void AddTypesV2(const std::set<std::string>& names);
  void AddTypes(const std::set<std::string>& names);
  void AddSubtypes(const std::set<std::pair<std::string, std::string>>& subtypes);
  void AddCharacteristics(const std::map<std::string, std::vector<std::string>>& characteristics);
  void AddCharacteristics(const std::map<std::string, std::set<std::string>>& characteristics);

  ReferenceKeyCache LoadReferenceKeys();

  // Preset rows. Key texts must be decimal integers; any other text is logged and nothing runs.
  int AddOrUpdatePreset(const PresetDataId& header, const std::string& path, uint64_t stamp);
  int InsertPresetRow(const PresetDataId& header, int legacyTypeKey, int typeKey, int subtypeKey, int instrument,
                      int designerKey, int bankKey, int variationKey, const std::string& path,
                      const std::string& comment, uint64_t stamp, const std::string& mode, bool favorite,
                      const std::map<std::string, std::string>& metadata, int artistKey, bool hidden,
                      int part1Instrument, int part2Instrument, int part1VariationKey, int part2VariationKey,
                      const std::string& version, const std::string& part1Version, const std::string& part2Version);
  void UpdatePresetRow(const std::string& key, const std::string& designerKey, bool favorite,
                       const std::string& comment, uint64_t stamp, const std::string& mode, const std::string& typeKey,
                       const std::string& subtypeKey, const std::string& bankKey, const std::string& artistKey,
                       const std::string& variationKey, const std::string& name, const std::string& path,
                       bool updateComment, bool updateFavorite, bool hidden, int instrument, const std::string& version,
                       int part1Instrument, int part2Instrument, int part1VariationKey, int part2VariationKey,
                       const std::string& part1Version, const std::string& part2Version,
                       const std::map<std::string, std::string>& metadata, bool rewriteMetadata);
  void LinkPresetToCharacteristics(const PresetDataId::Characteristics& characteristics, const std::string& key,
                                   const std::map<std::pair<std::string, std::string>, int>& characteristicKeys);
  void SetPresetMetadata(const std::string& key, const std::map<std::string, std::string>& metadata);
  void DeletePresetRows(const std::string& key, bool useTransaction);
  // False when the instrument's featured file is missing or has no "rootnode"; a malformed item
  // throws CException after the instrument's old rows were deleted.
  bool ImportFeaturedPresets(uint32_t instrument);

  // Lookups.
  void SetPresetFavorite(const std::string& key, bool liked);
  void SetPresetsFavorite(const std::vector<std::string>& keys, bool liked);
  bool PresetExistsInBank(const PresetDataId& header, bool checkFactory);
  std::string GetPresetPathInBank(const PresetDataId& header, bool checkFactory);
  std::vector<std::string> GetSubtypesOfType(const std::string& typeName, uint32_t instrument);
  std::string GetPresetKeyFromPath(const std::string& path);
  std::string GetPackKey(const std::string& name, bool factory);
  std::string GetSubtypeKey(const std::string& subtype, const std::string& typeName);
  void UpdatePresetPath(const std::string& oldPath, const std::string& newPath);
  void RenamePresetRow(const std::string& oldPath, const std::string& newName, const std::string& newPath);
  void RenamePack(const std::string& oldName, const std::string& newName);
  std::string ToPresetsRelativePath(const std::string& path);
  std::vector<TagRecord> GetTags(bool onlyShownInMenu);
  void DeleteUnknownTags();
  std::vector<std::string> GetPresetTagNames(const std::string& path);
  std::set<std::string> GetTagNamesOfPresets(const std::vector<std::string>& paths);
  std::string GetTagKey(const std::string& name);
  std::string GetTagNameFromDisplayName(const std::string& displayName);
  void InsertTag(const std::string& name, const std::string& displayName, int idx, bool showInMenu,
                 const std::string& color);
  void UpdateTag(const std::string& key, const std::string& name, const std::string& displayName, int idx,
                 bool showInMenu, const std::string& color);
  void SetTagShownInMenu(const std::string& key, bool shown);
  std::vector<std::string> GetPlaylistNames(const std::string& instrumentKey);
  void InsertPlaylist(const std::string& name, const std::string& instrumentKey, int idx);
  void TouchPlaylist(const std::string& name);
  std::string GetPlaylistKey(const std::string& name, const std::string& instrumentKey);
  void DeletePlaylistRows(const std::string& playlistKey);
  void DeletePlaylistPresets(const std::string& playlistKey);
  void InsertSong(const std::string& playlistKey, const std::string& name, int idx);
  void SetSongIndex(const std::string& playlistKey, const std::string& name, int idx);
  std::string GetSongKey(const std::string& playlistKey, const std::string& name);
  bool SongExists(const std::string& playlistName, const std::string& instrumentKey, const std::string& songName);
  void RenameSong(const std::string& playlistKey, const std::string& oldName, const std::string& newName);
  int FindResultIndex(const PresetDataId& header, int hint) const;
  void SelectNextLoadableResult(int from);
  void SelectPreviousLoadableResult(int from);
  // Arguments are the system's own identifiers and SQL fragments; an empty key column is "key_id".
  void DeleteUnusedRows(const std::string& table, const std::string& column, const std::string& sourceTable,
                        const std::string& condition, const std::string& keyColumn);

  // Row handlers of the reference cache.
  static int StorePackRow(void* map, int columns, char** values, char** names);
  static int StoreSubtypeRow(void* map, int columns, char** values, char** names);
  static int CollectCharacteristicKey(void* map, int columns, char** values, char** names);

  // Browsing state read by the result query.
  std::string mSearchText;
  BrowseScope mBrowseScope = BrowseScope::All;
  bool mFavoritesFirst = false;
  bool mFeaturedFirst = false;
  int mPrimarySort = 1; // preset name
  bool mPrimaryAscending = true;
  int mSecondarySort = 3; // sound designer
  bool mSecondaryAscending = true;
  std::vector<int> mSelectedRows;
  std::vector<std::string> mResultPaths;

private:
  template <class Names> void AddCharacteristicsOf(const std::map<std::string, Names>& characteristics);
  void AddNames(const std::string& table, const std::set<std::string>& names);
  int ReadKey(const std::string& insert, const std::string& query);

  Database mDatabase;
  std::string mDatabasePath;
  std::string mDatabaseFolder;
  PresetDataId mCurrentHeader;
  std::string mCurrentPath;
  int mCurrentIndex = -1;
  int mPendingIndex = -1;
  std::vector<PresetResultRow> mResults;
  std::vector<std::string> mInstrumentKeys;
  std::mt19937 mShuffleGenerator;
};

} // namespace Norvane::JuceNorvaneLib
