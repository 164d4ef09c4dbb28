#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
class IOutputHWManager;
class IUndoSystem;
class IUndoSystemGetter;
class PresetData;
struct FileToExport;
class FileToImport;
namespace Performance {
class IPerformanceManager;
}
} // namespace Norvane::JuceNorvaneLib

namespace Norvane::WrapperLib {

class IAudioMidiOutputQueue;
class IParamManager;
class IParamMappingMgr;
class IPresetParamHost;
class OutputMidiManager;
class ProcessDataManager;

// Names an engine slot to the binding and preset operations: the instrument it plays and its
// slot number.
struct SlotContext {
  uint32_t mInstrument = 0;
  int32_t mSlot = 0;
};

// Up to three further (parameter id, value) pairs that the controller sends with a slot's values.
struct ExtraParameterIds {
  struct Entry {
    uint32_t mId = 0;
    float mValue = 0.0f;
    bool mPresent = false;
  };
  std::array<Entry, 3> mEntries{};
};

// The controller's two tables of MIDI-CC helper values (one entry per helper parameter of the
// instrument) and the flag that says they were reset since playback last started. The mixer
// resets them on the audio thread; nothing else writes them while processing runs.
struct MidiCcHelperTables {
  struct Entry {
    float mFirst = -1.0f;
    float mSecond = -1.0f;
    int32_t mCount = 0;
  };
  static constexpr std::size_t kEntries = 2080;
  std::array<std::array<Entry, kEntries>, 2> mTables{};
  bool mResetDone = false;
};

// The controller's parameters as the processor host reads them. The plug-ins manager keeps the
// controller through this interface (its owner) and never owns it.
class IParametersModifier {
public:
  // Positions in the table of reserved parameters of a slot.
  static constexpr uint32_t kPresetLoadingReservedIndex = 4;

  virtual ~IParametersModifier() = default;

  // The current float value of a parameter of the slot; none for a data parameter or an
  // unknown id.
  virtual std::optional<float> GetParameterValue(uint32_t parameterId, const SlotContext& slot) = 0;
  // The current value of a parameter as bytes (4 for a float), and whether a change of it is
  // still pending; false for an unknown id.
  virtual bool GetParameterRawData(uint32_t parameterId, uint32_t& size, const void*& data, bool& pendingChange) = 0;
  // The slot's "GUI Visible" switch.
  virtual bool IsGuiVisible(uint32_t slot) = 0;
  virtual std::optional<ExtraParameterIds> GetExtraParameterIds(uint32_t slot) = 0;
  // The id of the reserved parameter at `index` of the slot's table, -1 when it has none.
  virtual int32_t GetReservedParameterId(uint32_t slot, uint32_t index) = 0;

  // What the process-data manager reads. The defaults describe a controller without these
  // services; the controller answers them all.
  enum class ReservedTable { HostVisible, Internal };
  static constexpr uint32_t kKeyboardNoteReservedIndex = 0; // "KeyboardNote1", host-visible table
  static constexpr uint32_t kMidiChannelReservedIndex = 5;  // "MIDI Channel", internal table
  // The id of a reserved parameter of a slot by table and position; none when absent.
  virtual std::optional<uint32_t> GetReservedParamId(ReservedTable, uint32_t /*index*/, uint32_t /*slot*/) {
    return std::nullopt;
  }
  // The instrument of a slot in the current slot table (0: none). Safe on the audio thread.
  virtual uint32_t GetSlotInstrument(uint32_t /*slot*/) { return 0; }
  // The same for an edit made on the calling thread: while that thread loads a preset, the
  // pending slot table's instrument.
  virtual uint32_t GetSlotInstrumentForEdit(uint32_t slot) { return GetSlotInstrument(slot); }
  // Whether the host has called the process entry since processing started.
  virtual bool IsProcessStarted() { return false; }
  virtual OutputMidiManager* GetOutputMidiManager() { return nullptr; }
  virtual IParamMappingMgr* GetParamMappingMgr() { return nullptr; }
  // The audio-side queue of the MIDI output manager, for realtime-MIDI engine values.
  virtual IAudioMidiOutputQueue* GetAudioMidiOutputQueue() { return nullptr; }
  // The edit path through which the engines' values and data reach the parameters.
  virtual IParamManager* GetParamManager() { return nullptr; }
  // Message thread, after the output queues were drained: takes over the engine-listener values
  // that the plug-ins manager read and applies them (PlugInsManager::TakeOverEngineListenerValues).
  virtual void ApplyEngineListenerValues() {}
  virtual JuceNorvaneLib::IMidiAssignmentManager* GetMidiAssignmentManager() { return nullptr; }
  // The MIDI-CC helper tables, null for a controller without them.
  virtual MidiCcHelperTables* GetMidiCcHelperTables() { return nullptr; }

