#include "jucenorvanelib/src/Preset/PresetData.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/PresetComparison.h"

#include <algorithm>
#include <map>

namespace Norvane::JuceNorvaneLib {

bool PresetData::IsSonvistaMultiWithBothParts() const {
  return mId.mMode == 1 && IsTwoPartHostInstrument(mId.mInstrument) && mId.mInstrumentPart1 != 0 &&
         mId.mInstrumentPart2 != 0;
}

std::pair<int32_t, int32_t> PresetData::GetSingleInstrument() const {
  if (!IsSlotHoldingInstrument(mId.mInstrument) || IsSonvistaMultiWithBothParts())
    return {mId.mInstrument, 0};
  if (mId.mInstrumentPart1 != 0)
    return {mId.mInstrumentPart1, 1};
  if (mId.mInstrumentPart2 != 0)
    return {mId.mInstrumentPart2, 2};
  if (mSlots.size() >= 2) {
    if (mSlots[0].mInstrument != 0)
      return {mSlots[0].mInstrument, 1};
    if (mSlots[1].mInstrument != 0)
      return {mSlots[1].mInstrument, 2};
  }
  return {0, 0};
}

int32_t PresetData::GetEffectiveInstrument() const {
  if (!IsSlotHoldingInstrument(mId.mInstrument) || mId.mMode == 1)
    return mId.mInstrument;
  return mSlots.size() >= 2 ? mSlots[0].mInstrument : 0;
}

std::vector<int32_t> PresetData::GetAllInstruments() const {
  std::vector<int32_t> instruments{mId.mInstrument};
  for (const PresetDataId& slot : mSlots)
    instruments.push_back(slot.mInstrument);
  return instruments;
}

bool PresetData::CheckSlot(uint32_t slot) const {
  if (slot <= mSlots.size())
    return true;
  CLog::Log("preset", LogInfo, "Cannot get instrument on slot ", slot, " - only ", mSlots.size(), " slots availables");
  return false;
}

int32_t PresetData::GetSlotInstrument(uint32_t slot) const {
  if (slot == 0)
    return mId.mInstrument;
  return CheckSlot(slot) ? mSlots[slot - 1].mInstrument : 0;
}

int32_t PresetData::GetSlotVariationIndex(uint32_t slot) const {
  if (slot == 0)
    return mId.mVariationIndex;
  if (!CheckSlot(slot))
    return -1;
  return mSlots[slot - 1].mVariationIndex < 0 ? 0 : mSlots[slot - 1].mVariationIndex;
}

std::string PresetData::GetSlotInstrumentVersion(uint32_t slot) const {
  if (slot == 0)
    return mId.mInstrumentVersion;
  return CheckSlot(slot) ? mSlots[slot - 1].mInstrumentVersion : std::string();
}

Version PresetData::GetSlotVersionNumbers(uint32_t slot) const {
  std::string version = GetSlotInstrumentVersion(slot);
  // Only the first three numbers count: "2.5.1.2022" is 2.5.1.
  while (std::count(version.begin(), version.end(), '.') > 2)
    version.erase(version.rfind('.'));
  return Version::Parse(version);
}

bool PresetData::IsDifferent(const PresetData& other) const {
  return !(mId == other.mId) || !AreValueMapsEqual(mValues, other.mValues) || mData != other.mData ||
         !AreIdListsEqual(mSlots, other.mSlots) || !AreChildListsEqual(mChildren, other.mChildren);
}

bool PresetData::RemoveReservedStateParameters() {
  return std::erase_if(
             mData, [](const auto& entry) { return entry.first.find(kReservedStateMarker) != std::string::npos; }) > 0;
}

} // namespace Norvane::JuceNorvaneLib
