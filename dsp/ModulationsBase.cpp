#include "dsp/ModulationsBase.h"

#include <cstring>
#include <xmmintrin.h>

namespace Norvane::dsp::RouteKernels {

void AccumulateDestinationBlocks(const float* effective, uint32_t nbSources, const float* const* sources, float* base,
                                 uint32_t mask, uint32_t count, uint32_t capacity) {
  const uint32_t vectorCount = count & ~3u;
  const size_t stride = static_cast<size_t>(capacity) + 4;
  for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
    const uint32_t d = static_cast<uint32_t>(std::countr_zero(bits));
    float* block = base + stride * d + 4;
    std::memset(block, 0, vectorCount * sizeof(float));
    const float* amounts = effective + static_cast<size_t>(d) * nbSources;
    for (uint32_t s = 0; s < nbSources; ++s) {
      const float amount = amounts[s];
      if (amount == 0.f || sources[s] == nullptr)
        continue;
      const float* source = sources[s];
      const __m128 weight = _mm_set1_ps(amount);
      for (uint32_t j = 0; j < vectorCount; j += 4)
        _mm_storeu_ps(block + j, _mm_add_ps(_mm_loadu_ps(block + j), _mm_mul_ps(weight, _mm_loadu_ps(source + j))));
    }
  }
}

void SumRoutesIntoVoiceValues(const float* effective, uint32_t nbSources, const float* const* sourceValues, float* base,
                              uint32_t mask, uint32_t capacity) {
  const size_t stride = static_cast<size_t>(capacity) + 1;
  for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
    const uint32_t d = static_cast<uint32_t>(std::countr_zero(bits));
    const float* amounts = effective + static_cast<size_t>(d) * nbSources;
    float sum = 0.f;
    for (uint32_t s = 0; s < nbSources; ++s)
      if (sourceValues[s] != nullptr)
        sum += amounts[s] * *sourceValues[s];
    base[stride * d + 1] = sum;
  }
}

} // namespace Norvane::dsp::RouteKernels
