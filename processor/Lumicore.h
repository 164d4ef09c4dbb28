#pragma once

// The engine: the synth frame over the modulator, the modulations, the chord generator, the
// carrier, the stereo vocoder and the effects, and the voice and expression facets whose hooks
// it implements (voice start, release, kill and end on the carrier; velocity, key, aftertouch
// and brightness as modulation sources; keyboard-sample notes sent to the modulator).
//
// Processing thread only; nothing here allocates after Prepare.

#include "dsp/Observable.h"
#include "engine/ChordGenerator.h"
#include "engine/IAftertouchAndMPEManager.h"
#include "engine/IVoiceManager.h"
#include "processor/BodeDozadaz.h"
#include "processor/Carrier.h"
#include "processor/DozadazModulator.h"
#include "processor/FXContainer.h"
#include "processor/ModulationsManager.h"
#include "processor/SynthProcessor.h"

#include <array>
#include <cstdint>

namespace Norvane::Processor {

using LumicoreFrame = SynthProcessor<64, 10, 1, DozadazModulator, ModulationsManager,
                                     dsp::Observable<engine::ChordGenerator>, Carrier, BodeDozadaz, FXContainer>;

// The facets come first so that they exist when the root's children are built with them.
class Lumicore : public engine::KeyboardVoiceManager, public engine::KeyboardMPEManager, public LumicoreFrame {
public:
  // Modulation sources the engine writes.
  enum Source : uint32_t {
    kLfoSource = 1,
    kVelocitySource = 3,
    kKeySource = 4,
    kAftertouchSource = 5,
    kModWheelSource = 6,
    kBrightnessSource = 7
  };
  // The modulation destination that scales the output level.
  static constexpr uint32_t kOutputLevelDestination = 26;
  // Modulator parameters the engine reads (root ids).
  static constexpr uint32_t kKeyboardSampleOctaveId =
      DozadazModulator::kChildParamCount + DozadazModulator::kKeyboardSampleOctave;
  static constexpr uint32_t kSamplerPlayModeId =
      DozadazModulator::kChildParamCount + DozadazModulator::kSamplerPlayMode;
  static constexpr uint32_t kExternalInputId = DozadazModulator::kChildParamCount + DozadazModulator::kExternalInput;
  static constexpr uint32_t kCurrentSlotId = DozadazModulator::kChildParamCount + DozadazModulator::kCurrentSlot;
  // The carrier glide's "Continuous_Tuning", driven by "MTS_Retuning_Mode".
  static constexpr uint32_t kContinuousTuningId = 972;
  // "InGainCompensated" of the bit crusher and of the overdrive, written in every effect slot at
  // construction (slot-local ids).
  static constexpr uint32_t kBitCrusherInGainId = FXVariant::FirstIdOf(FXVariant::kBitCrusher) + 15;
  static constexpr uint32_t kOverdriveInGainId = FXVariant::FirstIdOf(FXVariant::kTubeScreamer) + 5;
  static constexpr float kBitCrusherInGain = 17.f;
  static constexpr float kOverdriveInGain = -22.f;

  // Registers with the process-wide microtuning library.
  Lumicore();
  // Registers with `tuningLibrary`, which must outlive the engine.
  explicit Lumicore(const Platform::Mts::Binding& tuningLibrary);
  ~Lumicore() override;
  Lumicore(const Lumicore&) = delete;
  Lumicore& operator=(const Lumicore&) = delete;

  // Frame operations.
  void SetSampleRate(float sampleRate, uint32_t blockSize) override;
  void ResetVoices(bool markChanged) override;
  bool ProcessAudio(dsp::ProcessContext& context) override;
  bool UpdateEngineParameters(dsp::ProcessContext& context) override;
  bool HasResourceActivity() override;
  void ServiceResources() override;
  void AllNotesOff() override;
  // The modulator's twelve sample-slot paths (ids 319 to 330).
  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) override;
  ParameterData GetParameterData(uint32_t id) override;

  // Voice-manager hooks.
  void NoteOn(engine::NoteInfo note) override;
  void NoteOff(engine::NoteInfo note) override;
  void OnVoiceStart(uint32_t voice, engine::NoteInfo note, bool legato) override;
  bool IsVoiceFinished(uint32_t voice) override;
  void OnVoiceRelease(uint32_t voice) override;
  engine::TuningClient* GetTuningClient() override { return mTuningClient.get(); }
  void OnVoiceKill(uint32_t voice) override;
  void OnVoiceEnd(uint32_t voice) override;

  // Aftertouch and MPE hooks.
  void SetPressureGlobal(bool global) override;
  void GetVoicesOfNote(uint8_t note, uint8_t channel, engine::FixedList<uint32_t, 32>& voices) override;
  void SetVoicePressure(uint32_t voice, float value) override;
  void SetGlobalPressure(float value) override;
  void SetVoiceBrightness(uint32_t voice, float value) override;

  // A note the modulator's sample keyboard takes instead of the carrier's voices.
  bool IsKeyboardSampleNote(uint8_t note);

  // The first sample-slot path id and the longest path a slot takes.
  static constexpr uint32_t kFirstSamplePathId = DozadazModulator::kChildParamCount + DozadazModulator::kPath;
  static constexpr uint32_t kMaxPathBytes = 256;
  // Output selection: 0 the carrier alone, 1 the modulator alone, 2 the vocoder through the effects.
  int32_t GetOutputSelection() const { return mOutputSelection; }
  // Selection 0 (the carrier after its preamp, V2/V3) or 1 (the modulator after its preamp,
  // V4/V5) into the outputs at the vocoder's level.
  static void WriteDryPath(int32_t selection, const float* const* v, float* left, float* right, uint32_t frames);
  static constexpr uint32_t kDisplayPacketId = kFirstEngineId + EngineParam::kLfoFeedback;

private:
  explicit Lumicore(const Platform::Mts::Binding* tuningLibrary);
  void SetSourceValue(int32_t voice, uint32_t source, float value);

  void RunVoices(dsp::ProcessContext& context);
  void WriteOutput(dsp::ProcessContext& context, float** vocoded);
  void ApplyOutputLevel(dsp::ProcessContext& context);
  void UpdateDisplay(const dsp::ProcessContext& context);
  float* Work(uint32_t buffer) { return mWork.begin() + static_cast<size_t>(buffer) * mBlockSize; }

  // Work buffers of one block each (SetSampleRate).
  dsp::AlignedFloatBuffer mWork;
  uint32_t mBlockSize = 0;
  dsp::EngineEventList mChordList;
  int32_t mOutputSelection = 0;
  dsp::SmootherLPF mOutputLevel{static_cast<double>(0.1f), 1};
  dsp::SmootherLPF mGainModulation{static_cast<double>(0.005f), 1};
  // Depth of the routes into the output-level destination, and what it makes of the gains.
  float mGainModDepth = 0.f;
  bool mGainModActive = false;
  float mGainModOffset = 0.f;
  // Display bytes for the editor: three banks, so a handed-out packet outlives the next two.
  std::array<std::array<uint8_t, 8>, 3> mDisplayBanks{};
  uint32_t mDisplayBank = 0;
  uint32_t mDisplayCounter = 0;
  // The paths the host asked for, as it sent them.
  std::array<std::array<char, kMaxPathBytes>, DozadazModulator::kSlots> mRequestedPaths{};
  std::array<uint32_t, DozadazModulator::kSlots> mRequestedSizes{};
};

} // namespace Norvane::Processor
