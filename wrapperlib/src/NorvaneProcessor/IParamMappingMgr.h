#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <tsl/robin_map.h>

namespace Norvane::WrapperLib {

// An (id, normalised value) pair of the mapping computations: a base value or a destination.
struct MappingRecord {
  uint32_t mId = 0;
  float mValue = 0.0f;
};
static_assert(sizeof(MappingRecord) == 8);

// Parameter id -> a value the mapping manager remembers between blocks (destination offsets).
using MappingScratchMap = tsl::robin_map<uint32_t, float>;

// The last value passed towards the engine of one slot: per host-visible parameter and per
// internal parameter, in descriptor order.
struct SlotValueCache {
  std::vector<float> mVst;
  std::vector<float> mInternal;
};
using ProcessValueCaches = std::array<SlotValueCache, 3>;

// The calls that the processing path makes into the macro and mapping manager. Everything but
// FindMappedParam may run on the audio thread and must neither lock nor allocate beyond the
// scratch containers it is lent.
class IParamMappingMgr {
public:
  virtual ~IParamMappingMgr() = default;

  // Reads and clears the request to forget what the scratch maps remember.
  virtual bool ExchangeResetRequest() = 0;
  // Copies the base values into `out` (emptied by the caller).
  virtual void CopyBaseValues(std::vector<MappingRecord>& out) = 0;
  // The destinations of a mapping source and their values for `value`, appended to `out`.
  virtual void ComputeDestinations(uint32_t id, float value, const ProcessValueCaches& caches,
                                   std::vector<MappingRecord>& out, const std::vector<MappingRecord>& baseValues,
                                   MappingScratchMap& offsets, MappingScratchMap& scratch) = 0;
  // The parameter that a one-to-one mapped parameter drives.
  virtual std::optional<uint32_t> FindMappedParam(uint32_t id) = 0;
  // The mapping offset of a destination, remembered in `offsets` when it is new.
  virtual float GetMappingOffset(uint32_t destination, MappingScratchMap& offsets) = 0;
};

} // namespace Norvane::WrapperLib
