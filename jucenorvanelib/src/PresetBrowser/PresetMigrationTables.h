#pragma once

#include <map>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Tables of the conversion from the older classification scheme (one old type, one flat list of
// characteristics). They are only looked up by exact key, so their order does not matter.
using PresetRenameMap = std::map<std::string, std::string>;

// Old type -> current type (the preset model's TypeRenamesTable).
extern const PresetRenameMap TypeRenames;

// Current type -> (old subtype -> current subtype); factory presets only (the preset model's
// FactorySubtypeRenamesTable).
extern const std::map<std::string, PresetRenameMap> SubtypeRenames;

// Old characteristic -> subtype, for presets without a subtype, one map per old type ("Bass",
// "Lead", "Pad", "SFX", "Strings"; together the preset model's LegacySubtypeMaps). "Digital Bass"
// and "Ambient Pad" are no subtypes of the current tables; the conversion deals with them.
extern const PresetRenameMap BassSubtypeByCharacteristic;
extern const PresetRenameMap LeadSubtypeByCharacteristic;
extern const PresetRenameMap PadSubtypeByCharacteristic;
extern const PresetRenameMap SoundEffectsSubtypeByCharacteristic;
extern const PresetRenameMap StringsSubtypeByCharacteristic;

// Old characteristic -> current name; an empty name drops it. Factory presets only (the preset
// model's CharacteristicRenamesTable).
extern const PresetRenameMap CharacteristicRenames;

} // namespace Norvane::JuceNorvaneLib
