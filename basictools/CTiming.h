#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane {

// Scoped timing probe: logs, when it is destroyed, how long it lived as "name : 12 ms" in its
// category and level (callers use "timing" at info).
class CTiming {
public:
  // Nanoseconds of a monotonic clock.
  using ClockFunction = int64_t (*)();

  CTiming(std::string name, int level, std::string_view category);
  virtual ~CTiming();
  CTiming(const CTiming&) = delete;
  CTiming& operator=(const CTiming&) = delete;

  // Milliseconds (or microseconds when the unit flag is off) since creation; the first call
  // stops the clock.
  int64_t GetElapsed();
  virtual std::string GetUnit() const;

  // The steady clock unless a test replaced it; nullptr restores the steady clock.
  static int64_t Now();
  static void SetClockForTests(ClockFunction clock);

private:
  std::string mName;
  std::string mCategory;
  int mLevel;
  bool mUnitMilliseconds = true;
  int64_t mStartNs;
  int64_t mStopNs = 0;
};

} // namespace Norvane
