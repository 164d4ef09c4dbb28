// Compiled with AVX2 enabled (and without FMA, so that no multiply-add is contracted): reached
// only through RunRectifierLanes after a run-time check of the processor. Everything here lives
// in an unnamed namespace, so no inline function compiled for AVX2 can stand in for the
// baseline one elsewhere; in particular the lane types are this file's own, not dsp::Lanes4.

#include "processor/Avx2Frames.h"
#include "processor/RectifierLaneRunner.h"
#include "processor/RectifierLanes.h"

#include <immintrin.h>

#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without -mfma"
#endif

namespace Norvane::Processor {

namespace {

// Eight bands per float vector, their double-precision followers in two halves of four, every
// operation in the three-operand encoding.
struct Lanes8 {
  __m256 v;

  Lanes8() : v(_mm256_setzero_ps()) {}
  Lanes8(__m256 value) : v(value) {}
  Lanes8(float value) : v(_mm256_set1_ps(value)) {}
};

struct Mask8 {
  __m256 v;
};

// Four floats: what four doubles round to.
struct Lanes4 {
  __m128 v;
};

struct DoubleLanes4 {
  __m256d v;

  DoubleLanes4() : v(_mm256_setzero_pd()) {}
  DoubleLanes4(__m256d value) : v(value) {}
  DoubleLanes4(double value) : v(_mm256_set1_pd(value)) {}
};

struct DoubleMask4 {
  __m256d v;
};

Lanes8 operator+(Lanes8 a, Lanes8 b) { return _mm256_add_ps(a.v, b.v); }
Lanes8 operator-(Lanes8 a, Lanes8 b) { return _mm256_sub_ps(a.v, b.v); }
Lanes8 operator*(Lanes8 a, Lanes8 b) { return _mm256_mul_ps(a.v, b.v); }
Mask8 operator>(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
Lanes8 Blend(Mask8 m, Lanes8 a, Lanes8 b) { return _mm256_blendv_ps(b.v, a.v, m.v); }
Lanes8 Select(Mask8 m, Lanes8 x) { return _mm256_and_ps(m.v, x.v); }

DoubleLanes4 operator+(DoubleLanes4 a, DoubleLanes4 b) { return _mm256_add_pd(a.v, b.v); }
DoubleLanes4 operator-(DoubleLanes4 a, DoubleLanes4 b) { return _mm256_sub_pd(a.v, b.v); }
DoubleLanes4 operator*(DoubleLanes4 a, DoubleLanes4 b) { return _mm256_mul_pd(a.v, b.v); }
DoubleMask4 operator>(DoubleLanes4 a, DoubleLanes4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
DoubleMask4 operator>=(DoubleLanes4 a, DoubleLanes4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
DoubleMask4 Xor(DoubleMask4 a, DoubleMask4 b) { return {_mm256_xor_pd(a.v, b.v)}; }
DoubleLanes4 Blend(DoubleMask4 m, DoubleLanes4 a, DoubleLanes4 b) { return _mm256_blendv_pd(b.v, a.v, m.v); }
DoubleLanes4 Abs(DoubleLanes4 a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v); }
// b when equal or either is not a number, as the scalar form.
DoubleLanes4 Max(DoubleLanes4 a, DoubleLanes4 b) { return _mm256_max_pd(a.v, b.v); }

DoubleLanes4 Widen(Lanes4 a) { return _mm256_cvtps_pd(a.v); }
Lanes4 Narrow(DoubleLanes4 a) { return {_mm256_cvtpd_ps(a.v)}; }

struct Avx2Lanes {
  using F = Lanes8;
  static constexpr uint32_t kWidth = 8;

  struct Half {
    RectifierKernel::FollowerCoefficients<DoubleLanes4> coefficients;
    RectifierKernel::FollowerState<DoubleLanes4, DoubleMask4> state;
  };
  struct Follower {
    Half low, high;
  };

  static F Load(const float* source) { return _mm256_loadu_ps(source); }
  static void Store(F value, float* destination) { _mm256_storeu_ps(destination, value.v); }

  static Half LoadHalf(const RectifierLanes& lanes, uint32_t o) {
    return {{_mm256_loadu_pd(lanes.attack + o), _mm256_loadu_pd(lanes.release + o)},
            {_mm256_loadu_pd(lanes.current + o), Widen(Lanes4{_mm_loadu_ps(lanes.envelope + o)}),
             {_mm256_loadu_pd(reinterpret_cast<const double*>(lanes.rising + o))}}};
  }
  static void StoreHalf(const Half& half, RectifierLanes& lanes, uint32_t o) {
    _mm_storeu_ps(lanes.envelope + o, Narrow(half.state.envelope).v);
    _mm256_storeu_pd(lanes.current + o, half.state.current.v);
    _mm256_storeu_pd(reinterpret_cast<double*>(lanes.rising + o), half.state.rising.v);
  }
  static Follower LoadFollower(const RectifierLanes& lanes, uint32_t o) {
    return {LoadHalf(lanes, o), LoadHalf(lanes, o + 4)};
  }
  static void StoreFollower(const Follower& follower, RectifierLanes& lanes, uint32_t o) {
    StoreHalf(follower.low, lanes, o);
    StoreHalf(follower.high, lanes, o + 4);
  }
  static F Follow(Follower& follower, F level) {
    const Lanes4 low = RectifierKernel::Follow<Lanes4>(follower.low.coefficients, follower.low.state,
                                                        Widen(Lanes4{_mm256_castps256_ps128(level.v)}));
    const Lanes4 high = RectifierKernel::Follow<Lanes4>(follower.high.coefficients, follower.high.state,
                                                         Widen(Lanes4{_mm256_extractf128_ps(level.v, 1)}));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low.v), high.v, 1);
  }

  // Row j holds band j (low half) and band j + 4 (high half).
  static void LoadFrames(const float* const (&rows)[kWidth], F (&frames)[4]) {
    __m256 r[4];
    LoadFrames8(rows, r);
    for (uint32_t f = 0; f < 4; ++f)
      frames[f] = {r[f]};
  }
  static void StoreFrames(const F (&frames)[4], float* const (&rows)[kWidth]) {
    __m256 r[4] = {frames[0].v, frames[1].v, frames[2].v, frames[3].v};
    StoreFrames8(r, rows);
  }
};

} // namespace

void RunRectifierLanesAvx2(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames) {
  RectifierKernel::RunLanes<Avx2Lanes>(lanes, channels, frames);
}

} // namespace Norvane::Processor
