#pragma once

#include "jucenorvanelib/src/Preset/PresetData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The bridge between preset values and the live parameters. This class holds the share of a
// transfer that does not depend on the host; the host's bridge says which parameters exist and
// how one value is stored or applied.
//
// Parameter identifiers: engine slot = (id without bit 31) / 1,000,000, bit 31 marks an internal
// parameter. Table selector 1 addresses the instruments a load is preparing, any other value the
// current ones.
class IPresetParamWrapper {
public:
  static constexpr uint32_t kInternalBit = 0x80000000u;
  static constexpr uint32_t kIdsPerEngineSlot = 1000000u;
  static constexpr int32_t kPendingTable = 1;
  static constexpr int32_t kCurrentTable = 0;

  explicit IPresetParamWrapper(IPresetManager& manager) : mPresetManager(&manager) {}
  virtual ~IPresetParamWrapper() = default;
  IPresetParamWrapper(const IPresetParamWrapper&) = delete;
  IPresetParamWrapper& operator=(const IPresetParamWrapper&) = delete;

  // Selections: which parameters the next transfer covers and how values are applied.
  virtual void SelectAllParameters() {}
  virtual void SelectForHostState(const PresetData& /*preset*/, int32_t /*slot*/) {}
  virtual void SelectForLoad(const PresetData& /*preset*/, int32_t /*slot*/) {}
  virtual void SelectForSave(const PresetData& /*preset*/, int32_t /*slot*/) {}
  virtual void SelectForChildCopy() {}
  virtual void SelectFlagged(int32_t /*slot*/) {}

  virtual void RemoveUnselectedValues(PresetData& /*preset*/, uint32_t /*engineSlot*/, int32_t /*table*/) {}
  virtual void ConvertVersionedValue(PresetData& /*preset*/, uint32_t /*parameterId*/, int32_t /*table*/) {}
  virtual bool ConvertPresetForSlot(PresetData& /*preset*/, int32_t /*slot*/, int32_t /*table*/) { return false; }
  virtual void ApplyParameterValue(const PresetData& preset, uint32_t parameterId, int32_t table) = 0;
  virtual void StoreParameterValue(PresetData& preset, uint32_t parameterId, int32_t table) = 0;
  virtual std::string GetParameterName(uint32_t parameterId) = 0;
  virtual std::string GetParameterKey(uint32_t parameterId) = 0;
  virtual int32_t GetParameterChild(uint32_t parameterId) = 0;
  virtual std::vector<uint32_t> GetParameterIds(uint32_t engineSlot, int32_t table) = 0;
  // Applies the preset's values to the parameters of the slot (0: the whole preset).
  virtual bool ApplyPresetData(PresetData& preset, int32_t slot, int32_t table);
  virtual std::string GetInstrumentVersion(int32_t instrument);

  // The manager's current preset with the live values of the slot's selected parameters.
  void FillPresetData(PresetData& preset, int32_t slot);
  bool ApplyPreset(const std::vector<uint32_t>& parameterIds, PresetData& preset, int32_t slot, int32_t table);
  std::vector<uint32_t> GetChildParameterIds(int32_t child, int32_t slot);
  PresetData MakePresetFromChild(int32_t child, int32_t slot);
  void StampInstrumentVersions(PresetData& preset);

  static uint32_t EngineSlotOf(uint32_t parameterId) { return (parameterId & ~kInternalBit) / kIdsPerEngineSlot; }
  // True for a part of the preset that holds no preset: its parameters take their defaults.
  static bool IsEmptyPart(const PresetData& preset, int32_t slot);

protected:
  IPresetManager* mPresetManager;
};

} // namespace Norvane::JuceNorvaneLib
