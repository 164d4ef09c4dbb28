#pragma once

// Four-wide single-precision exponential, logarithm and power for the block forms of the
// mappings. Cephes polynomial approximations; included by the mapping sources only.

#if defined(__SSE2__)

#include "basictools/math/mapping/IPotardMapping.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace Norvane::MappingTools::Simd {

inline __m128 Set(float value) { return _mm_set1_ps(value); }

// Lanes of `mask` take `ifTrue`, the others `ifFalse` (NaN in an unselected lane is harmless).
inline __m128 Select(__m128 mask, __m128 ifTrue, __m128 ifFalse) {
  return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// Clamps to 0..1; not a number becomes 0 (maxps returns its second operand for a NaN lane).
inline __m128 ClampUnit(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), Set(1.f)); }

// e^x, the argument limited to -88.37626..88.37626 (e^-88.37626 flushes to 0).
inline __m128 Exp(__m128 x) {
  const __m128 one = Set(1.f);
  x = _mm_min_ps(x, Set(88.3762626647949f));
  x = _mm_max_ps(x, Set(-88.3762626647949f));

  // n = floor(x / ln 2 + 0.5)
  __m128 fx = _mm_add_ps(_mm_mul_ps(x, Set(1.44269504088896341f)), Set(0.5f));
  __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
  __m128 correction = _mm_and_ps(_mm_cmpgt_ps(truncated, fx), one);
  fx = _mm_sub_ps(truncated, correction);

  // r = x - n ln 2, with ln 2 split in two for precision.
  x = _mm_sub_ps(x, _mm_mul_ps(fx, Set(0.693359375f)));
  x = _mm_sub_ps(x, _mm_mul_ps(fx, Set(-2.12194440e-4f)));

  const __m128 z = _mm_mul_ps(x, x);
  __m128 y = Set(1.9875691500E-4f);
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.3981999507E-3f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(8.3334519073E-3f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(4.1665795894E-2f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.6666665459E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(5.0000001201E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, z), x);
  y = _mm_add_ps(y, one);

  // 2^n built in the exponent field.
  __m128i n = _mm_add_epi32(_mm_cvttps_epi32(fx), _mm_set1_epi32(0x7f));
  const __m128 pow2n = _mm_castsi128_ps(_mm_slli_epi32(n, 23));
  return _mm_mul_ps(y, pow2n);
}

// ln x; not a number for x <= 0 (callers mask those lanes).
inline __m128 Log(__m128 x) {
  const __m128 one = Set(1.f);
  const __m128 invalid = _mm_cmple_ps(x, _mm_setzero_ps());

  x = _mm_max_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x00800000))); // no denormals
  __m128i exponent = _mm_srli_epi32(_mm_castps_si128(x), 23);

  // Mantissa in 0.5..1.
  x = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(~0x7f800000)));
  x = _mm_or_ps(x, Set(0.5f));

  exponent = _mm_sub_epi32(exponent, _mm_set1_epi32(0x7f));
  __m128 e = _mm_add_ps(_mm_cvtepi32_ps(exponent), one);

  // Below sqrt(1/2) take 2m - 1 and one less in the exponent.
  const __m128 small = _mm_cmplt_ps(x, Set(0.707106781186547524f));
  __m128 tmp = _mm_and_ps(x, small);
  x = _mm_sub_ps(x, one);
  e = _mm_sub_ps(e, _mm_and_ps(one, small));
  x = _mm_add_ps(x, tmp);

  const __m128 z = _mm_mul_ps(x, x);
  __m128 y = Set(7.0376836292E-2f);
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.1514610310E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.1676998740E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.2420140846E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.4249322787E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.6668057665E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(2.0000714765E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(-2.4999993993E-1f));
  y = _mm_add_ps(_mm_mul_ps(y, x), Set(3.3333331174E-1f));
  y = _mm_mul_ps(_mm_mul_ps(y, x), z);

  y = _mm_add_ps(y, _mm_mul_ps(e, Set(-2.12194440e-4f)));
  y = _mm_sub_ps(y, _mm_mul_ps(z, Set(0.5f)));
  x = _mm_add_ps(x, y);
  x = _mm_add_ps(x, _mm_mul_ps(e, Set(0.693359375f)));
  return _mm_or_ps(x, invalid); // all bits set: NaN
}

// base^exponent as e^(exponent ln base); a base of 0 (or below, outside the mappings' use) gives 0.
inline __m128 Pow(__m128 base, __m128 exponent) {
  const __m128 positive = _mm_cmpgt_ps(base, _mm_setzero_ps());
  const __m128 result = Exp(_mm_mul_ps(exponent, Log(base)));
  return _mm_and_ps(positive, result);
}

// Runs `kernel` on each group of four values; a remainder of fewer than four goes through Map,
// so no value is ever left unmapped. Unaligned loads cost nothing extra on aligned blocks.
template <class Kernel>
inline void MapGroups(const IPotardMapping& mapping, float* values, uint32_t count, Kernel&& kernel) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(values + i, kernel(_mm_loadu_ps(values + i)));
  for (; i < count; ++i)
    values[i] = mapping.Map(values[i]);
}

} // namespace Norvane::MappingTools::Simd

#endif
