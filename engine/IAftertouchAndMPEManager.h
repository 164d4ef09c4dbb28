#pragma once

// Turns aftertouch, pitch bend and MPE into per-voice values: pressure and brightness (the
// engine routes them to the modulation matrix) and a pitch offset in semitones per keyboard
// voice, read by the carrier. Without MPE, pressure is channel aftertouch (one global value) or
// polyphonic aftertouch (per voice) and the offset is the global bend; with MPE each MIDI
// channel adds its own bend, pressure and brightness to the voices started on it. Every value
// moves through a 40 ms slew limiter, advanced once per engine block.
//
// Audio thread only; the channel lists are fixed-size.

#include "dsp/Smoothers.h"
#include "engine/FixedList.h"

#include <cstdint>
#include <span>

namespace Norvane::engine {

// The values a starting voice takes (semitones for the bends, 0 to 1 for the rest).
struct MPEStartValues {
  float mGlobalBend = 0.f;
  float mChannelBend = 0.f;
  float mGlobalPressure = 0.f;
  float mChannelPressure = 0.f;
  float mGlobalBrightness = 0.f;
  float mChannelBrightness = 0.f;
};

template <uint32_t VoiceCount>
class IAftertouchAndMPEManager {
  // With MPE on, the first sixteen pressure smoothers serve the channels.
  static_assert(VoiceCount >= 16);

public:
  static constexpr uint32_t kVoices = VoiceCount;
  static constexpr uint32_t kChannels = 16;
  static constexpr float kGlideTime = 0.04f;

  struct IndexedSmoother : dsp::SmootherSRL {
    IndexedSmoother() : dsp::SmootherSRL(kGlideTime, 1.f, 1) {}
    uint32_t mIndex = 0;
  };
  using VoiceList = FixedList<uint8_t, VoiceCount>;

  IAftertouchAndMPEManager();
  virtual ~IAftertouchAndMPEManager() = default;

  // Engine operations.
  // Pressure becomes one global value (true) or a value per voice (false).
  virtual void SetPressureGlobal(bool global) = 0;
  // Appends the voices that take a polyphonic-aftertouch message for this note.
  virtual void GetVoicesOfNote(uint8_t note, uint8_t channel, FixedList<uint32_t, VoiceCount>& voices) = 0;
  virtual void SetVoicePressure(uint32_t voice, float value) = 0;
  virtual void SetGlobalPressure(float value) = 0;
  virtual void SetVoiceBrightness(uint32_t voice, float value) = 0;

  // Every smoother moves once per block of `blockSize` frames.
  void SetSampleRate(float sampleRate, uint32_t blockSize);
  void ResetMPE();
  void SetChannelPressure(uint32_t channel, float value);
  // Once per block, after the voice manager's update.
  void UpdateMPE(std::span<const uint32_t> activeVoices);
  // A voice starts on `channel`; with legato it leaves the other channel's list. True when the
  // voice joined the channel's list with MPE on.
  bool StartVoiceMPE(uint32_t channel, uint32_t voice, bool legato, const MPEStartValues& values);

  // What the engine does on its parameter changes and events.
  // "VST3_PitchBend" x "PitchBendRange", in semitones.
  void SetGlobalBend(float semitones);
  // "VST3_AfterTouch" (channel aftertouch).
  void SetAftertouch(float value);
  // "MPE_Enabled".
  void SetMPEEnabled(bool on);
  // The next four do nothing in the other MPE state, as the engine feeds them only there.
  // "MPE_GlobalBrightness", MPE on.
  void SetGlobalBrightness(float value);
  // "MPE_PitchRange" x "MPE_PitchBend_" n, MPE on.
  void SetChannelBend(uint32_t channel, float semitones);
  // "MPE_Brightness_" n, MPE on.
  void SetChannelBrightness(uint32_t channel, float value);
  // A polyphonic-aftertouch message (pressure 0 to 127), MPE off.
  void HandlePolyAftertouch(uint8_t note, uint8_t channel, uint8_t pressure);
  // The engine's voice end, MPE on.
  void RemoveVoiceFromChannel(uint32_t voice, uint32_t channel);

  bool IsMPEEnabled() const { return mMPEEnabled; }
  bool IsPressureGlobal() const { return mPressureGlobal; }
  // One offset per keyboard voice, semitones.
  const float* GetPitchOffsets() const { return mPitchOffsets; }
  float GetPitchOffset(uint32_t voice) const { return voice < VoiceCount ? mPitchOffsets[voice] : 0.f; }
  std::span<const uint8_t> GetChannelVoices(uint32_t channel) const {
    return channel < kChannels ? mChannelVoices[channel].View() : std::span<const uint8_t>();
  }
  float GetGlobalBend() const { return mGlobalBend.GetCurrent(); }
  float GetGlobalPressure() const { return mGlobalPressure.GetCurrent(); }

private:
  // Sets a new target whose move takes the glide time whatever its size.
  static void Glide(dsp::SmootherSRL& smoother, float target);
  // Steps once; true when the value moved.
  static bool Step(dsp::SmootherSRL& smoother);

  VoiceList mChannelVoices[kChannels];
  bool mMPEEnabled = false;
  dsp::SmootherSRL mGlobalPressure{kGlideTime, 1.f, 1};
  IndexedSmoother mPressure[VoiceCount];
  bool mPressureGlobal = true;
  float mGlobalBrightness = 0.f;
  IndexedSmoother mBrightness[kChannels];
  dsp::SmootherSRL mGlobalBend{kGlideTime, 1.f, 1};
  dsp::SmootherSRL mChannelBend[kChannels];
  float mPitchOffsets[VoiceCount] = {};
};

using KeyboardMPEManager = IAftertouchAndMPEManager<32>;
extern template class IAftertouchAndMPEManager<32>;

} // namespace Norvane::engine
