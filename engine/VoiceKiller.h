#pragma once

// Silences a stolen voice without a click: a 6 ms linear fade of the voice's buffer to zero,
// then silence, reporting through "State" when the fade is over. Runs in place on the voice's
// stereo buffer after the voice module.
//
// Parameters: 0 "State" (stepped 0, 1, 2: pass, fading, silent), 1 "Stereo" (stepped 0, 1;
// initial 1: both channels, else channel 0 only). Owners start a fade with
// SetParameterPlain(kState, 1) (again during a fade restarts it from full gain), read the plain
// value of "State" back, and return to 0 with Reset or SetParameterPlain(kState, 0).

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::engine {

inline constexpr std::array<std::string_view, 2> kVoiceKillerParamNames = {"State", "Stereo"};

class VoiceKiller : public dsp::UnitModule {
public:
  enum ParamIndex : uint32_t { kState, kStereo };
  enum StateValue : int32_t { kPass = 0, kFading = 1, kSilent = 2 };
  static constexpr uint32_t kParamCount = 2;
  static constexpr float kFadeTime = 0.006f; // seconds

  explicit VoiceKiller(std::string name = {});

  // A write of "State" 1 is a kill request: it counts as a change even when "State" already
  // reads 1, so that a repeated request restarts the fade.
  bool SetParameter(uint32_t index, float normalized) override;
  bool SetParameterPlain(uint32_t index, float plain) override;

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // Full gain, "State" 0.
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Inputs 0, 1 to outputs 0, 1 (normally the same buffers).
  bool Process(dsp::ProcessContext& context) override;

  // The plain value of "State" as a state.
  int32_t GetState();
  bool IsStereo() const { return mStereo; }

private:
  void MarkKillRequest(uint32_t index, float plain);

  dsp::SmootherSRL mFade{kFadeTime, 1.f, 1};
  dsp::AlignedFloatBuffer mGain;
  bool mStereo = true;
};

} // namespace Norvane::engine
