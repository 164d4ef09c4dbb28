#include "basictools/math/mapping/CurvePotardMappings.h"

#include "basictools/math/mapping/SimdMath.h"

#include <algorithm>
#include <cmath>

namespace Norvane::MappingTools {

namespace {

// Below this magnitude an exponential curve is straight to within 1.3e-4, finer than
// (e^(k x) - 1) / (e^k - 1) resolves in single precision.
constexpr float kStraightCurve = 1e-3f;
// e^80 stays finite in single precision, and so does its reciprocal.
constexpr float kMaxCurve = 80.f;

// A usable exponent is finite and above 0; anything else becomes 0 (the step limit).
float SanitizedExponent(float exponent) {
  return std::isfinite(exponent) && exponent > 0.f ? exponent : 0.f;
}

// powf restricted to the mappings' domain: a base of 0 (or below) gives 0, also for exponent 0,
// as the block forms do.
float PowPositive(float base, float exponent) { return base > 0.f ? std::pow(base, exponent) : 0.f; }

float SanitizedCurve(float curve) {
  if (std::isnan(curve))
    return 0.f;
  return std::clamp(curve, -kMaxCurve, kMaxCurve);
}

} // namespace

void MapBlockPerValue(const IPotardMapping& mapping, float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    values[i] = mapping.Map(values[i]);
}

// ---- Reverse

void ReversePotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 one = Simd::Set(1.f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) { return _mm_sub_ps(one, v); });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- Polynomial

PolynomialPotardMapping::PolynomialPotardMapping(float exponent) : mExponent(SanitizedExponent(exponent)) {}

float PolynomialPotardMapping::Map(float position) const { return PowPositive(position, mExponent); }

float PolynomialPotardMapping::Unmap(float value) const { return PowPositive(value, 1.f / mExponent); }

void PolynomialPotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 p = Simd::Set(mExponent);
  Simd::MapGroups(*this, values, count, [&](__m128 v) { return Simd::Pow(v, p); });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- InvPolynomial

InvPolynomialPotardMapping::InvPolynomialPotardMapping(float exponent)
    : mExponent(SanitizedExponent(exponent)) {}

float InvPolynomialPotardMapping::Map(float position) const {
  return 1.f - PowPositive(1.f - position, mExponent);
}

float InvPolynomialPotardMapping::Unmap(float value) const {
  return 1.f - PowPositive(1.f - value, 1.f / mExponent);
}

void InvPolynomialPotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const __m128 one = Simd::Set(1.f);
  const __m128 p = Simd::Set(mExponent);
  Simd::MapGroups(*this, values, count,
                  [&](__m128 v) { return _mm_sub_ps(one, Simd::Pow(_mm_sub_ps(one, v), p)); });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- Exponential

ExponentialPotardMapping::ExponentialPotardMapping(float curve) : mCurve(SanitizedCurve(curve)) {
  mScale = 1.f / (std::exp(mCurve) - 1.f);
  mLogFloor = std::min(1.f, std::exp(mCurve));
  mStraight = std::fabs(mCurve) < kStraightCurve || !std::isfinite(mScale);
}

ExponentialPotardMapping::ExponentialPotardMapping(float curve, float scale)
    : mCurve(SanitizedCurve(curve)), mScale(scale), mLogFloor(std::min(1.f, std::exp(mCurve))) {
  mStraight = std::fabs(mCurve) < kStraightCurve || !std::isfinite(mScale) || mScale == 0.f;
}

// ln of y / s + 1, which runs from 1 to e^k over the curve; below e^k (where single precision
// has lost e^k against 1) the curve's end is meant.
float ExponentialPotardMapping::LogOf(float argument) const { return std::log(std::fmax(argument, mLogFloor)); }

float ExponentialPotardMapping::Map(float position) const {
  if (mStraight)
    return position;
  return (std::exp(mCurve * position) - 1.f) * mScale;
}

float ExponentialPotardMapping::Unmap(float value) const {
  if (mStraight)
    return value;
  return LogOf(value / mScale + 1.f) / mCurve;
}

