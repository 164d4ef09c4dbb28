#pragma once

#include "jucenorvanelib/src/Preset/IPresetBrowserController.h"
#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetExchange.h"
#include "jucenorvanelib/src/Preset/PresetToLoad.h"

#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IOutputHWManager;
class IPresetManager;
class IPresetParamWrapper;
class IUndoSystem;
class IUndoSystemGetter;
class PresetLoader;

// Delivers the manager's notifications posted from other threads on the message thread. JUCE
// reaches a listener through a weak reference, so messages still queued when the manager dies
// are dropped.
class IPresetManagerMessageListener : public juce::MessageListener {
public:
  class Message : public juce::Message {
  public:
    explicit Message(int32_t kind) : mKind(kind) {}
    int32_t mKind;
  };
  // A part of the current preset was changed from another thread.
  class MarkModifiedMessage : public juce::Message {
  public:
    explicit MarkModifiedMessage(int32_t slot) : mSlot(slot) {}
    int32_t mSlot;
  };

  explicit IPresetManagerMessageListener(IPresetManager& manager) : mManager(manager) {}
  void handleMessage(const juce::Message& message) override;

private:
  IPresetManager& mManager;
};

// The plug-in instance's preset manager: the current preset and its file, the modified state,
// the part being edited and the listeners. Everything that needs the host is a virtual hook with
// a neutral default; the wrapper layer overrides them. State belongs to the message thread.
class IPresetManager : public IUndoPresetManager {
public:
  class IListener {
  public:
    virtual ~IListener() = default;
    virtual void OnPresetManagerChanged() = 0;
    virtual void OnCurrentPresetChanged() = 0;
    virtual void OnPresetManagerEvent() {}
    // slot 0 is the preset itself; child -1 is the part itself.
    virtual void OnPresetPartModified(const PresetDataId& /*part*/, int32_t /*slot*/, int32_t /*child*/) {}
  };

  // Notification kinds.
  static constexpr int32_t kPartModified = 0;
  static constexpr int32_t kCurrentPresetChanged = 1;
  static constexpr int32_t kManagerChanged = 2;

  explicit IPresetManager(std::unique_ptr<PresetLoader>& loader);
  ~IPresetManager() override;
  IPresetManager(const IPresetManager&) = delete;
  IPresetManager& operator=(const IPresetManager&) = delete;

  virtual bool CanOverwritePreset(const PresetDataId& header);
  virtual void LogSimpleSessionEvent(const std::string& /*category*/, const std::string& /*event*/, int32_t /*count*/) {
  }
  virtual void LogSessionEvent(const std::string& /*category*/, const std::string& /*event*/,
                               const nlohmann::json& /*details*/, int32_t /*count*/) {}
  virtual bool IsSoundDesignMode() { return false; }
  virtual void SetSoundDesignMode(bool /*on*/) {}
  virtual bool IsRestoringHostState(const PresetData& /*preset*/, const PresetToLoad& /*request*/, bool /*flag*/) {
    return false;
  }
  virtual void SetPresetLoading(bool /*loading*/, int32_t /*slot*/) {}
  virtual bool IsHostFlagSet() { return mHostFlag; }
  virtual void SetHostFlag(bool flag) { mHostFlag = flag; }
  virtual void UpdatePresetModeParameter(int32_t /*slot*/) {}
  virtual void RequestPresetLoad(const PresetToLoad& request);
  virtual void SetCurrentPresetFavorite(bool favorite) { mCurrentPreset.mId.mFavorite = favorite; }
  virtual void ClearCurrentPresetComment() { mCurrentPreset.mId.mComment.clear(); }
  virtual void OnPresetParameterChanged(uint32_t parameterId, int32_t slot, int32_t child);
  // Applies a prepared preset to the parameters and makes it current; false (nothing changed)
  // when the apply failed.
  virtual bool LoadPreset(const PresetData& preset, const PresetToLoad& request, bool flag);
  // Makes a loaded preset current; slot n of a multi merges that part into the current preset.
  virtual void SetCurrentPreset(const PresetData& preset, const std::string& path, int32_t slot);
  // Saves the sound of the slot under the given preset's header, slots and children.
  virtual bool SaveCurrentPreset(const PresetData& preset, int32_t slot, bool makeCurrent);
  virtual bool ConvertToMulti();
  virtual bool ConvertToSingle(int32_t slot);
  virtual void ConvertCurrentEditedPresetFromSingleToMulti(bool copyChildren);
  virtual void ConvertCurrentEditedPresetFromMultiToSingle();
  // The folder of the instrument folders: the browser's presets path's parent, else the presets root.
  virtual std::string GetPresetBaseFolder();
  virtual std::string GetPresetsRoot();
  // Where bank images live; empty (logged) when the shared folder cannot be found.
  virtual std::string GetBankImageFolder();
  virtual std::string GetSlotInstrumentKey(int32_t slot);
  virtual void SetCurrentSlot(int32_t slot) { mCurrentSlot = slot; }
  virtual PresetData GetCurrentPresetData() { return {}; }
  virtual std::string GetParamNameFromDisplayName(const std::string& text) { return text; }
  // The additional files that travel with an exported preset.
  virtual void CollectPresetFiles(const PresetData& /*preset*/, std::vector<FileToExport>& /*files*/, bool /*flag*/) {}
  // The same for a preset being imported, with the files it brings.
  virtual void CollectPresetFilesOfRecord(const PresetData& /*preset*/, std::vector<FileToImport>& /*files*/,
                                          bool /*flag*/) {}
  virtual std::string GetParameterNameById(uint32_t parameterId);
  virtual std::string GetParameterKeyById(uint32_t parameterId);
  // Every parameter of the slot, whatever a transfer selects.
  virtual std::vector<uint32_t> GetParameterIds(int32_t slot);
  virtual std::pair<std::string, std::string> GetParamDisplayTexts(const std::string& key, float value);
  virtual std::string GetParamDisplayName(const std::string& text) { return text; }
  virtual std::vector<uint32_t> GetFlaggedParameterIds(int32_t slot);
  virtual IUndoSystem* GetUndoSystem() { return nullptr; }
  virtual IUndoSystemGetter* GetUndoSystemGetter() { return nullptr; }
  virtual void BeginPresetUndoStep(int32_t /*slot*/) {}
  virtual void EndPresetUndoStep() {}
  virtual void CancelPresetUndoStep() {}
  // Told before a preset file is prepared for loading into the slot.
  virtual void OnPresetLoadStarting(int32_t /*slot*/) {}

