#include "wrapperlib/src/presets/PresetParamWrapper.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/presets/IPresetParamHost.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kCategory = "preset";
constexpr uint32_t kEngineSlotCount = 3;

using JuceNorvaneLib::ParamSelection;

constexpr ParamSelection kHostState{ParamFlag::SavedInState, 1};
constexpr ParamSelection kPresetLoad{ParamFlag::SavedInPreset, 4};
constexpr ParamSelection kPresetSave{ParamFlag::SavedInPreset, 4};
constexpr ParamSelection kChildCopy{ParamFlag::SavedInPreset, ParamSelection::kApplyThroughEdit};
constexpr ParamSelection kFlagged{ParamFlag::MidiAssignable, ParamSelection::kApplyThroughEdit};

bool IsDataDescriptor(const ParameterDescriptor& descriptor) { return !descriptor.mDefaultValue.IsFloat(); }

bool HasFlag(const ParameterDescriptor& descriptor, uint32_t flag) { return (descriptor.mFlags & flag) != 0; }

// Same length and bytes as the descriptor's default block.
bool EqualsDefaultData(const ParameterDescriptor& descriptor, const std::string& data) {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  descriptor.mDefaultValue.GetData(bytes, size);
  return size == data.size() && (size == 0 || std::memcmp(bytes, data.data(), size) == 0);
}

// An internal parameter's value counts as a float only when it is exactly four bytes long.
float ReadInternalFloat(const ParamValue& value) {
  if (value.GetSize() != sizeof(float))
    return 0.f;
  if (value.IsFloat())
    return value.GetFloat();
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  value.GetData(bytes, size);
  float number = 0.f;
  std::memcpy(&number, bytes, sizeof number);
  return number;
}

std::string VersionText(const Version& version) {
  return std::to_string(version.mMajor) + "." + std::to_string(version.mMinor) + "." + std::to_string(version.mPatch);
}

// The position of the last item with that name; none when it is missing.
std::optional<std::size_t> FindLastItem(const ItemList* list, const std::string& name) {
  if (list == nullptr)
    return std::nullopt;
  for (std::size_t k = list->mTexts.size(); k-- > 0;)
    if (list->mTexts[k] == name)
      return k;
  return std::nullopt;
}

} // namespace

PresetParamWrapper::PresetParamWrapper(JuceNorvaneLib::IPresetManager& manager, IPresetParamHost& host)
    : IPresetParamWrapper(manager), mController(&host) {}

ParamSelection PresetParamWrapper::SelectAllParameters() { return {}; }
ParamSelection PresetParamWrapper::SelectForHostState(const PresetData&, int32_t) { return kHostState; }
ParamSelection PresetParamWrapper::SelectForLoad(const PresetData&, int32_t) { return kPresetLoad; }
ParamSelection PresetParamWrapper::SelectForSave(const PresetData&, int32_t) { return kPresetSave; }
ParamSelection PresetParamWrapper::SelectForChildCopy() { return kChildCopy; }
ParamSelection PresetParamWrapper::SelectFlagged(int32_t) { return kFlagged; }

bool PresetParamWrapper::IsSelected(uint32_t flags, const ParamSelection& selection) {
  return selection.mMask == 0 || (flags & selection.mMask) == selection.mMask || (flags & ParamFlag::ResetOnLoad) != 0;
}

const InstrumentParamDesc* PresetParamWrapper::GetSlotDescriptors(uint32_t engineSlot, int32_t table) {
  if (engineSlot >= kEngineSlotCount)
    return nullptr;
  const int32_t instrument = mController->GetSlotInstrument(engineSlot, table);
  return instrument == 0 ? nullptr : mController->GetInstrumentParamDesc(instrument);
}

const ParameterDescriptor* PresetParamWrapper::FindDescriptor(ParamId id, int32_t table) {
  const InstrumentParamDesc* descriptors = GetSlotDescriptors(GetParamSlot(id), table);
  if (descriptors == nullptr)
    return nullptr;
  const auto& list =
      IsInternalParam(id) ? descriptors->GetInternalParamDescriptors() : descriptors->GetVstParamDescriptors();
  const uint32_t index = GetParamIndex(id);
  return index < list.size() ? &list[index] : nullptr;
}

std::vector<uint32_t> PresetParamWrapper::GetEngineSlots(uint32_t engineSlot, int32_t table) {
  if (engineSlot != 0)
    return {engineSlot};
  std::vector<uint32_t> slots;
  for (uint32_t slot = 0; slot < kEngineSlotCount; ++slot)
    if (mController->GetSlotInstrument(slot, table) != 0)
      slots.push_back(slot);
  return slots;
}

