#include "basictools/CTiming.h"

#include "basictools/Log.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace Norvane {
namespace {

int64_t sFakeNowNs = 0;
int64_t FakeClock() { return sFakeNowNs; }

class CTimingTest : public ::testing::Test {
protected:
  void SetUp() override {
    sFakeNowNs = 5'000'000'000;
    CTiming::SetClockForTests(&FakeClock);
  }
  void TearDown() override { CTiming::SetClockForTests(nullptr); }

  // Lines written while a probe named Load lives 12.7 ms, with the given threshold for "timing".
  static std::vector<std::string> TimeLoad(const std::string& threshold) {
    ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ntiming " + threshold + "\n");
    {
      CTiming timing("Load", LogInfo, "timing");
      sFakeNowNs += 12'700'000;
    }
    return log.Capture().Lines();
  }
};

TEST_F(CTimingTest, LogsWholeMillisecondsWhenTheCategoryPasses) {
  for (const char* threshold : {"info", "debug"}) {
    const auto lines = TimeLoad(threshold);
    ASSERT_EQ(lines.size(), 1u) << threshold;
    EXPECT_NE(lines[0].find("| timing      | info    | Load : 12 ms\n"), std::string::npos) << lines[0];
  }
  for (const char* threshold : {"notice", "error"})
    EXPECT_TRUE(TimeLoad(threshold).empty()) << threshold;
}

TEST_F(CTimingTest, FirstElapsedQueryStopsTheClock) {
  CTiming timing("Step", LogInfo, "timing");
  sFakeNowNs += 3'999'999;
  EXPECT_EQ(timing.GetElapsed(), 3);
  sFakeNowNs += 50'000'000;
  EXPECT_EQ(timing.GetElapsed(), 3);
  EXPECT_EQ(timing.GetUnit(), "ms");
}

TEST_F(CTimingTest, SteadyClockByDefault) {
  CTiming::SetClockForTests(nullptr);
  const int64_t first = CTiming::Now();
  EXPECT_GT(first, 0);
  EXPECT_GE(CTiming::Now(), first);
}

} // namespace
} // namespace Norvane
