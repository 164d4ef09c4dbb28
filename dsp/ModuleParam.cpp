#include "dsp/ModuleParam.h"

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <utility>

namespace Norvane::dsp {

namespace {

// 0..1; not a number gives 0.
inline float ClampUnit(float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; }

// floor(x * count) by truncation and a decrement; a product outside the 32-bit range is kept,
// and no number counts as step 0.
inline float StepIndex(float normalized, float count) {
  const float product = normalized * count;
  if (product != product)
    return 0.f;
  if (product >= -2147483648.f && product < 2147483648.f) {
    float k = static_cast<float>(static_cast<int32_t>(product));
    if (k > product)
      k -= 1.f;
    return k;
  }
  return product;
}

// The write rule on one representation: `current` is the value of the same kind.
inline void RaiseIfDifferent(float current, float value, uint8_t& changed, bool& anyChanged) {
  if (changed != 0) {
    anyChanged = true;
  } else if (current < value || current > value) { // unordered counts as equal
    changed = 1;
    anyChanged = true;
  }
}

} // namespace

ModuleParam::ModuleParam(std::string name) : mName(std::move(name)) {}

ModuleParam::ModuleParam(std::string name, int32_t kind, float min, float max, float curve)
    : mMapping(kind == kIdentity ? 0.f : min, kind == kIdentity ? 1.f : max, static_cast<uint32_t>(kind), curve, 0.5f),
      mName(std::move(name)), mKind(kind), mMin(min), mMax(max), mPlain(min) {}

ModuleParam::ModuleParam(std::string name, uint32_t count, float start, float step) : mName(std::move(name)) {
  SetStepped(count, start, step);
}

ModuleParam::ModuleParam(ModuleParam&& other) noexcept
    : mMapping(other.mMapping), mName(std::move(other.mName)), mKind(other.mKind), mStepCount(other.mStepCount),
      mStep(other.mStep), mMin(other.mMin), mMax(other.mMax), mNormalized(other.mNormalized), mPlain(other.mPlain),
      mState(other.mState) {}

ModuleParam& ModuleParam::operator=(ModuleParam&& other) noexcept {
  if (this != &other) {
    mMapping = other.mMapping;
    mName = std::move(other.mName);
    mKind = other.mKind;
    mStepCount = other.mStepCount;
    mStep = other.mStep;
    mMin = other.mMin;
    mMax = other.mMax;
    mNormalized = other.mNormalized;
    mPlain = other.mPlain;
    mState = other.mState;
  }
  return *this;
}

void ModuleParam::Configure(int32_t kind, float min, float max, float curve, float center, bool reversed) {
  MappingTools::ParamMappingInfo mapping(kind == kIdentity ? 0.f : min, kind == kIdentity ? 1.f : max,
                                         static_cast<uint32_t>(kind), curve, center);
  mapping.SetPrecisions(-1, -1);
  mapping.SetReversed(reversed);
  mMapping = mapping;
  mKind = kind;
  mMin = min;
  mMax = max;
  mPlain = min;
  mNormalized = 0.f;
  mState = kBothCurrent;
}

void ModuleParam::SetStepped(uint32_t count, float start, float step) {
  if (count == 0)
    count = 1;
  mKind = kStepped;
  mStepCount = static_cast<float>(count);
  mStep = step;
  const float end = start + static_cast<float>(count - 1) * step;
  mMin = step >= 0.f ? start : end;
  mMax = step >= 0.f ? end : start;
  mNormalized = 0.f;
  // Normalised 0 is the start, so the plain value is the start too (the top for a negative step).
  mPlain = start;
  mState = kBothCurrent;
}

float ModuleParam::GetNormalized() {
  if (mState == kPlainWritten) {
    mNormalized = ToNormalized(mPlain);
    mState = kBothCurrent;
  }
  return mNormalized;
}

float ModuleParam::GetPlain() {
  if (mState == kNormalizedWritten) {
    mPlain = ToPlain(mNormalized);
    mState = kBothCurrent;
  }
  return mPlain;
}

float ModuleParam::SteppedToPlain(float normalized) const {
  const float range = mMax - mMin;
  float offset = StepIndex(normalized, mStepCount) * std::fabs(mStep);
  offset = offset < range ? offset : range;
  return mStep >= 0.f ? mMin + offset : mMax - offset;
}

float ModuleParam::ToPlain(float normalized) const {
  if (mKind == kIdentity)
    return normalized;
  if (mKind == kStepped)
    return SteppedToPlain(normalized);
  return mMapping.NormalizedToValue(normalized);
}

float ModuleParam::ToNormalized(float plain) const {
  if (mKind == kIdentity)
    return plain;
  if (mKind == kStepped) {
    const float range = mMax - mMin;
    if (!(range != 0.f))
      return 0.f; // a single step
    return mStep >= 0.f ? (plain - mMin) / range : (mMax - plain) / range;
  }
  return MappingTools::MappedToNormalized(mMapping, plain);
}

void ModuleParam::ToPlainBlock(float* destination, const float* source, uint32_t count) const {
  const uint32_t vectorCount = count & ~3u;
  if (mKind == kIdentity) {
    if (destination != source && count > 0)
      std::memmove(destination, source, count * sizeof(float));
    return;
  }
  if (mKind == kStepped) {
    const float range = mMax - mMin;
    const __m128 stepCount = _mm_set1_ps(mStepCount);
    const __m128 absStep = _mm_set1_ps(std::fabs(mStep));
    const __m128 rangeV = _mm_set1_ps(range);
    const __m128 low = _mm_set1_ps(-2147483648.f);
    const __m128 high = _mm_set1_ps(2147483648.f);
    const __m128 one = _mm_set1_ps(1.f);
    const bool rising = mStep >= 0.f;
    const __m128 base = _mm_set1_ps(rising ? mMin : mMax);
    for (uint32_t i = 0; i < vectorCount; i += 4) {
      const __m128 product = _mm_mul_ps(_mm_loadu_ps(source + i), stepCount);
      const __m128 ordered = _mm_cmpord_ps(product, product);
      const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(product, low), _mm_cmplt_ps(product, high));
      __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(product));
      truncated = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, product), one));
      __m128 k = _mm_or_ps(_mm_and_ps(inRange, truncated), _mm_andnot_ps(inRange, product));
      k = _mm_and_ps(k, ordered);
      const __m128 offset = _mm_min_ps(_mm_mul_ps(k, absStep), rangeV); // NaN gives the range
      _mm_storeu_ps(destination + i, rising ? _mm_add_ps(base, offset) : _mm_sub_ps(base, offset));
    }
    for (uint32_t i = vectorCount; i < count; ++i)
      destination[i] = SteppedToPlain(source[i]);
    return;
  }

  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.f);
  const bool reversed = mMapping.IsReversed();
  for (uint32_t i = 0; i < vectorCount; i += 4) {
    __m128 x = _mm_loadu_ps(source + i);
    if (reversed)
      x = _mm_sub_ps(one, x);
    x = _mm_min_ps(_mm_max_ps(x, zero), one); // max(x, 0) gives 0 for NaN
    _mm_storeu_ps(destination + i, x);
  }
  for (uint32_t i = vectorCount; i < count; ++i)
    destination[i] = ClampUnit(reversed ? 1.f - source[i] : source[i]);
  mMapping.GetCurrent()->MapBlock(destination, count);
  if (!mMapping.HasPlainOutput()) {
    const float min = mMapping.GetMin();
    const __m128 minV = _mm_set1_ps(min);
    const __m128 span = _mm_set1_ps(mMapping.GetMax() - min);
    for (uint32_t i = 0; i < vectorCount; i += 4)
      _mm_storeu_ps(destination + i, _mm_add_ps(minV, _mm_mul_ps(_mm_loadu_ps(destination + i), span)));
    for (uint32_t i = vectorCount; i < count; ++i)
      destination[i] = min + destination[i] * (mMapping.GetMax() - min);
  }
}

