#pragma once

// Four float lanes in one 128-bit vector, with bitwise lane masks, and the same vocabulary on
// plain float and bool. Kernels written once as templates over the lane type then run as
// four-lane loops and as scalar loops with the same operations in the same order.
//
// A masked term is selected with a bitwise AND, never multiplied by a 0/1 factor: a lane whose
// term is infinite or not a number must drop out without trace.

#include <cmath>
#include <emmintrin.h>

namespace Norvane::dsp {

struct LaneMask4 {
  __m128 v;

  static LaneMask4 Broadcast(bool value) { return {_mm_castsi128_ps(_mm_set1_epi32(value ? -1 : 0))}; }
};

struct Lanes4 {
  __m128 v;

  Lanes4() : v(_mm_setzero_ps()) {}
  Lanes4(__m128 value) : v(value) {}
  // Broadcast; implicit so that constants mix with lanes as they do with floats.
  Lanes4(float value) : v(_mm_set1_ps(value)) {}

  static Lanes4 Load(const float* source) { return Lanes4(_mm_loadu_ps(source)); }
  void Store(float* destination) const { _mm_storeu_ps(destination, v); }
  float Lane(int index) const {
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    return values[index];
  }
};

inline Lanes4 operator+(Lanes4 a, Lanes4 b) { return _mm_add_ps(a.v, b.v); }
inline Lanes4 operator-(Lanes4 a, Lanes4 b) { return _mm_sub_ps(a.v, b.v); }
inline Lanes4 operator*(Lanes4 a, Lanes4 b) { return _mm_mul_ps(a.v, b.v); }
inline Lanes4 operator/(Lanes4 a, Lanes4 b) { return _mm_div_ps(a.v, b.v); }
inline Lanes4 operator-(Lanes4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.f)); }

inline LaneMask4 operator<(Lanes4 a, Lanes4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline LaneMask4 operator<=(Lanes4 a, Lanes4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline LaneMask4 operator>(Lanes4 a, Lanes4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline LaneMask4 operator>=(Lanes4 a, Lanes4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline LaneMask4 operator!=(Lanes4 a, Lanes4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }

inline LaneMask4 And(LaneMask4 a, LaneMask4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline LaneMask4 Or(LaneMask4 a, LaneMask4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline LaneMask4 Not(LaneMask4 a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
inline bool Any(LaneMask4 a) { return _mm_movemask_ps(a.v) != 0; }

// x where the mask is set, +0 elsewhere.
inline Lanes4 Select(LaneMask4 m, Lanes4 x) { return _mm_and_ps(m.v, x.v); }
// a where the mask is set, b elsewhere.
inline Lanes4 Blend(LaneMask4 m, Lanes4 a, Lanes4 b) { return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v)); }
// The lazy form: the four-lane form always computes the term and masks it.
template <class F>
inline Lanes4 Term(LaneMask4 m, F&& term) {
  return Select(m, term());
}

inline Lanes4 Abs(Lanes4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.f), a.v); }
// Not a number in `a` gives `b`.
inline Lanes4 Min(Lanes4 a, Lanes4 b) { return _mm_min_ps(a.v, b.v); }
inline Lanes4 Max(Lanes4 a, Lanes4 b) { return _mm_max_ps(a.v, b.v); }

// Four rows of four floats in, four columns out: row j of `rows` becomes lane j of every frame.
inline void LoadTransposed(const float* const (&rows)[4], Lanes4 (&frames)[4]) {
  __m128 r0 = _mm_loadu_ps(rows[0]), r1 = _mm_loadu_ps(rows[1]), r2 = _mm_loadu_ps(rows[2]),
         r3 = _mm_loadu_ps(rows[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  frames[0] = r0;
  frames[1] = r1;
  frames[2] = r2;
  frames[3] = r3;
}
inline void StoreTransposed(const Lanes4 (&frames)[4], float* const (&rows)[4]) {
  __m128 r0 = frames[0].v, r1 = frames[1].v, r2 = frames[2].v, r3 = frames[3].v;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(rows[0], r0);
  _mm_storeu_ps(rows[1], r1);
  _mm_storeu_ps(rows[2], r2);
  _mm_storeu_ps(rows[3], r3);
}

// The mask type of a lane type: bool for float.
template <class V>
struct MaskOf;
template <>
struct MaskOf<float> {
  using Type = bool;
};
template <>
struct MaskOf<Lanes4> {
  using Type = LaneMask4;
};
template <class V>
using Mask = typename MaskOf<V>::Type;

// The scalar vocabulary.
inline bool And(bool a, bool b) { return a && b; }
inline bool Or(bool a, bool b) { return a || b; }
inline bool Not(bool a) { return !a; }
inline float Select(bool m, float x) { return m ? x : 0.f; }
inline float Blend(bool m, float a, float b) { return m ? a : b; }
// The scalar form computes the term only where it is present.
template <class F>
inline float Term(bool m, F&& term) {
  return m ? term() : 0.f;
}
inline float Abs(float a) { return std::fabs(a); }
// Same operand order as the four-lane forms: not a number in `a` gives `b`.
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }

} // namespace Norvane::dsp
