#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Norvane::MappingTools {

// Ratios 1/h..1..h: the lower half linear in the reciprocal, the upper half linear.
// A ratio that is not above 0 (or not a number) is kept as 1, which maps every position to 1.
class HarmonicMapping : public IPotardMapping {
public:
  explicit HarmonicMapping(float ratio);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mRatio; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return true; }

private:
  float mRatio;
};

// Three quarters of the travel reach the knee value, the last quarter the rest.
// A knee that is not a number is kept as 0.75 (the straight line).
class PiecewiseLinearPotardMapping : public IPotardMapping {
public:
  explicit PiecewiseLinearPotardMapping(float knee);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mKnee; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

private:
  float mKnee;
};

// The fraction whose value min + (max - min) * fraction runs from max down to min with its
// reciprocal linear in the position. The range must be finite and must not cross 0.
class InversePotardMapping : public IPotardMapping {
public:
  InversePotardMapping(float min, float max);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mMin; }
  float GetUpperParameter() const override { return mMax; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

private:
  float mMin;
  float mInvMax;
  float mMax;
  float mInvMin;
};

// Frequency f0 * 2^(x * n / 12) over a span of n semitones. With a base or span of 0 every
// position maps to the base; Unmap then gives 1 above the base and 0 otherwise.
class SemiToneToFreqMapping : public IPotardMapping {
public:
  SemiToneToFreqMapping(float baseFrequency, float semitones);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mBaseFrequency; }
  float GetUpperParameter() const override { return mSemitones + 1.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return true; }

private:
  float mBaseFrequency;
  float mSemitones;
  float mInvTwelve;
  float mInvBaseFrequency;
  float mInvSemitones;
};

} // namespace Norvane::MappingTools
