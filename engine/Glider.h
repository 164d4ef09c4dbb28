#pragma once

// Portamento for the keyboard voices: holds each voice's pitch as a fractional note number and
// slides it toward each new note. The carrier reads a voice's pitch every block. A new note's
// target includes the microtuning master's retuning; the carrier refreshes held notes' targets
// while continuous tuning is on.
//
// "Speed" is a switch: off, every glide lasts "Time"; on, a glide moves 12 semitones per "Time".

#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Norvane::engine {

class TuningClient;

template <uint32_t VoiceCount, class SmootherT>
class Glider : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 6;
  enum Param : uint32_t { kOn, kTime, kSpeed, kQuantize, kContinuousTuning, kStartFromLastTarget };
  static constexpr float kNoPitch = -1.f;
  static constexpr float kMinTime = 1e-12f;
  static constexpr float kSpeedSemitones = 12.f;

  explicit Glider(std::string name = "Glider");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // Forgets where notes start: the next note starts on its target.
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 may modulate "Time".
  bool Process(dsp::ProcessContext& context) override;

  // A note-on of `voice`; voices past the keyboard's are ignored.
  void StartGlide(uint32_t voice, float note, TuningClient* client, int channel);
  // Fractional note number; -1 for a voice past the keyboard's. With "On" off, the target.
  float GetVoicePitch(uint32_t voice);

  bool IsContinuousTuning() const { return mContinuousTuning; }
  // The carrier moves held notes' targets through these for continuous tuning.
  SmootherT& GetSmoother(uint32_t voice) { return mSmoothers[voice]; }
  uint8_t GetVoiceNote(uint32_t voice) const { return voice < VoiceCount ? mNotes[voice] : 0; }
  uint8_t GetVoiceChannel(uint32_t voice) const { return voice < VoiceCount ? mChannels[voice] : 0; }

private:
  bool IsOn() { return mParams[kOn].GetNormalized() > 0.5f; }
  bool IsSpeedMode() { return mParams[kSpeed].GetPlain() > 0.5f; }
  float GetTime() { return std::max(mParams[kTime].GetPlain(), kMinTime); }

  float mStartPitch[VoiceCount];
  SmootherT mSmoothers[VoiceCount];
  uint8_t mNotes[VoiceCount] = {};
  uint8_t mChannels[VoiceCount] = {};
  bool mContinuousTuning = true;
  uint32_t mLastVoice = 0;
  bool mHasLast = false;
};

using KeyboardGlider = Glider<32, dsp::SmootherSRL>;
extern template class Glider<32, dsp::SmootherSRL>;

} // namespace Norvane::engine
