#pragma once

// The engine's parameter vocabulary: each module class names its parameters from one of these
// lists. The order fixes the parameter indices (and so the processor's parameter ids); the text
// fixes the full names the host finds parameters by. Never reorder or rename an entry.

#include <array>
#include <string_view>

namespace Norvane::dsp::ParamNames {

using std::string_view_literals::operator""sv;

inline constexpr std::array BodeDozadaz = {
    "Wet"sv,   "CarrierPreampOverloadLED"sv, "PreampOverloadLED"sv, "HissLED"sv, "BuzzLED"sv, "CVFB1"sv,  "CVFB2"sv,
    "CVFB3"sv, "CVFB4"sv,  "CVFB5"sv,  "CVFB6"sv,  "CVFB7"sv,  "CVFB8"sv,  "CVFB9"sv,  "CVFB10"sv, "CVFB11"sv,
    "CVFB12"sv, "CVFB13"sv, "CVFB14"sv, "CVFB15"sv, "CVFB16"sv};

inline constexpr std::array BodeDozadazMono = {"NoiseLevel"sv, "NoiseGateAttack"sv, "NoiseGateRelease"sv, "HFAttack"sv,
                                               "HFRelease"sv,  "BuzzSwitched"sv,    "UnvoicedMode"sv};

inline constexpr std::array Preamp = {"ProgramLevel"sv};
inline constexpr std::array CarrierPreamp = {"CarrierLevel"sv};
inline constexpr std::array AnalyzerRectifiers = {"Attack"sv, "Release"sv};
inline constexpr std::array RectifierFollower = {"Attack"sv, "Release"sv};

inline constexpr std::array HFChannel = {"FcHP"sv,   "QHP"sv,     "H0HP"sv,     "FcLP"sv,     "QLP"sv,
                                         "HFMode"sv, "HFLevel"sv, "AttackHF"sv, "ReleaseHF"sv};

inline constexpr std::array HissBuzzDiscriminator = {"FcLP"sv, "QLP"sv, "FcHP"sv, "QHP"sv, "HissBuzzTrimmer"sv};

inline constexpr std::array NoiseCarrierBalance = {"NoiseCarrierBalance"sv, "NoiseMix"sv};
inline constexpr std::array SynthesizerFilterBank = {"Shift"sv, "Width"sv};
inline constexpr std::array VCAGate = {"Pot"sv, "FcGateAttack"sv, "FcGateRelease"sv};
inline constexpr std::array NoiseGenerator = {"NoiseType"sv, "NoiseColor"sv};

inline constexpr std::array Oscillators = {"Frequency"sv,   "Osc1Waveform"sv, "Osc2Waveform"sv, "Osc1Coarse"sv,
                                           "Osc2Coarse"sv,  "Osc2Fine"sv,     "Osc1Volume"sv,   "Osc2Volume"sv,
                                           "Osc2KeyTrack"sv, "Osc1Shape"sv,   "Osc2Shape"sv,    "Sync"sv,
                                           "FMAmount"sv};

// The generator base creates these fourteen before the LFO's own list.
inline constexpr std::array Generator = {"Mode"sv,           "MidiSync"sv,       "RateUnSynced"sv, "RateSynced"sv,
                                         "AllRateSynced"sv,  "RateSyncedType"sv, "PhaseInit"sv,    "KbTracking"sv,
                                         "KbTrackingAmount"sv, "KbTrackingFreq"sv, "GateIn"sv,     "ControlRate"sv,
                                         "SppHardFollow"sv,  "Swing"sv};

inline constexpr std::array LFO = {"Waveform"sv,   "Amp"sv,          "Smooth"sv,
                                   "SmoothRateLinked"sv, "Fade"sv,   "Stereo"sv,
                                   "StereoSpread"sv, "SnHStereoMode"sv, "Unipolar"sv,
                                   "CurrentPhaseFeedback"sv, "CurrentValueLFeedback"sv};

inline constexpr std::array EnvFollower = {"Attack"sv,          "Release"sv,    "RMSWindowDurationMs"sv,
                                           "FixedLinearGain"sv, "Gain"sv,       "StereoInput"sv,
                                           "Threshold"sv,       "ThresholdActive"sv, "Source"sv,
                                           "ConfClipOutput"sv,  "EnableFeedbacks"sv, "ConfCntrlRateOutput"sv};

inline constexpr std::array PitchTracker = {"AnalysisWindowSize"sv, "ConfidenceThreshold"sv, "DetectedPitch"sv};
inline constexpr std::array InputDetector = {"Threshold"sv, "Hold"sv, "Output"sv};
inline constexpr std::array VuMeter = {"Calibration"sv, "Output"sv};

inline constexpr std::array MultibandSplitter = {"LowMidCrossover"sv, "MidHighCrossover"sv, "LowOnOff"sv,
                                                 "HighOnOff"sv, "Stereo"sv};

inline constexpr std::array TubeScreamer808 = {"DryWet"sv, "Drive"sv,  "Tone"sv,        "Level"sv,
                                               "Stereo"sv, "InGainCompensated"sv, "ClippingLED"sv};

inline constexpr std::array BitCrusher = {"Wet"sv,        "Bitdepth"sv,       "Downsample"sv,   "Frequency"sv,
                                          "StereoBC"sv,   "Aliasing"sv,       "Jitter"sv,       "JitterRate"sv,
                                          "JitterMode"sv, "Mode"sv,           "Scale"sv,        "ConfDownSample"sv,
                                          "ConfAliasing"sv, "ConfScale"sv,    "ConfFeedbackOn"sv, "InGainCompensated"sv};

} // namespace Norvane::dsp::ParamNames
