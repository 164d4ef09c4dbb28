#pragma once

// Test-only reference copy (see Reference.h).

// The vocoder channel's analysis filter bank: the modulator split into sixteen fixed bands, a
// low-pass (band 0) and fifteen band-passes a third of an octave apart, each made of two
// band-pass sections tuned a little below and above the band's centre.

#include "tests/lumicore/vocoder/reference/Reference.h"
#include "tests/lumicore/vocoder/reference/ParallelCascadedBiquadsSIMD.h"

#include <cstdint>

namespace Norvane::Reference {

// The band layout both vocoder banks share. All arithmetic is single precision.
namespace BandLayout {
inline constexpr float kThirdOctave = 1.2599211f; // cube root of 2
inline constexpr float kBaseFrequency = 159.f;    // lower edge of bands 0 and 1
inline constexpr float kShiftPerUnit = 69.f;      // Hz of base frequency per unit of "Shift"
inline constexpr float kLowPassOffset = 1.0733894f;
inline constexpr float kLowPassQ = 0.7416f;
inline constexpr float kLowPassGain = 1.f;
inline constexpr float kBandPassGain = -1.7857f; // per section; the pair multiplies to +3.1887
inline constexpr float kWidthPerUnit = 0.07f;    // stagger growth per unit of "Width"
inline constexpr uint32_t kBands = 16;

// The stagger d of a band's two sections around its centre (each at centre / d and centre x d).
float Stagger(float width);
// The sections' Q for a stagger: 1.4 / (d - 1 / d).
float QForStagger(float stagger);
} // namespace BandLayout

class AnalyzerFilterBank : public ParallelBiquadBankContainer {
public:
  using Bank = ParallelCascadedBiquadsSIMD<16, 2>;

  AnalyzerFilterBank();

  // Writes the fixed layout into the bank (done by the constructor; idempotent).
  void ApplyLayout();

  Bank& GetBank() { return GetChild<0>(); }

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Input 0 feeds all sixteen bands; output k receives band k.
  bool Process(dsp::ProcessContext& context) override;
};

} // namespace Norvane::Reference
