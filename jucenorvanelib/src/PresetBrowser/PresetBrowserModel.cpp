#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/PresetBrowser/PresetDatabaseSchema.h"

#include <filesystem>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";

// The folder of the database file, made absolute and canonical as far as it exists. The file
// itself need not exist: without the SQLite library nothing creates it, and the model must still
// come up (answering nothing).
std::string DatabaseFolderOf(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error)
    full = std::filesystem::path(path).lexically_normal();
  return full.parent_path().generic_string();
}

} // namespace

PresetBrowserModel::PresetBrowserModel(const std::string& databasePath, const std::vector<std::string>& instrumentKeys)
    : mDatabase(databasePath), mDatabasePath(databasePath) {
  mDatabaseFolder = DatabaseFolderOf(databasePath);
  mShuffleGenerator.seed(std::random_device{}());

  const int version = mDatabase.ExecuteScalarInt(PresetDatabaseSchema::GetVersion);
  if (version < PresetDatabaseSchema::kSchemaVersion) {
    if (version == 0)
      CreateTables();
    else if (mDatabase.EmptyDatabase())
      CreateTables();
  }

  uint64_t tableCount = 0;
  mDatabase.Execute(PresetDatabaseSchema::CountTables, RowToUnsigned, &tableCount);
  if (tableCount == 0)
    CreateTables();

  AddInstruments(instrumentKeys);

  constexpr std::size_t kResultCapacity = 10000;
  if (mResults.capacity() < kResultCapacity)
    mResults.reserve(kResultCapacity);
  if (mResultPaths.capacity() < kResultCapacity)
    mResultPaths.reserve(kResultCapacity);
}

void PresetBrowserModel::CreateTables() {
  try {
    ScopedTransaction transaction(mDatabase);
    for (const auto& table : PresetDatabaseSchema::Tables) {
      CLog::Log(kCategory, LogNotice, "Creating table ", table.mLogName, " : ");
      mDatabase.Execute(*table.mText);
      CLog::Log(kCategory, LogNotice, "-> success");
    }
    for (const std::string& index : PresetDatabaseSchema::Indexes)
      mDatabase.Execute(index);
    mDatabase.Execute(PresetDatabaseSchema::SetVersion + std::to_string(PresetDatabaseSchema::kSchemaVersion));
    if (!transaction.Commit())
      CLog::Log(kCategory, LogError, "Tables not created correctly :(");
  } catch (const std::runtime_error&) {
    CLog::Log(kCategory, LogNotice, "-> fail");
    throw;
  }
}

void PresetBrowserModel::SetCurrentHeader(const PresetDataId& header, const std::string& path, int index) {
  if (path.empty()) {
    ResetCurrentPreset();
    return;
  }
  if (header.mInstrument == 0)
    return;
  mCurrentHeader = header;
  mCurrentPath = path;
  mCurrentIndex = index;
  mPendingIndex = -1;
}

void PresetBrowserModel::ResetCurrentPreset() {
  mCurrentHeader = PresetDataId();
  mCurrentPath.clear();
  mCurrentIndex = -1;
}

void PresetBrowserModel::ClearResults() {
  mResults.clear();
  mPendingIndex = -1;
}

int PresetBrowserModel::TakePendingSelection() {
  const int pending = mPendingIndex;
  mPendingIndex = -1;
  if (pending == -1)
    return mCurrentIndex;
  if (pending < 0 || static_cast<std::size_t>(pending) >= mResults.size())
    return -1;
  const PresetResultRow& row = mResults[static_cast<std::size_t>(pending)];
  SetCurrentHeader(row, row.mPath, pending);
  mPendingIndex = -1;
  return pending;
}

std::vector<std::string> PresetBrowserModel::GetResultPaths(const std::vector<int>& indexes) const {
  std::vector<std::string> paths;
  for (int index : indexes)
    if (index >= 0 && static_cast<std::size_t>(index) < mResults.size())
      paths.push_back(mResults[static_cast<std::size_t>(index)].mPath);
  return paths;
}

} // namespace Norvane::JuceNorvaneLib
