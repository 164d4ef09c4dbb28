#pragma once

// Single-precision sine over four lanes: the argument is reduced by whole multiples of pi/4 in
// three parts (so the reduction stays exact over a few hundred radians), then the sine or the
// cosine polynomial of the octant is evaluated and the sign restored. Accurate to about 1e-7
// absolute over +-100 rad.

#include "dsp/Lanes4.h"

#include <emmintrin.h>

namespace Norvane::dsp {

namespace detail {

// The reduction and both polynomials that Sin4 and Cos4 share: the octant index j (raised to the
// next even number), and the sine and cosine polynomials of the reduced argument.
struct CephesOctant {
  __m128i j;
  __m128 s;
  __m128 c;
};

inline CephesOctant ReduceToOctant(__m128 ax) {
  __m128i j = _mm_cvttps_epi32(_mm_mul_ps(ax, _mm_set1_ps(1.2732395f)));
  j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
  const __m128 y = _mm_cvtepi32_ps(j);

  __m128 r = _mm_sub_ps(ax, _mm_mul_ps(y, _mm_set1_ps(0.78515625f)));
  r = _mm_sub_ps(r, _mm_mul_ps(y, _mm_set1_ps(2.4187564849853515625e-4f)));
  r = _mm_sub_ps(r, _mm_mul_ps(y, _mm_set1_ps(3.77489497744594108e-8f)));
  const __m128 z = _mm_mul_ps(r, r);

  __m128 c = _mm_set1_ps(2.443315711809948e-5f);
  c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-1.388731625493765e-3f));
  c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
  c = _mm_mul_ps(_mm_mul_ps(c, z), z);
  c = _mm_sub_ps(c, _mm_mul_ps(z, _mm_set1_ps(0.5f)));
  c = _mm_add_ps(c, _mm_set1_ps(1.f));

  __m128 s = _mm_set1_ps(-1.9515295891e-4f);
  s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(8.3321608736e-3f));
  s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
  s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), r), r);
  return {j, s, c};
}

} // namespace detail

inline Lanes4 Sin4(Lanes4 x) {
  const __m128 signMask = _mm_set1_ps(-0.f);
  const __m128 ax = _mm_andnot_ps(signMask, x.v);
  const detail::CephesOctant o = detail::ReduceToOctant(ax);

  // Octants 4 to 7 are the negated octants 0 to 3; octants 2 and 6 use the cosine polynomial.
  const __m128 flip = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(o.j, _mm_set1_epi32(4)), 29));
  const __m128 sign = _mm_xor_ps(_mm_and_ps(x.v, signMask), flip);
  const __m128 useCosine =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(o.j, _mm_set1_epi32(2)), _mm_set1_epi32(2)));

  const __m128 result = _mm_or_ps(_mm_and_ps(useCosine, o.c), _mm_andnot_ps(useCosine, o.s));
  return Lanes4(_mm_xor_ps(result, sign));
}

// The same sine on one value (lane 0 of a broadcast), for tails shorter than four.
inline float Sin4Scalar(float x) { return Sin4(Lanes4(x)).Lane(0); }

} // namespace Norvane::dsp
