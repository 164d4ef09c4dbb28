// Compiled with AVX2 enabled (and without FMA, so that no multiply-add is contracted): reached
// only through RunVCALanes after a run-time check of the processor. Everything else here lives in
// an unnamed namespace.

#include "processor/SynthesizerVCABank.h"
#include "processor/VCALanes.h"

#include <immintrin.h>

#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without -mfma"
#endif

namespace Norvane::Processor {

namespace {

// Eight frames of a channel, or zeros for a missing one (the last four when only four remain).
__m256 Load8(const float* channel, uint32_t i) { return channel != nullptr ? _mm256_loadu_ps(channel + i) : _mm256_setzero_ps(); }
__m128 Load4(const float* channel, uint32_t i) { return channel != nullptr ? _mm_loadu_ps(channel + i) : _mm_setzero_ps(); }

// v (v^2 + 27) / (9 v^2 + 27), clamped to -1 .. 1: the VCAs' input stage.
__m256 SoftSaturate(__m256 v) {
  const __m256 v2 = _mm256_mul_ps(v, v);
  const __m256 k27 = _mm256_set1_ps(27.f);
  const __m256 s =
      _mm256_div_ps(_mm256_mul_ps(v, _mm256_add_ps(v2, k27)), _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(9.f), v2), k27));
  return _mm256_min_ps(_mm256_max_ps(s, _mm256_set1_ps(-1.f)), _mm256_set1_ps(1.f));
}

} // namespace

void RunVCALanesAvx2(const VCALaneChannels& channels, uint32_t frames) {
  const __m256 drive[2] = {_mm256_set1_ps(-SynthesizerVCA::kPolarityGain * SynthesizerVCA::kDrive),
                           _mm256_set1_ps(SynthesizerVCA::kPolarityGain * SynthesizerVCA::kDrive)};
  const __m256 resistance = _mm256_set1_ps(SynthesizerVCA::kOutputResistance);
  constexpr uint32_t kStretch = 64;
  alignas(32) float saturated[2][2][kStretch]; // [positive][carrier][frame]
  for (uint32_t start = 0; start < frames; start += kStretch) {
    const uint32_t count = frames - start < kStretch ? frames - start : kStretch;
    // Whole groups of eight, then the group of four that may remain (read as eight lanes with
    // the upper four zero and never stored).
    for (uint32_t i = 0; i < count; i += 8) {
      const bool half = count - i < 8;
      const __m256 a = half ? _mm256_zextps128_ps256(Load4(channels.carrierA, start + i))
                            : Load8(channels.carrierA, start + i);
      const __m256 b = half ? _mm256_zextps128_ps256(Load4(channels.carrierB, start + i))
                            : Load8(channels.carrierB, start + i);
      for (uint32_t p = 0; p < 2; ++p) {
        _mm256_store_ps(saturated[p][0] + i, SoftSaturate(_mm256_mul_ps(drive[p], a)));
        _mm256_store_ps(saturated[p][1] + i, SoftSaturate(_mm256_mul_ps(drive[p], b)));
      }
    }
    for (uint32_t k = 0; k < VCALaneChannels::kBands; ++k) {
      float* out = channels.outputs[k];
      if (out == nullptr)
        continue;
      const float* a = saturated[channels.positive[k]][0];
      const float* b = saturated[channels.positive[k]][1];
      uint32_t i = 0;
      for (; i + 8 <= count; i += 8) {
        const __m256 sum =
            _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(b + i), Load8(channels.controlB[k], start + i)),
                          _mm256_mul_ps(_mm256_load_ps(a + i), Load8(channels.controlA[k], start + i)));
        _mm256_storeu_ps(out + start + i, _mm256_mul_ps(sum, resistance));
      }
      if (i < count) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b + i), Load4(channels.controlB[k], start + i)),
                                      _mm_mul_ps(_mm_load_ps(a + i), Load4(channels.controlA[k], start + i)));
        _mm_storeu_ps(out + start + i, _mm_mul_ps(sum, _mm256_castps256_ps128(resistance)));
      }
    }
  }
}

} // namespace Norvane::Processor
