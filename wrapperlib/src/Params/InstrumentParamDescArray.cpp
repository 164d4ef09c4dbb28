#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include "basictools/Log.h"
#include "wrapperlib/src/Params/ParamKeys.h"

#include <charconv>
#include <mutex>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

// Highest slot whose identifiers still fit in 31 bits.
constexpr uint64_t kMaxSlot = kParamIndexMask / kParamIdsPerSlot - 1;

} // namespace

bool InstrumentParamDescArray::Contains(int32_t instrument) const { return Find(instrument) != nullptr; }

InstrumentParamDesc& InstrumentParamDescArray::At(int32_t instrument) const {
  if (InstrumentParamDesc* set = Find(instrument))
    return *set;
  throw std::out_of_range("invalid unordered_map<K, T> key");
}

InstrumentParamDesc* InstrumentParamDescArray::Find(int32_t instrument) const {
  std::shared_lock lock(mMutex);
  const auto found = mSets.find(instrument);
  return found == mSets.end() ? nullptr : found->second.get();
}

void InstrumentParamDescArray::Add(int32_t instrument) {
  std::unique_lock lock(mMutex);
  auto& set = mSets[instrument];
  if (!set)
    set = std::make_unique<InstrumentParamDesc>();
}

ParameterDescriptor& InstrumentParamDescProxy::GetDescriptorFromParamId(ParamId id, int32_t instrument) {
  const uint32_t slot = GetParamSlot(id);
  if (slot < mSlotNb)
    return GetDescriptorOfInstrument(*this, instrument, id - slot * kParamIdsPerSlot);
  CLog::Log("internal", LogError, "out of range param id ", id, ". Deduced slot id :", slot);
  return mFallbackDescriptor;
}

bool InstrumentParamDescProxy::GetSlotIdFromParamId(ParamId id, uint32_t& outSlot) const {
  outSlot = GetParamSlot(id);
  if (outSlot < mSlotNb)
    return true;
  CLog::Log("internal", LogError, "out of range slot id ", "\n[LOG] ## outSlotId = ", outSlot,
            "\n[LOG] ## mSlotNb = ", mSlotNb);
  return false;
}

bool InstrumentParamDescProxy::IsOutOfRange(int32_t instrument, uint32_t index, bool isVst) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  if (!set)
    return true;
  const size_t size = isVst ? set->GetVstParamDescriptors().size() : set->GetInternalParamDescriptors().size();
  if (index < size)
    return false;
  CLog::Log("parameters", LogError,
            isVst ? "InstrumentParamDescProxy: out of range vst param index "
                  : "InstrumentParamDescProxy: out of range internal param index ",
            "\n[LOG] ## inSlotParamIdx = ", index, "\n[LOG] ## inInstrumentId = ", instrument);
  return true;
}

InstrumentParamDesc* FindInstrumentParamDesc(int32_t instrument) {
  if (instrument == 0)
    return nullptr;
  return InstrumentParamDescArray::GetInstance()->Find(instrument);
}

uint32_t GetVstParamCount(int32_t instrument) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  return set ? static_cast<uint32_t>(set->GetVstParamDescriptors().size()) : 0;
}

uint32_t GetInternalParamCount(int32_t instrument) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  return set ? static_cast<uint32_t>(set->GetInternalParamDescriptors().size()) : 0;
}

uint32_t GetFirstMIDICCHelperVstIndexOfSlot(int32_t instrument) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  return set ? set->GetFirstMIDICCHelperVstIndex() : InstrumentParamDesc::kUnsetMidiHelper;
}

bool IsIdInInstrumentRange(uint32_t first, ParamId id) {
  // An unset first helper means there are none; 64-bit sums cannot wrap.
  if (first == InstrumentParamDesc::kUnsetMidiHelper)
    return false;
  return id >= first && uint64_t{id} < uint64_t{first} + InstrumentParamDesc::kMidiHelperCount;
}

ParameterDescriptor& GetDescriptorOfInstrument(InstrumentParamDescProxy& proxy, int32_t instrument, ParamId localId) {
  InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  return set ? set->GetDescriptor(localId) : proxy.GetFallbackDescriptor();
}

std::optional<ParamId> GetParamIdFromNameOfInstrument(int32_t instrument, std::string_view name) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  return set ? set->GetParamIdFromName(name) : std::nullopt;
}

std::optional<ParamId> GetParamIdFromNameInSlot(int32_t instrument, uint32_t slot, std::string_view name) {
  if (slot > kMaxSlot)
    return std::nullopt;
  const std::optional<ParamId> id = GetParamIdFromNameOfInstrument(instrument, name);
  if (!id)
    return std::nullopt;
  return *id + slot * kParamIdsPerSlot;
}

std::optional<ParamId> GetParamIdFromSlotParamName(int32_t instrument, std::string_view name) {
  uint32_t slot = 0;
  std::string_view baseName = name;
  if (name.starts_with(ParamKeys::SlotPrefix)) {
    const char* begin = name.data() + ParamKeys::SlotPrefix.size();
    const char* end = name.data() + name.size();
    uint64_t number = 0;
    const auto [next, error] = std::from_chars(begin, end, number);
    // Digits, a '_' and a slot whose identifiers fit: otherwise the whole name is the name.
    if (error == std::errc{} && next != end && *next == '_' && number <= kMaxSlot) {
      slot = static_cast<uint32_t>(number);
      baseName = std::string_view(next + 1, static_cast<size_t>(end - next - 1));
    }
  }
  return GetParamIdFromNameInSlot(instrument, slot, baseName);
}

std::string MakeSlotParamName(uint32_t slot, std::string_view name) {
  if (slot == 0)
    return std::string(name);
  std::string result(ParamKeys::SlotPrefix);
  result += std::to_string(slot);
  result += '_';
  result += name;
  return result;
}

bool GetParamIdFromProcessorIndex(int32_t instrument, uint32_t slot, int32_t processorIndex, ParamId& out) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  if (!set)
    return false;
  const auto& bindings = set->GetParamIdsByProcessorIndex();
  const auto found = bindings.find(processorIndex);
  if (found == bindings.end())
    return false;
  const ParamId id = found->second;
  const bool isVst = !IsInternalParam(id);
  const uint32_t index = id & kParamIndexMask;
  if (slot > kMaxSlot || InstrumentParamDescProxy::IsOutOfRange(instrument, index, isVst)) {
    out = kNoParamId;
    return false;
  }
  out = (index + slot * kParamIdsPerSlot) | (isVst ? 0 : kInternalParamBit);
  return true;
}

std::optional<ParamId> GetMidiControllerParam(int32_t instrument, int32_t controller, int32_t channel) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  if (!set)
    return std::nullopt;
  const auto& lists = set->GetMidiControllerParams();
  const auto found = lists.find(controller);
  if (found == lists.end() || found->second.empty())
    return std::nullopt;
  const auto& entries = found->second;
  const int64_t entry = int64_t{channel} + 1;
  if (entry >= 1 && entry < static_cast<int64_t>(entries.size()))
    return entries[static_cast<size_t>(entry)];
  return entries[0];
}

int32_t GetMidiCCHelperParam(int32_t instrument, int32_t channel, int32_t controller, ParamId& out) {
  const InstrumentParamDesc* set = FindInstrumentParamDesc(instrument);
  if (!set)
    return 1;
  const auto& helpers = set->GetMidiCCHelperParams();
  const auto found = helpers.find({channel, controller});
  if (found == helpers.end())
    return 1;
  out = found->second;
  return 0;
}

} // namespace Norvane::WrapperLib
