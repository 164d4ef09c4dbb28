#include "jucenorvanelib/src/Preset/PresetData.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/MappingValue.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "preset";
constexpr int32_t kHostInstrument = 60;
constexpr uint32_t kHostSlotCount = 2;
// The host's controls of part 2 are numbered this much above those of part 1.
constexpr int32_t kPart2ControlOffset = 20;
constexpr std::string_view kHardwareMappingPrefix = "__HW_Mapped__";

bool StartsWith(const std::string& name, std::string_view prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

std::string SlotPrefix(uint32_t slot) { return GetSlotDisplayName(slot, kHostInstrument).first; }

// The control index at the start of a hardware mapping value.
std::optional<int32_t> ReadControlIndex(const std::string& value) {
  const std::optional<uint32_t> bits = ReadMappingValue(value);
  return bits ? std::optional<int32_t>(static_cast<int32_t>(*bits)) : std::nullopt;
}

std::string ControlIndexBytes(int32_t index) { return MappingValueBytes(static_cast<uint32_t>(index)); }

template <class Map> Map WithPrefix(const Map& map, const std::string& prefix) {
  Map result;
  for (const auto& [name, value] : map)
    result.emplace(prefix + name, value);
  return result;
}

// Keeps the entries under `from`, renamed to `to` + the rest of the name.
template <class Map> Map Rebased(const Map& map, const std::string& from, const std::string& to) {
  Map result;
  for (const auto& [name, value] : map)
    if (StartsWith(name, from))
      result.emplace(to + name.substr(from.size()), value);
  return result;
}

template <class Map> void ErasePrefixed(Map& map, const std::string& prefix) {
  std::erase_if(map, [&prefix](const auto& entry) { return StartsWith(entry.first, prefix); });
}

void SetPart(PresetDataId& id, uint32_t slot, int32_t instrument, int32_t variation, const std::string& version) {
  if (slot == 1) {
    id.mInstrumentPart1 = instrument;
    id.mInstrumentPart1VariationIdx = variation;
    id.mInstVersionPart1 = version;
  } else {
    id.mInstrumentPart2 = instrument;
    id.mInstrumentPart2VariationIdx = variation;
    id.mInstVersionPart2 = version;
  }
}

// The host product's version text is its generation number.
// The line names the calling operation.
void StampHostVersion(PresetDataId& id, const SourcePlace& place) {
  CLog::LogWithLocation(kCategory, LogError, place, "VERSION_STRING not defined !");
  id.mInstrumentVersion = "5";
}

} // namespace

bool PresetData::ConvertPresetToSonvistaSlot(uint32_t slot, int32_t mode) {
  if (slot == 0) {
    CLog::Log(kCategory, LogInfo, "Cannot load a preset on slot 0 ", mId.ToDebugString());
    return false;
  }
  if (slot > kHostSlotCount) {
    NV_LOG_AT(kCategory, LogError, "Cannot convert on slot bigger than 2 (sonvista slots nb)", mId.ToDebugString());
    return false;
  }
  const PresetDataId single = mId;
  std::vector<PresetDataId> singleSlots = std::move(mSlots);
  mSlots.assign(kHostSlotCount, PresetDataId());
  mChildren.assign(kHostSlotCount, {});
  mSlots[slot - 1] = single;
  mChildren[slot - 1] = std::move(singleSlots);
  SetPart(mId, slot, single.mInstrument, single.mVariationIndex, single.mInstrumentVersion);
  mId.mInstrument = kHostInstrument;
  mId.mMode = mode;
  StampHostVersion(mId, SourcePlace{__FILE__, __LINE__, __func__});

  const std::string prefix = SlotPrefix(slot);
  mValues = WithPrefix(mValues, prefix);
  std::map<std::string, std::string> data;
  for (const auto& [name, value] : mData) {
    if (slot == 2 && StartsWith(name, kHardwareMappingPrefix)) {
      const std::optional<int32_t> index = ReadControlIndex(value);
      if (index)
        data.emplace(prefix + name, ControlIndexBytes(*index + kPart2ControlOffset));
      continue;
    }
    data.emplace(prefix + name, value);
  }
  mData = std::move(data);
  return true;
}

