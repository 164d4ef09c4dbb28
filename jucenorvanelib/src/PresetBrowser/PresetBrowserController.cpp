#include "jucenorvanelib/src/PresetBrowser/PresetBrowserController.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/PresetBrowser/InstrumentQuery.h"
#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileStamp.h"

#include <chrono>
#include <optional>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";

uint64_t AbsoluteDifference(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

} // namespace

PresetBrowserController::PresetBrowserController(const std::string& databasePath, IPresetManager* presetManager,
                                                 const std::vector<std::string>& instrumentKeys)
    : mPresetManager(presetManager), mModel(databasePath, instrumentKeys), mDatabasePath(databasePath) {}

PresetBrowserController::~PresetBrowserController() {
  stopTimer(kUpdateTimer);
  StopDatabaseUpdate();
  mPlaylistController.reset();
}

void PresetBrowserController::StopDatabaseUpdate() {
  if (!mDatabaseUpdateTask.valid())
    return;
  mStopRequested.exchange(true);
  try {
    mDatabaseUpdateTask.get();
  } catch (const std::exception& error) {
    CLog::Log(kCategory, LogError, "Database update ended with an exception: ", error.what());
  } catch (...) {
    CLog::Log(kCategory, LogError, "Database update ended with an unknown exception");
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

void PresetBrowserController::Initialize(bool asynchronous) {
  mDatabaseBusy.exchange(asynchronous);

  std::string previous = "1";
  uint64_t previousTime = 0;
  const int result = mModel.ExchangeStatus(previous, previousTime);
  const uint64_t age = AbsoluteDifference(NowInSeconds(), previousTime);
  mUpdateRunning.store(true);
  const bool recent = previousTime != 0 && age < kRecentSeconds && asynchronous;

  bool update = false;
  if (result != 0)
    update = false;
  else if (previous.empty())
    update = true;
  else if (previous == "0" && !recent)
    update = true;
  else
    update = age > kStaleClaimSeconds;

  if (!update) {
    if (result == 0 && previous == "0") {
      mModel.SetStatus(PresetBrowserModel::kStatusUpdate, "0");
      mDatabaseBusy.exchange(false);
    }
    startTimer(kUpdateTimer, kWaitPeriodMs);
  } else if (asynchronous) {
    mDatabaseUpdateTask = std::async(std::launch::async, [this] { PopulateDatabaseTask(); });
    startTimer(kUpdateTimer, kFirstUpdatePeriodMs);
  } else {
    populateDatabase();
  }
}

void PresetBrowserController::PopulateDatabaseTask() {
  Database& database = mModel.GetDatabase();
  database.OpenThreadConnection();
  // Closes the worker's connection when population ends with an exception; the normal path
  // closes it below.
  struct ConnectionGuard {
    Database& mDatabase;
    bool mArmed = true;
    ~ConnectionGuard() {
      if (!mArmed)
        return;
      try {
        mDatabase.CloseThreadConnection();
      } catch (...) {
      }
    }
  } guard{database};
  populateDatabase();
  guard.mArmed = false;
  mDatabaseBusy.exchange(false);
  database.CloseThreadConnection();
}

void PresetBrowserController::FinishDatabaseUpdate() {
  std::future<void> task = std::move(mDatabaseUpdateTask);
  try {
    task.get();
  } catch (...) {
    // The update never ran to its end: give the claim up, so that neither this instance nor the
    // others keep waiting for it.
    mDatabaseBusy.exchange(false);
    mUpdateRunning.store(false);
    mModel.SetStatus(PresetBrowserModel::kStatusUpdate, "0");
    throw;
  }
  if (mPresetManager != nullptr)
    mPresetManager->NotifyDatabaseUpdated();
  mDatabaseChanged.exchange(false);
}

void PresetBrowserController::EnsureBrowserContent() {
  if (mFiltersInitialised)
    return;
  mFiltersInitialised = true;
  if (mDatabaseUpdateTask.valid() &&
      mDatabaseUpdateTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      FinishDatabaseUpdate();
    } catch (const std::exception& error) {
      CLog::Log(kCategory, LogError,
                "Exception caught in PresetBrowserController::EnsureBrowserContent: ", error.what());
    } catch (...) {
      CLog::Log(kCategory, LogError, "Unknown Exception caught in PresetBrowserController::EnsureBrowserContent");
    }
    return;
  }
  UpdateSmartFilledControllers(true);
}

void PresetBrowserController::SetBrowserAttached(bool attached) {
  mBrowserAttached = attached;
  if (attached)
    EnsureBrowserContent();
}

// ---------------------------------------------------------------------------------------------
// Timer

void PresetBrowserController::timerCallback(int timerId) {
  if (timerId != kUpdateTimer)
    return;
  startTimer(kUpdateTimer, kWatchPeriodMs);
  try {
    if (mDatabaseUpdateTask.valid()) {
      if (mDatabaseUpdateTask.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
        FinishDatabaseUpdate();
        return;
      }
    }
    if (mDatabaseChanged.load()) {
      UpdateSmartFilledControllers(false);
      mDatabaseChanged.exchange(false);
      return;
    }
    if (mDatabaseUpdateTask.valid())
      return;

    std::string counter;
    uint64_t counterTime = 0;
    const bool counterRead = mModel.GetStatus(PresetBrowserModel::kStatusUpdateCounter, counter, counterTime) == 0;
    const bool counterChanged = counterRead && counter != mLastUpdateCounter;
    bool otherUpdateFinished = false;
    if (mUpdateRunning.load()) {
      std::string update;
      uint64_t updateTime = 0;
      otherUpdateFinished =
          mModel.GetStatus(PresetBrowserModel::kStatusUpdate, update, updateTime) == 0 && update == "0";
    }
    if (counterChanged || otherUpdateFinished) {
      mLastUpdateCounter = counterRead ? counter : std::string();
      if (otherUpdateFinished) {
        mUpdateRunning.store(false);
        mDatabaseBusy.exchange(false);
        if (mPresetManager != nullptr)
          mPresetManager->NotifyDatabaseUpdated();
      } else {
        UpdateSmartFilledControllers(false);
      }
    }
  } catch (const std::exception& error) {
    CLog::Log(kCategory, LogError, "Exception caught in PresetBrowserController::timerCallback: ", error.what());
  } catch (...) {
    CLog::Log(kCategory, LogError, "Unknown Exception caught in PresetBrowserController::timerCallback");
  }
}

// ---------------------------------------------------------------------------------------------
// Queries and the preset manager's share

std::pair<std::string, std::string>
PresetBrowserController::GetInstrumentQueryParts(const std::vector<std::string>& instrumentKeys,
                                                 bool useSupersededTable) {
  return BuildInstrumentCondition(instrumentKeys, useSupersededTable);
}

void PresetBrowserController::UpdateLastOpenTime(const std::string& path) {
  const std::string key = mModel.GetPresetKeyFromPath(path);
  if (!key.empty() && IsDecimalKey(key))
    mModel.GetDatabase().Execute("UPDATE Preset_Id SET last_open = " + std::to_string(NowInSeconds()) +
                                 " WHERE key_id = " + key);
}

bool PresetBrowserController::LoadPresetFromPath(int32_t, int32_t, const std::string&, int32_t, bool) { return false; }

void PresetBrowserController::AddOrUpdatePreset(const PresetData& preset, const std::string& path, int64_t time,
                                                bool inTransaction) {
  AddPresetFromHeader(preset.mId, path, time > 0 ? static_cast<uint64_t>(time) : 0, !inTransaction);
}

} // namespace Norvane::JuceNorvaneLib
