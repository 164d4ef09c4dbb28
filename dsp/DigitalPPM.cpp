#include "dsp/DigitalPPM.h"

#include <algorithm>
#include <cmath>

namespace Norvane::dsp {

template <uint32_t N>
DigitalPPMN<N>::DigitalPPMN(std::string name) : UnitModule(std::move(name), N, 0, N) {
  for (uint32_t c = 0; c < N; ++c)
    AddParameter(ModuleParam("Level" + std::to_string(c + 1), 1, 0.f, 1.f, 1.f));
}

template <uint32_t N>
void DigitalPPMN<N>::OnPrepare(float sampleRate, uint32_t) {
  mV = 1.3544618f / sampleRate;
  mK = std::exp(-mV);
}

template <uint32_t N>
void DigitalPPMN<N>::OnReset(bool) {
  mPeak.fill(0.f);
}

template <uint32_t N>
bool DigitalPPMN<N>::Process(ProcessContext& context) {
  const uint32_t channels = std::min(N, context.mNbInputs);
  for (uint32_t c = 0; c < channels; ++c) {
    const float* x = context.mInputs[c];
    if (!x)
      continue;
    float state = mPeak[c];
    for (uint32_t i = 0; i < context.mNbFrames; ++i) {
      const float a = std::fabs(x[i]);
      state = state < a ? a : a * mV + state * mK;
    }
    // A non-finite sample would pin the meter for good.
    mPeak[c] = std::isfinite(state) ? state : 0.f;
  }
  for (uint32_t c = 0; c < N; ++c)
    mParams[c].SetNormalized(std::clamp(mPeak[c], 0.f, 1.f));
  return true;
}

template class DigitalPPMN<2>;

} // namespace Norvane::dsp
