#include "jucenorvanelib/src/PresetBrowser/PresetCharacteristicTables.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

namespace Norvane::JuceNorvaneLib {

// " Ad Libs" keeps its leading blank, as stored presets carry it.
const PresetCharacteristicTable InstrumentCharacteristics = {
    {"Characteristics",
     {"Acoustic",    "Additive",  " Ad Libs",     "Amp",           "Analog",    "Arpeggiated", "Chord",  "Delay",
      "Digital",     "Distorted", "Dry",          "Ensemble",      "Evolving",  "Filtered",    "FM",     "Gated",
      "Glide",       "Glitch",    "Granular",     "Hoover",        "Hybrid",    "Layered",     "Leslie", "Long",
      "Multi/Split", "Natural",   "Noise",        "Phrases",       "Processed", "Random",      "Reese",  "Reverb",
      "Reversed",    "Rise",      "Sample-based", "Sequence/Loop", "Short",     "Slow Attack", "Solo",   "Stab",
      "Synced",      "Synth",     "Transient",    "Tribute",       "Vibrato",   "Wah"}},
    {"Styles", {"Acid", "Airy",  "Atmospheric", "Bizarre", "Bright",     "Classic", "Clean",  "Complex", "Dark",
                "Deep", "Dirty", "Funky",       "Hard",    "Harsh",      "Huge",    "Mellow", "Melodic", "Punchy",
                "Sad",  "Sharp", "Simple",      "Soft",    "Soundscape", "Thin",    "Warm"}},
    {"Genres",
     {"60s",         "70s",         "80s",        "90s",         "Ambient",      "Bass Music",  "Berlin",
      "Breakbeat",   "Chiptune",    "Cinematic",  "Classical",   "Disco",        "Detroit",     "Downtempo",
      "Drum & Bass", "Dub/Reggae",  "Dubstep",    "Electro",     "Experimental", "Footwork",    "Funk",
      "Fusion",      "Future Bass", "Game Audio", "Grime",       "Hard Techno",  "Heavy Metal", "Hip Hop/Trap",
      "House",       "IDM",         "Industrial", "Indie Dance", "Jazz/Blues",   "Jungle",      "Latin",
      "Lofi",        "Minimal",     "Modern",     "Pop",         "Psytrance",    "Reggaeton",   "Rock",
      "Soundtrack",  "Soul/R&B",    "Synthwave",  "Techno",      "Trance",       "Trip Hop",    "Tropical House",
      "UK Garage",   "World"}},
};

const PresetCharacteristicTable EffectCharacteristics = {
    {"Characteristics",
     {"Acoustic",      "Bass",         "Digital",      "Distorted",  "Drums",       "Envelope Follower",
      "Evolving",      "Feedback",     "Filtered",     "Gated",      "Guitar",      "Keys",
      "LFO",           "Long Release", "Mechanical",   "Mono",       "Noise",       "Orchestral",
      "Parallel",      "Piano",        "Plucks",       "Random",     "Resonant",    "Reverse",
      "Rhythmic",      "Rotating",     "Sequenced",    "Short Tail", "Side Chain",  "Solid State",
      "Sound Effects", "Synth",        "Tempo-Synced", "Threshold",  "Transformer", "Transient",
      "Triggered",     "Tube",         "Vocals"}},
    {"Styles", {"Airy",   "Atmospheric", "Bizarre",  "Bright", "Chaotic", "Dark",   "Dusty",    "Fast",     "Glitchy",
                "Harsh",  "Hissy",       "Hypnotic", "Loud",   "Lush",    "Mellow", "Metallic", "Piercing", "Pulsating",
                "Sci-Fi", "Shimmer",     "Slammed",  "Slow",   "Subtle",  "Thick",  "Thin",     "Warm",     "Wide"}},
    {"Genres",
     {"60s",         "70s",          "80s",           "90s",        "Ambient",      "Bass Music",  "Berlin",
      "Breakbeat",   "Chiptune",     "Cinematic",     "Classical",  "Detroit",      "Disco",       "Downtempo",
      "Drum & Bass", "Dub / Reggae", "Dubstep",       "Electro",    "Experimental", "Footwork",    "Funk",
      "Fusion",      "Future Bass",  "Game Audio",    "Grime",      "Hard Techno",  "Heavy Metal", "Hip Hop / Trap",
      "House",       "IDM",          "Indie Dance",   "Industrial", "Jazz / Blues", "Jungle",      "Lofi",
      "Minimal",     "Modern",       "Neo-Classical", "Pop",        "Psytrance",    "Reggaeton",   "Rock",
      "Soul / R&B",  "Soundtrack",   "Synthwave",     "Techno",     "Trance",       "Trip Hop",    "Tropical House",
      "UK Garage",   "World"}},
};

const std::string FirstCharacteristicName = "Vintage Factory";

const PresetCharacteristicTable& GetPresetCharacteristicTable(uint32_t instrumentIndex) {
  return IsEffectInstrument(instrumentIndex) ? EffectCharacteristics : InstrumentCharacteristics;
}

} // namespace Norvane::JuceNorvaneLib