std::vector<uint32_t> PresetParamWrapper::GetParameterIds(uint32_t engineSlot, int32_t table,
                                                          const ParamSelection& selection) {
  std::vector<uint32_t> ids;
  for (uint32_t slot : GetEngineSlots(engineSlot, table)) {
    const InstrumentParamDesc* descriptors = GetSlotDescriptors(slot, table);
    if (descriptors == nullptr)
      continue;
    const auto& internal = descriptors->GetInternalParamDescriptors();
    for (uint32_t index = 0; index < internal.size(); ++index)
      if (IsSelected(internal[index].mFlags, selection))
        ids.push_back(MakeInternalParamId(slot, index));
    const auto& visible = descriptors->GetVstParamDescriptors();
    for (uint32_t index = 0; index < visible.size(); ++index)
      if (IsSelected(visible[index].mFlags, selection))
        ids.push_back(MakeVstParamId(slot, index));
  }
  return ids;
}

void PresetParamWrapper::RemoveUnselectedValues(PresetData& preset, uint32_t engineSlot, int32_t table,
                                                const ParamSelection& selection) {
  if (selection.mMask == 0)
    return;
  const InstrumentParamDesc* descriptors = GetSlotDescriptors(engineSlot, table);
  if (descriptors == nullptr)
    return;
  auto erase = [&](const ParameterDescriptor& descriptor) {
    if ((descriptor.mFlags & selection.mMask) == selection.mMask)
      return;
    // The plain key: what an older fill left in the preset under the descriptor's own name.
    if (IsDataDescriptor(descriptor))
      preset.mData.erase(descriptor.mName);
    else
      preset.mValues.erase(descriptor.mName);
  };
  for (const ParameterDescriptor& descriptor : descriptors->GetInternalParamDescriptors())
    erase(descriptor);
  for (const ParameterDescriptor& descriptor : descriptors->GetVstParamDescriptors())
    erase(descriptor);
}

void PresetParamWrapper::StoreParameterValue(PresetData& preset, uint32_t parameterId, int32_t table) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, table);
  if (descriptor == nullptr)
    return;
  const std::string key = MakeSlotParamName(GetParamSlot(parameterId), descriptor->mName);
  // Kept out of the preset: a reset-on-load parameter, and a macro-driven one while no mapping changed.
  const bool skipped =
      HasFlag(*descriptor, ParamFlag::ResetOnLoad) ||
      (HasFlag(*descriptor, ParamFlag::SavedInPresetIfUserChangeMacro) && !mController->IsMappingChanged());

  if (IsDataDescriptor(*descriptor)) {
    std::string data = mController->GetParamStringValue(parameterId);
    if ((HasFlag(*descriptor, ParamFlag::OptimizeSave) && EqualsDefaultData(*descriptor, data)) || skipped)
      preset.mData.erase(key);
    else
      preset.mData.insert_or_assign(key, std::move(data));
    return;
  }

  // A parameter without an object has no live value: the preset keeps what it holds.
  const BaseParameter* parameter = mController->GetParameterInSet(parameterId, table);
  if (parameter == nullptr)
    return;
  const ParamValue& live = parameter->GetValue();
  const float value = IsInternalParam(parameterId) ? ReadInternalFloat(live) : (live.IsFloat() ? live.GetFloat() : 0.f);
  if ((HasFlag(*descriptor, ParamFlag::OptimizeSave) && value == descriptor->mDefaultValue.GetFloat()) || skipped)
    preset.mValues.erase(key);
  else
    preset.mValues.insert_or_assign(key, value);
}

void PresetParamWrapper::ApplyParameterValue(const PresetData& preset, uint32_t parameterId, int32_t table,
                                             const ParamSelection& selection) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, table);
  if (descriptor == nullptr)
    return;
  ApplyDescriptorValue(preset, parameterId, *descriptor,
                       MakeSlotParamName(GetParamSlot(parameterId), descriptor->mName), table, selection);
}

void PresetParamWrapper::ApplyDescriptorValue(const PresetData& preset, ParamId id,
                                              const ParameterDescriptor& descriptor, const std::string& key,
                                              int32_t table, const ParamSelection& selection) {
  if (HasFlag(descriptor, ParamFlag::ResetOnLoad)) {
    Apply(id, descriptor, descriptor.mDefaultValue, table, selection);
    return;
  }
  if (IsDataDescriptor(descriptor)) {
    Apply(id, descriptor, GetStoredData(preset, descriptor, key), table, selection);
    return;
  }
  const auto stored = preset.mValues.find(key);
  const float value = stored != preset.mValues.end() ? stored->second : descriptor.mDefaultValue.GetFloat();
  // Loading into the live objects skips what would not change them.
  if (table != kPendingTable && HasFlag(descriptor, ParamFlag::OptimizeLoad)) {
    const BaseParameter* parameter = mController->GetParameterInSet(id, table);
    if (parameter != nullptr && parameter->GetValue().IsFloat() && parameter->GetValue().GetFloat() == value)
      return;
  }
  ParamValue number;
  number.SetFloat(value);
  Apply(id, descriptor, number, table, selection);
}

