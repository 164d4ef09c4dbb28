#include "basictools/math/mapping/TablePotardMapping.h"

#include "basictools/math/mapping/SimdMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norvane::MappingTools {

TablePotardMapping::TablePotardMapping(std::vector<float> table) : mTable(std::move(table)) {
  if (mTable.empty())
    throw std::invalid_argument("TablePotardMapping: empty table.");
  for (size_t i = 0; i < mTable.size(); ++i) {
    if (!std::isfinite(mTable[i]))
      throw std::invalid_argument("TablePotardMapping: table entry is not finite.");
    if (i > 0 && !(mTable[i] > mTable[i - 1]))
      throw std::invalid_argument("TablePotardMapping: table is not striclty increasing.");
  }
  mTable.push_back(mTable.back());
}

float TablePotardMapping::Map(float position) const {
  const float x = position > 0.f ? std::min(position, 1.f) : 0.f; // not a number: 0
  const float t = static_cast<float>(mTable.size() - 2) * x;
  const size_t i = static_cast<size_t>(t);
  return mTable[i] + (t - static_cast<float>(i)) * (mTable[i + 1] - mTable[i]);
}

float TablePotardMapping::Unmap(float value) const {
  const auto last = mTable.end() - 1; // the appended copy is not searched
  const size_t j = static_cast<size_t>(std::lower_bound(mTable.begin(), last, value) - mTable.begin());
  if (j == 0)
    return 0.f;
  const float steps = static_cast<float>(mTable.size() - 2);
  return (static_cast<float>(j - 1) + (value - mTable[j - 1]) / (mTable[j] - mTable[j - 1])) / steps;
}

void TablePotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const float* table = mTable.data();
  const __m128 steps = Simd::Set(static_cast<float>(mTable.size() - 2));
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 t = _mm_mul_ps(Simd::ClampUnit(v), steps);
    const __m128i index = _mm_cvttps_epi32(t); // t >= 0: truncation is the floor
    const __m128 fraction = _mm_sub_ps(t, _mm_cvtepi32_ps(index));
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const __m128 low = _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
    const __m128 high = _mm_setr_ps(table[i[0] + 1], table[i[1] + 1], table[i[2] + 1], table[i[3] + 1]);
    return _mm_add_ps(low, _mm_mul_ps(fraction, _mm_sub_ps(high, low)));
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

} // namespace Norvane::MappingTools