  // What the preset manager and its loader ask of the controller. The defaults describe a
  // controller without engines, undo or hardware: loads then only move parameter values.
  virtual IPresetParamHost* GetPresetParamHost() { return nullptr; }
  virtual JuceNorvaneLib::Performance::IPerformanceManager* GetPerformanceManager() { return nullptr; }
  // The id of a parameter of the slot by its key in the wrapper's internal or reserved tables.
  virtual std::optional<uint32_t> FindParamIdByKey(const std::string& /*key*/, uint32_t /*slot*/) {
    return std::nullopt;
  }
  // The instrument of the preset being loaded into the slot (0: none).
  virtual uint32_t GetSlotIncomingInstrument(uint32_t slot) { return GetSlotInstrument(slot); }
  virtual SlotContext GetSlotContext(uint32_t slot) {
    return SlotContext{GetSlotInstrument(slot), static_cast<int32_t>(slot)};
  }
  // Flags other threads read.
  virtual bool IsRestoringHostState() { return false; }
  virtual bool IsApplyingPreset() { return false; }
  virtual void SetApplyingPreset(bool /*applying*/) {}
  virtual bool IsPresetLoading() { return false; }
  virtual void SetPresetLoadingFlag(bool /*loading*/) {}
  virtual bool IsEngineSwapInProgress() { return false; }
  // The engine cache: the plug-ins manager's preset transition kind (none without a plug-ins
  // manager) and the controller's engine-swap option.
  virtual std::optional<int32_t> GetPresetTransitionKind() { return std::nullopt; }
  virtual bool IsEngineSwapEnabled() { return false; }
  virtual bool HasPlugInsMixer() { return false; }
  virtual uint32_t GetEngineSlotCount() { return 1; }
  virtual void ReleasePreparedEngine(uint32_t /*slot*/) {}
  virtual void SetSlotBusy(bool /*busy*/, uint32_t /*slot*/) {}
  // The slot and, for slot 0, every further one; clearing slot 0 re-reads the "MultiCore" option.
  virtual void SetSlotsBusy(bool /*busy*/, uint32_t /*slot*/) {}
  virtual void SetSlotEngineSwapState(uint32_t /*slot*/, int32_t /*state*/) {}
  virtual void PreloadEngine(uint32_t /*slot*/, uint32_t /*instrument*/) {}
  virtual void SwapSlotEngine(uint32_t /*slot*/, uint32_t /*instrument*/, int32_t /*loadMode*/) {}
  virtual void SwapEngines(const std::array<uint32_t, 3>& /*instruments*/, int32_t /*loadMode*/) {}
  virtual void WaitSlotEngineHandover(uint32_t /*slot*/) {}
  virtual void CollectSwappedEngines() {}
  // Step 2 of a preset load, in the order the preset manager calls them.
  virtual void RestoreKeptParameters(uint32_t /*slot*/) {}
  // Empties the mapping manager's pending entries and marks its lists for a reload.
  virtual void PrepareMappingsForPresetLoad() {}
  virtual void PrepareSlotForPresetLoad(uint32_t /*slot*/, int32_t /*loadMode*/) {}
  // The slot's preset-parameters locks put back what they keep; true when one changed a value.
  virtual bool RestoreLockedParameters(uint32_t /*slot*/) { return false; }
  virtual void RenotifySlotListeners(uint32_t /*slot*/, int /*source*/) {}
  virtual void ReloadSlotSamples(uint32_t /*slot*/) {}
  virtual bool RebindSlotParameters(const SlotContext& /*slot*/) { return true; }
  virtual void SelectMappingSlot(uint32_t /*slot*/) {}
  // Marks the slot for refresh, re-sends its values and lowers the preset-loading state.
  virtual void FinishSlotPresetLoad(uint32_t /*slot*/, int /*source*/) {}
  // The connected controller keyboards show the new preset.
  virtual void ShowPresetOnHardware() {}
  // Asks the host, when it gave a component handler, to re-read every parameter value.
  virtual void RestartComponentForValues() {}
  virtual void BeginPresetUndoStep(uint32_t /*slot*/) {}
  virtual void EndPresetUndoStep() {}
  virtual void CancelPresetUndoStep() {}
  // The process-data manager of the plug-ins manager; null while there is no plug-ins manager.
  virtual ProcessDataManager* GetProcessDataManager() { return nullptr; }

