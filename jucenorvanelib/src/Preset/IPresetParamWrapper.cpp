#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"

#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

namespace Norvane::JuceNorvaneLib {

namespace {
constexpr const char* kPluginVersion = "1.6.5.6366";
} // namespace

bool IPresetParamWrapper::IsEmptyPart(const PresetData& preset, int32_t slot) {
  if (slot <= 0 || static_cast<std::size_t>(slot) > preset.mSlots.size())
    return false;
  const PresetDataId& part = preset.mSlots[static_cast<std::size_t>(slot) - 1];
  return part.mName.empty() || part.mPack.empty();
}

bool IPresetParamWrapper::ApplyPresetData(PresetData& preset, int32_t slot, int32_t table,
                                          const ParamSelection& selection) {
  // A single preset of a slot-holding instrument is applied as a whole.
  const bool wholeSingle = IsSlotHoldingInstrument(preset.mId.mInstrument) && preset.mId.mMode == 0;
  const uint32_t engineSlot = wholeSingle ? 0u : static_cast<uint32_t>(slot);
  return ApplyPreset(GetParameterIds(engineSlot, table, selection), preset, slot, table, selection);
}

std::string IPresetParamWrapper::GetInstrumentVersion(int32_t instrument) {
  if (instrument == static_cast<int32_t>(kProductInstrumentIndex))
    return kPluginVersion;
  const auto entries = GetCatalogueTables().mEntries;
  if (instrument < 0 || static_cast<std::size_t>(instrument) >= entries.size() ||
      static_cast<std::size_t>(instrument) >= kInstrumentCount)
    return "0";
  return std::to_string(entries[static_cast<std::size_t>(instrument)].mGeneration);
}

void IPresetParamWrapper::FillPresetData(PresetData& preset, int32_t slot, const ParamSelection& selection) {
  preset = mPresetManager->mCurrentPreset;
  RemoveUnselectedValues(preset, static_cast<uint32_t>(slot), kCurrentTable, selection);
  for (uint32_t id : GetParameterIds(static_cast<uint32_t>(slot), kCurrentTable, selection))
    StoreParameterValue(preset, id, kCurrentTable);
}

bool IPresetParamWrapper::ApplyPreset(const std::vector<uint32_t>& parameterIds, PresetData& preset, int32_t slot,
                                      int32_t table, const ParamSelection& selection) {
  if (!IsEmptyPart(preset, slot)) {
    for (uint32_t id : parameterIds)
      ConvertVersionedValue(preset, id, table);
    ConvertPresetForSlot(preset, slot, table);
    StampInstrumentVersions(preset);
  }
  for (uint32_t id : parameterIds)
    ApplyParameterValue(preset, id, table, selection);
  return true;
}

std::vector<uint32_t> IPresetParamWrapper::GetChildParameterIds(int32_t child, int32_t slot,
                                                                const ParamSelection& selection) {
  std::vector<uint32_t> ids;
  for (uint32_t id : GetParameterIds(static_cast<uint32_t>(slot), kCurrentTable, selection))
    if (GetParameterChild(id) == child)
      ids.push_back(id);
  return ids;
}

PresetData IPresetParamWrapper::MakePresetFromChild(int32_t child, int32_t slot, const ParamSelection& selection) {
  PresetData preset;
  for (uint32_t id : GetChildParameterIds(child, slot, selection))
    StoreParameterValue(preset, id, kCurrentTable);
  return preset;
}

bool IPresetParamWrapper::CopyChildParameters(int32_t sourceChild, int32_t targetChild, int32_t slot,
                                              const ParamSelection& selection) {
  PresetData preset = MakePresetFromChild(sourceChild, slot, selection);
  if (slot != 0) {
    preset.mId.mInstrument = static_cast<int32_t>(kProductInstrumentIndex);
    preset.mSlots.clear();
    preset.mChildren.clear();
    preset.ConvertSonvistaSlotToPluginSingle(static_cast<uint32_t>(slot), false);
  }
  preset.mId = mPresetManager->GetEditedPartHeader();
  preset.ConvertPresetChildXToChildY(sourceChild, targetChild);
  preset.ConvertPresetToSonvistaSlot(static_cast<uint32_t>(slot), 2);
  return ApplyPreset(GetChildParameterIds(targetChild, slot, selection), preset, slot, kCurrentTable, selection);
}

void IPresetParamWrapper::StampInstrumentVersions(PresetData& preset) {
  preset.mId.mInstrumentVersion = GetInstrumentVersion(preset.mId.mInstrument);
  for (std::size_t i = 0; i < preset.mSlots.size(); ++i) {
    PresetDataId& part = preset.mSlots[i];
    part.mInstrumentVersion = GetInstrumentVersion(part.mInstrument);
    if (i == 0)
      preset.mId.mInstVersionPart1 = part.mInstrumentVersion;
    else if (i == 1)
      preset.mId.mInstVersionPart2 = part.mInstrumentVersion;
  }
  for (auto& children : preset.mChildren)
    for (PresetDataId& child : children)
      child.mInstrumentVersion = GetInstrumentVersion(child.mInstrument);
}

} // namespace Norvane::JuceNorvaneLib
