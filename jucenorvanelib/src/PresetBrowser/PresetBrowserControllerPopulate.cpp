// Bringing the database in step with the preset folders.

#include "basictools/CTiming.h"
#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/PresetBrowser/InstrumentVariationTables.h"
#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserController.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileStamp.h"

#include <charconv>
#include <deque>
#include <filesystem>
#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";
constexpr int kRowsPerCommit = 33;
constexpr int kAllInstruments = 105;

// Folders of the presets root that are no other product's.
const std::set<std::string>& SkippedRootFolders() {
  static const std::set<std::string> names{PresetBrowserController::kProductFolder, "FactoryEdit", "tmp", "Shared"};
  return names;
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

struct PresetReferenceSets {
  std::set<uint32_t> mInstruments;
  std::set<std::pair<std::string, bool>> mBanks;
  std::set<std::string> mTypes;
  std::set<std::string> mTypesV2;
  std::set<std::pair<std::string, std::string>> mSubtypes;
  std::map<std::string, std::set<std::string>> mCharacteristics;
  std::set<std::string> mSoundDesigners;
  std::set<std::string> mArtists;
  bool mPlaylists = false;

  bool AddPresetHeader(const std::string& path, PresetDataId& header, const std::string& fileName, bool isNew) {
    const uint32_t options =
        mPlaylists ? PresetData::kReadNormalise : PresetData::kReadCheckFileSystem | PresetData::kReadNormalise;
    if (!PresetData::ReadPresetId(path, header, options))
      return false;
    if (isNew && header.mAuthor.empty())
      header.mAuthor = fileName;
    mInstruments.insert(static_cast<uint32_t>(header.mInstrument));
    if (header.mInstrument == 1 || header.mInstrument == 46 || header.mInstrument == 60) {
      if (header.mInstrumentPart1 != 0)
        mInstruments.insert(static_cast<uint32_t>(header.mInstrumentPart1));
      if (header.mInstrumentPart2 != 0)
        mInstruments.insert(static_cast<uint32_t>(header.mInstrumentPart2));
    }
    mBanks.insert({header.mPack, header.mFactory});
    mTypes.insert(header.mLegacyType);
    mTypesV2.insert(header.mType);
    mSubtypes.insert({header.mSubtype, header.mType});
    for (const auto& [type, names] : header.mCharacteristics)
      mCharacteristics[type].insert(names.begin(), names.end());
    mSoundDesigners.insert(header.mAuthor);
    if (!header.mArtist.empty())
      mArtists.insert(header.mArtist);
    return true;
  }
};

struct QueuedPreset {
  PresetDataId mHeader;
  std::string mKeyOrPath; // the row's key for a changed preset, the file path for a new one
  uint64_t mStamp = 0;
  bool mPlaylists = false;
};

struct PresetScanContext {
  const PathStampMap& mPaths;
  PresetReferenceSets mSets;
  std::deque<QueuedPreset> mChanged;
  std::deque<QueuedPreset> mNew;
  // Paths already queued as new: two folder links to one bank give one row.
  std::unordered_set<std::string> mQueuedNew;

  bool ProcessFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error))
      return false;
    const std::string name = entry.path().filename().string();
    if (name.size() >= 2 && name[0] == '.')
      return false;
    // The stored form: resolving links here matches what the rows hold.
    const std::string path = PathToUtf8(entry.path().string(), true);
    const uint64_t stamp = GetFileStamp(path);

    const auto found = mPaths.find(path);
    if (found != mPaths.end()) {
      uint64_t stored = 0;
      const std::string& text = found->second.first;
      const auto [end, parseError] = std::from_chars(text.data(), text.data() + text.size(), stored);
      if (text.empty() || parseError != std::errc() || end != text.data() + text.size())
        return false;
      if (stored == stamp)
        return true;
      PresetDataId header;
      if (!mSets.AddPresetHeader(path, header, name, false))
        return false;
      mChanged.push_back({std::move(header), found->second.second, stamp, mSets.mPlaylists});
      return true;
    }
    if (mQueuedNew.count(path) != 0)
      return true;
    PresetDataId header;
    if (!mSets.AddPresetHeader(path, header, name, true))
      return false;
    mQueuedNew.insert(path);
    mNew.push_back({std::move(header), path, stamp, mSets.mPlaylists});
    return true;
  }
};

