#pragma once

#include <cstdint>

namespace Norvane::MappingTools {

// Conversion between a parameter's normalised position (0..1) and its shaped value.
// Mappings are immutable once built, so any thread may use one concurrently.
class IPotardMapping {
public:
  virtual ~IPotardMapping() = default;

  // Position to value.
  virtual float Map(float position) const = 0;
  // Value to position.
  virtual float Unmap(float value) const = 0;
  // First creation parameter kept by the mapping (exponent, curve, ratio...); 0 when none.
  virtual float GetCurveParameter() const = 0;
  // Second creation parameter kept by the mapping (center, maximum...); 0 when none.
  virtual float GetUpperParameter() const = 0;
  // Maps a block of positions in place; gives, value by value, what Map gives.
  virtual void MapBlock(float* values, uint32_t count) const = 0;
  // True when Map yields the final plain value, false when it yields a 0..1 fraction of the range.
  virtual bool HasPlainOutput() const = 0;

protected:
  IPotardMapping() = default;
  IPotardMapping(const IPotardMapping&) = default;
  IPotardMapping& operator=(const IPotardMapping&) = default;
};

// A mapping created once and shared by pointer (it is not held inline by ParamMapping).
class IPotardMappingCustom : public IPotardMapping {
public:
  virtual float GetMinValue() const = 0;
  virtual float GetMaxValue() const = 0;
};

// The per-value block form: Map on every value. Every block form must agree with it.
void MapBlockPerValue(const IPotardMapping& mapping, float* values, uint32_t count);

} // namespace Norvane::MappingTools
