#include "jucenorvanelib/src/PresetBrowser/PresetMigrationTables.h"

namespace Norvane::JuceNorvaneLib {

const PresetRenameMap TypeRenames = {
    {"Percussive", "Drums"}, {"Percussion", "Drums"},  {"Brass", "Brass & Winds"},
    {"Synth Lead", "Lead"},  {"SFX", "Sound Effects"}, {"Guitar", "Keys"},
};

const std::map<std::string, PresetRenameMap> SubtypeRenames = {
    {"Piano",
     {
         {"Grand Piano", "Acoustic Grand"},
         {"Upright Piano", "Acoustic Upright"},
         {"Cinematic Piano", "Hybrid"},
         {"Creative Piano", "Hybrid"},
     }},
    {"Brass & Winds",
     {
         {"Orchestral Brass", "Brass Acoustic"},
         {"Creative Brass", "Brass Hybrid"},
         {"Wind Ensemble", "Winds Hybrid"},
         {"Woodwind", "Winds Acoustic"},
         {"Synth Brass", "Brass Synth"},
     }},
};

const PresetRenameMap BassSubtypeByCharacteristic = {
    {"Aggressive", "Hard Bass"}, {"Dark", "Sub Bass"},  {"Digital", "Digital Bass"},
    {"Hard", "Hard Bass"},       {"Quiet", "Sub Bass"}, {"Short", "Plucked Bass"},
};

const PresetRenameMap LeadSubtypeByCharacteristic = {
    {"Aggressive", "Hard Lead"}, {"Ambient", "Soft Lead"}, {"Dark", "Soft Lead"},  {"Ensemble", "Poly Lead"},
    {"Funky", "Solo Lead"},      {"Hard", "Hard Lead"},    {"Quiet", "Soft Lead"}, {"Short", "Plucked Lead"},
    {"Simple", "Solo Lead"},     {"Soft", "Soft Lead"},
};

const PresetRenameMap PadSubtypeByCharacteristic = {
    {"Acid", "Bright Pad"},   {"Aggressive", "Bright Pad"},   {"Ambient", "Ambient Pad"}, {"Bizarre", "Evolving Pad"},
    {"Bright", "Bright Pad"}, {"Complex", "Evolving Pad"},    {"Dark", "Ambient Pad"},    {"Digital", "Bright Pad"},
    {"Hard", "Bright Pad"},   {"Long", "Ambient Pad"},        {"Quiet", "Ambient Pad"},   {"Simple", "Ambient Pad"},
    {"Soft", "Ambient Pad"},  {"Soundtrack", "Evolving Pad"},
};

const PresetRenameMap SoundEffectsSubtypeByCharacteristic = {
    {"Ambient", "Ambient SFX"},
    {"Noise", "Noise"},
    {"Soundtrack", "Soundtrack"},
};

const PresetRenameMap StringsSubtypeByCharacteristic = {
    {"Ensemble", "String Ensemble"},
    {"Long", "Bowed Strings"},
    {"Short", "Plucked Strings"},
};

const PresetRenameMap CharacteristicRenames = {
    {"Soundscapes", "Soundscape"},
    {"Sequence", "Sequence/Loop"},
    {"Overdrive", "Distorted"},
    {"Pop/Rock", "Pop"},
    {"Hip Hop / Trap", "Hip Hop/Trap"},
    {"Aggressive", ""},
    {"Arpeggio", ""},
    {"Kick", ""},
    {"Synth Choir", ""},
    {"Woodwind", ""},
    {"Initial", ""},
    {"Long", ""},
    {"Phase", ""},
    {"Quiet", ""},
};

} // namespace Norvane::JuceNorvaneLib