bool PresetData::ConvertSonvistaSlotToPluginSingle(uint32_t slot, bool keepName) {
  if (slot == 0) {
    CLog::Log(kCategory, LogInfo, "Cannot convert slot 0 (Not supported) - ", mId.ToDebugString());
    return false;
  }
  if (!IsSlotHoldingInstrument(mId.mInstrument)) {
    NV_LOG_AT(kCategory, LogError, "Can convert ONLY sonvista - ", mId.ToDebugString());
    return false;
  }
  // A host single keeps its instrument in slot 1.
  if (mId.mMode == 0 && slot != 1) {
    NV_LOG_AT(kCategory, LogError, "Cannot convert slot ", slot, " as the current slot is a Single - ",
              mId.ToDebugString());
    return false;
  }
  if (mSlots.size() < slot) {
    NV_LOG_AT(kCategory, LogError, "Trying to extract slot ", slot, " to single when preset only has ", mSlots.size(),
              " children - ", mId.ToDebugString());
    return false;
  }
  std::string name, pack;
  if (keepName && !IsSonvistaMultiWithBothParts()) {
    name = mId.mName;
    pack = mId.mPack;
  }
  std::vector<PresetDataId> children = slot - 1 < mChildren.size() ? mChildren[slot - 1] : std::vector<PresetDataId>();
  mId = mSlots[slot - 1];
  mSlots = std::move(children);
  mChildren.resize(mSlots.size());
  if (!name.empty())
    mId.mName = name;
  if (!pack.empty())
    mId.mPack = pack;

  const std::string prefix = SlotPrefix(slot);
  mValues = Rebased(mValues, prefix, "");
  mData = Rebased(mData, prefix, "");
  if (slot == 2) {
    // A mapping value too short to hold a control index is dropped, as wrapping does.
    for (auto entry = mData.begin(); entry != mData.end();) {
      if (!StartsWith(entry->first, kHardwareMappingPrefix)) {
        ++entry;
        continue;
      }
      const std::optional<int32_t> index = ReadControlIndex(entry->second);
      if (!index) {
        entry = mData.erase(entry);
        continue;
      }
      if (*index != -1)
        entry->second = ControlIndexBytes(*index - kPart2ControlOffset);
      ++entry;
    }
  }
  return true;
}

bool PresetData::ReplaceSonvistaSlotWithPluginSingle(const PresetData& source, uint32_t slot) {
  if (slot == 0) {
    CLog::Log(kCategory, LogInfo, "Cannot load a preset on slot 0 ", mId.ToDebugString());
    return false;
  }
  if (slot > kHostSlotCount) {
    NV_LOG_AT(kCategory, LogError, "Cannot convert on slot bigger than 2 (sonvista slots nb)", mId.ToDebugString());
    return false;
  }
  if (mId.mInstrument != kHostInstrument) {
    NV_LOG_AT(kCategory, LogError, "Cannot replace a slot in a preset that is not an sonvista preset.",
              mId.ToDebugString());
    return false;
  }
  if (source.mId.mInstrument == kHostInstrument) {
    NV_LOG_AT(kCategory, LogError, "Must replace an sonvista slot with a single instrument preset data source.",
              mId.ToDebugString());
    return false;
  }
  if (mId.mMode != 1) {
    NV_LOG_AT(kCategory, LogError, "Sonvista presets must have eMode_Multi.", mId.ToDebugString());
    return false;
  }
  if (mSlots.size() < kHostSlotCount)
    mSlots.resize(kHostSlotCount);
  if (mChildren.size() < kHostSlotCount)
    mChildren.resize(kHostSlotCount);
  mSlots[slot - 1] = source.mId;
  mChildren[slot - 1] = source.mSlots;
  SetPart(mId, slot, source.mId.mInstrument, source.mId.mVariationIndex, source.mId.mInstrumentVersion);
  StampHostVersion(mId, SourcePlace{__FILE__, __LINE__, __func__});

  const std::string prefix = SlotPrefix(slot);
  ErasePrefixed(mValues, prefix);
  ErasePrefixed(mData, prefix);
  for (const auto& [name, value] : source.mValues)
    mValues.insert_or_assign(prefix + name, value);
  for (const auto& [name, value] : source.mData)
    mData.insert_or_assign(prefix + name, value);
  return true;
}

bool PresetData::RemoveSlot(uint32_t slot) {
  if (slot == 0) {
    NV_LOG_AT(kCategory, LogError, "This preset is a Single - cannot remove slot - ", mId.ToDebugString());
    return false;
  }
  if (!IsSlotHoldingInstrument(mId.mInstrument)) {
    NV_LOG_AT(kCategory, LogError, "Can remove slot ONLY on sonvista - ", mId.ToDebugString());
    return false;
  }
  if (mSlots.size() < slot) {
    NV_LOG_AT(kCategory, LogError, "Trying to remove slot ", slot, " when preset only has ", mSlots.size(),
              " children - ", mId.ToDebugString());
    return false;
  }
  if (slot == 1 || slot == 2)
    SetPart(mId, slot, 0, -1, "");
  mSlots[slot - 1] = PresetDataId();
  if (slot - 1 < mChildren.size())
    mChildren[slot - 1].clear();
  const std::string prefix = GetSlotDisplayName(slot, kHostInstrument).first;
  ErasePrefixed(mValues, prefix);
  ErasePrefixed(mData, prefix);
  return true;
}

