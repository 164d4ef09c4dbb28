#include "dsp/LoadTimeTables.h"

#include "platform/mts/MtsLibrary.h"

#include <cmath>

namespace Norvane::dsp {

const std::array<double, 128>& EqualTemperamentPeriods() {
  static const std::array<double, 128> periods = [] {
    std::array<double, 128> table{};
    for (int n = 0; n < 128; ++n)
      table[n] = 1.0 / (440.0 * std::pow(2.0, (n - 69) / 12.0));
    return table;
  }();
  return periods;
}

namespace {
// Prepared while the library loads, before any processor exists: the table, then the
// microtuning library (optional; its binding never throws).
const bool gLoadTimeTablesReady = [] {
  EqualTemperamentPeriods();
  Platform::Mts::Global();
  return true;
}();
} // namespace

} // namespace Norvane::dsp
