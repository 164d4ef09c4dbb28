#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Type name -> the subtype names allowed under it, in their stored order. Keys use plain
// std::string ordering, so iteration runs byte-wise, not in the order the rows are written.
using PresetTypeTable = std::map<std::string, std::vector<std::string>>;

// The preset model knows these two as InstrumentTypeTable and EffectTypeTable.
extern const PresetTypeTable InstrumentTypes; // 15 types, "Template" and "Custom" without subtypes
extern const PresetTypeTable EffectTypes;     // 18 types, "Template" and "Custom" without subtypes

// The instrument types in the order the browser's type filter shows them.
extern const std::vector<std::string> InstrumentTypeOrder;

// EffectTypes for a catalogue entry of the effect category, InstrumentTypes for every other
// index, including those outside the catalogue.
const PresetTypeTable& GetPresetTypeTable(uint32_t instrumentIndex);

// The first type, in key order, whose list holds exactly this subtype.
std::optional<std::string> TypeOfSubtype(const PresetTypeTable& table, std::string_view subtype);

} // namespace Norvane::JuceNorvaneLib
