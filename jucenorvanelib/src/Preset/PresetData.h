#pragma once

#include "basictools/Version.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One preset in memory: parameter values and data values by key, the identity, and for a preset
// that holds parts the part headers (slot n is mSlots[n - 1]; slot 0 is the preset itself) and
// per part the headers of its children. A plain value: copies are deep.
class PresetData {
public:
  PresetData() = default;
  explicit PresetData(const PresetDataId& id) : mId(id) {}

  void SetDataValue(const std::string& key, std::string value) { mData.insert_or_assign(key, std::move(value)); }

  bool IsSonvistaMultiWithBothParts() const;
  // (instrument, slot) that the preset plays when it is used as a single sound.
  std::pair<int32_t, int32_t> GetSingleInstrument() const;
  int32_t GetEffectiveInstrument() const;
  std::vector<int32_t> GetAllInstruments() const;

  // Slot queries; a slot beyond the list logs and gives 0, -1 and an empty text.
  int32_t GetSlotInstrument(uint32_t slot) const;
  int32_t GetSlotVariationIndex(uint32_t slot) const;
  std::string GetSlotInstrumentVersion(uint32_t slot) const;
  // The slot's instrument version cut to its first three numbers.
  Version GetSlotVersionNumbers(uint32_t slot) const;

  // True when identity, values (within 1e-5), data, slot headers or child headers differ. The
  // first differing value pair is logged.
  bool IsDifferent(const PresetData& other) const;
  // Erases the data entries of the plug-in state's reserved keys; true when there were any.
  bool RemoveReservedStateParameters();

  // Writing refreshes the identity's metadata and sets non-finite values to 0 in this record.
  template <class Archive> void serialize(Archive& archive, uint32_t version);

  std::map<std::string, float> mValues;
  std::map<std::string, std::string> mData;
  PresetDataId mId;
  std::vector<PresetDataId> mSlots;
  std::vector<std::vector<PresetDataId>> mChildren;

private:
  // Logs the slot-out-of-range line; false when the slot is beyond the list.
  bool CheckSlot(uint32_t slot) const;
};

template <> inline constexpr uint32_t kArchiveClassVersion<PresetData> = 7;

// The marker of the plug-in state's reserved data entries.
inline constexpr const char* kReservedStateMarker = "__STATE__RESERVED__";

} // namespace Norvane::JuceNorvaneLib
