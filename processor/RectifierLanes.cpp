#include "processor/RectifierLanes.h"

#include "processor/RectifierLaneRunner.h"

#include <emmintrin.h>

namespace Norvane::Processor {

namespace {

// Two double lanes in one 128-bit vector, and the two float lanes they round to (the low half
// of a 128-bit vector).
struct DoubleLanes2 {
  __m128d v;

  DoubleLanes2() : v(_mm_setzero_pd()) {}
  DoubleLanes2(__m128d value) : v(value) {}
  DoubleLanes2(double value) : v(_mm_set1_pd(value)) {}
};

struct DoubleMask2 {
  __m128d v;
};

struct FloatLanes2 {
  __m128 v;
};

DoubleLanes2 operator+(DoubleLanes2 a, DoubleLanes2 b) { return _mm_add_pd(a.v, b.v); }
DoubleLanes2 operator-(DoubleLanes2 a, DoubleLanes2 b) { return _mm_sub_pd(a.v, b.v); }
DoubleLanes2 operator*(DoubleLanes2 a, DoubleLanes2 b) { return _mm_mul_pd(a.v, b.v); }
DoubleMask2 operator>(DoubleLanes2 a, DoubleLanes2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
DoubleMask2 operator>=(DoubleLanes2 a, DoubleLanes2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
DoubleMask2 Xor(DoubleMask2 a, DoubleMask2 b) { return {_mm_xor_pd(a.v, b.v)}; }
DoubleLanes2 Blend(DoubleMask2 m, DoubleLanes2 a, DoubleLanes2 b) {
  return _mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v));
}
DoubleLanes2 Abs(DoubleLanes2 a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v); }
// b when equal or either is not a number, as the scalar form.
DoubleLanes2 Max(DoubleLanes2 a, DoubleLanes2 b) { return _mm_max_pd(a.v, b.v); }
DoubleLanes2 Widen(FloatLanes2 a) { return _mm_cvtps_pd(a.v); }
FloatLanes2 Narrow(DoubleLanes2 a) { return {_mm_cvtpd_ps(a.v)}; }

// Four bands per float vector; their followers in two halves of two.
struct Sse2Lanes {
  using F = dsp::Lanes4;
  static constexpr uint32_t kWidth = 4;

  struct Half {
    RectifierKernel::FollowerCoefficients<DoubleLanes2> coefficients;
    RectifierKernel::FollowerState<DoubleLanes2, DoubleMask2> state;
  };
  struct Follower {
    Half low, high;
  };

  static F Load(const float* source) { return F::Load(source); }
  static void Store(F value, float* destination) { value.Store(destination); }

  static Half LoadHalf(const RectifierLanes& lanes, uint32_t o) {
    return {{_mm_loadu_pd(lanes.attack + o), _mm_loadu_pd(lanes.release + o)},
            {_mm_loadu_pd(lanes.current + o), Widen(FloatLanes2{_mm_castpd_ps(_mm_load_sd(
                                                   reinterpret_cast<const double*>(lanes.envelope + o)))}),
             {_mm_loadu_pd(reinterpret_cast<const double*>(lanes.rising + o))}}};
  }
  static void StoreHalf(const Half& half, RectifierLanes& lanes, uint32_t o) {
    _mm_storel_pd(reinterpret_cast<double*>(lanes.envelope + o), _mm_castps_pd(Narrow(half.state.envelope).v));
    _mm_storeu_pd(lanes.current + o, half.state.current.v);
    _mm_storeu_pd(reinterpret_cast<double*>(lanes.rising + o), half.state.rising.v);
  }
  static Follower LoadFollower(const RectifierLanes& lanes, uint32_t o) {
    return {LoadHalf(lanes, o), LoadHalf(lanes, o + 2)};
  }
  static void StoreFollower(const Follower& follower, RectifierLanes& lanes, uint32_t o) {
    StoreHalf(follower.low, lanes, o);
    StoreHalf(follower.high, lanes, o + 2);
  }
  static F Follow(Follower& follower, F level) {
    const FloatLanes2 low = RectifierKernel::Follow<FloatLanes2>(follower.low.coefficients, follower.low.state,
                                                                  Widen(FloatLanes2{level.v}));
    const FloatLanes2 high = RectifierKernel::Follow<FloatLanes2>(
        follower.high.coefficients, follower.high.state, Widen(FloatLanes2{_mm_movehl_ps(level.v, level.v)}));
    return _mm_movelh_ps(low.v, high.v);
  }

  static void LoadFrames(const float* const (&rows)[kWidth], F (&frames)[4]) { dsp::LoadTransposed(rows, frames); }
  static void StoreFrames(const F (&frames)[4], float* const (&rows)[kWidth]) { dsp::StoreTransposed(frames, rows); }
};

} // namespace

void RunRectifierLanesSse2(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames) {
  RectifierKernel::RunLanes<Sse2Lanes>(lanes, channels, frames);
}

void RunRectifierLanes(RectifierLanes& lanes, const RectifierLaneChannels& channels, uint32_t frames,
                       VectorPath path) {
  if (path == VectorPath::Avx2 && IsVectorPathSupported(VectorPath::Avx2))
    RunRectifierLanesAvx2(lanes, channels, frames);
  else
    RunRectifierLanesSse2(lanes, channels, frames);
}

} // namespace Norvane::Processor
