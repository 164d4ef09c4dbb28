#pragma once

#include "basictools/Version.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetToLoad.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Norvane::WrapperLib {

class AsyncPresetLoader;
class IParametersModifier;
class InstrumentParamDesc;
class PresetManager;

// The second step of a load, run on the message thread.
struct PresetLoadStep2Job {
  PresetManager* mManager = nullptr;
  JuceNorvaneLib::PresetData mPreset;
  JuceNorvaneLib::PresetToLoad mRequest;
  int32_t mLoadMode = 0; // the request's mode when the load began
};

// The plug-in's preset manager: forwards the host hooks to the controller, splits every load
// into a step that applies the values (on the loading thread, under the load mutex) and a step
// that swaps engines and brings listeners up to date (on the message thread).
class PresetManager : public JuceNorvaneLib::IPresetManager {
public:
  using PresetData = JuceNorvaneLib::PresetData;
  using PresetToLoad = JuceNorvaneLib::PresetToLoad;

  static constexpr int32_t kProductInstrument = 52;

  // The marker files are read from the maker's folder of the common data folder.
  explicit PresetManager(IParametersModifier* controller);
  PresetManager(IParametersModifier* controller, std::string makerFolder);
  ~PresetManager() override;

  bool IsSoundDesignMode() override { return mSoundDesignMode; }
  void SetSoundDesignMode(bool on) override;
  bool HasSoundDesignFile() const { return mSoundDesignFilePresent; }
  bool IsValidatorMode() const { return mValidatorMode; }

  bool IsRestoringHostState(const PresetData& preset, const PresetToLoad& request, bool flag) override;
  bool IsRestoringHostState();
  bool IsApplyingPreset();
  void SetApplyingPreset(bool applying);
  bool IsPresetLoading();
  bool IsPresetLoadingOrRestoring();
  bool IsEngineSwapInProgress();
  void SetPresetLoading(bool loading, int32_t slot) override;
  void UpdatePresetModeParameter(int32_t slot) override;

  bool LoadPreset(const PresetData& preset, const PresetToLoad& request, bool flag) override;
  // False when another step 2 runs (the job is then posted again).
  bool LoadPresetStep2(PresetLoadStep2Job& job);
  // Runs the step-2 jobs that wait for the message thread; message thread only.
  void RunPendingStep2Jobs();

  void SetCurrentPreset(const PresetData& preset, const std::string& path, int32_t slot) override;
  bool SaveCurrentPreset(const PresetData& preset, int32_t slot, bool makeCurrent) override;
  bool ConvertToMulti() override;
  bool ConvertToSingle(int32_t slot) override;
  void ConvertCurrentEditedPresetFromSingleToMulti(bool copyChildren) override;
  std::string GetSlotInstrumentKey(int32_t slot) override;
  PresetData GetCurrentPresetData() override;
  void BeginPresetUndoStep(int32_t slot) override;
  void EndPresetUndoStep() override;
  void CancelPresetUndoStep() override;

  void OnPresetParameterChanged(uint32_t parameterId, int32_t slot, int32_t child) override;
  // (display name, value text) of a parameter of the instrument at a normalised value; the
  // version picks the item list that presets of that version used.
  std::pair<std::string, std::string> GetParamDisplayTexts(int32_t instrument, const std::string& name, float value,
                                                           const Version& version);
  // Slot 0's instrument, with the current item lists.
  std::pair<std::string, std::string> GetParamDisplayTexts(const std::string& name, float value) override;
  std::string GetParamDisplayName(int32_t instrument, const std::string& name);
  std::string GetParamNameFromDisplayName(const std::string& displayName) override;
  void SetHardwareFilterMode(float value);
  void SetHardwareFilterDisplay(float itemIndex);
  // Writes a value straight into the engine-side value cache of the id's slot (the internal cache
  // for an id with bit 31): nothing is sent to the engine and no listener is told. An id outside
  // the caches is logged and ignored.
  void SetProcessCacheValue(uint32_t parameterId, float value);

