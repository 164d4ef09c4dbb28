#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

// A parameter's full identifier: bit 31 marks an internal parameter (never shown to the host);
// the low 31 bits are slot * 1,000,000 + the position of its descriptor in the slot's list.
using ParamId = uint32_t;

inline constexpr ParamId kInternalParamBit = 0x80000000u;
inline constexpr ParamId kParamIndexMask = 0x7FFFFFFFu;
inline constexpr uint32_t kParamIdsPerSlot = 1000000u;
// Stands for "no parameter" wherever an identifier is optional (-1).
inline constexpr ParamId kNoParamId = 0xFFFFFFFFu;

constexpr bool IsInternalParam(ParamId id) { return (id & kInternalParamBit) != 0; }

constexpr uint32_t GetParamSlot(ParamId id) { return (id & kParamIndexMask) / kParamIdsPerSlot; }

// The identifier inside its slot; an internal one keeps bit 31.
constexpr ParamId GetSlotLocalParamId(ParamId id) { return id - GetParamSlot(id) * kParamIdsPerSlot; }

// The descriptor's position in its list (bit 31 dropped).
constexpr uint32_t GetParamIndex(ParamId id) { return GetSlotLocalParamId(id) & kParamIndexMask; }

constexpr ParamId MakeVstParamId(uint32_t slot, uint32_t index) { return slot * kParamIdsPerSlot + index; }

constexpr ParamId MakeInternalParamId(uint32_t slot, uint32_t index) {
  return (slot * kParamIdsPerSlot + index) | kInternalParamBit;
}

} // namespace Norvane::WrapperLib