float ModuleParam::GetModulated(float offset) { return ToPlain(ClampUnit(GetNormalized() + offset)); }

float ModuleParam::GetModulatedNormalized(const ProcessContext& context, uint32_t input) {
  const float* channel = ActiveModulationInput(context, input);
  return channel != nullptr ? ClampUnit(GetNormalized() + channel[0]) : GetNormalized();
}

void ModuleParam::FillModulated(const ProcessContext& context, uint32_t input, float* destination) {
  const uint32_t frames = context.mNbFrames;
  const float* channel = ActiveModulationInput(context, input);
  if (channel == nullptr) {
    const float plain = GetPlain();
    FillConstant(destination, frames, &plain);
    return;
  }
  const float normalized = GetNormalized();
  const __m128 base = _mm_set1_ps(normalized);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.f);
  const uint32_t vectorCount = frames & ~3u;
  for (uint32_t i = 0; i < vectorCount; i += 4) {
    const __m128 x = _mm_add_ps(base, _mm_loadu_ps(channel + i));
    _mm_storeu_ps(destination + i, _mm_min_ps(_mm_max_ps(x, zero), one));
  }
  for (uint32_t i = vectorCount; i < frames; ++i)
    destination[i] = ClampUnit(normalized + channel[i]);
  ToPlainBlock(destination, destination, frames);
}

bool WriteNormalized(ModuleParam& param, uint8_t& changed, bool& anyChanged, float normalized) {
  if (!std::isfinite(normalized))
    return false;
  RaiseIfDifferent(param.GetNormalized(), normalized, changed, anyChanged);
  param.SetNormalized(normalized);
  return true;
}

bool WritePlain(ModuleParam& param, uint8_t& changed, bool& anyChanged, float plain) {
  if (!std::isfinite(plain))
    return false;
  RaiseIfDifferent(param.GetPlain(), plain, changed, anyChanged);
  param.SetPlain(plain);
  return true;
}

void RaiseAllFlags(std::span<uint8_t> changed, bool& anyChanged) {
  std::fill(changed.begin(), changed.end(), uint8_t{1});
  anyChanged = true;
}

void SetAllFlags(std::span<uint8_t> changed, bool& anyChanged, bool value) {
  if (!anyChanged && !value)
    return;
  std::fill(changed.begin(), changed.end(), static_cast<uint8_t>(value ? 1 : 0));
  anyChanged = value;
}

} // namespace Norvane::dsp
