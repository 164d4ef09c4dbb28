#pragma once

#include "basictools/PerfLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

namespace Norvane::Test {

// Collects what std::cout receives while it lives. The text may be read while another thread
// (the reporting thread) writes: the buffer has no put area, so every character goes through
// the locked overrides.
class CoutCapture {
public:
  CoutCapture() : mPrevious(std::cout.rdbuf(&mBuffer)) {}
  ~CoutCapture() { std::cout.rdbuf(mPrevious); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string Text() const { return mBuffer.Text(); }

private:
  class LockedBuffer : public std::streambuf {
  public:
    std::string Text() const {
      std::lock_guard<std::mutex> lock(mMutex);
      return mText;
    }

  protected:
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        std::lock_guard<std::mutex> lock(mMutex);
        mText.push_back(traits_type::to_char_type(c));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      std::lock_guard<std::mutex> lock(mMutex);
      mText.append(text, static_cast<std::size_t>(count));
      return count;
    }

  private:
    mutable std::mutex mMutex;
    std::string mText;
  };

  LockedBuffer mBuffer;
  std::streambuf* mPrevious;
};

// Every test starts without PERF_ variables, reads only the log.conf it writes, and runs no
// reporting thread unless it asks for one.
class PerfTest : public TempDirTest {
protected:
  static constexpr const char* kKeys[] = {"PERF_LOGGER",       "PERF_LOGGER_COLOR",  "PERF_HISTO",
                                          "PERF_HISTO_HEIGHT", "PERF_HISTO_NB_BARS", "PERF_HISTO_CHARSET",
                                          "PERF_HISTO_MIN",    "PERF_HISTO_MAX"};

  void SetUp() override {
    ClearEnvironment();
    PerfLogger::SetConfFileOverride(std::string());
    PerfLogger::SetReportPeriodOverride(0);
  }
  void TearDown() override {
    ClearEnvironment();
    PerfLogger::SetConfFileOverride(std::nullopt);
    PerfLogger::SetReportPeriodOverride(std::nullopt);
  }
  static void ClearEnvironment() {
    for (const char* key : kKeys)
      unsetenv(key);
  }

  // The next logger reads this log.conf.
  void UseConf(const std::string& text) { PerfLogger::SetConfFileOverride(mTemp.Write("log.conf", text)); }

  // Parses a log.conf text (and the environment); returns what was printed.
  std::string ParseConf(const std::string& text, PerfLoggerConf& conf) {
    const std::string path = mTemp.Write("parse.conf", text);
    CoutCapture capture;
    conf.Parse(PerfLoggerConf::ReadKeyValues(path));
    return capture.Text();
  }

  static PerfLogger* Logger() { return CSingleton<PerfLogger>::GetInstance(); }

  static std::string Print(PerfLogger::ProbeSet& set, bool colors, size_t width) {
    std::ostringstream out;
    PerfLogger::PrintStatistics(set, colors, width, out);
    return out.str();
  }
};

} // namespace Norvane::Test
