#pragma once

// Single-precision cosine over four lanes, the companion of Sin4 (CephesSine.h): the same
// reduction by whole multiples of pi/4 and the same two polynomials, with the octant shifted by
// a quarter turn. cos(0) is exactly 1, so an equal-power crossfade at 0 passes its dry input
// unchanged.

#include "dsp/Lanes4.h"

#include <emmintrin.h>

namespace Norvane::dsp {

inline Lanes4 Cos4(Lanes4 x) {
  const __m128 signMask = _mm_set1_ps(-0.f);
  const __m128 ax = _mm_andnot_ps(signMask, x.v);

  __m128i j = _mm_cvttps_epi32(_mm_mul_ps(ax, _mm_set1_ps(1.2732395f)));
  j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
  const __m128 y = _mm_cvtepi32_ps(j);

  // Octants 2 and 4 are negative; 2 and 6 take the sine polynomial.
  const __m128i four = _mm_set1_epi32(4);
  const __m128 sign =
      _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(j, _mm_set1_epi32(2)), four), 29));
  const __m128 useSine = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_set1_epi32(2)));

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

  const __m128 result = _mm_or_ps(_mm_and_ps(useSine, s), _mm_andnot_ps(useSine, c));
  return Lanes4(_mm_xor_ps(result, sign));
}

} // namespace Norvane::dsp
