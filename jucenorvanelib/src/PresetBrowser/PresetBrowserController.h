#pragma once

// The preset browser's controller: owns the preset database model, claims and runs the update
// of the database from the preset folders on a worker thread, watches that update (and other
// instances' updates) from its timer, and writes preset rows for the preset manager.

#include "jucenorvanelib/src/Preset/IPlaylistController.h"
#include "jucenorvanelib/src/Preset/IPresetBrowserController.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Stored file path -> (stored stamp text, key_id text).
using PathStampMap = std::unordered_map<std::string, std::pair<std::string, std::string>>;

class PresetBrowserController : public juce::MultiTimer, public IPresetBrowserController {
public:
  static constexpr int kUpdateTimer = 0;
  static constexpr int kFirstUpdatePeriodMs = 1000;
  static constexpr int kWaitPeriodMs = 500;
  static constexpr int kWatchPeriodMs = 5000;
  // A claim of the update older than this no longer holds other instances back.
  static constexpr uint64_t kStaleClaimSeconds = 120;
  static constexpr uint64_t kRecentSeconds = 10;
  static constexpr int kProductInstrument = 52;
  static constexpr const char* kProductFolder = "Lumitone";

  // Opens the database on the calling thread; no query runs and no timer starts before Initialize.
  PresetBrowserController(const std::string& databasePath, IPresetManager* presetManager,
                          const std::vector<std::string>& instrumentKeys);
  ~PresetBrowserController() override;
  PresetBrowserController(const PresetBrowserController&) = delete;
  PresetBrowserController& operator=(const PresetBrowserController&) = delete;

  void timerCallback(int timerId) override;
  virtual int AddPresetFromHeader(const PresetDataId& header, const std::string& path, uint64_t time,
                                  bool useTransaction);
  virtual void SetBrowserAttached(bool attached);
  // Called on the update's thread after each step of populateDatabase; overrides that touch
  // their own members must call StopDatabaseUpdate in their destructor.
  virtual void OnScanStep(int /*step*/) {}
  virtual std::pair<std::string, std::string> GetInstrumentQueryParts(const std::vector<std::string>& instrumentKeys,
                                                                      bool useSupersededTable);
  virtual int addPresetFromFile(const PresetDataId& header, const std::string& path, ReferenceKeyCache& cache,
                                uint64_t time, bool useTransaction, bool hidden);

  // The controller's start-up: claims the "DBUpdate" row and runs, awaits or skips the update.
  void Initialize(bool asynchronous);
  void EnsureBrowserContent();
  // Collects the finished update; its exception is re-thrown after the instance gave up its claim.
  void FinishDatabaseUpdate();
  // Asks a running update to stop and waits for it. Not virtual: destructors call it before the
  // worker could reach a part of the object that is already gone. Safe to call twice.
  void StopDatabaseUpdate();
  // The update stops at its next check.
  void RequestStop() { mStopRequested.exchange(true); }

  void updatePresetFromFile(const PresetDataId& header, const std::string& key, ReferenceKeyCache& cache, uint64_t time,
                            bool hidden);
  void populateDatabase();
  bool processPresetsFiles(const std::string& folder, const PathStampMap& paths);
  void FillPathsAndStamps(PathStampMap& paths, int instrument);
  void RemoveMissingPresets();
  void IncrementUpdateCounter();

  // IPresetBrowserController
  void UpdateLastOpenTime(const std::string& path) override;
  void OnPresetLoaded(bool /*partLoad*/) override {}
  bool LoadPresetFromPath(int32_t origin, int32_t slot, const std::string& path, int32_t flags, bool flag) override;
  void AddOrUpdatePreset(const PresetData& preset, const std::string& path, int64_t time, bool inTransaction) override;

  PresetBrowserModel& GetModel() { return mModel; }
  const std::string& GetDatabasePath() const { return mDatabasePath; }
  IPlaylistController* GetPlaylistController() { return mPlaylistController.get(); }
  bool IsDatabaseBusy() const { return mDatabaseBusy.load(); }
  bool IsUpdateRunning() const { return mUpdateRunning.load(); }
  bool IsDatabaseChanged() const { return mDatabaseChanged.load(); }
  bool HasPendingUpdate() const { return mDatabaseUpdateTask.valid(); }
  // Ready also when no update is pending.
  std::future_status GetPendingUpdateStatus() const {
    return mDatabaseUpdateTask.valid() ? mDatabaseUpdateTask.wait_for(std::chrono::seconds(0))
                                       : std::future_status::ready;
  }
  bool IsBrowserAttached() const { return mBrowserAttached; }
  void SetDatabaseExisted(bool existed) { mDatabaseExisted.store(existed); }

protected:
  // The worker: its own connection around populateDatabase.
  void PopulateDatabaseTask();

private:
  IPresetManager* mPresetManager = nullptr;
  PresetBrowserModel mModel;
  std::string mDatabasePath;
  bool mBrowserAttached = false;
  bool mFiltersInitialised = false;
  std::atomic<bool> mDatabaseBusy{false};
  std::future<void> mDatabaseUpdateTask;
  std::atomic<bool> mDatabaseChanged{false};
  std::atomic<bool> mStopRequested{false};
  std::string mLastUpdateCounter = "0";
  // Cleared by the worker and read by the timer.
  std::atomic<bool> mUpdateRunning{false};
  // Set by the plug-in after the worker may have started, and read by it.
  std::atomic<bool> mDatabaseExisted{true};
  std::unique_ptr<IPlaylistController> mPlaylistController;
  int mInstrumentIndex = kProductInstrument;
};

} // namespace Norvane::JuceNorvaneLib