  struct SaveResult {
    bool mAccepted = false;
    std::string mPath; // generic UTF-8 path of the written file
  };
  struct SaveCheckResult {
    bool mAccepted = false;
    std::string mTitle;
    std::string mMessage;
  };

  SaveCheckResult ValidatePresetForSave(const PresetDataId& header);
  SaveResult SavePresetFileAndUpdatePresetList(const PresetData& preset, int32_t slot, bool keepVersions, bool refresh);
  // Saves the presets into one user bank (the first preset's, made unique when it clashes) and
  // gives the identities that could not be saved.
  std::vector<PresetDataId> AddPresetsToDataBase(std::vector<PresetData> presets, bool keepVersions);
  ExportResult ExportPresets(const std::string& path, std::vector<PresetData>& presets);
  void MakePresetNameUnique(PresetDataId& header);
  void MakeBankNameUnique(std::string& bank);
  bool PresetFileExists(const PresetDataId& header);
  std::optional<PresetData> ReadPresetDataForHeader(const PresetDataId& header);
  bool IsPresetVersionCompatible(const PresetData& preset, int32_t instrument);
  void GetPresetDataFromParameters(PresetData& preset, bool flag);
  void GetSlotPresetDataFromParameters(PresetData& preset, int32_t slot, bool flag);

  // Temporary preset files: each write gets a folder of its own below the temporary folder, so
  // that instances and history replays never overwrite each other's files.
  bool SaveCurrentToTempFile(std::string& path);
  bool SaveSlotToTempFile(std::string& path, int32_t slot);
  bool SavePresetToTempFile(std::string& path, const PresetData& preset);
  bool ExtractSlotToTempFile(std::string& path, int32_t slot, const std::string& sourcePath, bool keepName);
  bool TempFolderExists();
  std::string WriteTemporaryPreset(const PresetData& preset) override;

  // Single and multi forms of the edited part.
  PresetDataId& GetEditedPartHeader();
  void SetCurrentPresetHeader(const PresetDataId& header, int32_t hostInstrument);
  bool CopyChildParameters(int32_t sourceChild, int32_t targetChild);
  bool LoadSingleIntoChild(const PresetDataId& header, int32_t sourceChild, int32_t targetChild);

  void AddListener(IListener* listener) { mListeners.insert(listener); }
  void RemoveListener(IListener* listener) { mListeners.erase(listener); }
  // On the message thread the listeners run before this returns; elsewhere they run later there.
  void NotifyListeners(int32_t kind);
  void BroadcastPresetManagerChanged();
  void BroadcastCurrentPresetChanged();
  // Every listener hears that the modified state changed, on the calling thread.
  void NotifyModifiedStateChanged();
  // Sets the modified flag and, when someone listens, reports the part (kind 0).
  void MarkPresetModified(const PresetDataId& part, int32_t slot, int32_t child);
  // From another thread than the message thread (when there is one) the mark is posted there.
  void MarkPresetModified(int32_t slot);

