// Compiled with AVX2 and FMA; called only where the processor has both. Every multiply-add below
// is written out as the C library's sinf computes it, so no contraction may be added.

#include "dsp/SineBlock.h"

#include <immintrin.h>

#include <cmath>

namespace Norvane::dsp::Detail {

namespace {

// The odd polynomial of the C library's short path, x + x^3 (s1 + x^2 s2 + x^4 s3).
constexpr double kS1 = -0x1.555545995a603p-3;
constexpr double kS2 = 0x1.1107605230bc4p-7;
constexpr double kS3 = -0x1.994eb3774cf24p-13;
// Top twelve bits of |x| (exponent and three mantissa bits): at most kTiny returns x, at most
// kShort takes the polynomial, above it the library's range reduction (called per lane).
constexpr int kTiny = 0x397;
constexpr int kShort = 0x3f3;

inline __m128 Sine4(__m128 y) {
  const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(y), 20), _mm_set1_epi32(0x7ff));
  const __m256d x = _mm256_cvtps_pd(y);
  const __m256d x2 = _mm256_mul_pd(x, x);
  const __m256d x3 = _mm256_mul_pd(x, x2);
  const __m256d s1 = _mm256_fmadd_pd(x2, _mm256_set1_pd(kS3), _mm256_set1_pd(kS2));
  const __m256d x7 = _mm256_mul_pd(x3, x2);
  const __m256d s = _mm256_fmadd_pd(x3, _mm256_set1_pd(kS1), x);
  const __m128 poly = _mm256_cvtpd_ps(_mm256_fmadd_pd(s1, x7, s));
  const __m128 tiny = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(kTiny + 1), top));
  return _mm_blendv_ps(poly, y, tiny);
}

inline bool AllShort(__m128 y) {
  const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(y), 20), _mm_set1_epi32(0x7ff));
  return _mm_movemask_epi8(_mm_cmpgt_epi32(top, _mm_set1_epi32(kShort))) == 0;
}

} // namespace

void SineBlockAvx2Fma(const float* x, float* y, uint32_t n) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(x + i);
    if (AllShort(v)) {
      _mm_storeu_ps(y + i, Sine4(v));
    } else {
      for (uint32_t k = i; k < i + 4; ++k)
        y[k] = std::sin(x[k]);
    }
  }
  if (i < n) { // the tail through a padded vector
    alignas(16) float in[4] = {0.f, 0.f, 0.f, 0.f};
    alignas(16) float out[4];
    for (uint32_t k = i; k < n; ++k)
      in[k - i] = x[k];
    const __m128 v = _mm_load_ps(in);
    if (AllShort(v)) {
      _mm_store_ps(out, Sine4(v));
      for (uint32_t k = i; k < n; ++k)
        y[k] = out[k - i];
    } else {
      for (uint32_t k = i; k < n; ++k)
        y[k] = std::sin(x[k]);
    }
  }
}

} // namespace Norvane::dsp::Detail
