// Compiled with AVX2 enabled (and without FMA, so that no multiply-add is contracted): reached
// only through RunBiquadLanes after a run-time check of the processor. Everything here lives in
// an unnamed namespace, so no inline function compiled for AVX2 can stand in for the baseline
// one elsewhere.

#include "processor/BiquadLaneRunner.h"
#include "processor/Avx2Frames.h"
#include "processor/BiquadLanes.h"

#include <immintrin.h>

#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without -mfma"
#endif

namespace Norvane::Processor {

namespace {

struct Lanes8 {
  __m256 v;
};

Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
Lanes8 operator-(Lanes8 a, Lanes8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }

// Eight channels per vector: two groups of the bank's memory.
struct Avx2Lanes {
  using V = Lanes8;
  static constexpr uint32_t kWidth = 8;

  static V LoadLane(const float (&stage)[BiquadLanes::kGroups][BiquadLanes::kLaneCount][4], uint32_t v,
                    uint32_t kind) {
    return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(stage[2 * v][kind])),
                                 _mm_loadu_ps(stage[2 * v + 1][kind]), 1)};
  }
  static void StoreLane(V value, float (&stage)[BiquadLanes::kGroups][BiquadLanes::kLaneCount][4], uint32_t v,
                        uint32_t kind) {
    _mm_storeu_ps(stage[2 * v][kind], _mm256_castps256_ps128(value.v));
    _mm_storeu_ps(stage[2 * v + 1][kind], _mm256_extractf128_ps(value.v, 1));
  }
  static V Broadcast(const float* sample) { return {_mm256_broadcast_ss(sample)}; }
  // Row j holds channel j (low half) and channel j + 4 (high half).
  static void LoadFrames(const float* const (&rows)[kWidth], V (&frames)[4]) {
    __m256 r[4];
    LoadFrames8(rows, r);
    for (uint32_t f = 0; f < 4; ++f)
      frames[f] = {r[f]};
  }
  static void StoreFrames(const V (&frames)[4], float* const (&rows)[kWidth]) {
    __m256 r[4] = {frames[0].v, frames[1].v, frames[2].v, frames[3].v};
    StoreFrames8(r, rows);
  }
};

} // namespace

void RunBiquadLanesAvx2(BiquadLanes::Memory& memory, const float* const* inputs, float* const* outputs,
                        uint32_t frames, bool sameInput) {
  BiquadKernel::RunLanes<Avx2Lanes>(memory, inputs, outputs, frames, sameInput);
}

} // namespace Norvane::Processor
