#pragma once

// Test-only reference copy (see Reference.h).

// The vocoder channel's synthesis filter bank: sixteen VCA-controlled carrier bands filtered by
// the analysis layout and summed. "Shift" moves the base frequency of the whole bank (smoothed,
// one step per block) and "Width" widens or narrows every band (applied at once); both can be
// modulated on inputs 16 and 17.

#include "dsp/AlignedFloatBuffer.h"
#include "tests/lumicore/vocoder/reference/Reference.h"
#include "tests/lumicore/vocoder/reference/ParallelCascadedBiquadsSIMD.h"

#include <array>
#include <cstdint>

namespace Norvane::Reference {

class SynthesizerFilterBank : public ParallelBiquadBankContainer {
public:
  using Bank = ParallelCascadedBiquadsSIMD<16, 2>;
  static constexpr uint32_t kShift = 0; // own parameter indices (container ids 128 and 129)
  static constexpr uint32_t kWidth = 1;
  static constexpr uint32_t kShiftId = Bank::kParamCount + kShift;
  static constexpr uint32_t kWidthId = Bank::kParamCount + kWidth;
  static constexpr uint32_t kParamCount = Bank::kParamCount + 2;
  static constexpr uint32_t kShiftModulationInput = 16;
  static constexpr uint32_t kWidthModulationInput = 17;
  static constexpr double kShiftTime = 0.015f;

  SynthesizerFilterBank();

  Bank& GetBank() { return GetChild<0>(); }
  // The smoothed shift the layout was last computed from (plain units).
  float GetCurrentShift() const { return mShiftSmoother.GetCurrent(); }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // The shift jumps to the unmodulated "Shift".
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Inputs 0-15 feed bands 0-15; output 0 receives their sum.
  bool Process(dsp::ProcessContext& context) override;

private:
  dsp::AlignedFloatBuffer mBandBuffer; // 16 segments of mSegmentLength floats
  std::array<float*, 16> mSegments{};
  uint32_t mSegmentLength = 0;
  SmootherLPF mShiftSmoother{kShiftTime};
};

} // namespace Norvane::Reference