int StorePathAndStamp(void* context, int columns, char** values, char**) {
  if (columns != 3 || values[0] == nullptr || *values[0] == '\0')
    return 0;
  if (values[2] == nullptr) {
    CLog::Log(kCategory, LogError, "[FillPathsAndStamps] Failed to get data for preset with file_path -> ", values[0]);
    return 0;
  }
  (*static_cast<PathStampMap*>(context))[values[0]] = {values[1] != nullptr ? values[1] : "", values[2]};
  return 0;
}

struct KeyAndPath {
  std::vector<std::pair<std::string, std::string>>* mRows;
};

int CollectKeyAndPath(void* context, int columns, char** values, char**) {
  if (columns == 2 && values[0] != nullptr)
    static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(
        values[0], values[1] != nullptr ? values[1] : "");
  return 0;
}

} // namespace

void PresetBrowserController::populateDatabase() {
  {
    CTiming timing("populateDatabase", LogNotice, "timing");
    if (!mStopRequested.load()) {
      try {
        RemoveMissingPresets();
        OnScanStep(6);
        const std::string root = mModel.GetDatabaseFolder();
        if (!root.empty()) {
          {
            ScopedTransaction transaction(mModel.GetDatabase());
            for (uint32_t i = 0; i < 105; ++i) {
              const auto variations = ProductVariations.find(static_cast<int32_t>(i));
              if (variations == ProductVariations.end()) {
                mModel.GetVariationKey(0, i, true);
                continue;
              }
              for (std::size_t j = 0; j < variations->second.VariationNames.size(); ++j)
                mModel.GetVariationKey(static_cast<int>(j), i, true);
            }
            transaction.Commit();
          }

          PathStampMap paths;
          FillPathsAndStamps(paths, kAllInstruments);

          const std::string product = root + "/" + kProductFolder;
          if (IsDirectory(product) && processPresetsFiles(product, paths)) {
            IncrementUpdateCounter();
            mDatabaseChanged.exchange(true);
          }
          OnScanStep(10);

          bool someFolderChanged = false;
          for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            if (mStopRequested.load())
              break;
            const std::string name = entry.path().filename().string();
            if (SkippedRootFolders().count(name) != 0)
              continue;
            const std::string folder = root + "/" + name;
            if (!IsDirectory(folder))
              continue;
            if (processPresetsFiles(folder, paths)) {
              if (!mDatabaseExisted.load()) {
                mDatabaseChanged.exchange(true);
                IncrementUpdateCounter();
              }
              someFolderChanged = true;
            }
            OnScanStep(11);
          }
          if (someFolderChanged || mDatabaseChanged.load()) {
            mDatabaseChanged.exchange(true);
            if (someFolderChanged && mDatabaseExisted.load())
              IncrementUpdateCounter();
          } else {
            mDatabaseChanged.exchange(false);
          }

          mModel.ImportFeaturedPresets(static_cast<uint32_t>(mInstrumentIndex));
          OnScanStep(13);
          mModel.GetDatabase().Execute("UPDATE Types_V2 SET name = 'Lead' WHERE name = 'Synth Lead'");
        }
      } catch (const std::exception& error) {
        CLog::Log(kCategory, LogError, "Exception caught in PresetBrowserController::populateDatabase: ", error.what());
      } catch (...) {
        CLog::Log(kCategory, LogError, "Unknown Exception caught in PresetBrowserController::populateDatabase");
      }
    }
    mModel.SetStatus(PresetBrowserModel::kStatusUpdate, "0");
    mModel.SetStatus(PresetBrowserModel::kStatusUpdateCounter, "0");
    if (mModel.GetDatabase().IsLoaded())
      mModel.GetDatabase().CheckpointWal(0);
    mUpdateRunning.store(false);
  }
  OnScanStep(17);
}

