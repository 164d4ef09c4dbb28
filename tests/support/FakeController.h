#pragma once

// A stand-in for the plug-in controller as the processor host and the MIDI output manager see
// it: parameter values, data blocks, per-slot switches and reserved ids that a test sets, and a
// count of every query; for the MIDI output manager a parameter manager, the stored controller
// name, and a record of port states and posted notices; for the process-data manager the slot
// instruments, the process-started flag, the mapping manager and, as the controller does, a real
// MIDI configuration manager with the learn switch.

#include "jucenorvanelib/src/Midi/IMidiAssignmentManager.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetExchange.h"
#include "wrapperlib/src/Midi/IOutputMidiManagerOwner.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/presets/IPresetParamHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Norvane::Test {

class FakeController : public WrapperLib::IParametersModifier,
                       public WrapperLib::IOutputMidiManagerOwner,
                       public JuceNorvaneLib::IMidiAssignmentManager {
public:
  struct Calls {
    int32_t mGetParameterValue = 0;
    int32_t mGetParameterRawData = 0;
    int32_t mIsGuiVisible = 0;
    int32_t mGetExtraParameterIds = 0;
    int32_t mGetReservedParameterId = 0;
  };

  std::optional<float> GetParameterValue(uint32_t parameterId, const WrapperLib::SlotContext&) override {
    ++mCalls.mGetParameterValue;
    const auto found = mValues.find(parameterId);
    return found != mValues.end() ? std::optional<float>(found->second) : std::nullopt;
  }

  // A float parameter answers its four bytes; a data parameter its block.
  bool GetParameterRawData(uint32_t parameterId, uint32_t& size, const void*& data, bool& pendingChange) override {
    ++mCalls.mGetParameterRawData;
    if (mOnRawData)
      mOnRawData();
    pendingChange = mPendingChanges.count(parameterId) != 0;
    if (const auto value = mValues.find(parameterId); value != mValues.end()) {
      size = sizeof(float);
      data = &value->second;
      return true;
    }
    if (const auto block = mData.find(parameterId); block != mData.end()) {
      size = static_cast<uint32_t>(block->second.size());
      data = block->second.data();
      return true;
    }
    size = 0;
    data = nullptr;
    return false;
  }

  bool IsGuiVisible(uint32_t slot) override {
    ++mCalls.mIsGuiVisible;
    return slot < mGuiVisible.size() && mGuiVisible[slot];
  }

  std::optional<WrapperLib::ExtraParameterIds> GetExtraParameterIds(uint32_t slot) override {
    ++mCalls.mGetExtraParameterIds;
    const auto found = mExtraIds.find(slot);
    return found != mExtraIds.end() ? std::optional<WrapperLib::ExtraParameterIds>(found->second) : std::nullopt;
  }

  int32_t GetReservedParameterId(uint32_t slot, uint32_t index) override {
    ++mCalls.mGetReservedParameterId;
    const auto found = mReservedIds.find({slot, index});
    return found != mReservedIds.end() ? found->second : -1;
  }

  std::optional<uint32_t> GetReservedParamId(ReservedTable table, uint32_t index, uint32_t slot) override {
    const auto found = mReservedParamIds.find({table == ReservedTable::Internal ? 1u : 0u, index, slot});
    return found != mReservedParamIds.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
  }
  uint32_t GetSlotInstrument(uint32_t slot) override {
    return slot < mSlotInstruments.size() ? mSlotInstruments[slot] : 0;
  }
  uint32_t GetSlotInstrumentForEdit(uint32_t slot) override {
    return slot < mPendingSlotInstruments.size() && mPendingSlotInstruments[slot] != 0 ? mPendingSlotInstruments[slot]
                                                                                       : GetSlotInstrument(slot);
  }
  bool IsProcessStarted() override { return mProcessStarted; }
  WrapperLib::IParamMappingMgr* GetParamMappingMgr() override { return mMappingMgr; }
  WrapperLib::IAudioMidiOutputQueue* GetAudioMidiOutputQueue() override { return mAudioMidiOutput; }
  void ApplyEngineListenerValues() override { ++mEngineListenerApplications; }
  JuceNorvaneLib::IMidiAssignmentManager* GetMidiAssignmentManager() override { return this; }
  WrapperLib::MidiCcHelperTables* GetMidiCcHelperTables() override { return &mMidiCcHelpers; }

  // IMidiAssignmentManager: the learn switch; the rest answers as a controller without a model.
  bool IsAftertouchCC(int) override { return false; }
  bool IsPitchBendCC(int) override { return false; }
  bool IsControllerGridSupported(int, int) override { return true; }
  bool GetMidiMappingFlag() override { return mMidiLearn; }
  void SetMidiAssignMode(bool assignMode) override { mMidiLearn = assignMode; }
  int GetParamIdSelectedForMidiAssignment() override { return -1; }
  void SetParamIdSelectedForMidiAssignment(int, bool) override {}
  int GetMidiAssignParamId() override { return -1; }
  int GetMidiAssignmentChangedParamId() override { return -1; }
  std::string GetParamName(int) override { return {}; }

  void SetHardwareConnectionState(int32_t state) override {
    {
      std::lock_guard<std::mutex> lock(mStateMutex);
      mConnectionStates.push_back({state, std::this_thread::get_id()});
    }
    if (mThrowOnConnectionState)
      throw std::runtime_error("connection state refused");
  }
  void PostMissingFilesNotice() override { ++mMissingFilesNotices; }
  WrapperLib::IParamManager* GetParamManager() override { return mParamManager; }
  std::string GetMidiControllerSetting() override { return mMidiControllerSetting; }

  struct ConnectionState {
    int32_t mState;
    std::thread::id mThread;
  };
  std::vector<ConnectionState> ConnectionStates() const {
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mConnectionStates;
  }

  // Preset loads: every call is recorded as one line ("Name(args)"), from any thread.
  WrapperLib::IPresetParamHost* GetPresetParamHost() override { return mPresetParamHost; }
  JuceNorvaneLib::Performance::IPerformanceManager* GetPerformanceManager() override { return mPerformanceManager; }
  std::optional<uint32_t> FindParamIdByKey(const std::string& key, uint32_t slot) override {
    const auto found = mParamKeys.find({key, slot});
    return found != mParamKeys.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
  }
  uint32_t GetSlotIncomingInstrument(uint32_t slot) override {
    return slot < mIncomingSlotInstruments.size() ? mIncomingSlotInstruments[slot] : 0;
  }
  bool IsRestoringHostState() override { return mRestoringHostState; }
  bool IsApplyingPreset() override { return mApplyingPreset; }
  void SetApplyingPreset(bool applying) override { mApplyingPreset = applying; }
  bool IsPresetLoading() override { return mPresetLoading; }
  void SetPresetLoadingFlag(bool loading) override {
    mPresetLoading = loading;
    Record("SetPresetLoadingFlag(" + std::to_string(loading) + ")");
  }
  std::optional<int32_t> GetPresetTransitionKind() override { return mTransitionKind; }
  bool IsEngineSwapEnabled() override { return mEngineSwapEnabled; }
  bool HasPlugInsMixer() override { return mHasMixer; }
  uint32_t GetEngineSlotCount() override { return 3; }
  void ReleasePreparedEngine(uint32_t slot) override { Record("ReleasePreparedEngine(" + std::to_string(slot) + ")"); }
  void SetSlotBusy(bool busy, uint32_t slot) override {
    Record("SetSlotBusy(" + std::to_string(busy) + "," + std::to_string(slot) + ")");
  }
  void SetSlotsBusy(bool busy, uint32_t slot) override {
    Record("SetSlotsBusy(" + std::to_string(busy) + "," + std::to_string(slot) + ")");
  }
  void SetSlotEngineSwapState(uint32_t slot, int32_t state) override {
    Record("SetSlotEngineSwapState(" + std::to_string(slot) + "," + std::to_string(state) + ")");
  }
  void PreloadEngine(uint32_t slot, uint32_t instrument) override {
    Record("PreloadEngine(" + std::to_string(slot) + "," + std::to_string(instrument) + ")");
  }
  void SwapSlotEngine(uint32_t slot, uint32_t instrument, int32_t mode) override {
    Record("SwapSlotEngine(" + std::to_string(slot) + "," + std::to_string(instrument) + "," + std::to_string(mode) +
           ")");
  }
  void SwapEngines(const std::array<uint32_t, 3>& i, int32_t mode) override {
    Record("SwapEngines(" + std::to_string(i[0]) + "," + std::to_string(i[1]) + "," + std::to_string(i[2]) + "," +
           std::to_string(mode) + ")");
  }
  void WaitSlotEngineHandover(uint32_t slot) override {
    Record("WaitSlotEngineHandover(" + std::to_string(slot) + ")");
  }
  void CollectSwappedEngines() override { Record("CollectSwappedEngines()"); }
  void RestoreKeptParameters(uint32_t slot) override { Record("RestoreKeptParameters(" + std::to_string(slot) + ")"); }
  void PrepareMappingsForPresetLoad() override { Record("PrepareMappingsForPresetLoad()"); }
  void PrepareSlotForPresetLoad(uint32_t slot, int32_t mode) override {
    Record("PrepareSlotForPresetLoad(" + std::to_string(slot) + "," + std::to_string(mode) + ")");
  }
  bool RestoreLockedParameters(uint32_t slot) override {
    Record("RestoreLockedParameters(" + std::to_string(slot) + ")");
    return mLocksChangeValues;
  }
  void RenotifySlotListeners(uint32_t slot, int source) override {
    Record("RenotifySlotListeners(" + std::to_string(slot) + "," + std::to_string(source) + ")");
  }
  void ReloadSlotSamples(uint32_t slot) override { Record("ReloadSlotSamples(" + std::to_string(slot) + ")"); }
  bool RebindSlotParameters(const WrapperLib::SlotContext& slot) override {
    Record("RebindSlotParameters(" + std::to_string(slot.mSlot) + ")");
    return mRebindResult;
  }
  void SelectMappingSlot(uint32_t slot) override { Record("SelectMappingSlot(" + std::to_string(slot) + ")"); }
  void FinishSlotPresetLoad(uint32_t slot, int source) override {
    Record("FinishSlotPresetLoad(" + std::to_string(slot) + "," + std::to_string(source) + ")");
    if (mOnFinishSlotPresetLoad)
      mOnFinishSlotPresetLoad(slot);
  }
  void ShowPresetOnHardware() override { Record("ShowPresetOnHardware()"); }
  void RestartComponentForValues() override { Record("RestartComponentForValues()"); }
  void BeginPresetUndoStep(uint32_t slot) override { Record("BeginPresetUndoStep(" + std::to_string(slot) + ")"); }
  void EndPresetUndoStep() override { Record("EndPresetUndoStep()"); }
  void CancelPresetUndoStep() override { Record("CancelPresetUndoStep()"); }
  WrapperLib::ProcessDataManager* GetProcessDataManager() override { return mProcessDataManager; }

  // What the preset manager forwards: recorded like the load calls; the answers are mForwardAnswer,
  // mPreferenceText and mPreferenceFloat.
  JuceNorvaneLib::IOutputHWManager* GetOutputHWManager() override { return mOutputHWManager; }
  bool GenerateDefaultMacros(int32_t instrument, std::optional<int32_t> index) override {
    Record("GenerateDefaultMacros(" + std::to_string(instrument) + "," + std::to_string(index.value_or(-1)) + ")");
    return mForwardAnswer;
  }
  void LoadMappingsOfSlot(int32_t slot, std::optional<int32_t> index) override {
    Record("LoadMappingsOfSlot(" + std::to_string(slot) + "," + std::to_string(index.value_or(-1)) + ")");
  }
  bool ApplyPresetDataToController(const JuceNorvaneLib::PresetData& preset, int32_t mode) override {
    Record("ApplyPresetDataToController(" + preset.mId.mName + "," + std::to_string(mode) + ")");
    return mForwardAnswer;
  }
  bool LoadInstrumentParameterFile(int32_t instrument) override {
    Record("LoadInstrumentParameterFile(" + std::to_string(instrument) + ")");
    return mForwardAnswer;
  }
  bool HasSysexImporter() override {
    Record("HasSysexImporter()");
    return mForwardAnswer;
  }
  bool GetSlotPreferenceText(const std::string& key, std::string& text, int32_t slot) override {
    Record("GetSlotPreferenceText(" + key + "," + std::to_string(slot) + ")");
    text = mPreferenceText;
    return mForwardAnswer;
  }
  bool GetSlotPreferenceFloat(const std::string& key, float& value, int32_t slot) override {
    Record("GetSlotPreferenceFloat(" + key + "," + std::to_string(slot) + ")");
    value = mPreferenceFloat;
    return mForwardAnswer;
  }
  void SetSlotPreferenceText(const std::string& key, std::string text, bool save, int32_t slot) override {
    Record("SetSlotPreferenceText(" + key + "," + text + "," + std::to_string(save) + "," + std::to_string(slot) + ")");
  }
  void SetSlotPreferenceFloat(const std::string& key, float value, bool save, int32_t slot) override {
    Record("SetSlotPreferenceFloat(" + key + "," + std::to_string(value) + "," + std::to_string(save) + "," +
           std::to_string(slot) + ")");
  }
  bool QueryControllerHook1() override {
    Record("QueryControllerHook1()");
    return mForwardAnswer;
  }
  bool QueryControllerHook2() override {
    Record("QueryControllerHook2()");
    return mForwardAnswer;
  }
  bool QueryControllerHook3() override {
    Record("QueryControllerHook3()");
    return mForwardAnswer;
  }
  void ExportNKSText() override { Record("ExportNKSText()"); }
  void SelectMidiControllerByName(const std::string& name) override {
    Record("SelectMidiControllerByName(" + name + ")");
  }
  void CollectPresetFiles(const JuceNorvaneLib::PresetData& preset, std::vector<JuceNorvaneLib::FileToExport>& files,
                          bool flag) override {
    Record("CollectPresetFiles(" + preset.mId.mName + "," + std::to_string(flag) + ")");
    files.push_back({"sample.wav", "Samples/sample.wav", {}});
  }
  void CollectPresetFilesOfRecord(const JuceNorvaneLib::PresetData& preset,
                                  std::vector<JuceNorvaneLib::FileToImport>& files, bool flag) override {
    Record("CollectPresetFilesOfRecord(" + preset.mId.mName + "," + std::to_string(flag) + ")");
    files.emplace_back("Samples/imported.wav", "bytes");
  }
  void SetAudioPreviewSource(const std::string& source) override { Record("SetAudioPreviewSource(" + source + ")"); }
  JuceNorvaneLib::IUndoSystem* GetUndoSystem() override { return mUndoSystem; }
  JuceNorvaneLib::IUndoSystemGetter* GetUndoSystemGetter() override { return mUndoSystemGetter; }

  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mPresetCalls.push_back(call);
  }
  std::vector<std::string> PresetCalls() const {
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mPresetCalls;
  }
  void ClearPresetCalls() {
    std::lock_guard<std::mutex> lock(mStateMutex);
    mPresetCalls.clear();
  }

  WrapperLib::IPresetParamHost* mPresetParamHost = nullptr;
  JuceNorvaneLib::Performance::IPerformanceManager* mPerformanceManager = nullptr;
  std::map<std::pair<std::string, uint32_t>, uint32_t> mParamKeys; // (key, slot) -> id
  std::array<uint32_t, 3> mIncomingSlotInstruments{};
  std::atomic<bool> mRestoringHostState{false};
  std::atomic<bool> mApplyingPreset{false};
  std::atomic<bool> mPresetLoading{false};
  std::optional<int32_t> mTransitionKind;
  bool mEngineSwapEnabled = false;
  bool mHasMixer = false;
  bool mLocksChangeValues = false;
  bool mRebindResult = true;
  std::function<void(uint32_t)> mOnFinishSlotPresetLoad;

  // What the MIDI output manager is told and finds.
  WrapperLib::IParamManager* mParamManager = nullptr;
  std::string mMidiControllerSetting;
  bool mThrowOnConnectionState = false;
  int32_t mMissingFilesNotices = 0;

  // What the queries answer.
  std::map<uint32_t, float> mValues;
  std::map<uint32_t, std::vector<uint8_t>> mData;
  std::set<uint32_t> mPendingChanges; // ids whose change is still pending
  std::array<bool, 3> mGuiVisible{};
  std::map<uint32_t, WrapperLib::ExtraParameterIds> mExtraIds;
  std::map<std::pair<uint32_t, uint32_t>, int32_t> mReservedIds; // (slot, index) -> id
  Calls mCalls;
  std::function<void()> mOnRawData; // runs inside every GetParameterRawData

  // What the process-data manager is told.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> mReservedParamIds; // (internal?, index, slot)
  std::array<uint32_t, 3> mSlotInstruments{};
  std::array<uint32_t, 3> mPendingSlotInstruments{};
  bool mProcessStarted = false;
  WrapperLib::MidiCcHelperTables mMidiCcHelpers;
  bool mMidiLearn = false;
  WrapperLib::IParamMappingMgr* mMappingMgr = nullptr;
  WrapperLib::IAudioMidiOutputQueue* mAudioMidiOutput = nullptr;
  int32_t mEngineListenerApplications = 0;
  WrapperLib::ProcessDataManager* mProcessDataManager = nullptr;
  JuceNorvaneLib::IOutputHWManager* mOutputHWManager = nullptr;
  JuceNorvaneLib::IUndoSystem* mUndoSystem = nullptr;
  JuceNorvaneLib::IUndoSystemGetter* mUndoSystemGetter = nullptr;
  bool mForwardAnswer = true;
  std::string mPreferenceText = "stored";
  float mPreferenceFloat = 0.25f;

private:
  mutable std::mutex mStateMutex;
  std::vector<ConnectionState> mConnectionStates;
  std::vector<std::string> mPresetCalls;
};

} // namespace Norvane::Test
