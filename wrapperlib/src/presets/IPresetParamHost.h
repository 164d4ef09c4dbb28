#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

#include <cstdint>
#include <string>

namespace Norvane {
class ParamValue;
}

namespace Norvane::JuceNorvaneLib {
class PresetData;
}

namespace Norvane::WrapperLib {

class BaseParameter;
class InstrumentParamDesc;

// What the preset-parameter bridge needs of the controller: its instrument tables, parameter
// sets and edit path. A table selector of 1 (IPresetParamWrapper::kPendingTable) addresses the
// instruments and parameter objects that a preset load is preparing; any other value the current
// ones.
class IPresetParamHost {
public:
  virtual ~IPresetParamHost() = default;

  // The instrument of engine slot 0, 1 or 2 in the table; 0 when the slot has none.
  virtual int32_t GetSlotInstrument(uint32_t engineSlot, int32_t table) = 0;
  // The descriptor set of the instrument; null when none is loaded.
  virtual const InstrumentParamDesc* GetInstrumentParamDesc(int32_t instrument) = 0;
  // The parameter object of the identifier in the table's parameter set; null when it has none.
  virtual BaseParameter* GetParameterInSet(ParamId id, int32_t table) = 0;
  // The bytes of a data parameter; empty when the parameter is missing.
  virtual std::string GetParamStringValue(ParamId id) = 0;
  // The controller's edit path: informs the host, records undo and reaches the engine.
  virtual void PerformEdit(int source, ParamId id, const ParamValue& value) = 0;
  // Makes the table's parameter set hold the parameter objects of the instrument (nothing when
  // it already does).
  virtual bool AddParameters(int32_t table, int32_t instrument) = 0;
  // The mapping manager's mapping-changed flag.
  virtual bool IsMappingChanged() = 0;
  // Runs the controller's preset converter for the preset, the slot and the slot's instrument.
  virtual bool ConvertPreset(JuceNorvaneLib::PresetData& preset, int32_t slot, int32_t instrument) = 0;
};

} // namespace Norvane::WrapperLib
