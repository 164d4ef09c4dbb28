#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Norvane::WrapperLib {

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
};

} // namespace Norvane::WrapperLib