bool PresetBrowserController::processPresetsFiles(const std::string& folder, const PathStampMap& paths) {
  if (!IsDirectory(folder)) {
    NV_LOG_AT("preset", LogError, "[DIR NOT FOUND] Cannot process presets ", folder);
    return false;
  }
  if (mStopRequested.load())
    return false;

  PresetScanContext context{paths, {}, {}, {}, {}};
  for (const fs::directory_entry& kind : fs::directory_iterator(folder)) {
    if (!kind.is_directory())
      continue;
    // Legacy playlist folders are imported by the playlist code, not scanned as banks.
    if (kind.path().filename() == "Playlists")
      continue;
    context.mSets.mPlaylists = false;
    for (const fs::directory_entry& bank : fs::directory_iterator(kind.path())) {
      if (!bank.is_directory())
        continue;
      for (const fs::directory_entry& file : fs::directory_iterator(bank.path()))
        context.ProcessFile(file);
    }
  }

  Database& database = mModel.GetDatabase();
  {
    ScopedTransaction transaction(database);
    PresetReferenceSets& sets = context.mSets;
    mModel.AddInstrumentRows(sets.mInstruments);
    mModel.AddTypesV2(sets.mTypesV2);
    mModel.AddTypes(sets.mTypes);
    mModel.AddSubtypes(sets.mSubtypes);
    mModel.AddSoundDesigners(sets.mSoundDesigners);
    mModel.AddArtists(sets.mArtists);
    mModel.AddPacks(sets.mBanks);
    mModel.AddCharacteristics(sets.mCharacteristics);
    transaction.Commit();
  }
  ReferenceKeyCache cache = mModel.LoadReferenceKeys();

  {
    ScopedTransaction transaction(database);
    int counter = 0;
    const auto afterPreset = [&] {
      if (counter == kRowsPerCommit - 1) {
        transaction.CommitAndRestart();
        counter = 0;
      } else {
        ++counter;
      }
    };
    for (const QueuedPreset& preset : context.mChanged) {
      updatePresetFromFile(preset.mHeader, preset.mKeyOrPath, cache, preset.mStamp, preset.mPlaylists);
      afterPreset();
    }
    for (const QueuedPreset& preset : context.mNew) {
      addPresetFromFile(preset.mHeader, preset.mKeyOrPath, cache, preset.mStamp, false, preset.mPlaylists);
      afterPreset();
    }
    transaction.Commit();
  }
  return !context.mChanged.empty() || !context.mNew.empty();
}

void PresetBrowserController::FillPathsAndStamps(PathStampMap& paths, int instrument) {
  std::string sql = "SELECT file_path, COALESCE(time_last_save, ''), key_id FROM Preset_Id";
  if (instrument != kAllInstruments)
    sql += " WHERE instrument_key = " + std::to_string(instrument);
  mModel.GetDatabase().Execute(sql, StorePathAndStamp, &paths);
}

void PresetBrowserController::RemoveMissingPresets() {
  const auto [prefix, condition] = GetInstrumentQueryParts(mModel.GetInstrumentKeys(), true);
  Database& database = mModel.GetDatabase();
  uint64_t count = 0;
  database.Execute(prefix + "SELECT COUNT(*) FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE " +
                       condition,
                   RowToUnsigned, &count);
  std::vector<std::pair<std::string, std::string>> rows;
  rows.reserve(static_cast<std::size_t>(count));
  database.Execute(prefix +
                       "SELECT pi.key_id, pi.file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack "
                       "WHERE " +
                       condition + " ORDER BY pi.file_path",
                   CollectKeyAndPath, &rows);

  std::string keys;
  for (const auto& [key, path] : rows) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if ((error || !fs::exists(status)) && IsDecimalKey(key))
      keys += (keys.empty() ? "" : ", ") + key;
  }
  if (!keys.empty()) {
    std::optional<ScopedTransaction> transaction;
    if (!mDatabaseBusy.load())
      transaction.emplace(database);
    database.Execute("DELETE FROM `Preset_Id` WHERE key_id IN (" + keys + ")");
    if (transaction)
      transaction->Commit();
  }
  IncrementUpdateCounter();
}

void PresetBrowserController::IncrementUpdateCounter() {
  std::string value;
  uint64_t timestamp = 0;
  if (mModel.GetStatus(PresetBrowserModel::kStatusUpdateCounter, value, timestamp) == 0) {
    std::string next = "0";
    uint32_t counter = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), counter);
    if (!value.empty() && error == std::errc() && end != value.data())
      next = std::to_string(static_cast<uint32_t>(counter + 1));
    mModel.SetStatus(PresetBrowserModel::kStatusUpdateCounter, next);
  }
  if (mModel.GetDatabase().IsLoaded())
    mModel.GetDatabase().CheckpointWal(0);
}

} // namespace Norvane::JuceNorvaneLib
