#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Norvane::MappingTools {

// The fixed response curves, without creation parameters. Map and Unmap give 0 for a value
// that is not a number.

// Envelope times: linear interpolation in a 21-point table.
class EnveloppeTimeMapping : public IPotardMapping {
public:
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }
};

// Mixer times: linear interpolation in a 10-point table.
class MixerTimeMapping : public IPotardMapping {
public:
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }
};

// Meter scale: Unmap places a level (in units of -60 dB) on the meter's broken-line scale;
// Map only distinguishes full scale.
class VuMeterMapping : public IPotardMapping {
public:
  float Map(float position) const override;
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return false; }
};

} // namespace Norvane::MappingTools
