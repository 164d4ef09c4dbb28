#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Characteristic group ("Characteristics", "Genres", "Styles") -> the names allowed in it, in
// their stored order (mostly, but not wholly, alphabetical).
using PresetCharacteristicTable = std::map<std::string, std::vector<std::string>>;

// The preset model knows these two as InstrumentCharacteristicGroupsTable and
// EffectCharacteristicGroupsTable.
extern const PresetCharacteristicTable InstrumentCharacteristics;
extern const PresetCharacteristicTable EffectCharacteristics;

// The characteristic that the database's lists put first.
extern const std::string FirstCharacteristicName;

// EffectCharacteristics for a catalogue entry of the effect category, InstrumentCharacteristics
// for every other index, including those outside the catalogue.
const PresetCharacteristicTable& GetPresetCharacteristicTable(uint32_t instrumentIndex);

} // namespace Norvane::JuceNorvaneLib
