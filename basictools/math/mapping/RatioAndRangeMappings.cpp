#include "basictools/math/mapping/RatioAndRangeMappings.h"

#include "basictools/CException.h"
#include "basictools/math/mapping/SimdMath.h"

#include <cmath>

namespace Norvane::MappingTools {

// ---- Harmonic

HarmonicMapping::HarmonicMapping(float ratio) : mRatio(std::isfinite(ratio) && ratio > 0.f ? ratio : 1.f) {}

float HarmonicMapping::Map(float position) const {
  if (position < 0.5f)
    return 1.f / (2.f * position * (1.f - mRatio) + mRatio);
  if (position == 0.5f)
    return 1.f;
  return (2.f * position - 1.f) * (mRatio - 1.f) + 1.f;
}

float HarmonicMapping::Unmap(float value) const {
  if (value == 1.f || mRatio == 1.f)
    return 0.5f;
  // The lower half holds the values on the far side of 1 from the end ratio (below 1 when
  // the ratio is above 1, above 1 when it is below).
  if ((value < 1.f) == (mRatio > 1.f))
    return 0.5f / (1.f - mRatio) * (1.f / value - mRatio);
  return 0.5f / (mRatio - 1.f) * (value - 1.f) + 0.5f;
}

void HarmonicMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 h = Simd::Set(mRatio);
  const __m128 lowerSlope = Simd::Set(2.f * (1.f - mRatio));
  const __m128 upperSlope = Simd::Set(mRatio - 1.f);
  const __m128 one = Simd::Set(1.f);
  const __m128 half = Simd::Set(0.5f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 lower = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(v, lowerSlope), h));
    const __m128 upper = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(v, v), one), upperSlope), one);
    const __m128 result = Simd::Select(_mm_cmplt_ps(v, half), lower, upper);
    return Simd::Select(_mm_cmpeq_ps(v, half), one, result);
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- PiecewiseLinear

PiecewiseLinearPotardMapping::PiecewiseLinearPotardMapping(float knee) : mKnee(std::isnan(knee) ? 0.75f : knee) {}

float PiecewiseLinearPotardMapping::Map(float position) const {
  if (position < 0.75f)
    return position * 1.3333334f * mKnee;
  return (position - 0.75f) * 4.f * (1.f - mKnee) + mKnee;
}

float PiecewiseLinearPotardMapping::Unmap(float value) const {
  float position;
  if (value < mKnee)
    position = value / mKnee * 0.75f;
  else if (mKnee == 1.f) // flat last quarter: its limit, the end of the travel
    position = 1.f;
  else
    position = (value - mKnee) / (1.f - mKnee) * 0.25f + 0.75f;
  return std::fmin(std::fmax(position, 0.f), 1.f);
}

void PiecewiseLinearPotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 knee = Simd::Set(mKnee);
  const __m128 lowerSlope = Simd::Set(1.3333334f * mKnee);
  const __m128 upperSlope = Simd::Set(4.f * (1.f - mKnee));
  const __m128 threeQuarters = Simd::Set(0.75f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 lower = _mm_mul_ps(v, lowerSlope);
    const __m128 upper = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, threeQuarters), upperSlope), knee);
    return Simd::Select(_mm_cmplt_ps(v, threeQuarters), lower, upper);
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- Inverse

InversePotardMapping::InversePotardMapping(float min, float max) {
  if (!((min > 0.f && max > 0.f) || (min < 0.f && max < 0.f)))
    NV_THROW("Inverse Mapping range should not cross 0 value");
  if (!(min < max))
    NV_THROW("Max value must be bigger than min value");
  mMin = min;
  mMax = max;
  mInvMin = 1.f / min;
  mInvMax = 1.f / max;
  if (!std::isfinite(max - min) || !std::isfinite(mInvMin) || !std::isfinite(mInvMax))
    NV_THROW("Inverse Mapping range and its reciprocals must be finite");
}

float InversePotardMapping::Map(float position) const {
  return (1.f / ((mInvMin - mInvMax) * position + mInvMax) - mMin) / (mMax - mMin);
}

float InversePotardMapping::Unmap(float value) const {
  return (1.f / ((mMax - mMin) * value + mMin) - mInvMax) / (mInvMin - mInvMax);
}

void InversePotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 slope = Simd::Set(mInvMin - mInvMax);
  const __m128 invMax = Simd::Set(mInvMax);
  const __m128 min = Simd::Set(mMin);
  const __m128 span = Simd::Set(mMax - mMin);
  const __m128 one = Simd::Set(1.f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 value = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(slope, v), invMax));
    return _mm_div_ps(_mm_sub_ps(value, min), span);
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- SemiToneToFreq

namespace {

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.f; }

} // namespace

SemiToneToFreqMapping::SemiToneToFreqMapping(float baseFrequency, float semitones)
    : mBaseFrequency(FiniteOrZero(baseFrequency)),
      mSemitones(FiniteOrZero(semitones)),
      mInvTwelve(0.083333336f),
      mInvBaseFrequency(1.f / mBaseFrequency),
      mInvSemitones(1.f / mSemitones) {}

float SemiToneToFreqMapping::Map(float position) const {
  return mBaseFrequency * std::exp2(position * mSemitones * mInvTwelve);
}

float SemiToneToFreqMapping::Unmap(float value) const {
  if (!std::isfinite(mInvSemitones) || !std::isfinite(mInvBaseFrequency))
    return value > mBaseFrequency ? 1.f : 0.f;
  return 12.f * mInvSemitones * std::log2(value * mInvBaseFrequency);
}

void SemiToneToFreqMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 base = Simd::Set(mBaseFrequency);
  const __m128 octaves = Simd::Set(mSemitones * mInvTwelve * 0.693147181f); // ln 2
  Simd::MapGroups(*this, values, count,
                  [&](__m128 v) { return _mm_mul_ps(base, Simd::Exp(_mm_mul_ps(v, octaves))); });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

} // namespace Norvane::MappingTools
