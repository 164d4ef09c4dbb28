#include "basictools/PerfLogger.h"

#include "tests/basictools/perf/PerfTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Norvane {
namespace {

using Test::CoutCapture;
using Probes = PerfLogger::ProbeSetPtr;

const std::string kYellow = "\x1b[1;33m";
const std::string kReset = "\x1b[0m";

class PerfLoggerTest : public Test::PerfTest {
protected:
  void SetUp() override {
    PerfTest::SetUp();
    setenv("PERF_LOGGER", "1", 1);
  }

  // The reporting thread's first step, then its print of the retired buffer, for one set.
  static std::string Report(PerfLogger::ProbeSet& set, bool colors = false, size_t width = 0) {
    Logger()->RetireCurrentBuffer();
    return Print(set, colors, width);
  }

  static int CurrentBuffer(const PerfLogger::ProbeSet& set) { return set.GetCurrentBuffer(); }
};

// Whether a thread of this process carries the name.
bool ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string text;
    std::getline(comm, text);
    if (text == name)
      return true;
  }
  return false;
}

// Polls until the condition holds; the deadline only bounds a failure.
template <typename Condition> bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return condition();
}

TEST_F(PerfLoggerTest, DurationLinesInMicroseconds) {
  Probes set = PerfLogger::CreateProbeSet({"Audio", "Idle", "Mixer"});
  for (int64_t ns : {250'000, 100'999, 399'600})
    set->AddMeasure(0, ns);
  set->AddMeasure(2, 7'000);
  set->AddMeasure(7, 1); // not a probe: ignored

  const std::string expected = "Audio   | Avg: 250us, Min: 100us, Max: 399us, N: 3.\n"
                               "Mixer   | Avg: 7us, Min: 7us, Max: 7us, N: 1.\n";
  Logger()->RetireCurrentBuffer();
  EXPECT_EQ(Print(*set, false, 8), expected);
  EXPECT_EQ(Print(*set, true, 8), expected); // duration lines have no colours
}

TEST_F(PerfLoggerTest, LoadLinesAndColours) {
  Probes set = PerfLogger::CreateProbeSet({"Load"});
  set->SetReferencePeriod(0, 1000);
  for (int64_t ns : {400, 200, 300})
    set->AddMeasure(0, ns);
  Logger()->RetireCurrentBuffer();
  EXPECT_EQ(Print(*set, true, 6), kYellow + "Load  " + kReset + "| Avg: 30.0%, Min: 20.0%, Max: " + kYellow + "40.0" +
                                      kReset + "%. >100%: 0, N: 3.\n");
  EXPECT_EQ(Print(*set, false, 6), "Load  | Avg: 30.0%, Min: 20.0%, Max: 40.0%. >100%: 0, N: 3.\n");

  struct Case {
    int64_t measure;
    std::string colour;
  };
  const Case cases[] = {{400, kYellow}, {100, "\x1b[1;32m"}, {1000, "\x1b[1;31m"}, {99, ""}, {5, ""}};
  for (const Case& c : cases) {
    set->AddMeasure(0, c.measure);
    const std::string line = Report(*set, true, 4);
    SCOPED_TRACE(line);
    // The resets are written with colours on, whatever the level; below 10 % there is no colour.
    EXPECT_EQ(line.rfind(c.colour + "Load" + kReset + "| Avg: ", 0), 0u);
    if (c.colour.empty()) {
      EXPECT_EQ(line.find("\x1b[1;"), std::string::npos);
    }
  }
}

TEST_F(PerfLoggerTest, OverPeriodStartsAboveThePeriod) {
  Probes set = PerfLogger::CreateProbeSet({"Block"});
  set->SetReferencePeriod(0, 1'000'000);
  set->AddMeasure(0, 1'000'000);
  EXPECT_EQ(Report(*set), "Block| Avg: 100.0%, Min: 100.0%, Max: 100.0%. >100%: 0, N: 1.\n");
  set->AddMeasure(0, 1'000'001);
  EXPECT_EQ(Report(*set), "Block| Avg: 100.0%, Min: 100.0%, Max: 100.0%. >100%: 1, N: 1.\n");
}

TEST_F(PerfLoggerTest, ModeSwitchAndEmptyProbes) {
  Probes set = PerfLogger::CreateProbeSet({"P"});
  std::ostringstream out;
  Logger()->RetireCurrentBuffer();
  EXPECT_FALSE(PerfLogger::PrintStatistics(*set, true, 1, out)); // no measure: nothing at all
  EXPECT_EQ(out.str(), "");

  set->AddMeasure(0, 5'000);
  set->SetReferencePeriod(0, 10'000); // the current record restarts in load mode
  set->AddMeasure(0, 5'000);
  EXPECT_EQ(Report(*set), "P| Avg: 50.0%, Min: 50.0%, Max: 50.0%. >100%: 0, N: 1.\n");
  set->SetReferencePeriod(0, 0);
  set->AddMeasure(0, 5'000);
  EXPECT_EQ(Report(*set), "P| Avg: 5us, Min: 5us, Max: 5us, N: 1.\n");
  EXPECT_EQ(Report(*set), ""); // the next period had no measure
}

TEST_F(PerfLoggerTest, StartStopMeasuresWithTheTimeStampCounter) {
  Probes set = PerfLogger::CreateProbeSet({"Sleep"});
  EXPECT_GT(set->GetMicrosPerTick(), 0.0);
  set->Start(0);
  EXPECT_NE(set->GetProbe(0).mStartTick, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  set->GetProbe(0).mAccumulatedNs = 1'000'000;
  set->Stop(0);
  EXPECT_EQ(set->GetProbe(0).mStartTick, 0);
  EXPECT_EQ(set->GetProbe(0).mAccumulatedNs, 0);
  const auto& stats = set->GetStats(CurrentBuffer(*set), 0);
  EXPECT_EQ(stats.mCount.load(), 1u);
  EXPECT_GE(stats.mMaxNs.load(), 20'000'000);
  EXPECT_LT(stats.mMaxNs.load(), 2'000'000'000);
}

TEST_F(PerfLoggerTest, DisabledSetsNeverCollectAndStartNoThread) {
  PerfLogger::SetReportPeriodOverride(10);
  for (const char* value : std::initializer_list<const char*>{"yes", nullptr}) {
    if (value != nullptr)
      setenv("PERF_LOGGER", value, 1);
    else
      unsetenv("PERF_LOGGER");
    Probes set = PerfLogger::CreateProbeSet({"Audio"});
    EXPECT_FALSE(set->IsEnabled());
    EXPECT_FALSE(Logger()->IsReportingThreadRunning());
    set->GetProbe(0).mStartTick = 42;
    set->AddMeasure(0, 1000);
    EXPECT_EQ(set->GetProbe(0).mStartTick, 0); // the probe is still reset for the client
    EXPECT_EQ(set->GetStats(CurrentBuffer(*set), 0).mCount.load(), 0u);
    EXPECT_EQ(Report(*set), "");
    EXPECT_FALSE(ThreadNamed("PerfLogger"));
  }
}

TEST_F(PerfLoggerTest, ReportingThreadLivesFromFirstSetToLastSet) {
  PerfLogger::SetReportPeriodOverride(15);
  CoutCapture capture;
  {
    Probes first = PerfLogger::CreateProbeSet({"Audio"});
    ASSERT_TRUE(Logger()->IsReportingThreadRunning());
    EXPECT_TRUE(WaitFor([] { return ThreadNamed("PerfLogger"); }));
    {
      Probes second = PerfLogger::CreateProbeSet({"Worker"});
      EXPECT_TRUE(Logger()->IsReportingThreadRunning());
    }
    // Measures keep landing in the current buffer; the thread reports the retired one, once a
    // whole period of measures has gone by (however late the thread is scheduled).
    const std::string line = "Audio| Avg: 3us, Min: 3us, Max: 3us, N: ";
    EXPECT_TRUE(WaitFor([&] {
      first->AddMeasure(0, 3'000);
      return capture.Text().find(line) != std::string::npos;
    })) << capture.Text();
    EXPECT_TRUE(CSingleton<PerfLogger>::HasInstance());
  }
  // The last set's end destroyed the logger and joined its thread. A joined thread may still be
  // listed for a moment while the system reaps it.
  EXPECT_FALSE(CSingleton<PerfLogger>::HasInstance());
  EXPECT_TRUE(WaitFor([] { return !ThreadNamed("PerfLogger"); }));
}

TEST_F(PerfLoggerTest, ConfFileAndEnvironmentReachTheSets) {
  unsetenv("PERF_LOGGER");
  UseConf("PERF_LOGGER 0\nPERF_HISTO Load\nPERF_HISTO_MIN 50%\nPERF_HISTO_MAX 50%\n");
  {
    Probes off = PerfLogger::CreateProbeSet({"Audio", "Load"});
    EXPECT_FALSE(off->IsEnabled());
    EXPECT_TRUE(off->IsHistogramOn());
    EXPECT_EQ(off->GetHistogramProbe(), 1);
    // Equal bounds widen to one period.
    EXPECT_FLOAT_EQ(off->GetHistogramSettings().mMinLoad, 0.5f);
    EXPECT_FLOAT_EQ(off->GetHistogramSettings().mMaxLoad, 1.5f);
  }
  setenv("PERF_LOGGER", "1", 1);
  Probes on = PerfLogger::CreateProbeSet({"Audio"});
  EXPECT_TRUE(on->IsEnabled());
  EXPECT_FALSE(on->IsHistogramOn()); // no probe of that name in this set
}

TEST_F(PerfLoggerTest, HistogramCountersAtTheBounds) {
  UseConf("PERF_HISTO H\nPERF_HISTO_NB_BARS 4\nPERF_HISTO_MIN 100us\nPERF_HISTO_MAX 500us\n");
  Probes set = PerfLogger::CreateProbeSet({"H"});
  const int buffer = CurrentBuffer(*set);
  struct Case {
    int64_t measure;
    int counter;
  };
  const Case durations[] = {{99'999, 21}, {100'000, 0},  {199'999, 0}, {200'000, 1},
                            {499'999, 3}, {500'000, 20}, {-5, 21},     {INT64_MAX, 20}};
  for (const Case& c : durations) {
    const uint32_t before = set->GetHistogramCount(buffer, c.counter);
    set->AddMeasure(0, c.measure);
    EXPECT_EQ(set->GetHistogramCount(buffer, c.counter), before + 1) << c.measure;
  }

  // Load mode: 10 % to 50 % of the period, in 4 bars of 10 %.
  PerfLogger::SetConfFileOverride(
      mTemp.Write("load.conf", "PERF_HISTO L\nPERF_HISTO_NB_BARS 4\nPERF_HISTO_MIN 10%\nPERF_HISTO_MAX 50%\n"));
  set.reset();
  Probes loads = PerfLogger::CreateProbeSet({"L"});
  loads->SetReferencePeriod(0, 1000);
  const int loadBuffer = CurrentBuffer(*loads);
  const Case fractions[] = {{99, 21}, {100, 0}, {250, 1}, {499, 3}, {500, 20}, {2000, 20}};
  for (const Case& c : fractions) {
    const uint32_t before = loads->GetHistogramCount(loadBuffer, c.counter);
    loads->AddMeasure(0, c.measure);
    EXPECT_EQ(loads->GetHistogramCount(loadBuffer, c.counter), before + 1) << c.measure;
  }
}

TEST_F(PerfLoggerTest, AsciiHistogramMatchesHandDrawing) {
  UseConf("PERF_HISTO Hist\nPERF_HISTO_NB_BARS 4\nPERF_HISTO_HEIGHT 2\nPERF_HISTO_CHARSET Ascii\n"
          "PERF_HISTO_MIN 100us\nPERF_HISTO_MAX 500us\n");
  Probes set = PerfLogger::CreateProbeSet({"Hist"});
  std::ostringstream out;
  Logger()->RetireCurrentBuffer();
  EXPECT_FALSE(PerfLogger::PrintStatistics(*set, false, 4, out)); // all counters 0: not even the name
  EXPECT_EQ(out.str(), "");

  // Counters: below 2, bars 14 9 1 4, above 0. Largest 14 over 2 rows: 7 per row.
  const std::pair<int64_t, int> measures[] = {{50'000, 2}, {150'000, 14}, {250'000, 9}, {350'000, 1}, {450'000, 4}};
  for (const auto& [ns, count] : measures)
    for (int i = 0; i < count; ++i)
      set->AddMeasure(0, ns);
  const std::string expected = "Hist| Avg: 220us, Min: 50us, Max: 450us, N: 30.\n"
                               "Hist:\n"
                               " 14|    ||| ___            |\n"
                               "   |___ ||| ||| ___ :::    |\n"
                               "us |  100 200 300 400 500  |\n";
  EXPECT_EQ(Report(*set, false, 4), expected);
}

TEST_F(PerfLoggerTest, OutOfRangeBarsAndHeightAreClamped) {
  UseConf("PERF_HISTO H\nPERF_HISTO_NB_BARS 25\nPERF_HISTO_HEIGHT 0\nPERF_HISTO_MIN 0us\nPERF_HISTO_MAX 20us\n");
  std::string printed;
  Probes set;
  {
    CoutCapture capture;
    set = PerfLogger::CreateProbeSet({"H"});
    printed = capture.Text();
  }
  EXPECT_EQ(printed, "PerfLogger error: PERF_HISTO_NB_BARS must be between 1 and 20, 25 is replaced by 20.\n"
                     "PerfLogger error: PERF_HISTO_HEIGHT must be 1 or more, 0 is replaced by 1.\n");
  EXPECT_EQ(set->GetHistogramSettings().mNbBars, 20);
  EXPECT_EQ(set->GetHistogramSettings().mHeight, 1);

  // One measure per bar, six at or above the bound: every counter is in range, one row of FillBlock.
  for (int64_t us = 0; us <= 25; ++us)
    set->AddMeasure(0, us * 1000);
  const std::string report = Report(*set, false, 1);
  std::vector<std::string> lines;
  std::istringstream text(report);
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << report; // statistics, name, one row, axis
  EXPECT_EQ(lines[1], "H:");
  std::string row = "  6|  "; // below the bound: none
  for (int bar = 0; bar < 20; ++bar)
    row += " \u2581\u2581"; // one of six per row: the lowest block
  row += " \u2588\u2588|";  // six: full
  EXPECT_EQ(lines[2], row);
}

TEST_F(PerfLoggerTest, AddMeasureAllocatesNothing) {
  UseConf("PERF_HISTO Audio\nPERF_HISTO_NB_BARS 20\nPERF_HISTO_MIN 0%\nPERF_HISTO_MAX 100%\n");
  Probes set = PerfLogger::CreateProbeSet({"Audio", "Duration"});
  set->SetReferencePeriod(0, 1'000'000);
  ::Norvane::Test::AllocationScope scope;
  for (int64_t i = 0; i < 100'000; ++i) {
    set->AddMeasure(0, (i * 7919) % 1'500'000);
    set->AddMeasure(1, i);
  }
  EXPECT_EQ(scope.Count(), 0);
  const auto& stats = set->GetStats(CurrentBuffer(*set), 0);
  EXPECT_EQ(stats.mMeasures.load(), 100'000u);
  uint32_t histogramTotal = 0;
  for (int counter = 0; counter < PerfLogger::kHistogramCounters; ++counter)
    histogramTotal += set->GetHistogramCount(CurrentBuffer(*set), counter);
  EXPECT_EQ(histogramTotal, 100'000u);
}

} // namespace
} // namespace Norvane