ParamValue PresetParamWrapper::GetStoredData(const PresetData& preset, const ParameterDescriptor& descriptor,
                                             const std::string& key) {
  const auto stored = preset.mData.find(key);
  if (stored == preset.mData.end())
    return descriptor.mDefaultValue;
  const std::string& text = stored->second;
  const std::size_t size = descriptor.mDefaultValue.GetSize();
  ParamValue block;
  if (text.empty()) {
    block.SetData(nullptr, size);
    return block;
  }
  if (text.size() == size || HasFlag(descriptor, ParamFlag::VariableSize)) {
    block.SetData(text.data(), text.size());
    return block;
  }
  if (text.size() > size) {
    CLog::Log(kCategory, LogError, "Data size too big for parameter ", key, " in preset: ", preset.mId.mName,
              ", in bank: ", preset.mId.mPack, ", expected:", size, ", received: ", text.size());
    block.SetData(text.data(), size);
    return block;
  }
  CLog::Log(kCategory, LogWarning, "Unexpected data size for parameter ", key, " in preset: ", preset.mId.mName,
            ", in bank: ", preset.mId.mPack, ", expected:", size, ", received: ", text.size());
  std::string padded = text;
  padded.resize(size, '\0');
  block.SetData(padded.data(), size);
  return block;
}

void PresetParamWrapper::Apply(ParamId id, const ParameterDescriptor& descriptor, const ParamValue& value,
                               int32_t table, const ParamSelection& selection) {
  if (selection.mApplyMode == ParamSelection::kApplyThroughEdit) {
    mController->PerformEdit(ParamSelection::kApplyThroughEdit, id, value);
    return;
  }
  if (value.IsFloat() != descriptor.mDefaultValue.IsFloat())
    return;
  if (!value.IsFloat() && !HasFlag(descriptor, ParamFlag::VariableSize) &&
      value.GetSize() > descriptor.mDefaultValue.GetSize())
    return;
  BaseParameter* parameter = mController->GetParameterInSet(id, table);
  if (parameter == nullptr)
    return;
  parameter->SetValue(value, selection.mApplyMode, NotifyNever);
}

void PresetParamWrapper::ConvertVersionedValue(PresetData& preset, uint32_t parameterId, int32_t table) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, table);
  if (descriptor == nullptr)
    return;
  const uint32_t engineSlot = GetParamSlot(parameterId);
  ConvertVersioned(preset, *descriptor, MakeSlotParamName(engineSlot, descriptor->mName), engineSlot);
}

void PresetParamWrapper::ConvertVersioned(PresetData& preset, const ParameterDescriptor& descriptor,
                                          const std::string& key, uint32_t engineSlot) {
  if (descriptor.mVersionedMappings.empty())
    return;
  const auto stored = preset.mValues.find(key);
  if (stored == preset.mValues.end())
    return;
  float& value = stored->second;
  if (HasFlag(descriptor, ParamFlag::ResetOnLoad))
    value = descriptor.mDefaultValue.GetFloat();

  const Version saved = preset.GetSlotVersionNumbers(engineSlot);
  const VersionedMapping* match = nullptr;
  for (const VersionedMapping& entry : descriptor.mVersionedMappings)
    if (entry.mVersion <= saved)
      match = &entry;
  if (match == nullptr) {
    CLog::Log(kCategory, LogError, "Preset [", preset.mId.mName, "] was saved with version '", VersionText(saved),
              "', which is not found in versionned descriptor for param ", key);
    return;
  }
  const VersionedMapping& current = descriptor.mVersionedMappings.back();

  if (match->mItemList != nullptr) {
    // An entry without items names no item: the value is treated like a vanished one.
    const auto& savedItems = match->mItemList->mTexts;
    std::string item;
    std::optional<std::size_t> found;
    if (!savedItems.empty()) {
      const int count = static_cast<int>(savedItems.size());
      const int index = std::min(std::max(static_cast<int>(static_cast<float>(count) * value), 0), count - 1);
      item = savedItems[static_cast<std::size_t>(index)];
      found = FindLastItem(current.mItemList, item);
    }
    if (!found) {
      CLog::Log(kCategory, LogError, "This preset [", preset.mId.mName, "] Had value [", item, "] for parameter [", key,
                "] which does not exist anymore.");
      value = descriptor.mDefaultValue.GetFloat();
      return;
    }
    const uint32_t items = descriptor.GetItemCount();
    value = items <= 1 ? 0.f : static_cast<float>(*found) / static_cast<float>(items - 1);
    return;
  }

  const float plain = match->mMapping.NormalizedToValue(value);
  const float low = std::min(current.mMapping.GetMin(), current.mMapping.GetMax());
  const float high = std::max(current.mMapping.GetMin(), current.mMapping.GetMax());
  value = MappingTools::MappedToNormalized(current.mMapping, std::clamp(plain, low, high));
}