  // What the preset manager forwards. The defaults describe a controller without mappings,
  // preferences, hardware output, audio preview or undo.
  virtual JuceNorvaneLib::IOutputHWManager* GetOutputHWManager() { return nullptr; }
  virtual bool GenerateDefaultMacros(int32_t /*instrument*/, std::optional<int32_t> /*index*/) { return false; }
  // The mapping manager loads the slot's mappings (mode 2).
  virtual void LoadMappingsOfSlot(int32_t /*slot*/, std::optional<int32_t> /*index*/) {}
  // setStateFromPresetData with the flag set.
  virtual bool ApplyPresetDataToController(const JuceNorvaneLib::PresetData& /*preset*/, int32_t /*mode*/) {
    return false;
  }
  virtual bool LoadInstrumentParameterFile(int32_t /*instrument*/) { return false; }
  // Whether the SysEx-import hook gives an importer.
  virtual bool HasSysexImporter() { return false; }
  virtual bool GetSlotPreferenceText(const std::string& /*key*/, std::string& /*text*/, int32_t /*slot*/) {
    return false;
  }
  virtual bool GetSlotPreferenceFloat(const std::string& /*key*/, float& /*value*/, int32_t /*slot*/) { return false; }
  // With save, the slot's preferences are refreshed from the parameters and written to disk.
  virtual void SetSlotPreferenceText(const std::string& /*key*/, std::string /*text*/, bool /*save*/,
                                     int32_t /*slot*/) {}
  virtual void SetSlotPreferenceFloat(const std::string& /*key*/, float /*value*/, bool /*save*/, int32_t /*slot*/) {}
  virtual bool QueryControllerHook1() { return false; }
  virtual bool QueryControllerHook2() { return false; }
  virtual bool QueryControllerHook3() { return false; }
  virtual void ExportNKSText() {}
  virtual void SelectMidiControllerByName(const std::string& /*name*/) {}
  // The sample files that travel with an exported preset.
  virtual void CollectPresetFiles(const JuceNorvaneLib::PresetData& /*preset*/,
                                  std::vector<JuceNorvaneLib::FileToExport>& /*files*/, bool /*flag*/) {}
  virtual void CollectPresetFilesOfRecord(const JuceNorvaneLib::PresetData& /*preset*/,
                                          std::vector<JuceNorvaneLib::FileToImport>& /*files*/, bool /*flag*/) {}
  // Restarts a playing preview on the new source; no-op for an unchanged one.
  virtual void SetAudioPreviewSource(const std::string& /*source*/) {}
  virtual JuceNorvaneLib::IUndoSystem* GetUndoSystem() { return nullptr; }
  virtual JuceNorvaneLib::IUndoSystemGetter* GetUndoSystemGetter() { return nullptr; }
};

} // namespace Norvane::WrapperLib
