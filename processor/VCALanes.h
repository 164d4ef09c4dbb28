#pragma once

// The block loop of the synthesis VCA bank: the carriers saturated once per polarity for all
// sixteen bands, then every band from them, four frames per vector (SSE2) or eight (AVX2, only
// where the processor has it), each value through the VCAs' own arithmetic.

#include "processor/VectorPath.h"

#include <cstdint>

namespace Norvane::Processor {

struct VCALaneChannels {
  static constexpr uint32_t kBands = 16;
  const float* carrierA; // null inputs read silence
  const float* carrierB;
  const float* controlA[kBands];
  const float* controlB[kBands];
  float* outputs[kBands]; // null outputs are not written
  uint32_t positive[kBands]; // 1 for a positive VCA, 0 for a negative one
};

// Whole groups of four frames only (`frames` a multiple of four). No output may overlap a
// carrier or another band's control.
void RunVCALanes(const VCALaneChannels& channels, uint32_t frames, VectorPath path);
void RunVCALanesSse2(const VCALaneChannels& channels, uint32_t frames);
void RunVCALanesAvx2(const VCALaneChannels& channels, uint32_t frames);

} // namespace Norvane::Processor
