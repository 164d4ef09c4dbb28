#include "jucenorvanelib/src/PresetBrowser/PresetTypeTables.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

const PresetTypeTable InstrumentTypes = {
    {"Bass", {"Bass Line", "Hard Bass", "Plucked Bass", "Soft Bass", "Sub Bass"}},
    {"Brass & Winds",
     {"Brass Acoustic", "Brass Hybrid", "Brass Synth", "Winds Acoustic", "Winds Hybrid", "Winds Synth"}},
    {"Keys",
     {"Classic Synth Keys", "Lofi Keys", "Evolving Keys", "Percussive Keys", "Plucked Keys", "Bells", "Mallets"}},
    {"Lead",
     {"Solo Lead", "Poly Lead", "Big Lead", "Hard Lead", "Soft Lead", "Percussive Lead", "Plucked Lead", "Dirty Lead",
      "Synced Lead"}},
    {"Pad", {"Choir", "Atmosphere", "Classic Synth Pad", "Evolving Pad", "Bright Pad", "Strings Pad"}},
    {"Drums",
     {"Clap", "Cowbell", "Cymbal", "High Hat", "Kick", "Drum Kit", "Snare", "Tom", "Percussion", "Creative Drums",
      "Drum Loop"}},
    {"Sound Effects",
     {"Ambient SFX", "Nature Sounds", "Soundtrack", "Noise", "Creative SFX", "Machines", "Hit", "Sweeps", "Drone"}},
    {"Sequence", {"Arpeggio", "Rhythmic Sequence", "Noise Sequence", "Melodic Sequence"}},
    {"Strings", {"Bowed Strings", "Plucked Strings", "String Ensemble", "Guitar"}},
    {"Piano", {"Acoustic Grand", "Acoustic Upright", "Hybrid", "Percussive"}},
    {"Electric Piano", {"Clavinet", "Classic EP", "Creative EP", "Digital Piano"}},
    {"Organ", {"Combo Organ", "Synth Organ", "Tonewheel Organ", "Pipe Organ"}},
    {"Vocal", {"Real Choir", "Synth Choir", "Dozadaz"}},
    {"Template", {}},
    {"Custom", {}},
};

const PresetTypeTable EffectTypes = {
    {"EQ",
     {"Classic EQ", "Dynamic EQ", "Graphical EQ", "Loudness Curve", "M/S EQ", "Resonant EQ", "Telephone FX", "Tilt",
      "Vocal Presence"}},
    {"Filter",
     {"Bandpass", "Comb Filter", "Envelope Filter", "Formant", "High pass", "Low pass", "Modulated Filter",
      "Multimode Filter", "Notch Filter", "Sequenced Filter", "Static Filter", "Wah FX"}},
    {"Dynamics",
     {"Clipper", "Compressor", "De-Esser", "Ducker", "Expander", "Gate", "Glue Comp", "Limiter", "Multiband Comp",
      "Levelling", "Transient Shaper", "Wobble"}},
    {"Reverb",
     {"Ambience Reverb", "Chamber", "Church Reverb", "Early Reflections", "FX Reverb", "Gated Reverb", "Hall",
      "IR Reverb", "Non Linear", "Plate", "Reverse Reverb", "Room", "Spring", "Studio Reverb"}},
    {"Delay",
     {"Analog Delay", "Creative Delay", "Digital Delay", "Doubler", "Looper", "M/S Delay", "Modulated Delay",
      "Multi-tap Delay", "Ping-Pong Delay", "Slap Delay", "Tape Delay"}},
    {"Modulation",
     {"Chorus", "Flanger", "Rotator", "Panner", "Phaser", "Ring Mod", "Sequenced Modulation", "Tremolo", "Vibrato",
      "Frequency Shifter"}},
    {"Distortion",
     {"Bass Amp", "Bitcrusher", "Cabinet & Speaker", "Feedback", "Fuzz", "Guitar Amp", "Multiband Distortion",
      "Overdrive", "Preamp", "Saturation", "Tube Distortion", "Waveshaper"}},
    {"Pitch",
     {"Arpeggiator", "Pitch Shifter", "Doubler", "Granular", "Harmonizer", "MicroShift", "Pitch Correction", "Octaver",
      "Unison/Spread", "Dozadaz", "Tape Stop"}},
    {"Utilities",
     {"Audio Repair", "Dithering", "Gain", "Metering", "Noise Reduction", "Signal Generator", "Tuner", "Modulator",
      "Phase Correction"}},
    {"FX Chain", {"Bus Processing", "Channel Strip", "Mastering", "Mixing", "Multi FX"}},
    {"Other",
     {"Enhancer", "Exciter", "Imaging", "Mechanical", "Phase Shifter", "Spectral FX", "Sub Bass", "Surround", "Tape",
      "Template", "Time Stretch", "Vinyl"}},
    {"Rhythmic", {"Gated Rhythm", "Stutter", "Beat Repeat", "Groove & Swing", "Sequenced"}},
    {"Transition", {"Sweeps", "Risers"}},
    {"Texture", {"Crackles", "Ambiance", "Slow Movement", "Reverse"}},
    {"Stereo", {"Enhancer", "Modulated Stereo"}},
    {"Experimental", {"Glitches", "Sci-Fi"}},
    {"Template", {}},
    {"Custom", {}},
};

const std::vector<std::string> InstrumentTypeOrder = {
    "Bass",          "Keys",  "Lead",     "Pad",   "Piano",         "Electric Piano", "Organ",    "Strings",
    "Brass & Winds", "Drums", "Sequence", "Vocal", "Sound Effects", "Custom",         "Template",
};

const PresetTypeTable& GetPresetTypeTable(uint32_t instrumentIndex) {
  return IsEffectInstrument(instrumentIndex) ? EffectTypes : InstrumentTypes;
}

std::optional<std::string> TypeOfSubtype(const PresetTypeTable& table, std::string_view subtype) {
  for (const auto& [type, subtypes] : table)
    if (std::find(subtypes.begin(), subtypes.end(), subtype) != subtypes.end())
      return type;
  return std::nullopt;
}

} // namespace Norvane::JuceNorvaneLib
