#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

// Controller numbers: 0..127 control changes, 128 channel aftertouch, 129 pitch bend.
inline constexpr int kNbControllersPerChannel = 130;
inline constexpr int kNbChannels = 16;
inline constexpr int kNbAssignableControllers = kNbControllersPerChannel * kNbChannels;
inline constexpr int kAftertouchController = 128;
inline constexpr int kPitchBendController = 129;
// RPN and NRPN keys are number + channel * 16384.
inline constexpr int kNbRPNNumbers = 16384;

enum MidiControllerKind : int32_t { kMidiControllerCC = 0, kMidiControllerRPN = 1, kMidiControllerNRPN = 2 };

enum MidiTakeoverMode : int32_t {
  kTakeoverNone = 0,
  kTakeoverHook = 1,
  kTakeoverScale = 2,
  kTakeoverLegacyRelative = 3,
  kTakeoverKnob = 4,
  kTakeoverGlobal = 5,
};
// The file words of the modes, by mode.
inline constexpr std::array<std::string_view, 6> kMidiTakeoverModeNames = {"none", "hook", "scale",
                                                                           "legacy_relative", "knob", "global"};

struct MidiCCAssignment {
  int32_t mParamId = -1; // -1: the entry exists only for its flags
  uint8_t mRelative = 0;
  uint8_t mMin = 0;   // range end * 127, rounded
  uint8_t mMax = 127;
  int32_t mTakeoverMode = kTakeoverNone;
  bool mIgnore = false;
  bool mEditable = false;
  bool mOnlyIfChanged = false;
  bool mNonExclusive = false;
};

struct MidiRPNAssignment {
  bool mSendByAction = false;
  int32_t mParamId = -1;
  uint16_t mMin = 0; // range end * 16383, rounded
  uint16_t mMax = 16383;
  bool mEditable = false;
  bool mNonExclusive = false;
};

struct MidiControllerRef {
  int32_t mNumber = 0;
  int32_t mChannel = 0;
  int32_t mKind = kMidiControllerCC;

  bool operator==(const MidiControllerRef&) const = default;
};

// The result of a lookup. The defaults are the "not assigned" answer.
struct MidiAssignmentInfo {
  int32_t mParamId = 0;
  bool mAssigned = false;
  float mMin = 0.0f;
  float mMax = 1.0f;
  int32_t mTakeoverMode = kTakeoverNone;
  bool mRelative = false;
  bool mIgnore = false;
  bool mOnlyIfChanged = false;
};

struct MidiTakeoverState {
  float mLastMidiValue = -1.0f;
  float mLastParamValue = -1.0f;
  int32_t mHooked = 0;
};

// The identity of a stored configuration.
struct MidiConfigKey {
  std::string mName;
  bool mFactory = false;
};

inline constexpr std::array<std::string_view, 16> kMidiControllerNames = {
    "Generic MIDI Controller",
    "Generic 9 Knobs",
    "Generic 9 Knobs + 9 Faders",
    "Tindrel",
    "Quorvel VST",
    "Tactrum mk3",
    "Tactrum mkII",
    "Tactrum",
    "Tactrum Vuderidov mk3",
    "Tactrum Vuderidov",
    "Pockada 3",
    "Pockada mkII",
    "Pockada",
    "Nimbrel",
    "Tactrum Sorvel",
    "Dresvald",
};

inline constexpr std::array<std::string_view, 3> kMidiConfigLayouts = {"Generic", "Pockada 3", "Tactrum"};

// Index of the model in kMidiControllerNames. An empty name is 0; an unknown one is 0 and logged.
int GetMidiControllerIndex(std::string_view name);
// The first layout whose name occurs inside the model name, else 0.
int GetMidiConfigLayoutIndex(std::string_view modelName);

// value * steps, rounded half away from zero and clamped to 0..steps.
int EncodeRange(float value, int steps);

} // namespace Norvane::JuceNorvaneLib