  void CheckPresetParamWrapper() const;
  IPresetBrowserController& GetBrowserController() const;
  IPresetBrowserController* FindBrowserController() const { return mBrowserController.get(); }
  void SetBrowserController(std::unique_ptr<IPresetBrowserController> controller) {
    mBrowserController = std::move(controller);
  }
  IPresetParamWrapper* GetPresetParamWrapper() const { return mPresetParamWrapper.get(); }
  void SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper);
  PresetLoader& GetPresetLoader() const { return *mPresetLoader; }

  std::string GetModifiedMarker() const { return mModified ? "*" : ""; }
  bool CanSaveCurrentPresetInPlace();
  std::vector<PresetDataId>& GetEditedChildren();
  void RenamePart(const std::string& name, int32_t slot, int32_t child);

  // The share the undo history uses.
  void SetApplyingFromHistory(bool applying) override { mApplyingFromHistory = applying; }
  bool IsApplyingFromHistory() const override { return mApplyingFromHistory; }
  void MarkCurrentPresetModified() override { MarkPresetModified(0); }
  IPresetPathLoader* FindPresetBrowserController() override { return mBrowserController.get(); }

  // Called by the message listener on the message thread.
  void DeliverNotification(int32_t kind);

  std::string mBankImageKey = "__Bank_Image";
  std::set<IListener*> mListeners;
  IPresetManagerMessageListener mMessageListener{*this};
  std::string mPresetsFolder = "./";
  std::unique_ptr<IPresetBrowserController> mBrowserController;
  std::unique_ptr<PresetLoader> mPresetLoader;
  PresetData mCurrentPreset;
  bool mModified = false;
  std::string mCurrentPresetPath;
  int32_t mLoadedSlot = 0;
  int32_t mCurrentSlot = 0;
  std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
  bool mSuppressBrowserRefresh = false;
  PresetDataId mModifiedPart;
  int32_t mModifiedSlot = 0;
  int32_t mModifiedChild = -1;
  bool mHostFlag = false;
  bool mApplyingFromHistory = false;

  // The browser's database changed under it (another instance or a finished update).
  virtual void NotifyDatabaseUpdated() {}
  // Null when the plug-in drives no hardware keyboard.
  virtual IOutputHWManager* GetOutputHWManager() { return nullptr; }

  // The controller's services, as the wrapper layer forwards them; neutral without it.
  // Refreshes the browser's lists and re-runs its search.
  virtual void RefreshPresetBrowser() {}
  virtual void ShowHardwareDisplayText(const std::string& /*text*/) {}
  virtual void SetMapControllerTab(float /*value*/) {}
  virtual float GetMapControllerTab() { return 0.0f; }
  virtual bool GenerateDefaultMacros(int32_t /*instrument*/, std::optional<int32_t> /*index*/) { return false; }
  virtual bool LoadMappingsOfSlot(int32_t /*slot*/, std::optional<int32_t> /*index*/) { return false; }
  virtual bool ApplyPresetDataToController(const PresetData& /*preset*/, int32_t /*mode*/) { return false; }
  virtual bool LoadInstrumentParameterFile(int32_t /*instrument*/) { return false; }
  virtual bool SupportsSysexImport() { return false; }
  virtual bool GetSlotPreferenceText(const std::string& /*key*/, std::string& /*text*/, int32_t /*slot*/) {
    return false;
  }
  virtual bool GetSlotPreferenceFloat(const std::string& /*key*/, float& /*value*/, int32_t /*slot*/) { return false; }
  virtual void SetSlotPreferenceTextMoved(const std::string& /*key*/, std::string&& /*text*/, bool /*save*/,
                                          int32_t /*slot*/) {}
  virtual void SetSlotPreferenceText(const std::string& /*key*/, const std::string& /*text*/, bool /*save*/,
                                     int32_t /*slot*/) {}
  virtual void SetSlotPreferenceFloat(const std::string& /*key*/, float /*value*/, bool /*save*/, int32_t /*slot*/) {}
  virtual bool IsMidiAssignModeOn() { return false; }
  virtual bool QueryControllerHook1() { return false; }
  virtual bool QueryControllerHook2() { return false; }
  virtual bool QueryControllerHook3() { return false; }
  virtual void ExportNKSText() {}
  virtual void SelectMidiController(const std::string& /*name*/) {}
  virtual void SetAudioPreviewSource(const std::string& /*source*/) {}
  virtual int32_t StopAudioPreview() { return 0; }
  // Where the additional files of imported presets are written; empty without a samples folder.
  virtual std::string GetImportedFilesRoot() { return {}; }
  // Reads an exported archive with the bank image folder and the root above; refused (logged)
  // without a root, which would put the files relative to the working folder.
  bool ImportPresets(const std::string& zipPath, std::vector<PresetData>& presets, std::vector<PresetDataId>& failed,
                     const ImportFilesCallback& callback = {});
  // Only a preset with parts and child lists has a part to remove.
  virtual void RemoveSlotFromCurrentPreset(int32_t slot) {
    if (slot >= 0 && !mCurrentPreset.mSlots.empty() && !mCurrentPreset.mChildren.empty())
      mCurrentPreset.RemoveSlot(static_cast<uint32_t>(slot));
  }
};

} // namespace Norvane::JuceNorvaneLib
