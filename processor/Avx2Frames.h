#pragma once

// Frame transposition shared by the vocoder's AVX2 kernels. Include only from files compiled with
// AVX2: everything here is in an unnamed namespace, so no copy compiled for AVX2 can stand in for
// baseline code elsewhere.

#include <cstdint>
#include <immintrin.h>

#if !defined(__AVX2__)
#error "include only from files compiled with -mavx2"
#endif

namespace Norvane::Processor {
namespace {

// Within each 128-bit half, four rows of four become four columns.
inline void Transpose(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
  const __m256 t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
  const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t2, 0x44);
  r1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  r2 = _mm256_shuffle_ps(t1, t3, 0x44);
  r3 = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Eight rows of four frames: row j in the low half of lane j, row j + 4 in its high half.
inline void LoadFrames8(const float* const (&rows)[8], __m256 (&frames)[4]) {
  for (uint32_t j = 0; j < 4; ++j)
    frames[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[j])), _mm_loadu_ps(rows[j + 4]), 1);
  Transpose(frames[0], frames[1], frames[2], frames[3]);
}

inline void StoreFrames8(__m256 (&frames)[4], float* const (&rows)[8]) {
  Transpose(frames[0], frames[1], frames[2], frames[3]);
  for (uint32_t j = 0; j < 4; ++j) {
    _mm_storeu_ps(rows[j], _mm256_castps256_ps128(frames[j]));
    _mm_storeu_ps(rows[j + 4], _mm256_extractf128_ps(frames[j], 1));
  }
}

} // namespace
} // namespace Norvane::Processor
