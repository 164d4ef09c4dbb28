#pragma once

// Peak programme meter of the engine's output: instant attack, exponential fall with a time
// constant of about 0.74 s. The readings are the normalised values of "Level1" .. "LevelN",
// clamped to 0 .. 1 and written without raising a changed flag (the host polls them).

#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

template <uint32_t N>
class DigitalPPMN : public UnitModule {
  static_assert(N >= 1 && N <= 4, "the peak state is four lanes");

public:
  static constexpr uint32_t kParamCount = N;

  explicit DigitalPPMN(std::string name = "DigitalPPM");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext&) override { return true; }
  bool Process(ProcessContext& context) override;

  float GetLevel(uint32_t channel) const { return mPeak[channel]; }

private:
  std::array<float, 4> mPeak{};
  float mV = 0.f;
  float mK = 1.f;
};

extern template class DigitalPPMN<2>;

} // namespace Norvane::dsp
