#pragma once

#include <cstdint>
#include <unordered_map>

namespace Norvane::WrapperLib {

// How many engines of one processor the plug-ins manager keeps.
struct EngineCacheEntry {
  int32_t mProcessorId = -1;
  uint32_t mMinEngines = 0; // created ahead, and never evicted below
  uint32_t mMaxEngines = 0; // at most this many, slots and cache together
};

// Processor id -> its entry. A lookup of an id without an entry inserts one of 0 and 0.
using EngineCacheTable = std::unordered_map<int32_t, EngineCacheEntry>;

// Preset transition kinds of the "engine_cache" action.
enum class PresetTransitionKind : int32_t { None = 0, SwitchAtFirstNote = 1, PlayBoth = 2, Auto = 3 };

} // namespace Norvane::WrapperLib
