#pragma once

// Stereo plate reverb effect around DattorroCore: the input is band-limited (first-order
// low-pass, then high-pass), summed to mono for the core, and the core's stereo output is mixed
// back under an equal-power dry/wet angle, a mid/side width and a smoothed output gain. The wet
// signal carries a fixed gain of 0.26801017.
//
// Parameter ids 0-12 are the core's, 13-17 the reverb's own. Inputs: 0 left, 1 right (absent:
// the left is used), then block-rate modulations: 2 "Wet", 3 "LPBandWith", 4 "HPBandWith",
// 10 "MSMix" (normalised offsets); 5-9 go to the core as its modulation inputs 1-5.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DattorroCore.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoothers.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

class Reverb : public ModuleContainer<DattorroCore> {
public:
  static constexpr uint32_t kParamCount = DattorroCore::kParamCount + 5;
  enum Param : uint32_t {
    kLPBandWith = DattorroCore::kParamCount,
    kHPBandWith,
    kWet,
    kOutputGain,
    kMSMix,
  };
  enum Input : uint32_t { kWetInput = 2, kLowPassInput = 3, kHighPassInput = 4, kCoreInputs = 5, kMSMixInput = 10 };
  static constexpr float kWetGain = 0.26801017f;

  explicit Reverb(std::string name = "Dattorro");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  DattorroCore& GetCore() { return GetChild<0>(); }
  float GetLinearGain() const { return mGain; }
  float GetLowPassFrequency() const { return mLowPassFrequency; }
  float GetHighPassFrequency() const { return mHighPassFrequency; }

private:
  struct FirstOrder {
    float mB0 = 1.f;
    float mB1 = 0.f;
    float mA1 = 0.f;
  };

  ModuleParam& Own(Param id) { return GetParam(id - kLPBandWith); }
  bool OwnChanged(Param id) const { return IsChanged(id - kLPBandWith); }
  float ModulatedOwn(Param id, const ProcessContext& context, uint32_t input);
  void ComputeLowPass(float frequency);
  void ComputeHighPass(float frequency);

  float mSampleRate = DattorroCore::kReferenceRate;
  uint32_t mBlockSize = 0;
  uint32_t mStride = 0;
  FirstOrder mLowPass;
  FirstOrder mHighPass;
  float mLowPassState[2] = {0.f, 0.f};
  float mHighPassState[2] = {0.f, 0.f};
  float mLowPassFrequency = 0.f;
  float mHighPassFrequency = 0.f;
  bool mLowPassModulated = true;
  bool mHighPassModulated = true;
  SmootherInterpLPF mWetAngleSmoother{0.002};
  SmootherInterpLPF mWidthSmoother{0.002};
  SmootherLPF mGainSmoother{0.002};
  float mGain = 1.f;
  AlignedFloatBuffer mWork; // angle, mono, filtered left and right, wet left and right, width
};

} // namespace Norvane::dsp
