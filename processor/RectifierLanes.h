#pragma once

// Sixteen rectifier followers side by side: their coefficients and state laid out band by band
// in arrays (lane k is band k), and the block loop that runs the follower step of
// RectifierKernel.h over all sixteen at once, four bands per 128-bit vector (SSE2) or eight per
// 256-bit vector (AVX2, taken only where the processor has it).

#include "processor/VectorPath.h"

#include <cstdint>

namespace Norvane::Processor {

struct RectifierLanes {
  static constexpr uint32_t kLanes = 16;

  // Coefficients.
  float positiveGain[kLanes];
  float negativeGain[kLanes];
  float biasTerm[kLanes];
  float b0[kLanes], b1[kLanes], resistance[kLanes], a1[kLanes];
  float c0[kLanes], c1[kLanes], c2[kLanes], d1[kLanes], d2[kLanes];
  double attack[kLanes], release[kLanes];
  // State.
  float u1[kLanes], q1[kLanes];
  float x1[kLanes], x2[kLanes], y1[kLanes], y2[kLanes];
  float envelope[kLanes];
  double current[kLanes];
  uint64_t rising[kLanes]; // all bits set while the attack smoother steps
};

// The buffers of one block; a null input reads silence, a null output is not written.
struct RectifierLaneChannels {
  const float* inputs[RectifierLanes::kLanes];
  float* envelopes[RectifierLanes::kLanes];
  float* levels[RectifierLanes::kLanes];
};

// Runs `frames` samples of every lane. No output may overlap another buffer of the block
// except as band k's own input (the loop reads a few frames of every band ahead of writing).
void RunRectifierLanes(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames,
                       VectorPath path);

// The two widths; the AVX2 one only on a processor that has it.
void RunRectifierLanesSse2(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames);
void RunRectifierLanesAvx2(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames);

} // namespace Norvane::Processor
