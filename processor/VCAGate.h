#pragma once

// A gate modelled on a transistor VCA: the control voltage becomes a current through a
// diode-like law, smoothed by an attack filter (control at or below 0) or a release filter
// (control above 0, current input 0), and multiplies the soft-clipped audio.

#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Norvane::Processor {

class VCAGate : public dsp::UnitModule {
public:
  static constexpr uint32_t kPot = 0;
  static constexpr uint32_t kFcGateAttack = 1;
  static constexpr uint32_t kFcGateRelease = 2;
  static constexpr uint32_t kParamCount = 3;

  explicit VCAGate(std::string name = "VCAGate");

  // The gate current after the last processed frame (0 after a reset).
  float GetLastGateCurrent() const { return mLastCurrent; }
  // The gate current that a steady control voltage settles at.
  static float GateCurrent(float control);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 the audio, input 1 the control voltage; output 0 the gated audio.
  bool Process(dsp::ProcessContext& context) override;
  // Two gates' blocks in one loop, as their Process would run them one after the other; no
  // output may be the other's input.
  static void ProcessPair(VCAGate& a, dsp::ProcessContext& ca, VCAGate& b, dsp::ProcessContext& cb);

  // Set by the owner after construction; 0 (silence) until then.
  float mInputScale = 0.f;
  float mOutputScale = 0.f;

private:
  struct OnePole {
    float b0 = 0.f, b1 = 0.f, a1 = 0.f;
    float lastIn = 0.f, lastOut = 0.f;
  };
  void Tune(OnePole& filter, float fc) const;

  // The currents are computed a stretch of frames ahead of the audio.
  static constexpr uint32_t kStretch = 64;
  struct Channels {
    const float* audio;
    const float* control;
    float* out;
    uint32_t stretch; // 1 when the output overlaps an input
  };
  class Currents;
  static Channels GetChannels(const dsp::ProcessContext& context);
  // Writes silence while the filters are untuned.
  bool Silent(const Channels& channels, uint32_t frames);
  void WriteOutput(const Channels& channels, uint32_t start, uint32_t count, const float* currents) const;

  OnePole mAttack;
  OnePole mRelease;
  float mInputGain = 1.f;
  float mSampleRate = 1.f;
  float mLastCurrent = 0.f;
};

} // namespace Norvane::Processor
