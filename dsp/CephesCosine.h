#pragma once

// Single-precision cosine over four lanes, the companion of Sin4 (CephesSine.h): the same
// reduction by whole multiples of pi/4 and the same two polynomials, with the octant shifted by
// a quarter turn. cos(0) is exactly 1, so an equal-power crossfade at 0 passes its dry input
// unchanged.

#include "dsp/CephesSine.h"
#include "dsp/Lanes4.h"

#include <emmintrin.h>

namespace Norvane::dsp {

inline Lanes4 Cos4(Lanes4 x) {
  const __m128 signMask = _mm_set1_ps(-0.f);
  const __m128 ax = _mm_andnot_ps(signMask, x.v);
  const detail::CephesOctant o = detail::ReduceToOctant(ax);

  // Octants 2 and 4 are negative; 2 and 6 take the sine polynomial.
  const __m128i four = _mm_set1_epi32(4);
  const __m128 sign =
      _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(o.j, _mm_set1_epi32(2)), four), 29));
  const __m128 useSine =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(o.j, _mm_set1_epi32(2)), _mm_set1_epi32(2)));

  const __m128 result = _mm_or_ps(_mm_and_ps(useSine, o.s), _mm_andnot_ps(useSine, o.c));
  return Lanes4(_mm_xor_ps(result, sign));
}

} // namespace Norvane::dsp
