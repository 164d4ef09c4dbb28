#pragma once

// The block loop behind RunBiquadLanes, written once over a vector width and included by the
// SSE2 and the AVX2 translation units only, each with its own lane types in an unnamed
// namespace.
//
// Traits T provide the lane type V (kWidth channels, 4 or 8), kVectors (16 / kWidth), its
// arithmetic, LoadLane / StoreLane of one memory lane kind of a vector's channels (the groups
// it covers), Broadcast of one sample, and the 4-frame transposes LoadFrames / StoreFrames over
// kWidth rows (as in RectifierLaneRunner.h).

#include "processor/BiquadLanes.h"

#include <cstdint>

namespace Norvane::Processor::BiquadKernel {

template <class V>
struct Section {
  V gain, b0, b1, b2, a1, a2;
};

template <class V>
struct History {
  V x1, x2, y1, y2;
};

// ((b0 x + b1 x1) + b2 x2) gain - a1 y1 - a2 y2, lane-wise in this order.
template <class V>
inline V Run(const Section<V>& k, History<V>& h, V x) {
  V y = k.b0 * x + k.b1 * h.x1;
  y = y + k.b2 * h.x2;
  y = y * k.gain;
  y = y - k.a1 * h.y1;
  y = y - k.a2 * h.y2;
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

template <class T>
void RunLanes(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs, uint32_t frames,
              bool sameInput) {
  using V = typename T::V;
  using L = BiquadLanes;
  constexpr uint32_t kWidth = T::kWidth;
  constexpr uint32_t kVectors = L::kChannels / kWidth;
  constexpr uint32_t kStages = L::kStages;

  Section<V> sections[kStages][kVectors];
  History<V> history[kStages][kVectors];
  for (uint32_t s = 0; s < kStages; ++s) {
    for (uint32_t v = 0; v < kVectors; ++v) {
      const auto lane = [&](uint32_t kind) { return T::LoadLane(memory[s], v, kind); };
      sections[s][v] = {lane(L::kGain), lane(L::kB0), lane(L::kB1), lane(L::kB2), lane(L::kA1), lane(L::kA2)};
      history[s][v] = {lane(L::kX1), lane(L::kX2), lane(L::kY1), lane(L::kY2)};
    }
  }

  for (uint32_t n = 0; n + 4 <= frames; n += 4) {
    V x[kVectors][4];
    if (sameInput) {
      for (uint32_t f = 0; f < 4; ++f) {
        const V sample = T::Broadcast(inputs[0] + n + f);
        for (uint32_t v = 0; v < kVectors; ++v)
          x[v][f] = sample;
      }
    } else {
      for (uint32_t v = 0; v < kVectors; ++v) {
        const float* rows[kWidth];
        for (uint32_t j = 0; j < kWidth; ++j)
          rows[j] = inputs[v * kWidth + j] + n;
        T::LoadFrames(rows, x[v]);
      }
    }
    // Frame by frame, the vectors' recursions interleaved; unrolled, so that the histories stay
    // in registers.
#pragma GCC unroll 4
    for (uint32_t f = 0; f < 4; ++f)
#pragma GCC unroll 4
      for (uint32_t v = 0; v < kVectors; ++v) {
        V y = x[v][f];
#pragma GCC unroll 2
        for (uint32_t s = 0; s < kStages; ++s)
          y = Run(sections[s][v], history[s][v], y);
        x[v][f] = y;
      }
    for (uint32_t v = 0; v < kVectors; ++v) {
      float* rows[kWidth];
      for (uint32_t j = 0; j < kWidth; ++j)
        rows[j] = outputs[v * kWidth + j] + n;
      T::StoreFrames(x[v], rows);
    }
  }

  for (uint32_t s = 0; s < kStages; ++s) {
    for (uint32_t v = 0; v < kVectors; ++v) {
      T::StoreLane(history[s][v].x1, memory[s], v, L::kX1);
      T::StoreLane(history[s][v].x2, memory[s], v, L::kX2);
      T::StoreLane(history[s][v].y1, memory[s], v, L::kY1);
      T::StoreLane(history[s][v].y2, memory[s], v, L::kY2);
    }
  }
}

} // namespace Norvane::Processor::BiquadKernel
