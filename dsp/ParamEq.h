#pragma once

// A mono or stereo equaliser of Bands state-variable bands in series (see ParamEqBand). Gain,
// cutoff and Q of every band and a global gain scale ("Scale": 0 makes shelves and peaks flat,
// 1 gives them their full gain in dB) can be modulated once per block through extra inputs.
// Coefficients glide by a linear ramp across each block; "SmoothOn" adds one-pole smoothers
// (0.02 s for gain and frequency, 0.05 s for damping) on top.
//
// Inputs: 0 left (or mono), 1 right, 2 modulation of "Scale", then per band the modulations of
// the cutoffs, the gains and the Qs. Outputs: 0 left, 1 right (unwritten in mono).
// Parameters: "Stereo", "Scale", "SmoothOn", then "On", "Mode", "Gain", "Cutoff" and "Q" of
// every band, each stem followed by the band number from 1 (On1 .. On5, Mode1 .. Mode5, ...).

#include "dsp/ParamEqBand.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::dsp {

template <uint32_t Bands>
class ParamEq : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 3 + 5 * Bands;
  enum Param : uint32_t { kStereo = 0, kScale, kSmoothOn, kOn, kMode = kOn + Bands, kGain = kMode + Bands,
                          kCutoff = kGain + Bands, kQ = kCutoff + Bands };
  // Modulation inputs.
  static constexpr uint32_t kScaleInput = 2;
  static constexpr uint32_t kCutoffInput = 3;
  static constexpr uint32_t kGainInput = kCutoffInput + Bands;
  static constexpr uint32_t kQInput = kGainInput + Bands;

  enum Mode : int32_t { kLowPass = 0, kBandPass, kHighPass, kLowShelf, kPeak, kHighShelf };

  explicit ParamEq(std::string name = "ParamEq");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  const ParamEqBand& GetBand(uint32_t band) const { return mBands[band]; }

private:
  // A band's linear gain: 10^(scale x Gain / 40), so that its squared mixes reach Gain dB.
  float BandGain(uint32_t band, const ProcessContext& context);
  float BandFrequency(uint32_t band, const ProcessContext& context);
  float BandDamping(uint32_t band, const ProcessContext& context);

  float mReciprocal = 1.f;
  bool mStereo = true;
  float mGainScale = 0.f;
  bool mSmoothing = true;
  std::array<ParamEqBand, Bands> mBands;
  std::array<int32_t, Bands> mModes{};
  std::array<bool, Bands> mOn{};
  std::array<SmootherLPF, Bands> mGainSmoothers;
  std::array<SmootherLPF, Bands> mFrequencySmoothers;
  std::array<SmootherLPF, Bands> mDampingSmoothers;
};

extern template class ParamEq<5>;

} // namespace Norvane::dsp
