#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

#include <vector>

namespace Norvane::MappingTools {

// Linear interpolation in a strictly increasing table of plain values, spread evenly over the
// travel. Created once and shared by pointer; positions outside 0..1 are held at the ends.
class TablePotardMapping : public IPotardMappingCustom {
public:
  // Throws std::invalid_argument for an empty, not strictly increasing or not finite table.
  explicit TablePotardMapping(std::vector<float> table);

  float Map(float position) const override;
  // A value above the last entry gives a position above 1.
  float Unmap(float value) const override;
  float GetCurveParameter() const override { return 0.f; }
  float GetUpperParameter() const override { return 0.f; }
  void MapBlock(float* values, uint32_t count) const override;
  bool HasPlainOutput() const override { return true; }
  float GetMinValue() const override { return mTable.front(); }
  float GetMaxValue() const override { return mTable.back(); }

private:
  // The entries, then the last one once more: the zero-width step that position 1 lands on.
  std::vector<float> mTable;
};

} // namespace Norvane::MappingTools
