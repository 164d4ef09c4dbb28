#include "dsp/PolyBlepPostFilter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Norvane::dsp {

PolyBlepPostFilter::PolyBlepPostFilter(std::string name)
    : UnitModule(std::move(name), 1, 1, kPolyBlepPostFilterParamNames) {}

void PolyBlepPostFilter::ClearHistory() {
  mHistory.fill(0.f);
  mWrite = 0;
}

void PolyBlepPostFilter::OnReset(bool /*markChanged*/) { ClearHistory(); }

bool PolyBlepPostFilter::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kOn)) {
    mOn = mParams[kOn].GetPlain() >= 0.5f;
    if (mOn)
      ClearHistory();
  }
  return true;
}

bool PolyBlepPostFilter::Process(ProcessContext& context) {
  float* out = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  if (out == nullptr)
    return true;
  const uint32_t count = context.mNbFrames;
  const float* in = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  if (in == nullptr) {
    std::fill_n(out, count, 0.f);
    return true;
  }
  if (!mOn) {
    if (out != in && count > 0)
      std::memmove(out, in, count * sizeof(float));
    return true;
  }
  const auto [h0, h1, h2, h3, h4] = kTaps;
  for (uint32_t i = 0; i < count; ++i) {
    const float x = in[i];
    auto past = [this](uint32_t age) { return mHistory[(mWrite + 8u - age) & 7u]; };
    out[i] = h0 * (x + past(8)) + h1 * (past(1) + past(7)) + h2 * (past(2) + past(6)) + h3 * (past(3) + past(5)) +
             h4 * past(4);
    mHistory[mWrite] = x;
    mWrite = (mWrite + 1u) & 7u;
  }
  return true;
}

} // namespace Norvane::dsp
