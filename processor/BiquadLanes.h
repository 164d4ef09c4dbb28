#pragma once

// The block loop of the parallel cascaded biquad bank for sixteen channels in two stages, four
// frames at a time with every group's recursion interleaved, on SSE2 or (where the processor has
// it) AVX2. Each lane goes through the bank's own arithmetic in its own order, so the bits are
// those of the frame-by-frame loop.

#include "processor/VectorPath.h"

#include <cstdint>

namespace Norvane::Processor {

struct BiquadLanes {
  static constexpr uint32_t kChannels = 16;
  static constexpr uint32_t kStages = 2;
  static constexpr uint32_t kGroups = kChannels / 4;
  // Ten 4-lane vectors per stage and group: gain, b0, b1, b2, a1, a2, then x1, x2, y1, y2.
  enum Lane : uint32_t { kGain, kB0, kB1, kB2, kA1, kA2, kX1, kX2, kY1, kY2, kLaneCount };
  using Memory = float[kStages][kGroups][kLaneCount][4];
};

// Every input and output present; an output may be its own channel's input but no other
// buffer. `sameInput`: all sixteen inputs are one buffer (the analysis bank). Whole groups of
// four frames only; the caller runs the rest.
void RunBiquadLanes(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs, uint32_t frames,
                    bool sameInput, VectorPath path);

void RunBiquadLanesSse2(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs,
                        uint32_t frames, bool sameInput);
void RunBiquadLanesAvx2(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs,
                        uint32_t frames, bool sameInput);

} // namespace Norvane::Processor
