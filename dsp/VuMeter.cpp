#include "dsp/VuMeter.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

VuMeter::VuMeter(std::string name) : UnitModule(std::move(name), 1, 0, kParamCount) {
  const auto& names = ParamNames::VuMeter;
  AddParameter(ModuleParam(std::string(names[kCalibration]), 3u, 0.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kOutput]), 1, -20.f, 3.f, 1.f));
}

void VuMeter::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  // Bilinear transform of a one-pole low-pass with a time constant of 0.13028835 / 2 s.
  const float k = sampleRate * 0.13028835f;
  mB0 = mB1 = 1.f / (1.f + k);
  mA1 = (1.f - k) / (1.f + k);
}

void VuMeter::OnReset(bool /*markChanged*/) { mState = 0.f; }

bool VuMeter::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kCalibration)) {
    const float index = mParams[kCalibration].GetPlain();
    const size_t slot = index >= 2.f ? 2 : (index >= 1.f ? 1 : 0);
    mCalibrationLevel = mCalibrations[slot];
  }
  return true;
}

bool VuMeter::Process(ProcessContext& context) {
  const float* input = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  const uint32_t frames = input != nullptr ? context.mNbFrames : 0;
  float y = 0.f;
  for (uint32_t i = 0; i < frames; ++i) {
    const float s2 = input[i] * input[i];
    y = mB0 * s2 + mState;
    mState = mB1 * s2 - mA1 * y;
  }
  // The 3.0103 dB term makes a sine read its peak level. A level that is not a number (a
  // non-finite input) reads as the bottom of the scale.
  ModuleParam& output = mParams[kOutput];
  float level = 10.f * std::log10(std::max(y, 1e-14f)) - mCalibrationLevel + 3.0103002f;
  if (!(level >= output.GetMin()))
    level = output.GetMin();
  output.SetPlain(std::min(level, output.GetMax()));
  // A non-finite input would otherwise stick in the filter state for good.
  if (!std::isfinite(mState))
    mState = 0.f;
  return true;
}

} // namespace Norvane::dsp
