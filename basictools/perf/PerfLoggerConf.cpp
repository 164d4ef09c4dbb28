#include "basictools/perf/PerfLoggerConf.h"

#include "basictools/Resources.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>

namespace Norvane {

namespace {

constexpr const char* kErrorPrefix = "PerfLogger error: ";

// The C library's atoi without its undefined behaviour on overflow: blanks, a sign, digits up
// to the first non-digit; out-of-range values saturate.
int32_t AtoiValue(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// strtod on the leading number; the rest of the text is the unit.
double SplitNumberAndUnit(const std::string& text, std::string& unit) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  unit.assign(end);
  return value;
}

bool FileOpens(const std::string& path) {
  std::ifstream file(path);
  return file.is_open();
}

} // namespace

StringTable PerfLoggerConf::ReadKeyValues(const std::string& path) {
  StringTable table;
  std::ifstream file(path);
  if (!file.is_open())
    return table;

  std::string word;
  while (file >> word) {
    std::string rest;
    std::getline(file, rest);
    if (word.size() <= 4 || word[0] == '#' || word[0] == '/' || word.rfind("PERF_", 0) != 0)
      continue; // the rest of the line was skipped with it

    // Windows line ends: the carriage return is not part of the value.
    if (!rest.empty() && rest.back() == '\r')
      rest.pop_back();
    const size_t start = rest.find_first_not_of(" \t");
    rest.erase(0, start == std::string::npos ? rest.size() : start);

    std::string value;
    if (!rest.empty() && rest[0] == '"') {
      const size_t close = rest.find('"', 1);
      value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      value = rest.substr(0, rest.find_first_of(" \t#/"));
    }
    table[word] = value;
  }
  return table;
}

void PerfLoggerConf::Parse(const StringTable& table) {
  auto valueOf = [&table](const char* key) -> std::string {
    if (const char* env = std::getenv(key))
      return env;
    const auto found = table.find(key);
    return found == table.end() ? std::string() : found->second;
  };

  mPerfLogger = valueOf("PERF_LOGGER") == "1";
  mPerfLoggerColor = valueOf("PERF_LOGGER_COLOR") != "0";

  mPerfHisto = valueOf("PERF_HISTO");
  if (mPerfHisto.empty())
    return;

  const std::string height = valueOf("PERF_HISTO_HEIGHT");
  const std::string bars = valueOf("PERF_HISTO_NB_BARS");
  mHisto.mHeight = height.empty() ? 4 : AtoiValue(height);
  mHisto.mNbBars = bars.empty() ? 10 : AtoiValue(bars);
  // The counters hold 20 bars plus the two outside counts, and the row count divides the
  // largest count: anything else would index past the counters or divide by zero.
  if (mHisto.mNbBars < 1 || mHisto.mNbBars > kMaxBars) {
    const int32_t clamped = mHisto.mNbBars < 1 ? 1 : kMaxBars;
    std::cout << kErrorPrefix << "PERF_HISTO_NB_BARS must be between 1 and " << kMaxBars << ", " << mHisto.mNbBars
              << " is replaced by " << clamped << "." << std::endl;
    mHisto.mNbBars = clamped;
  }
  if (mHisto.mHeight < 1) {
    std::cout << kErrorPrefix << "PERF_HISTO_HEIGHT must be 1 or more, " << mHisto.mHeight << " is replaced by 1."
              << std::endl;
    mHisto.mHeight = 1;
  }

  const std::string charset = valueOf("PERF_HISTO_CHARSET");
  if (charset.empty() || charset == "FillBlock") {
    mHisto.mCharset = PerfHistoCharset::FillBlock;
  } else if (charset == "Shaded") {
    mHisto.mCharset = PerfHistoCharset::Shaded;
  } else if (charset == "Ascii") {
    mHisto.mCharset = PerfHistoCharset::Ascii;
  } else {
    std::cout << kErrorPrefix << "unknown PERF_HISTO_CHARSET : " << charset << std::endl;
    mHisto.mCharset = PerfHistoCharset::FillBlock;
  }

  const std::string minText = valueOf("PERF_HISTO_MIN");
  const std::string maxText = valueOf("PERF_HISTO_MAX");
  if (minText.empty() || maxText.empty()) {
    std::cout << kErrorPrefix << "PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty."
              << std::endl;
    mHisto.mMinLoad = 0.0f;
    mHisto.mMaxLoad = 1.0f;
    mHisto.mMinDurationNs = 0;
    mHisto.mMaxDurationNs = 1'000'000;
    return;
  }

  std::string minUnit;
  std::string maxUnit;
  double minValue = SplitNumberAndUnit(minText, minUnit);
  double maxValue = SplitNumberAndUnit(maxText, maxUnit);

  if (minUnit == "%") {
    if (maxUnit != "%") {
      std::cout << kErrorPrefix << "PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit." << std::endl;
      maxValue = 100.0;
    }
    // A NaN or infinite bound would make every bar index meaningless.
    if (!std::isfinite(minValue) || !std::isfinite(maxValue)) {
      std::cout << kErrorPrefix << "PERF_HISTO_MIN and PERF_HISTO_MAX must be finite numbers." << std::endl;
      minValue = 0.0;
      maxValue = 100.0;
    }
    mHisto.mMinLoad = static_cast<float>(minValue / 100.0);
    mHisto.mMaxLoad = static_cast<float>(maxValue / 100.0);
    return;
  }

  mHisto.mMinDurationNs = ParseDuration(minValue, minUnit).value_or(0);
  mHisto.mMaxDurationNs = ParseDuration(maxValue, maxUnit).value_or(1'000'000);
}

std::optional<int64_t> PerfLoggerConf::ParseDuration(double value, const std::string& unit) {
  constexpr double kLimit = 9223372036854775808.0; // 2^63
  auto tooBig = [&] {
    std::cout << kErrorPrefix << value << unit << " is too big for a measure duration." << std::endl;
    return std::nullopt;
  };
  // Also refuses NaN and values far below zero, which do not convert to an integer.
  if (!(std::fabs(value) < kLimit))
    return tooBig();

  int64_t factor = 0;
  if (unit == "ns")
    factor = 1;
  else if (unit == "us")
    factor = 1'000;
  else if (unit == "ms")
    factor = 1'000'000;
  else if (unit == "s")
    factor = 1'000'000'000;
  else {
    std::cout << kErrorPrefix << "PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s."
              << std::endl;
    return std::nullopt;
  }

  const int64_t whole = static_cast<int64_t>(value);
  int64_t result = 0;
  if (__builtin_mul_overflow(whole, factor, &result))
    return tooBig();
  return result;
}

std::string PerfLoggerConf::FindConfFile() {
  std::string found;
  if (Resources::GetInstance()->FindFile("log.conf", found, false) && !found.empty())
    return found;

  const std::string moduleFolder = GetParentFolder(GetDyLibFullPath());
  if (moduleFolder.empty())
    return {};
  const std::string besideModule = moduleFolder + "/log.conf";
  if (FileOpens(besideModule))
    return besideModule;
  const std::string twoAbove = GetParentFolder(GetParentFolder(moduleFolder));
  if (!twoAbove.empty() && FileOpens(twoAbove + "/log.conf"))
    return twoAbove + "/log.conf";
  return {};
}

} // namespace Norvane
