#pragma once

#include "basictools/stlutils/StringMaps.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace Norvane {

enum class PerfHistoCharset : int32_t {
  FillBlock = 0,
  Shaded = 1,
  Ascii = 2,
};

// What a probe set copies of the histogram configuration when it is created.
struct PerfHistogramSettings {
  int32_t mNbBars = 10;
  int32_t mHeight = 4;
  int64_t mMinDurationNs = 0;
  int64_t mMaxDurationNs = 1'000'000;
  float mMinLoad = 0.0f; // fractions of the reference period
  float mMaxLoad = 1.0f;
  PerfHistoCharset mCharset = PerfHistoCharset::FillBlock;
};

// The PERF_ settings of the performance logger: read from log.conf, each key overridden by an
// environment variable of the same name. Problems are reported on standard output with a
// "PerfLogger error: " line and fall back to defaults; nothing here stops the plug-in.
class PerfLoggerConf {
public:
  static constexpr int32_t kMaxBars = 20;

  PerfLoggerConf() = default;

  // The PERF_ entries of a log.conf file: key -> value, a later line replacing an earlier one.
  // A file that does not open gives an empty table.
  static StringTable ReadKeyValues(const std::string& path);

  // Applies the table (and the environment, which wins) over the defaults.
  void Parse(const StringTable& table);

  // "1.5", "ms" -> 1,000,000 (the number is cut to an integer first); nothing on a bad unit or
  // a value that does not fit.
  static std::optional<int64_t> ParseDuration(double value, const std::string& unit);

  // log.conf through the resource lookup, else beside this module, else two folders above the
  // module's folder; empty when none exists. Never the process's current folder.
  static std::string FindConfFile();

  bool mPerfLogger = false;
  bool mPerfLoggerColor = true;
  std::string mPerfHisto;
  PerfHistogramSettings mHisto;
  int64_t mReportPeriodMs = 2000;
};

} // namespace Norvane