  // Forwarded to the controller.
  void RefreshPresetBrowser() override;
  void ShowHardwareDisplayText(const std::string& text) override;
  void SetMapControllerTab(float value) override;
  float GetMapControllerTab() override;
  bool GenerateDefaultMacros(int32_t instrument, std::optional<int32_t> index) override;
  bool LoadMappingsOfSlot(int32_t slot, std::optional<int32_t> index) override;
  bool ApplyPresetDataToController(const PresetData& preset, int32_t mode) override;
  bool LoadInstrumentParameterFile(int32_t instrument) override;
  bool SupportsSysexImport() override;
  bool GetSlotPreferenceText(const std::string& key, std::string& text, int32_t slot) override;
  bool GetSlotPreferenceFloat(const std::string& key, float& value, int32_t slot) override;
  void SetSlotPreferenceTextMoved(const std::string& key, std::string&& text, bool save, int32_t slot) override;
  void SetSlotPreferenceText(const std::string& key, const std::string& text, bool save, int32_t slot) override;
  void SetSlotPreferenceFloat(const std::string& key, float value, bool save, int32_t slot) override;
  bool IsMidiAssignModeOn() override;
  bool QueryControllerHook1() override;
  bool QueryControllerHook2() override;
  bool QueryControllerHook3() override;
  void ExportNKSText() override;
  JuceNorvaneLib::IOutputHWManager* GetOutputHWManager() override;
  void SelectMidiController(const std::string& name) override;
  void CollectPresetFiles(const PresetData& preset, std::vector<JuceNorvaneLib::FileToExport>& files,
                          bool flag) override;
  void CollectPresetFilesOfRecord(const PresetData& preset, std::vector<JuceNorvaneLib::FileToImport>& files,
                                  bool flag) override;
  void SetAudioPreviewSource(const std::string& source) override;
  int32_t StopAudioPreview() override;
  JuceNorvaneLib::IUndoSystem* GetUndoSystem() override;
  JuceNorvaneLib::IUndoSystemGetter* GetUndoSystemGetter() override;

  // The product's samples folder: the maker's folder, "Samples", the instrument's key.
  std::string GetSamplesFolder() const;
  // Imported presets bring their files into the samples folder.
  std::string GetImportedFilesRoot() override { return GetSamplesFolder(); }

  // The controller's terminate: a load waiting for a pending step 2 gives up.
  void SetStopping() { mStopping = true; }
  bool IsLoadPending() const { return mLoadPending.load(); }
  bool IsStep2Running() const { return mStep2Running.load(); }
  AsyncPresetLoader& GetAsyncLoader() const { return *mAsyncLoader; }

private:
  bool IsEngineCacheInUse() const;
  std::optional<bool> TryLoadPresetStep2(PresetLoadStep2Job& job);
  void PostStep2Jobs();
  // Writes a float through the controller's edit path into the slot's parameter of that key.
  const InstrumentParamDesc* FindDescriptors(int32_t instrument) const;
  // Slot 0's instrument as the calling thread sees it (the incoming one on the loader's worker).
  uint32_t GetSlotInstrument(uint32_t slot) const;
  bool WriteParameter(const std::string& key, uint32_t slot, float value);

  IParametersModifier* mController;
  AsyncPresetLoader* mAsyncLoader = nullptr;
  std::string mMakerFolder;
  bool mSoundDesignFilePresent = false;
  bool mSoundDesignMode = false;
  bool mValidatorMode = false;
  std::mutex mLoadMutex;
  std::atomic<bool> mStep2Running{false};
  std::atomic<bool> mLoadPending{false};
  std::atomic<bool> mStopping{false};
  std::mutex mJobsMutex;
  std::deque<PresetLoadStep2Job> mJobs;
  // Posted calls are dropped once the manager is gone.
  std::shared_ptr<PresetManager*> mAlive;
};

} // namespace Norvane::WrapperLib
