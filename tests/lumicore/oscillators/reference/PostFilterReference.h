#pragma once

// The post filter's loop as it was before it ran on a window of consecutive inputs: one frame at
// a time over an eight-entry ring. Kept for the bit-for-bit comparison only.

#include "dsp/PolyBlepPostFilter.h"

#include <array>
#include <cstdint>

namespace Norvane::Reference {

struct PostFilterRing {
  std::array<float, 8> history{};
  uint32_t write = 0;

  void Clear() {
    history.fill(0.f);
    write = 0;
  }

  void Process(const float* in, float* out, uint32_t count) {
    const auto [h0, h1, h2, h3, h4] = dsp::PolyBlepPostFilter::kTaps;
    for (uint32_t i = 0; i < count; ++i) {
      const float x = in[i];
      auto past = [this](uint32_t age) { return history[(write + 8u - age) & 7u]; };
      out[i] = h0 * (x + past(8)) + h1 * (past(1) + past(7)) + h2 * (past(2) + past(6)) + h3 * (past(3) + past(5)) +
               h4 * past(4);
      history[write] = x;
      write = (write + 1u) & 7u;
    }
  }
};

} // namespace Norvane::Reference
