#pragma once

// Mean-square level meter: the squared input through a one-pole low-pass (time constant about
// 65 ms), read once per block in dB relative to a calibration level, on a -20 .. +3 scale. A sine
// reads its peak level. The reading is the plain value of the "Output" parameter.

#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

class VuMeter : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 2;
  enum Param : uint32_t { kCalibration = 0, kOutput };

  explicit VuMeter(std::string name = "VuMeter");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  float GetCalibrationLevel() const { return mCalibrationLevel; }

private:
  float mB0 = 0.f;
  float mB1 = 0.f;
  float mA1 = 0.f;
  float mState = 0.f;
  float mCalibrationLevel = -18.f;
  std::array<float, 3> mCalibrations = {-18.f, -14.f, -8.f};
};

} // namespace Norvane::dsp
