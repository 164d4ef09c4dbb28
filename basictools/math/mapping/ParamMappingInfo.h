#pragma once

#include "basictools/math/mapping/ParamMapping.h"

namespace Norvane::MappingTools {

// The value mapping of one parameter: its mapping, plain range, display precisions and
// reversal. Read-only once built (replaced only as a whole), so the audio and UI threads may
// convert through the same record at once.
class ParamMappingInfo {
public:
  // Linear over 0..1.
  ParamMappingInfo() noexcept;
  // The mapping of a mapping type with its curve parameter (and second parameter); type 0
  // forces the range to 0..1. Throws CException as the mapping factory does.
  ParamMappingInfo(float min, float max, uint32_t type, float curve, float upper = 0.5f);
  // An already built mapping (for instance a shared custom one).
  ParamMappingInfo(float min, float max, const ParamMapping& mapping) noexcept;

  ParamMappingInfo(const ParamMappingInfo& other) noexcept;
  ParamMappingInfo(ParamMappingInfo&& other) noexcept;
  ParamMappingInfo& operator=(const ParamMappingInfo& other) noexcept;
  // The source is left linear (with its own range).
  ParamMappingInfo& operator=(ParamMappingInfo&& other) noexcept;
  ~ParamMappingInfo() = default;

  // Points `current` at the held mapping and caches its plain-output answer.
  void UpdateCurrentMapping() noexcept;

  // Position (0..1, reversed when asked) to value.
  float NormalizedToValue(float position) const;

  const IPotardMapping* GetCurrent() const { return mCurrent; }
  const ParamMapping& GetMapping() const { return mMapping; }
  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }
  int32_t GetPrecision() const { return mPrecision; }
  int32_t GetFinePrecision() const { return mFinePrecision; }
  bool HasPlainOutput() const { return mPlainOutput; }
  bool IsReversed() const { return mReversed; }

  // Decimal places of the value texts; -1 chooses them from the magnitude.
  void SetPrecisions(int32_t precision, int32_t finePrecision) {
    mPrecision = precision;
    mFinePrecision = finePrecision;
  }
  void SetReversed(bool reversed) { mReversed = reversed; }

private:
  void CopyFrom(const ParamMappingInfo& other) noexcept;

  const IPotardMapping* mCurrent = nullptr;
  ParamMapping mMapping;
  float mMin = 0.f;
  float mMax = 1.f;
  int32_t mPrecision = -1;
  int32_t mFinePrecision = -1;
  bool mPlainOutput = false;
  bool mReversed = false;
};

// Value to position (0..1, reversed when asked); values outside the range are held at its ends.
float MappedToNormalized(const ParamMappingInfo& info, float value);

} // namespace Norvane::MappingTools