bool PresetData::ConvertPresetChildXToChildY(int32_t childX, int32_t childY) {
  if (childX == childY) {
    CLog::Log(kCategory, LogInfo, "Do not convert when src and dest are identical");
    return false;
  }
  const auto instrument = static_cast<uint32_t>(mId.mInstrument);
  if (GetSlotDisplayName(0, instrument).first.empty()) {
    NV_LOG_AT(kCategory, LogError, "Cannot convert slot when no instrument specified - ", mId.ToDebugString());
    return false;
  }
  const std::string from = GetSlotDisplayName(static_cast<uint32_t>(childX + 1), instrument).first;
  const std::string to = GetSlotDisplayName(static_cast<uint32_t>(childY + 1), instrument).first;
  mValues = Rebased(mValues, from, to);
  mData = Rebased(mData, from, to);
  return true;
}

bool PresetData::InitSonvistaFxSelectors() {
  if (mSlots.empty() || mId.mInstrument != kHostInstrument)
    return false;
  // FX1 as a value, FX2 as a step of twelve.
  struct Selectors {
    float fx1;
    int fx2Step;
  };
  auto selectorsFor = [](int32_t instrument) -> Selectors {
    switch (instrument) {
    case 0:
      return {0.0f, 0};
    case 9:
    case 12:
    case 23:
    case 88:
      return {0.5f, 4};
    case 11:
    case 14:
    case 18:
    case 38:
    case 57:
    case 87:
    case 98:
    case 103:
      return {1.0f / 3.0f, 7};
    case 13:
    case 27:
    case 36:
      return {5.0f / 12.0f, 4};
    case 17:
    case 59:
      return {5.0f / 12.0f, 6};
    default:
      return {5.0f / 12.0f, 7};
    }
  };
  const Selectors selectors = selectorsFor(mSlots[0].mInstrument);
  mValues.insert_or_assign("FX1_SELECTOR", selectors.fx1);
  mValues.insert_or_assign("FX2_SELECTOR", static_cast<float>(selectors.fx2Step) * (1.0f / 12.0f));
  return true;
}

bool PresetData::UpdateSonvistaPartsInfo() {
  if (!IsSlotHoldingInstrument(mId.mInstrument))
    return false;
  for (uint32_t slot = 1; slot <= kHostSlotCount; ++slot)
    SetPart(mId, slot, GetSlotInstrument(slot), GetSlotVariationIndex(slot), GetSlotInstrumentVersion(slot));
  return true;
}

bool PresetData::UpdateVariationIndex() {
  mId.mVariationIndex = 0;
  const auto* variations = GetCatalogueTables().mVariations;
  if (variations) {
    const auto row = variations->find(mId.mInstrument);
    if (row != variations->end()) {
      const auto value = mValues.find(row->second.VariationParameter);
      if (value != mValues.end()) {
        const auto count = static_cast<int32_t>(row->second.VariationNames.size());
        int32_t index = 0;
        if (count > 0) {
          const double scaled = std::trunc(static_cast<double>(count) * static_cast<double>(value->second));
          // A value beyond [0, 1] (or not a number) must not index past the names.
          index = scaled >= static_cast<double>(count) ? count - 1 : scaled > 0.0 ? static_cast<int32_t>(scaled) : 0;
        }
        mId.mVariationIndex = index;
      }
    }
  }
  if (mId.mInstrument == 7)
    mId.mMode = mId.mVariationIndex != 0 ? 1 : 0;
  return true;
}

PresetData MakeFromCurrentWithIdentity(const PresetDataId& identity, const PresetData& current, uint32_t slot,
                                       int32_t instrument) {
  PresetData result(current.mId);
  result.mSlots = current.mSlots;
  result.mChildren = current.mChildren;
  if (slot != 0) {
    if (current.mId.mMode == 0) {
      result.mId = identity;
      result.mId.mInstrumentPart1 = identity.mInstrument;
      result.mId.mInstVersionPart1 = identity.mInstrumentVersion;
      result.mId.mInstrument = kHostInstrument;
      result.mId.mInstrumentVersion = identity.mSVVersionLast;
      result.mId.mMode = 0;
    }
    result.mSlots.at(slot - 1) = identity;
  } else {
    result.mId = identity;
    result.mId.mInstrument = instrument;
    if (instrument == 26)
      result.mId.mMode = 1;
    const int32_t children = GetInstrumentSlotCount(static_cast<uint32_t>(instrument));
    if (children > 0 && result.mId.mMode == 1) {
      result.mSlots.resize(static_cast<std::size_t>(children));
      if (instrument != kHostInstrument)
        for (PresetDataId& child : result.mSlots) {
          child.mMode = 0;
          child.mInstrument = instrument;
        }
    }
  }
  result.mId.mConvertedToMulti = false;
  result.mId.mMultiPartsComplete = false;
  return result;
}

} // namespace Norvane::JuceNorvaneLib
