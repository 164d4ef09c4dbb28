#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Norvane::MappingTools {

// The fraction mappings shaped by one curve parameter: each maps 0..1 onto 0..1.

class LinearPotardMapping : public IPotardMapping {
public:
  float Map(float position) const override { return position; }
  float Unmap(float value) const override { return value; }
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float*, uint32_t) const override {}
  bool HasPlainOutput() const override { return false; }
};

class ReversePotardMapping : public IPotardMapping {
public:
  float Map(float position) const override { return 1.f - position; }
  float Unmap(float value) const override { return 1.f - value; }
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }
};

// x^p. An exponent that is not above 0 is kept as 0, the limit of the curve: a step to 1 just
// after position 0.
class PolynomialPotardMapping : public IPotardMapping {
public:
  explicit PolynomialPotardMapping(float exponent);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mExponent; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

protected:
  float mExponent;
};

// 1 - (1 - x)^p, the polynomial mirrored; same exponent rule.
class InvPolynomialPotardMapping : public IPotardMapping {
public:
  explicit InvPolynomialPotardMapping(float exponent);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mExponent; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

protected:
  float mExponent;
};

// (e^(k x) - 1) / (e^k - 1). A curve too close to 0 for single precision behaves as its limit,
// the straight line; a curve beyond +-80 is held there so that e^k stays finite.
// Unmap keeps the logarithm's argument at or above its value at the curve's low end, so that a
// steep falling curve still unmaps its end values to finite positions.
class ExponentialPotardMapping : public IPotardMapping {
public:
  explicit ExponentialPotardMapping(float curve);
  // With a given scale (the fixed constants of the audio-taper curve).
  ExponentialPotardMapping(float curve, float scale);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mCurve; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

protected:
  float LogOf(float argument) const;

  float mCurve;
  float mScale;
  float mLogFloor; // min(1, e^k)
  bool mStraight = false;
};

// The exponential curve on each half, point-symmetric about (0.5, 0.5).
class BipolarExpPotardMapping : public ExponentialPotardMapping {
public:
  explicit BipolarExpPotardMapping(float curve) : ExponentialPotardMapping(curve) {}
  float Map(float position) const override;
  float Unmap(float value) const override;
  void MapBlock(float* values, uint32_t count) const override;
};

// sign(u) |u|^p around the center, u = 2x - 1; same exponent rule as the polynomial.
class BipolarPolynomialPotardMapping : public IPotardMapping {
public:
  explicit BipolarPolynomialPotardMapping(float exponent);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return mExponent; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }

private:
  float mExponent;
};

// A power curve below the center and its mirror above; the center maps to itself.
// The center is held within 0..1 (not a number: 0.5).
class BipolarVariableCenterInvPowPotardMapping : public InvPolynomialPotardMapping {
public:
  BipolarVariableCenterInvPowPotardMapping(float exponent, float center);
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetUpperParameter() const override { return mCenter; }
  void MapBlock(float* values, uint32_t count) const override;

private:
  float mCenter;
};

} // namespace Norvane::MappingTools
