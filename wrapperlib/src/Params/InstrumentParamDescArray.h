#pragma once

#include "basictools/CSingleton.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Norvane::WrapperLib {

// The descriptor sets of every instrument of the process, by instrument number. A set, once
// added, lives until the module unloads, so references to it stay valid.
class InstrumentParamDescArray : public CSingleton<InstrumentParamDescArray> {
  friend class CSingleton<InstrumentParamDescArray>;

public:
  bool Contains(int32_t instrument) const;
  // Throws std::out_of_range for a number without a set.
  InstrumentParamDesc& At(int32_t instrument) const;
  // The set of the number, or null.
  InstrumentParamDesc* Find(int32_t instrument) const;
  // Creates an empty set unless the number has one already (which is kept untouched).
  void Add(int32_t instrument);

private:
  InstrumentParamDescArray() = default;
  ~InstrumentParamDescArray() override = default;

  // Instances of the plug-in may register concurrently; the sets themselves are not locked.
  mutable std::shared_mutex mMutex;
  std::unordered_map<int32_t, std::unique_ptr<InstrumentParamDesc>> mSets;
};

// Turns a full identifier into the descriptor of the right slot. Owned by the controller.
class InstrumentParamDescProxy {
public:
  explicit InstrumentParamDescProxy(uint32_t slotCount = 1) : mSlotNb(slotCount) {}

  // The caller passes the instrument number of the identifier's slot.
  ParameterDescriptor& GetDescriptorFromParamId(ParamId id, int32_t instrument);
  // Writes the identifier's slot; false (logged) when it is not below the slot count.
  bool GetSlotIdFromParamId(ParamId id, uint32_t& outSlot) const;
  // False when index is below the size of the VST (isVst) or internal list; otherwise logged.
  static bool IsOutOfRange(int32_t instrument, uint32_t index, bool isVst);

  ParameterDescriptor& GetFallbackDescriptor() { return mFallbackDescriptor; }
  uint32_t GetSlotCount() const { return mSlotNb; }
  void SetSlotCount(uint32_t count) { mSlotNb = count; }

private:
  uint32_t mSlotNb;
  ParameterDescriptor mFallbackDescriptor;
};

// Lookups by instrument number; a number without a set never makes them throw.
InstrumentParamDesc* FindInstrumentParamDesc(int32_t instrument);
uint32_t GetVstParamCount(int32_t instrument);
uint32_t GetInternalParamCount(int32_t instrument);
// kUnsetMidiHelper (-1) for a number without a set.
uint32_t GetFirstMIDICCHelperVstIndexOfSlot(int32_t instrument);
// True when id is one of the 2,080 MIDI controller helpers starting at first.
bool IsIdInInstrumentRange(uint32_t first, ParamId id);
ParameterDescriptor& GetDescriptorOfInstrument(InstrumentParamDescProxy& proxy, int32_t instrument, ParamId localId);
std::optional<ParamId> GetParamIdFromNameOfInstrument(int32_t instrument, std::string_view name);
std::optional<ParamId> GetParamIdFromNameInSlot(int32_t instrument, uint32_t slot, std::string_view name);
// "_Slot<n>_<name>" addresses name in slot n; anything else is looked up whole in slot 0.
std::optional<ParamId> GetParamIdFromSlotParamName(int32_t instrument, std::string_view name);
std::string MakeSlotParamName(uint32_t slot, std::string_view name);
bool GetParamIdFromProcessorIndex(int32_t instrument, uint32_t slot, int32_t processorIndex, ParamId& out);
// channel is 0-based; a channel without its own entry gets the all-channels entry 0.
std::optional<ParamId> GetMidiControllerParam(int32_t instrument, int32_t controller, int32_t channel);
// 0 with out written when the helper exists, else 1.
int32_t GetMidiCCHelperParam(int32_t instrument, int32_t channel, int32_t controller, ParamId& out);

} // namespace Norvane::WrapperLib
