#pragma once

#include "basictools/ParamValue.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "wrapperlib/src/Params/ParamIds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class IPresetParamHost;
class InstrumentParamDesc;
struct ParameterDescriptor;

// The bridge over the controller's descriptors, parameter objects and engine slots. A preset key
// is the descriptor's name, under "_Slot<n>_" for engine slots 1 and 2.
class PresetParamWrapper : public JuceNorvaneLib::IPresetParamWrapper {
public:
  using ParamSelection = JuceNorvaneLib::ParamSelection;
  using PresetData = JuceNorvaneLib::PresetData;

  PresetParamWrapper(JuceNorvaneLib::IPresetManager& manager, IPresetParamHost& host);

  ParamSelection SelectAllParameters() override;
  ParamSelection SelectForHostState(const PresetData& preset, int32_t slot) override;
  ParamSelection SelectForLoad(const PresetData& preset, int32_t slot) override;
  ParamSelection SelectForSave(const PresetData& preset, int32_t slot) override;
  ParamSelection SelectForChildCopy() override;
  ParamSelection SelectFlagged(int32_t slot) override;

  void RemoveUnselectedValues(PresetData& preset, uint32_t engineSlot, int32_t table,
                              const ParamSelection& selection) override;
  void ConvertVersionedValue(PresetData& preset, uint32_t parameterId, int32_t table) override;
  bool ConvertPresetForSlot(PresetData& preset, int32_t slot, int32_t table) override;
  void ApplyParameterValue(const PresetData& preset, uint32_t parameterId, int32_t table,
                           const ParamSelection& selection) override;
  void StoreParameterValue(PresetData& preset, uint32_t parameterId, int32_t table) override;
  std::string GetParameterName(uint32_t parameterId) override;
  std::string GetParameterKey(uint32_t parameterId) override;
  int32_t GetParameterChild(uint32_t parameterId) override;
  std::vector<uint32_t> GetParameterIds(uint32_t engineSlot, int32_t table, const ParamSelection& selection) override;
  bool ApplyPresetData(PresetData& preset, int32_t slot, int32_t table, const ParamSelection& selection) override;
  std::string GetInstrumentVersion(int32_t instrument) override;

  static bool IsSelected(uint32_t flags, const ParamSelection& selection);

private:
  // The descriptor set of the engine slot's instrument in the table; null when there is none.
  const InstrumentParamDesc* GetSlotDescriptors(uint32_t engineSlot, int32_t table);
  const ParameterDescriptor* FindDescriptor(ParamId id, int32_t table);
  // The engine slots a transfer of the slot covers: the slot alone, or for 0 every slot with an
  // instrument in the table.
  std::vector<uint32_t> GetEngineSlots(uint32_t engineSlot, int32_t table);

  void ConvertVersioned(PresetData& preset, const ParameterDescriptor& descriptor, const std::string& key,
                        uint32_t engineSlot);
  void ApplyDescriptorValue(const PresetData& preset, ParamId id, const ParameterDescriptor& descriptor,
                            const std::string& key, int32_t table, const ParamSelection& selection);
  ParamValue GetStoredData(const PresetData& preset, const ParameterDescriptor& descriptor, const std::string& key);
  void Apply(ParamId id, const ParameterDescriptor& descriptor, const ParamValue& value, int32_t table,
             const ParamSelection& selection);

  IPresetParamHost* mController;
};

} // namespace Norvane::WrapperLib
