#pragma once

// Effect-slot front panel of the multimode filter: filter type and slope (translated into the
// filter's mode), frequency, resonance, comb frequency and a dry/wet mix. The filter is limited
// to eleven modes: low-, high- and band-pass of 12/24/36 dB per octave and the two combs.
//
// Inputs: 0/1 audio, 2 "Wet" modulation, 3/4 the filter's "Freq"/"CombFreq" and "Q"
// modulations. Outputs 0/1.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/MultiModeFilter.h"
#include "dsp/Smoothers.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

class MultiModeFilterPresetChromaluneFX : public ModuleContainer<MultiModeFilter> {
public:
  // Own parameters, after the filter's 12.
  enum Param : uint32_t {
    kWet = MultiModeFilter::kParamCount,
    kMode,
    kFreq,
    kQ,
    kSlope,
    kCombFreq,
  };
  static constexpr uint32_t kParamCount = MultiModeFilter::kParamCount + 6;
  static constexpr std::array<int32_t, 11> kAllowedModes = {1, 2, 3, 5, 6, 7, 9, 10, 11, 19, 20};

  explicit MultiModeFilterPresetChromaluneFX(std::string name = "MultiModeFilter");

  MultiModeFilter& GetFilter() { return GetChild<0>(); }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

private:
  // The filter mode id for type and slope; -1 when the slope selects none.
  int32_t TranslateMode();

  SmootherInterpLPF mWetSmoother{0.01};
  AlignedFloatBuffer mWet;
  AlignedFloatBuffer mDry[2];
  uint32_t mBlockSize = 0;
};

} // namespace Norvane::dsp
