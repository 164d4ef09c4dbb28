#pragma once

// The block loop behind RunRectifierLanes, written once over a vector width. Included by the
// SSE2 and the AVX2 translation units only, each with its own lane types in an unnamed
// namespace, so the two instantiations stay apart.
//
// Traits T provide the float lane type F of RectifierKernel.h with kWidth bands per vector, its
// loads and stores, the follower of one vector of bands (Follower: coefficients and state in
// double precision, with LoadFollower, StoreFollower and Follow, which steps it on a vector of
// levels and returns the envelopes), and the 4-frame transposes: LoadFrames reads four
// consecutive frames of kWidth bands and returns one vector per frame; StoreFrames writes them
// back band by band.

#include "processor/RectifierKernel.h"
#include "processor/RectifierLanes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Norvane::Processor::RectifierKernel {

template <class T>
void RunLanes(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames) {
  using F = typename T::F;
  using Follower = typename T::Follower;
  constexpr uint32_t kLanes = RectifierLanes::kLanes;
  constexpr uint32_t kWidth = T::kWidth;
  constexpr uint32_t kGroups = kLanes / kWidth;
  static_assert(kGroups * kWidth == kLanes, "the lanes split into whole vectors");

  StageCoefficients<F> stageCoefficients[kGroups];
  StageState<F> stages[kGroups];
  Follower followers[kGroups];
  for (uint32_t g = 0; g < kGroups; ++g) {
    const uint32_t o = g * kWidth;
    stageCoefficients[g] = {T::Load(lanes.positiveGain + o), T::Load(lanes.negativeGain + o),
                            T::Load(lanes.biasTerm + o),     T::Load(lanes.b0 + o),
                            T::Load(lanes.b1 + o),           T::Load(lanes.resistance + o),
                            T::Load(lanes.a1 + o),           T::Load(lanes.c0 + o),
                            T::Load(lanes.c1 + o),           T::Load(lanes.c2 + o),
                            T::Load(lanes.d1 + o),           T::Load(lanes.d2 + o)};
    stages[g] = {T::Load(lanes.u1 + o), T::Load(lanes.q1 + o), T::Load(lanes.x1 + o),
                 T::Load(lanes.x2 + o), T::Load(lanes.y1 + o), T::Load(lanes.y2 + o)};
    followers[g] = T::LoadFollower(lanes, o);
  }

  // A missing input reads zeros and a missing output writes into a scratch area, both held at
  // frame 0 by a zero index mask.
  alignas(32) static constexpr float kSilence[8] = {};
  alignas(32) float discard[8];
  const float* inputs[kLanes];
  float* envelopes[kLanes];
  float* levels[kLanes];
  size_t inputMask[kLanes], envelopeMask[kLanes], levelMask[kLanes];
  bool complete = true;
  for (uint32_t j = 0; j < kLanes; ++j) {
    inputs[j] = channels.inputs[j] != nullptr ? channels.inputs[j] : kSilence;
    inputMask[j] = channels.inputs[j] != nullptr ? ~size_t{0} : 0;
    envelopes[j] = channels.envelopes[j] != nullptr ? channels.envelopes[j] : discard;
    envelopeMask[j] = channels.envelopes[j] != nullptr ? ~size_t{0} : 0;
    levels[j] = channels.levels[j] != nullptr ? channels.levels[j] : discard;
    levelMask[j] = channels.levels[j] != nullptr ? ~size_t{0} : 0;
    complete = complete && channels.inputs[j] != nullptr && channels.envelopes[j] != nullptr &&
               channels.levels[j] != nullptr;
  }

  // Four frames at a time: the level stages group by group over the four frames, the state
  // staying in registers; then the followers frame by frame, the groups' recursions
  // interleaved. With every buffer present (the usual case) no index masks are needed.
  const auto chunks = [&](auto withMasks) {
    constexpr bool kMasked = decltype(withMasks)::value;
    const auto at = [](auto* base, size_t mask, uint32_t frame) { return base + (kMasked ? (frame & mask) : frame); };
    uint32_t n = 0;
    for (; n + 4 <= frames; n += 4) {
      F level[kGroups][4], envelope[kGroups][4];
      for (uint32_t g = 0; g < kGroups; ++g) {
        const float* rows[kWidth];
        for (uint32_t j = 0; j < kWidth; ++j)
          rows[j] = at(inputs[g * kWidth + j], inputMask[g * kWidth + j], n);
        F x[4];
        T::LoadFrames(rows, x);
        StageState<F> stage = stages[g];
#pragma GCC unroll 4
        for (uint32_t f = 0; f < 4; ++f)
          level[g][f] = Level(stageCoefficients[g], stage, x[f]);
        stages[g] = stage;
      }
#pragma GCC unroll 4
      for (uint32_t f = 0; f < 4; ++f)
#pragma GCC unroll 4
        for (uint32_t g = 0; g < kGroups; ++g)
          envelope[g][f] = T::Follow(followers[g], level[g][f]);
      for (uint32_t g = 0; g < kGroups; ++g) {
        float* rows[kWidth];
        for (uint32_t j = 0; j < kWidth; ++j)
          rows[j] = at(envelopes[g * kWidth + j], envelopeMask[g * kWidth + j], n);
        T::StoreFrames(envelope[g], rows);
        for (uint32_t j = 0; j < kWidth; ++j)
          rows[j] = at(levels[g * kWidth + j], levelMask[g * kWidth + j], n);
        T::StoreFrames(level[g], rows);
      }
    }
    return n;
  };
  uint32_t n = complete ? chunks(std::false_type{}) : chunks(std::true_type{});

  // Frames after the last group of four, one at a time.
  for (; n < frames; ++n) {
    alignas(32) float x[kLanes], e[kLanes], l[kLanes];
    for (uint32_t j = 0; j < kLanes; ++j)
      x[j] = inputs[j][n & inputMask[j]];
    for (uint32_t g = 0; g < kGroups; ++g) {
      const F level = Level(stageCoefficients[g], stages[g], T::Load(x + g * kWidth));
      T::Store(level, l + g * kWidth);
      T::Store(T::Follow(followers[g], level), e + g * kWidth);
    }
    for (uint32_t j = 0; j < kLanes; ++j) {
      envelopes[j][n & envelopeMask[j]] = e[j];
      levels[j][n & levelMask[j]] = l[j];
    }
  }

  for (uint32_t g = 0; g < kGroups; ++g) {
    const uint32_t o = g * kWidth;
    T::Store(stages[g].u1, lanes.u1 + o);
    T::Store(stages[g].q1, lanes.q1 + o);
    T::Store(stages[g].x1, lanes.x1 + o);
    T::Store(stages[g].x2, lanes.x2 + o);
    T::Store(stages[g].y1, lanes.y1 + o);
    T::Store(stages[g].y2, lanes.y2 + o);
    T::StoreFollower(followers[g], lanes, o);
  }
}

} // namespace Norvane::Processor::RectifierKernel
