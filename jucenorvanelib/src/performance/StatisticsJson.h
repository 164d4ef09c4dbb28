#pragma once

#include "jucenorvanelib/src/performance/PerformanceTypes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::Performance {

// What one statistics dump writes, taken from a manager under its lock.
struct StatisticsSnapshot {
  std::string testName;
  std::string date; // "%Y%m%d-%H%M%S", local time
  bool named = false;
  std::vector<std::pair<std::string, NamedDataPoint>> namedPoints;
  std::optional<MemoryUsage> memory; // none when the system did not tell
  bool audio = false;
  std::vector<AudioTiming> audioRecords; // oldest first
  bool render = false;
  std::vector<OpenGLContextStatistics> renderRecords; // oldest first
};

// The statistics file's text. The layout is fixed (two spaces per level, data points joined by
// a comma at the start of the next one's line); names and units are escaped JSON strings and a
// number that is not finite is written as null, so that the file always parses.
std::string FormatStatisticsJson(const StatisticsSnapshot& snapshot);

} // namespace Norvane::JuceNorvaneLib::Performance