void ExponentialPotardMapping::MapBlock(float* values, uint32_t count) const {
  if (mStraight)
    return;
#if defined(__SSE2__)
  const __m128 k = Simd::Set(mCurve);
  const __m128 s = Simd::Set(mScale);
  const __m128 one = Simd::Set(1.f);
  Simd::MapGroups(*this, values, count,
                  [&](__m128 v) { return _mm_mul_ps(_mm_sub_ps(Simd::Exp(_mm_mul_ps(k, v)), one), s); });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- BipolarExp

float BipolarExpPotardMapping::Map(float position) const {
  if (mStraight)
    return position;
  const float u = 2.f * position - 1.f;
  if (position > 0.5f)
    return ((std::exp(mCurve * u) - 1.f) * mScale + 1.f) * 0.5f;
  return (1.f - (std::exp(-mCurve * u) - 1.f) * mScale) * 0.5f;
}

float BipolarExpPotardMapping::Unmap(float value) const {
  if (mStraight)
    return value;
  const float v = 2.f * value - 1.f;
  if (value > 0.5f)
    return (LogOf(v / mScale + 1.f) / mCurve + 1.f) * 0.5f;
  return (1.f - LogOf(-v / mScale + 1.f) / mCurve) * 0.5f;
}

void BipolarExpPotardMapping::MapBlock(float* values, uint32_t count) const {
  if (mStraight)
    return;
#if defined(__SSE2__)
  // Both halves are 0.5 +- 0.5 (e^(k |u|) - 1) s, the sign taken from u.
  const __m128 k = Simd::Set(mCurve);
  const __m128 halfScale = Simd::Set(0.5f * mScale);
  const __m128 one = Simd::Set(1.f);
  const __m128 half = Simd::Set(0.5f);
  const __m128 signBit = Simd::Set(-0.f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 u = _mm_sub_ps(_mm_add_ps(v, v), one);
    const __m128 magnitude = _mm_andnot_ps(signBit, u);
    const __m128 r = _mm_mul_ps(_mm_sub_ps(Simd::Exp(_mm_mul_ps(k, magnitude)), one), halfScale);
    return _mm_add_ps(half, _mm_or_ps(r, _mm_and_ps(signBit, u)));
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

// ---- BipolarPolynomial

BipolarPolynomialPotardMapping::BipolarPolynomialPotardMapping(float exponent)
    : mExponent(SanitizedExponent(exponent)) {}

float BipolarPolynomialPotardMapping::Map(float position) const {
  const float u = 2.f * position - 1.f;
  return (std::copysign(PowPositive(std::fabs(u), mExponent), u) + 1.f) * 0.5f;
}

float BipolarPolynomialPotardMapping::Unmap(float value) const {
  const float v = 2.f * value - 1.f;
  return (std::copysign(PowPositive(std::fabs(v), 1.f / mExponent), v) + 1.f) * 0.5f;
}

void BipolarPolynomialPotardMapping::MapBlock(float* values, uint32_t count) const {
  MapBlockPerValue(*this, values, count);
}

// ---- BipolarVariableCenterInvPow

BipolarVariableCenterInvPowPotardMapping::BipolarVariableCenterInvPowPotardMapping(float exponent, float center)
    : InvPolynomialPotardMapping(exponent), mCenter(std::isnan(center) ? 0.5f : std::clamp(center, 0.f, 1.f)) {}

namespace {

// The center's curve for a given exponent; a center at 0 or 1 leaves one side empty. Above the
// center 1 - (x - c) / (1 - c) is taken as (1 - x) / (1 - c), exactly 0 at the end.
float CenteredPower(float x, float c, float exponent) {
  if (x <= c)
    return c > 0.f ? PowPositive(x / c, exponent) * c : 0.f;
  if (c >= 1.f)
    return 1.f;
  return (1.f - PowPositive((1.f - x) / (1.f - c), exponent)) * (1.f - c) + c;
}

} // namespace

float BipolarVariableCenterInvPowPotardMapping::Map(float position) const {
  return CenteredPower(position, mCenter, mExponent);
}

float BipolarVariableCenterInvPowPotardMapping::Unmap(float value) const {
  return CenteredPower(value, mCenter, 1.f / mExponent);
}

void BipolarVariableCenterInvPowPotardMapping::MapBlock(float* values, uint32_t count) const {
#if defined(__SSE2__)
  const float c = mCenter;
  const __m128 center = Simd::Set(c);
  const __m128 upperSpan = Simd::Set(1.f - c);
  const __m128 invCenter = Simd::Set(c > 0.f ? 1.f / c : 0.f);
  const __m128 invUpperSpan = Simd::Set(c < 1.f ? 1.f / (1.f - c) : 0.f);
  const __m128 p = Simd::Set(mExponent);
  const __m128 one = Simd::Set(1.f);
  Simd::MapGroups(*this, values, count, [&](__m128 v) {
    const __m128 lower = _mm_mul_ps(Simd::Pow(_mm_mul_ps(v, invCenter), p), center);
    const __m128 t = _mm_mul_ps(_mm_sub_ps(one, v), invUpperSpan);
    const __m128 upper = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, Simd::Pow(t, p)), upperSpan), center);
    return Simd::Select(_mm_cmple_ps(v, center), lower, upper);
  });
#else
  MapBlockPerValue(*this, values, count);
#endif
}

} // namespace Norvane::MappingTools
