#include "jucenorvanelib/src/performance/ProcessMemory.h"
#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib::Performance {
namespace {

using ProcessMemoryTest = Norvane::Test::TempDirTest;

TEST_F(ProcessMemoryTest, StatusFileLines) {
  struct Case {
    const char* what;
    std::string text;
    bool known;
    MemoryUsage usage;
  };
  const std::vector<Case> cases = {
      {"both",
       "Name:\tlumi\nVmPeak:\t  900 kB\nVmHWM:\t  320000 kB\nVmRSS:\t  195312 kB\nThreads:\t4\n",
       true,
       {195312ull * 1024, 320000ull * 1024}},
      {"no peak", "VmRSS:\t  195312 kB\n", false, {}},
      {"no resident set", "VmHWM:\t  195312 kB\n", false, {}},
      {"not a number", "VmHWM:\t  many kB\nVmRSS:\t  1 kB\n", false, {}},
      {"no unit", "VmHWM:\t  5\nVmRSS:\t  1 kB\n", false, {}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    MemoryUsage usage{7, 7};
    EXPECT_EQ(ReadMemoryUsage(mTemp.Write("status", c.text), usage), c.known) << c.what;
    EXPECT_EQ(usage.workingSet, c.usage.workingSet) << c.what;
    EXPECT_EQ(usage.peakWorkingSet, c.usage.peakWorkingSet) << c.what;
  }
  MemoryUsage usage{7, 7};
  EXPECT_FALSE(ReadMemoryUsage(mTemp / "no-such-file", usage));
  EXPECT_EQ(usage.workingSet + usage.peakWorkingSet, 0u);
}

TEST_F(ProcessMemoryTest, ThisProcess) {
  PerformanceManagerImpl::Environment environment;
  environment.drainedByWorker = false;
  PerformanceManagerImpl manager(std::move(environment));
  MemoryUsage usage;
  ASSERT_TRUE(manager.GetMemoryUsage(usage));
  EXPECT_GT(usage.workingSet, 1u << 20);
  EXPECT_GE(usage.peakWorkingSet, usage.workingSet);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Performance
