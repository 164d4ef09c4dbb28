// Report formatting of the performance logger: statistics lines and the histogram.
#include "basictools/PerfLogger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string_view>

namespace Norvane {

namespace {

constexpr std::string_view kUnitTexts[] = {"ns", "us", "ms"};

constexpr std::string_view kFillBlock[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                                           "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr std::string_view kShaded[] = {" ", "\u2591", "\u2592", "\u2593", "\u2588"};
constexpr std::string_view kAscii[] = {" ", "_", ".", ":", "!", "|"};

int64_t ToDisplayUnit(int64_t nanoseconds, int32_t unit) {
  for (int32_t step = 0; step < unit; ++step)
    nanoseconds /= 1000;
  return nanoseconds;
}

std::string_view UnitText(int32_t unit) { return kUnitTexts[std::clamp(unit, 0, 2)]; }

// Fixed, one decimal, right-aligned in 4.
std::string Percent(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%4.1f", value);
  return text;
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An odd difference puts its extra blank on the left.
std::string Centred(const std::string& text, size_t width) {
  if (text.size() >= width)
    return text;
  const size_t spare = width - text.size();
  const size_t right = spare / 2;
  return std::string(spare - right, ' ') + text + std::string(right, ' ');
}

std::string PercentLabel(double fraction) { return std::to_string(std::lround(fraction * 100.0)); }

} // namespace

bool PerfLogger::PrintStatistics(ProbeSet& set, bool colors, size_t nameWidth, std::ostream& out) {
  std::lock_guard<std::mutex> lock(set.mMutex);
  const int buffer = 1 - (set.GetCurrentBuffer() & 1);
  const std::string_view unit = UnitText(set.mDisplayUnit);
  const std::string reset = colors ? "\x1b[0m" : "";

  std::ostringstream text;
  bool printed = false;
  for (size_t i = 0; i < set.mProbeCount; ++i) {
    const ProbeSet::Stats& record = set.mStats[buffer][i];
    const std::string& name = set.mProbes[i].mName;
    if (record.mLoadMode.load(std::memory_order_relaxed)) {
      const uint32_t measures = record.mMeasures.load(std::memory_order_relaxed);
      if (measures == 0)
        continue;
      const double maxPercent = record.mMaxLoad.load(std::memory_order_relaxed) * 100.0;
      const double avgPercent = record.mTotalLoad.load(std::memory_order_relaxed) / measures * 100.0;
      const double minPercent = record.mMinLoad.load(std::memory_order_relaxed) * 100.0;
      std::string colour;
      if (colors) {
        if (maxPercent >= 100.0)
          colour = "\x1b[1;31m";
        else if (maxPercent >= 40.0)
          colour = "\x1b[1;33m";
        else if (maxPercent >= 10.0)
          colour = "\x1b[1;32m";
      }
      text << colour << std::left << std::setw(static_cast<int>(nameWidth)) << name << reset
           << "| Avg: " << Percent(avgPercent) << "%, Min: " << Percent(minPercent) << "%, Max: " << colour
           << Percent(maxPercent) << reset << "%. >100%: " << record.mCount.load(std::memory_order_relaxed)
           << ", N: " << measures << ".\n";
    } else {
      const uint32_t count = record.mCount.load(std::memory_order_relaxed);
      if (count == 0)
        continue;
      const int64_t average = record.mTotalNs.load(std::memory_order_relaxed) / count;
      text << std::left << std::setw(static_cast<int>(nameWidth)) << name
           << "| Avg: " << ToDisplayUnit(average, set.mDisplayUnit) << unit
           << ", Min: " << ToDisplayUnit(record.mMinNs.load(std::memory_order_relaxed), set.mDisplayUnit) << unit
           << ", Max: " << ToDisplayUnit(record.mMaxNs.load(std::memory_order_relaxed), set.mDisplayUnit) << unit
           << ", N: " << count << ".\n";
    }
    printed = true;
  }

  if (set.mHistogramOn && static_cast<size_t>(set.mHistogramProbe) < set.mProbeCount) {
    const bool loadMode =
        set.mStats[buffer][static_cast<size_t>(set.mHistogramProbe)].mLoadMode.load(std::memory_order_relaxed);
    printed = set.PrintHistogram(text, buffer, loadMode) || printed;
  }
  out << text.str();
  return printed;
}

bool PerfLogger::ProbeSet::PrintHistogram(std::ostream& out, int buffer, bool loadMode) const {
  const std::string_view* symbols = kFillBlock;
  int64_t symbolCount = std::size(kFillBlock);
  if (mHisto.mCharset == PerfHistoCharset::Shaded) {
    symbols = kShaded;
    symbolCount = std::size(kShaded);
  } else if (mHisto.mCharset == PerfHistoCharset::Ascii) {
    symbols = kAscii;
    symbolCount = std::size(kAscii);
  }

  const auto& counters = mHistogram[buffer & 1];
  int64_t largest = 0;
  for (const auto& counter : counters)
    largest = std::max<int64_t>(largest, counter.load(std::memory_order_relaxed));
  if (largest == 0)
    return false;

  const int32_t bars = std::clamp(mHisto.mNbBars, 1, PerfLoggerConf::kMaxBars);
  const std::string& name = mProbes[static_cast<size_t>(mHistogramProbe)].mName;
  if (!name.empty())
    out << name << ":\n";

  const int64_t rows = std::min<int64_t>(largest, std::max(mHisto.mHeight, 1));
  const int64_t perRow = largest / rows;

  std::string unit;
  std::string lowerLabel;
  std::string upperLabel;
  if (loadMode) {
    unit = "%";
    lowerLabel = PercentLabel(mHisto.mMinLoad);
    upperLabel = PercentLabel(mHisto.mMaxLoad);
  } else {
    unit = UnitText(mDisplayUnit);
    lowerLabel = std::to_string(ToDisplayUnit(mHisto.mMinDurationNs, mDisplayUnit));
    upperLabel = std::to_string(ToDisplayUnit(mHisto.mMaxDurationNs, mDisplayUnit));
  }
  const size_t barWidth = std::max(lowerLabel.size(), upperLabel.size());
  const std::string largestText = std::to_string(largest);
  const size_t labelWidth = std::max(largestText.size() + 1, unit.size() + 2);

  auto cell = [&](int counter, int64_t row) {
    const int64_t count = counters[static_cast<size_t>(counter)].load(std::memory_order_relaxed);
    const int64_t above = count - row * perRow;
    int64_t symbol = 0;
    if (above <= 0)
      symbol = 0;
    else if (above < perRow)
      symbol = std::max<int64_t>(symbolCount * above / perRow, row == 0 ? 1 : 0);
    else
      symbol = symbolCount - 1;
    std::string text;
    for (size_t k = 0; k < barWidth; ++k)
      text += symbols[symbol];
    return text;
  };

  for (int64_t row = rows - 1; row >= 0; --row) {
    out << RightAligned(row == rows - 1 ? largestText + "|" : std::string("|"), labelWidth);
    out << cell(kBelowCounter, row);
    for (int32_t bar = 0; bar < bars; ++bar)
      out << " " << cell(bar, row);
    out << " " << cell(kAboveCounter, row) << "|\n";
  }

  const std::string halfBar((barWidth + 1) / 2, ' ');
  out << RightAligned(unit + " |", labelWidth) << halfBar << (barWidth % 2 == 0 ? " " : "");
  for (int32_t bar = 0; bar < bars; ++bar) {
    std::string label;
    if (loadMode) {
      const double lower = mHisto.mMinLoad;
      const double upper = mHisto.mMaxLoad;
      label = PercentLabel((upper - lower) * bar / bars + lower);
    } else {
      const __int128 lower = mHisto.mMinDurationNs;
      const __int128 upper = mHisto.mMaxDurationNs;
      const auto edge = static_cast<int64_t>(lower + (upper - lower) * bar / bars);
      label = std::to_string(ToDisplayUnit(edge, mDisplayUnit));
    }
    out << Centred(label, barWidth) << " ";
  }
  out << Centred(upperLabel, barWidth) << halfBar << "|\n";
  return true;
}

} // namespace Norvane
