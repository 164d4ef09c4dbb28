#pragma once

// Decides whether a signal is present: a 1 ms envelope of the (averaged) rectified input is
// compared with a threshold, and the state changes only once the envelope has stayed on the
// other side for more than the hold length. The state lives in the "Output" parameter (1
// present, 0 absent), which the owner reads back like any other parameter.

#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

class InputDetector : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 3;
  enum Param : uint32_t { kThreshold = 0, kHold, kOutput };

  explicit InputDetector(std::string name = "InputDetector");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  int32_t GetHoldLength() const { return mHoldLength; }

private:
  int32_t HoldLengthFor(float seconds) const;

  float mSampleRate = 0.f;
  float mCoefficient = 0.f;
  float mThreshold = 0.f;
  float mEnvelope = 0.f;
  float mHoldTime = 0.f;
  int32_t mHoldLength = 0;
  uint32_t mCounter = 0;
};

} // namespace Norvane::dsp
