#pragma once

// The engine's own ("engine-level") parameters: the 72 parameters the root container holds
// behind its children's ranges (ids 2314 to 2385). Their order fixes the processor ids, their
// names are what the host finds them by; never reorder or rename one.

#include "dsp/ModuleParam.h"

#include <cstdint>
#include <vector>

namespace Norvane::Processor {

struct EngineParam {
  // Indices among the root's own parameters.
  enum : uint32_t {
    kPitchBend = 0,                         // "VST3_PitchBend"
    kModWheel,                              // "VST3_CtrlModWheel"
    kSustain,                               // "VST3_CtrlSustainOnOff"
    kAllNotesOff,                           // "VST3_CtrlAllNotesOff"
    kAftertouch,                            // "VST3_AfterTouch"
    kPanic,                                 // "Panic"
    kPresetLoading,                         // "PresetLoading"
    kGuiVisible,                            // "GUI Visible"
    kSynthMasterVolume,                     // "Synth_Master_Volume"
    kMpeEnabled,                            // "MPE_Enabled"
    kMpePitchRange,                         // "MPE_PitchRange"
    kMpeSlideMode,                          // "MPE_SlideMode"
    kMpeGlobalBrightness,                   // "MPE_GlobalBrightness"
    kMtsHasMaster,                          // "MTS_HasMaster"
    kMtsRetuningMode,                       // "MTS_Retuning_Mode"
    kVuLevelLeft,                           // "VU_LevelLeft"
    kVuLevelRight,                          // "VU_LevelRight"
    kFixedCount,                            // 17
    kMpePitchBend0 = kFixedCount,           // "MPE_PitchBend_" n
    kMpeAftertouch0 = kMpePitchBend0 + 16,  // "MPE_Aftertouch_" n
    kMpeBrightness0 = kMpeAftertouch0 + 16, // "MPE_Brightness_" n
    kFrameCount = kMpeBrightness0 + 16,     // 65: what the construction helper builds
    kOutputSelection = kFrameCount,         // "OutputSelection"
    kMasterVolume,                          // "MasterVolume"
    kAttack,                                // "Attack"
    kRelease,                               // "Release"
    kPolyphonyMode,                         // "PolyphonyMode"
    kPitchBendRange,                        // "PitchBendRange"
    kLfoFeedback,                           // "LFO Feedback"
    kCount                                  // 72
  };
  static constexpr uint32_t kChannels = 16;
  static constexpr uint32_t kLumicoreCount = kCount - kFrameCount; // 7
};

// The 17 fixed parameters, in id order ("Synth_Master_Volume" already at 0 dB).
std::vector<dsp::ModuleParam> MakeFixedEngineParameters();
// The 48 per-MIDI-channel parameters: pitch bends (centred), then aftertouch, then brightness.
std::vector<dsp::ModuleParam> MakeChannelEngineParameters();
// The 7 parameters the engine class adds last.
std::vector<dsp::ModuleParam> MakeLumicoreEngineParameters();

} // namespace Norvane::Processor