bool PresetParamWrapper::ConvertPresetForSlot(PresetData& preset, int32_t slot, int32_t table) {
  const int32_t instrument = slot >= 0 && static_cast<uint32_t>(slot) < kEngineSlotCount
                                 ? mController->GetSlotInstrument(static_cast<uint32_t>(slot), table)
                                 : 0;
  return mController->ConvertPreset(preset, slot, instrument);
}

std::string PresetParamWrapper::GetParameterName(uint32_t parameterId) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, kCurrentTable);
  return descriptor != nullptr ? descriptor->mDisplayName : std::string();
}

std::string PresetParamWrapper::GetParameterKey(uint32_t parameterId) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, kCurrentTable);
  return descriptor != nullptr ? descriptor->mName : std::string();
}

int32_t PresetParamWrapper::GetParameterChild(uint32_t parameterId) {
  const ParameterDescriptor* descriptor = FindDescriptor(parameterId, kCurrentTable);
  return descriptor != nullptr ? descriptor->mChildIndex : 0;
}

bool PresetParamWrapper::ApplyPresetData(PresetData& preset, int32_t slot, int32_t table,
                                         const ParamSelection& selection) {
  if (JuceNorvaneLib::IsSlotHoldingInstrument(preset.mId.mInstrument) && preset.mId.mMode == 0)
    slot = 0;
  const std::vector<uint32_t> engineSlots = GetEngineSlots(static_cast<uint32_t>(slot), table);

  if (!IsEmptyPart(preset, slot)) {
    for (uint32_t engineSlot : engineSlots)
      if (const InstrumentParamDesc* descriptors = GetSlotDescriptors(engineSlot, table))
        for (const ParameterDescriptor* descriptor : descriptors->GetVersionedParams())
          ConvertVersioned(preset, *descriptor, MakeSlotParamName(engineSlot, descriptor->mName), engineSlot);
    ConvertPresetForSlot(preset, slot, table);
    StampInstrumentVersions(preset);
  }
  if (selection.mMask == 0)
    return true;

  for (uint32_t engineSlot : engineSlots) {
    const int32_t instrument = engineSlot < kEngineSlotCount ? mController->GetSlotInstrument(engineSlot, table) : 0;
    const InstrumentParamDesc* descriptors =
        instrument != 0 ? mController->GetInstrumentParamDesc(instrument) : nullptr;
    if (descriptors == nullptr)
      continue;
    // The parts' objects are applied as they are; the main set may still hold another instrument's.
    if (engineSlot == 0)
      mController->AddParameters(table, instrument);
    const auto& internal = descriptors->GetInternalParamDescriptors();
    for (uint32_t index = 0; index < internal.size(); ++index)
      if (IsSelected(internal[index].mFlags, selection))
        ApplyDescriptorValue(preset, MakeInternalParamId(engineSlot, index), internal[index],
                             MakeSlotParamName(engineSlot, internal[index].mName), table, selection);
    const auto& visible = descriptors->GetVstParamDescriptors();
    for (uint32_t index = 0; index < visible.size(); ++index)
      if (IsSelected(visible[index].mFlags, selection))
        ApplyDescriptorValue(preset, MakeVstParamId(engineSlot, index), visible[index],
                             MakeSlotParamName(engineSlot, visible[index].mName), table, selection);
  }
  return true;
}

std::string PresetParamWrapper::GetInstrumentVersion(int32_t instrument) {
  if (instrument == static_cast<int32_t>(JuceNorvaneLib::kProductInstrumentIndex))
    return IPresetParamWrapper::GetInstrumentVersion(instrument);
  const InstrumentParamDesc* descriptors = mController->GetInstrumentParamDesc(instrument);
  return descriptors != nullptr ? descriptors->GetInstrumentVersionGenerated() : std::string();
}

} // namespace Norvane::WrapperLib
