#pragma once

// The engine's synthesizer, the signal the vocoder filters: 57 voices (each a carrier voice
// followed by its voice killer), summed into a stereo pair and passed through an ensemble.
// Voices 0-31 are the voice manager's keyboard voices, pitched by the glider with master tune,
// the per-voice pitch offsets and microtuning; voices 32-56 follow the pitch detected in the
// modulator, voice 32 alone or with the chord's intervals above it.
//
// Input 0: the tracked pitch in Hz (first sample of the block). Outputs 0-1: left, right.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Chorus.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Observable.h"
#include "dsp/Smoothers.h"
#include "engine/FixedList.h"
#include "engine/Glider.h"
#include "engine/IVoiceManager.h"
#include "engine/ModuleCloner.h"
#include "engine/VoiceKiller.h"
#include "processor/Oscillators.h"

#include <cstdint>
#include <span>

namespace Norvane::engine {
class TuningClient;
}

namespace Norvane::Processor {

class ModulationsManager;

using OscillatorsCloner = engine::ModuleCloner<Oscillators, 57, 0, 0>;
using VoiceKillerCloner = engine::ModuleCloner<engine::VoiceKiller, 57, 0, 0>;

class Carrier : public dsp::ModuleContainer<OscillatorsCloner, VoiceKillerCloner, engine::KeyboardGlider, dsp::Chorus>,
                public dsp::IModuleObserver {
  using Base = dsp::ModuleContainer<OscillatorsCloner, VoiceKillerCloner, engine::KeyboardGlider, dsp::Chorus>;

public:
  static constexpr uint32_t kVoices = 57;
  static constexpr uint32_t kKeyboardVoices = 32;
  static constexpr uint32_t kFirstPitchTrackVoice = 32;
  static constexpr uint32_t kMaxInterval = 24;

  // Container ids of the children's ranges.
  static constexpr uint32_t kFirstVoiceId = kOffsets[0];    // 0-26
  static constexpr uint32_t kFirstKillerId = kOffsets[1];   // 27-28
  static constexpr uint32_t kFirstGliderId = kOffsets[2];   // 29-34
  static constexpr uint32_t kFirstEnsembleId = kOffsets[3]; // 35-50

  enum OwnParam : uint32_t {
    kPitchTrack = 0,
    kPitchTrackHoldNoteDuration,
    kPitchTrackQuantize,
    kGlideTime,
    kMasterTune,
    kEnsembleAmount,
    kOwnParamCount
  };
  static constexpr uint32_t kParamCount = Base::kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kFirstOwnId = Base::kChildParamCount; // 51

  // Voice module ids the carrier writes.
  static constexpr uint32_t kFrequencyId = 14;
  static constexpr uint32_t kGateId = dsp::ADSR::kGateIn;
  static constexpr uint32_t kEnvelopeStateId = dsp::ADSR::kOutState;
  // The matrix destinations behind voice module inputs 0-9.
  static constexpr uint32_t kVoiceInputDestinations[10] = {8, 9, 10, 11, 12, 16, 17, 13, 14, 15};
  static constexpr uint32_t kEnsembleDestination = 28;

  // `pitchOffsets`: the aftertouch and MPE manager's 32 per-voice offsets in semitones.
  Carrier(ModulationsManager& modulations, engine::KeyboardVoiceManager& voiceManager, const float* pitchOffsets);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

  // The chord generator's parameter changes: "ChordOn" and the chord keys.
  void OnParameterChanged(uint32_t index, float normalized) override;

  // Whether a keyboard voice has fallen silent; a finished voice is cleared for its next note.
  bool IsVoiceFinished(uint32_t voice);
  // Writes a keyboard voice's frequency from the glider's pitch, the offset (semitones), the
  // master tune. Voices past the keyboard's are ignored.
  void SetVoicePitch(uint32_t voice, float offset);

  void SetTuningClient(engine::TuningClient* client) { mTuning = client; }
  // The pitch wheel in semitones; moves the pitch-track voices without smoothing.
  void SetPitchBendOffset(float semitones) { mPitchBend = semitones; }

  OscillatorsCloner& GetVoices() { return GetChild<0>(); }
  Oscillators& GetVoice(uint32_t voice) { return GetVoices().GetCopy(voice); }
  VoiceKillerCloner& GetKillers() { return GetChild<1>(); }
  engine::VoiceKiller& GetKiller(uint32_t voice) { return GetKillers().GetCopy(voice); }
  engine::KeyboardGlider& GetGlider() { return GetChild<2>(); }
  dsp::Chorus& GetEnsemble() { return GetChild<3>(); }

  bool AreVoicesRunning() const { return mVoicesRunning; }
  // Whether the chord generator's "ChordOn" last reached the carrier switched on.
  bool IsChordOn() const { return mChordOn; }
  std::span<const uint32_t> GetRunList() const { return mRunList.View(); }
  std::span<const uint32_t> GetPitchTrackVoices() const { return mPitchTrackVoices.View(); }
  std::span<const uint8_t> GetChordKeys() const { return mChordKeys.View(); }
  float GetMasterTuneFactor() const { return mMasterTuneFactor; }
  bool IsEnsembleRunning() const { return mEnsembleRan; }
  // A voice's stereo buffer of the last block (after its killer); null before Prepare.
  const float* GetVoiceBuffer(uint32_t voice, uint32_t channel) const {
    return voice < kVoices ? (channel == 0 ? mLeft[voice] : mRight[voice]) : nullptr;
  }

private:
  bool IsOwnOn(uint32_t own) { return mParams[own].GetNormalized() > 0.5f; }
  bool IsGateOn(uint32_t voice) { return GetVoice(voice).GetParameter(kGateId) >= 0.5f; }
  bool IsEnvelopeIdle(uint32_t voice) { return GetVoice(voice).GetParameter(kEnvelopeStateId) == 0.f; }
  void SetGate(uint32_t voice, bool on) { GetVoice(voice).SetParameter(kGateId, on ? 1.f : 0.f); }
  void SetFrequency(uint32_t voice, float hertz);
  void SetKillerState(uint32_t voice, float state) { GetKillers().GetCopy(voice).SetParameterPlain(0, state); }
  void ClearVoiceSource(uint32_t voice, uint32_t source);
  void StartPitchTrackVoice(uint32_t voice, float hertz);
  // Ends a pitch-track voice at list position `i` (it leaves the list).
  void EndPitchTrackVoice(uint32_t i);
  void UpdatePitchTrack(float pitch, uint32_t frames);
  bool IsChordKey(uint32_t interval) const { return mChordKeys.Contains(static_cast<uint8_t>(interval)); }

  ModulationsManager& mModulations;
  engine::KeyboardVoiceManager& mVoiceManager;
  const float* mPitchOffsets;
  engine::TuningClient* mTuning = nullptr;
  float mMasterTuneFactor = 1.f;
  float mSampleRate = 44100.f;
  float mPitchBend = 0.f;

  // Per voice a left and a right buffer of mBufferLength floats.
  dsp::AlignedFloatBuffer mVoiceBuffers;
  uint32_t mBufferLength = 0;
  float* mLeft[kVoices] = {};
  float* mRight[kVoices] = {};
  float* mVoiceInputs[kVoices * 10] = {};
  float* mVoiceOutputs[kVoices * 2] = {};
  float* mKillerChannels[kVoices * 2] = {};

  dsp::SmootherLPF mPitchSmoother{1e-12};
  bool mChordOn = false;
  engine::FixedList<uint8_t, kMaxInterval + 1> mChordKeys;
  engine::FixedList<uint32_t, kVoices - kFirstPitchTrackVoice> mPitchTrackVoices;
  double mHoldTimer = 0.0; // seconds without pitch (double: 1 ms blocks add up exactly enough)

  engine::FixedList<uint32_t, kVoices> mRunList;
  bool mVoicesRunning = false;
  bool mEnsembleRan = false;
};

} // namespace Norvane::Processor
