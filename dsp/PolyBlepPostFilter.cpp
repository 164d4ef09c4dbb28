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
  // The last eight inputs and the next chunk side by side, so that every output reads a plain
  // window and the loop runs several frames per vector (each output keeps its own sum order).
  // The chunk is copied in before any output is written: in place is fine.
  constexpr uint32_t kChunk = 256;
  float window[8 + kChunk];
  for (uint32_t age = 8; age >= 1; --age)
    window[8 - age] = mHistory[(mWrite + 8u - age) & 7u];
  const auto [h0, h1, h2, h3, h4] = kTaps;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    std::copy_n(in + done, n, window + 8);
    float* o = out + done;
    for (uint32_t i = 0; i < n; ++i) {
      const float* w = window + i; // w[8] is this frame's input, w[8 - a] the one a frames back
      o[i] = h0 * (w[8] + w[0]) + h1 * (w[7] + w[1]) + h2 * (w[6] + w[2]) + h3 * (w[5] + w[3]) + h4 * w[4];
    }
    std::copy_n(window + n, 8, window);
    done += n;
  }
  std::copy_n(window, 8, mHistory.begin());
  mWrite = 0;
  return true;
}

} // namespace Norvane::dsp
