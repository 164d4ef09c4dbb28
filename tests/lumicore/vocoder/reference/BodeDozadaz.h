#pragma once

// Test-only reference copy (see Reference.h).

// The engine's vocoder: two mono channels (left, right) sharing every parameter, an
// equal-power "Wet" crossfade from the amplified modulator to the vocoded signal, and the
// readings (overload LEDs, hiss and buzz LEDs, sixteen band meters) published as parameter
// values.
//
// Inputs: 0-1 carrier left/right, 2-10 modulations (rectifier attack, release, "Wet", noise
// balance, shift, width, carrier level, program level, sample hold). Auxiliary inputs 0-1: the
// modulator left/right. Outputs: 0-1 the crossfaded vocoder, 2-3 the amplified carrier, 4-5 the
// amplified modulator.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "tests/lumicore/vocoder/reference/Reference.h"
#include "engine/ModuleCloner.h"
#include "tests/lumicore/vocoder/reference/BodeDozadazMono.h"

#include <cstdint>
#include <string>

namespace Norvane::Reference {

using BodeDozadazChannels = engine::ModuleCloner<BodeDozadazMono, 2, 0, 0>;

class BodeDozadaz : public dsp::ModuleContainer<BodeDozadazChannels> {
  using Base = dsp::ModuleContainer<BodeDozadazChannels>;

public:
  static constexpr uint32_t kWet = 0; // own parameter indices (ids 593-613)
  static constexpr uint32_t kCarrierPreampOverloadLED = 1;
  static constexpr uint32_t kPreampOverloadLED = 2;
  static constexpr uint32_t kHissLED = 3;
  static constexpr uint32_t kBuzzLED = 4;
  static constexpr uint32_t kBandMeter = 5; // "CVFB1" .. "CVFB16"
  static constexpr uint32_t kOwnParamCount = 21;
  static constexpr uint32_t kParamCount = Base::kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kWetId = Base::kChildParamCount + kWet;
  static constexpr uint32_t kWetModulationInput = 4;
  static constexpr float kModulatorGain = 0.057048f;
  static constexpr float kVocoderGain = 0.35714f;
  static constexpr float kOutputGain = 0.3162f;
  static constexpr float kBandMeterScale = 753.57947f;
  static constexpr float kHissLEDScale = 1561.6704f;

  explicit BodeDozadaz(std::string name = "BodeDozadaz");

  BodeDozadazChannels& GetChannels() { return GetChild<0>(); }
  BodeDozadazMono& GetChannel(uint32_t k) { return GetChannels().GetCopy(k); }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

private:
  void Publish(uint32_t ownIndex, float value) { mParams[ownIndex].SetNormalized(value); }

  uint32_t mBlockSize = 0;
  SmootherLPF mCosine{static_cast<double>(0.002f), 1};
  SmootherLPF mSine{static_cast<double>(0.002f), 1};
  dsp::AlignedFloatBuffer mGains;
  float* mSineGains = nullptr;
  float* mCosineGains = nullptr;
};

} // namespace Norvane::Reference
