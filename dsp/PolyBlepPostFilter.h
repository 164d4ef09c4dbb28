#pragma once

// A short linear-phase FIR after a PolyBLEP waveform that lifts the top of the spectrum the
// residuals soften: unity at DC, about +4.8 dB at a quarter of the sample rate and +13.1 dB at
// half of it, with a constant delay of 4 samples. One input, one output; the two may be the
// same buffer.

#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::dsp {

inline constexpr std::array<std::string_view, 1> kPolyBlepPostFilterParamNames = {"On"};

class PolyBlepPostFilter : public UnitModule {
public:
  enum ParamIndex : uint32_t { kOn };
  static constexpr uint32_t kParamCount = 1;
  // Symmetric taps h0 (= h8) to h4; their sum is 1.
  static constexpr std::array<float, 5> kTaps = {0.014249048f, -0.059806786f, 0.25977209f, -0.82539731f,
                                                  2.2223659f};

  explicit PolyBlepPostFilter(std::string name = {});

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  // Clears the history.
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  bool IsOn() const { return mOn; }

private:
  void ClearHistory();

  bool mOn = false;
  // x[n-1] .. x[n-8] in a ring; mWrite is where x[n-8] sits.
  std::array<float, 8> mHistory{};
  uint32_t mWrite = 0;
};

} // namespace Norvane::dsp
