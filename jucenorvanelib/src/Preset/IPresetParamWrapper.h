#pragma once

#include "jucenorvanelib/src/Preset/PresetData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Which parameters one transfer covers and how it applies values. Every transfer carries its own:
// loads run on the loader's worker while saves and child copies run on the message thread, so a
// selection shared between them could send a worker load through the edit path.
struct ParamSelection {
  static constexpr int32_t kApplyThroughEdit = 2;
  static constexpr int32_t kInitialApplyMode = 4;

  // A parameter is selected when its descriptor flags hold every bit of the mask (or it is reset
  // on load); 0 selects every parameter.
  uint32_t mMask = 0;
  // 2: through the controller's edit path; 1 or 4: set on the parameter object with that source.
  int32_t mApplyMode = kInitialApplyMode;

  bool operator==(const ParamSelection&) const = default;
};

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

  // The selection of each kind of transfer; the caller hands it to the transfer. The arguments say
  // what is transferred; this product's bridge does not need them.
  virtual ParamSelection SelectAllParameters() { return {}; }
  virtual ParamSelection SelectForHostState(const PresetData& /*preset*/, int32_t /*slot*/) { return {}; }
  virtual ParamSelection SelectForLoad(const PresetData& /*preset*/, int32_t /*slot*/) { return {}; }
  virtual ParamSelection SelectForSave(const PresetData& /*preset*/, int32_t /*slot*/) { return {}; }
  virtual ParamSelection SelectForChildCopy() { return {}; }
  virtual ParamSelection SelectFlagged(int32_t /*slot*/) { return {}; }

  virtual void RemoveUnselectedValues(PresetData& /*preset*/, uint32_t /*engineSlot*/, int32_t /*table*/,
                                      const ParamSelection& /*selection*/) {}
  virtual void ConvertVersionedValue(PresetData& /*preset*/, uint32_t /*parameterId*/, int32_t /*table*/) {}
  virtual bool ConvertPresetForSlot(PresetData& /*preset*/, int32_t /*slot*/, int32_t /*table*/) { return false; }
  virtual void ApplyParameterValue(const PresetData& preset, uint32_t parameterId, int32_t table,
                                   const ParamSelection& selection) = 0;
  virtual void StoreParameterValue(PresetData& preset, uint32_t parameterId, int32_t table) = 0;
  virtual std::string GetParameterName(uint32_t parameterId) = 0;
  virtual std::string GetParameterKey(uint32_t parameterId) = 0;
  virtual int32_t GetParameterChild(uint32_t parameterId) = 0;
  virtual std::vector<uint32_t> GetParameterIds(uint32_t engineSlot, int32_t table,
                                                const ParamSelection& selection) = 0;
  // Applies the preset's values to the parameters of the slot (0: the whole preset).
  virtual bool ApplyPresetData(PresetData& preset, int32_t slot, int32_t table, const ParamSelection& selection);
  virtual std::string GetInstrumentVersion(int32_t instrument);

  // The manager's current preset with the live values of the slot's selected parameters.
  void FillPresetData(PresetData& preset, int32_t slot, const ParamSelection& selection);
  bool ApplyPreset(const std::vector<uint32_t>& parameterIds, PresetData& preset, int32_t slot, int32_t table,
                   const ParamSelection& selection);
  std::vector<uint32_t> GetChildParameterIds(int32_t child, int32_t slot, const ParamSelection& selection);
  PresetData MakePresetFromChild(int32_t child, int32_t slot, const ParamSelection& selection);
  void StampInstrumentVersions(PresetData& preset);
  // Gives the target child of the part the source child's values, under the target's names.
  bool CopyChildParameters(int32_t sourceChild, int32_t targetChild, int32_t slot, const ParamSelection& selection);

  static uint32_t EngineSlotOf(uint32_t parameterId) { return (parameterId & ~kInternalBit) / kIdsPerEngineSlot; }
  // True for a part of the preset that holds no preset: its parameters take their defaults.
  static bool IsEmptyPart(const PresetData& preset, int32_t slot);

protected:
  IPresetManager* mPresetManager;
};

} // namespace Norvane::JuceNorvaneLib
