#include "basictools/math/mapping/ParamMappingInfo.h"

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <cmath>

namespace Norvane::MappingTools {

namespace {

// 0..1; not a number gives 0.
float ClampUnit(float x) { return x > 0.f ? std::min(x, 1.f) : 0.f; }

} // namespace

ParamMappingInfo::ParamMappingInfo() noexcept { UpdateCurrentMapping(); }

ParamMappingInfo::ParamMappingInfo(float min, float max, uint32_t type, float curve, float upper)
    : mMapping(PotardMappingUtils::CreateMapping(type, curve, upper)), mMin(min), mMax(max) {
  UpdateCurrentMapping();
  if (type == 0) {
    mMin = 0.f;
    mMax = 1.f;
  }
}

ParamMappingInfo::ParamMappingInfo(float min, float max, const ParamMapping& mapping) noexcept
    : mMapping(mapping), mMin(min), mMax(max) {
  UpdateCurrentMapping();
}

ParamMappingInfo::ParamMappingInfo(const ParamMappingInfo& other) noexcept { CopyFrom(other); }

ParamMappingInfo::ParamMappingInfo(ParamMappingInfo&& other) noexcept {
  CopyFrom(other);
  other.mMapping.Reset();
  other.UpdateCurrentMapping();
}

ParamMappingInfo& ParamMappingInfo::operator=(const ParamMappingInfo& other) noexcept {
  if (this != &other)
    CopyFrom(other);
  return *this;
}

ParamMappingInfo& ParamMappingInfo::operator=(ParamMappingInfo&& other) noexcept {
  if (this != &other) {
    CopyFrom(other);
    other.mMapping.Reset();
    other.UpdateCurrentMapping();
  }
  return *this;
}

void ParamMappingInfo::CopyFrom(const ParamMappingInfo& other) noexcept {
  CopyMappingVariant(mMapping, other.mMapping);
  UpdateCurrentMapping();
  mMin = other.mMin;
  mMax = other.mMax;
  mPrecision = other.mPrecision;
  mFinePrecision = other.mFinePrecision;
  mReversed = other.mReversed;
}

void ParamMappingInfo::UpdateCurrentMapping() noexcept {
  mCurrent = mMapping.Get();
  mPlainOutput = mCurrent->HasPlainOutput();
}

float ParamMappingInfo::NormalizedToValue(float position) const {
  if (mReversed)
    position = 1.f - position;
  const float y = mCurrent->Map(ClampUnit(position));
  return mPlainOutput ? y : mMin + y * (mMax - mMin);
}

float MappedToNormalized(const ParamMappingInfo& info, float value) {
  float x = value;
  if (!info.HasPlainOutput()) {
    const float min = info.GetMin();
    const float max = info.GetMax();
    const float low = std::min(min, max);
    const float high = std::max(min, max);
    const float v = value >= low ? std::min(value, high) : low; // not a number: the lower bound
    x = max == min ? 0.f : (v - min) / (max - min);
  }
  float y = info.GetCurrent()->Unmap(x);
  if (info.IsReversed())
    y = 1.f - y;
  return ClampUnit(y);
}

} // namespace Norvane::MappingTools
