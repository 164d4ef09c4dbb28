#include "basictools/perf/PerfLoggerConf.h"

#include "tests/basictools/perf/PerfTestSupport.h"

#include <cmath>

namespace Norvane {
namespace {

using Test::CoutCapture;

class PerfLoggerConfTest : public Test::PerfTest {};

TEST_F(PerfLoggerConfTest, EnvironmentWinsOverConfFile) {
  PerfLoggerConf conf;
  ParseConf("PERF_LOGGER 0\nPERF_LOGGER_COLOR 0\n", conf);
  EXPECT_FALSE(conf.mPerfLogger);
  EXPECT_FALSE(conf.mPerfLoggerColor);

  setenv("PERF_LOGGER", "1", 1);
  setenv("PERF_LOGGER_COLOR", "", 1); // set but empty still wins: colours stay on
  PerfLoggerConf fromEnvironment;
  ParseConf("PERF_LOGGER 0\nPERF_LOGGER_COLOR 0\n", fromEnvironment);
  EXPECT_TRUE(fromEnvironment.mPerfLogger);
  EXPECT_TRUE(fromEnvironment.mPerfLoggerColor);
}

TEST_F(PerfLoggerConfTest, OnlyExactlyOneSwitchesTheLoggerOn) {
  for (const char* value : {"yes", "true", "01", "1 ", ""}) {
    setenv("PERF_LOGGER", value, 1);
    PerfLoggerConf conf;
    ParseConf("", conf);
    EXPECT_FALSE(conf.mPerfLogger) << '"' << value << '"';
  }
  unsetenv("PERF_LOGGER");
  PerfLoggerConf unset;
  ParseConf("", unset);
  EXPECT_FALSE(unset.mPerfLogger);
}

TEST_F(PerfLoggerConfTest, KeyValueReaderRules) {
  const std::string path = mTemp.Write("log.conf", "# PERF_LOGGER 1\n"
                                                   "// PERF_COMMENTED 1\n"
                                                   "timing info PERF_AFTER_CATEGORY 1\n"
                                                   "PERF 1\n"
                                                   "PERF_HISTO \"Audio process  # 2\" trailing\n"
                                                   "  PERF_HISTO_MIN\t 5ms#comment\n"
                                                   "PERF_HISTO_MAX 7ms/comment\n"
                                                   "PERF_HISTO_CHARSET Ascii\tother\n"
                                                   "PERF_OPEN \"no closing quote\r\n"
                                                   "PERF_WINDOWS 3\r\n"
                                                   "PERF_LOGGER 0\n"
                                                   "PERF_LOGGER 1\n"
                                                   "PERF_EMPTY\n");
  const StringTable table = PerfLoggerConf::ReadKeyValues(path);
  const StringTable expected = {
      {"PERF_HISTO", "Audio process  # 2"},
      {"PERF_HISTO_MIN", "5ms"},
      {"PERF_HISTO_MAX", "7ms"},
      {"PERF_HISTO_CHARSET", "Ascii"},
      {"PERF_OPEN", "no closing quote"},
      {"PERF_WINDOWS", "3"},
      {"PERF_LOGGER", "1"},
      {"PERF_EMPTY", ""},
  };
  EXPECT_EQ(table, expected);
  EXPECT_TRUE(PerfLoggerConf::ReadKeyValues(mTemp / "missing.conf").empty());
}

TEST_F(PerfLoggerConfTest, HistogramBounds) {
  struct Case {
    const char* min;
    const char* max;
    const char* printed;
    float minLoad, maxLoad;
    int64_t minNs, maxNs;
  };
  const Case cases[] = {
      {"0%", "2ms", "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.\n", 0.0f, 1.0f, 0,
       1'000'000},
      {"1.5ms", "3ms", "", 0.0f, 1.0f, 1'000'000, 3'000'000},
      {"50%", "50%", "", 0.5f, 0.5f, 0, 1'000'000},
      {"20%", "80%", "", 0.2f, 0.8f, 0, 1'000'000},
      {"250us", "2s", "", 0.0f, 1.0f, 250'000, 2'000'000'000},
      {"7", "9ns",
       "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.\n", 0.0f,
       1.0f, 0, 9},
      {"10ns", "5%",
       "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.\n", 0.0f,
       1.0f, 10, 1'000'000},
      {"1e19ns", "1e10s",
       "PerfLogger error: 1e+19ns is too big for a measure duration.\n"
       "PerfLogger error: 1e+10s is too big for a measure duration.\n",
       0.0f, 1.0f, 0, 1'000'000},
      {"nan%", "5%", "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX must be finite numbers.\n", 0.0f, 1.0f, 0,
       1'000'000},
  };
  for (const Case& c : cases) {
    PerfLoggerConf conf;
    const std::string printed =
        ParseConf(std::string("PERF_HISTO probe\nPERF_HISTO_MIN ") + c.min + "\nPERF_HISTO_MAX " + c.max + "\n", conf);
    SCOPED_TRACE(std::string(c.min) + " .. " + c.max);
    EXPECT_EQ(printed, c.printed);
    EXPECT_FLOAT_EQ(conf.mHisto.mMinLoad, c.minLoad);
    EXPECT_FLOAT_EQ(conf.mHisto.mMaxLoad, c.maxLoad);
    EXPECT_EQ(conf.mHisto.mMinDurationNs, c.minNs);
    EXPECT_EQ(conf.mHisto.mMaxDurationNs, c.maxNs);
  }
}

TEST_F(PerfLoggerConfTest, MissingBoundsAreReportedAndDefaulted) {
  PerfLoggerConf conf;
  const std::string printed = ParseConf("PERF_HISTO probe\nPERF_HISTO_MIN 3ms\n", conf);
  EXPECT_EQ(printed, "PerfLogger error: PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.\n");
  EXPECT_EQ(conf.mHisto.mMinDurationNs, 0);
  EXPECT_EQ(conf.mHisto.mMaxDurationNs, 1'000'000);

  // Without PERF_HISTO nothing else is read, and nothing is reported.
  PerfLoggerConf noHistogram;
  EXPECT_EQ(ParseConf("PERF_HISTO_NB_BARS 99\nPERF_HISTO_CHARSET Bogus\n", noHistogram), "");
  EXPECT_EQ(noHistogram.mHisto.mNbBars, 10);
}

TEST_F(PerfLoggerConfTest, CharsetBarsAndHeight) {
  struct Case {
    const char* lines;
    PerfHistoCharset charset;
    int32_t bars, height;
    const char* printed;
  };
  const Case cases[] = {
      {"", PerfHistoCharset::FillBlock, 10, 4, ""},
      {"PERF_HISTO_CHARSET Shaded\nPERF_HISTO_NB_BARS 20\nPERF_HISTO_HEIGHT 1\n", PerfHistoCharset::Shaded, 20, 1, ""},
      {"PERF_HISTO_CHARSET Ascii\nPERF_HISTO_NB_BARS 3x\n", PerfHistoCharset::Ascii, 3, 4, ""},
      {"PERF_HISTO_CHARSET Blocks\n", PerfHistoCharset::FillBlock, 10, 4,
       "PerfLogger error: unknown PERF_HISTO_CHARSET : Blocks\n"},
      {"PERF_HISTO_NB_BARS 25\n", PerfHistoCharset::FillBlock, 20, 4,
       "PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20, 25 is replaced by 20.\n"},
      {"PERF_HISTO_NB_BARS none\n", PerfHistoCharset::FillBlock, 1, 4,
       "PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20, 0 is replaced by 1.\n"},
      {"PERF_HISTO_HEIGHT 0\n", PerfHistoCharset::FillBlock, 10, 1,
       "PerfLogger error: PERF_HISTO_HEIGHT must be 1 or more, 0 is replaced by 1.\n"},
      {"PERF_HISTO_HEIGHT -3\n", PerfHistoCharset::FillBlock, 10, 1,
       "PerfLogger error: PERF_HISTO_HEIGHT must be 1 or more, -3 is replaced by 1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    PerfLoggerConf conf;
    const std::string printed =
        ParseConf(std::string("PERF_HISTO p\nPERF_HISTO_MIN 0us\nPERF_HISTO_MAX 9us\n") + c.lines, conf);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(conf.mHisto.mCharset, c.charset);
    EXPECT_EQ(conf.mHisto.mNbBars, c.bars);
    EXPECT_EQ(conf.mHisto.mHeight, c.height);
  }
}

TEST_F(PerfLoggerConfTest, ParseDurationUnits) {
  CoutCapture capture;
  EXPECT_EQ(PerfLoggerConf::ParseDuration(12.9, "ns"), 12);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(3, "us"), 3'000);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(1.5, "ms"), 1'000'000);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(9, "s"), 9'000'000'000);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(-2, "us"), -2'000);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(1, "min"), std::nullopt);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(1, "MS"), std::nullopt);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(9.2e18, "ns"), 9'200'000'000'000'000'000);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(9.3e9, "s"), std::nullopt); // fits as a number, not once scaled
  EXPECT_EQ(PerfLoggerConf::ParseDuration(-1e30, "ns"), std::nullopt);
  EXPECT_EQ(PerfLoggerConf::ParseDuration(std::nan(""), "ns"), std::nullopt);
}

} // namespace
} // namespace Norvane
