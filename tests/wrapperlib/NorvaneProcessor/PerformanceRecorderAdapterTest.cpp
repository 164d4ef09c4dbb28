// A processor's asynchronous load time reaches the performance manager as a named data point.
#include "wrapperlib/src/NorvaneProcessor/PerformanceRecorderAdapter.h"
#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

using JuceNorvaneLib::Performance::PerformanceManagerImpl;

std::unique_ptr<PerformanceManagerImpl> Manager() {
  PerformanceManagerImpl::Environment environment;
  environment.drainedByWorker = false;
  return std::make_unique<PerformanceManagerImpl>(std::move(environment));
}

class PerformanceRecorderAdapterTest : public TestProcessorFixture {};

TEST_F(PerformanceRecorderAdapterTest, AsyncLoadDurationBecomesANamedDataPoint) {
  auto manager = Manager();
  PerformanceRecorderAdapter adapter(manager.get());
  Open();
  mHandler = std::make_unique<PlugInHandler>("Engine", 0, mFactories.mProcessorFactory.get(), &adapter);
  ASSERT_TRUE(mHandler->Initialize(false));
  int64_t now = 5'000'000'000;
  mHandler->SetClock([&now] { return now; });

  for (const auto& [active, advanceMs] : std::vector<std::pair<bool, int64_t>>{{true, 0}, {false, 250}}) {
    now += advanceMs * 1'000'000;
    mProbe->mHasActivity = active;
    mHandler->PollResourceActivity();
  }
  std::array<char, 2> unit{};
  float value = 0.0f;
  ASSERT_TRUE(manager->GetNamedDataPoint("Engine: async load duration", &unit, &value));
  EXPECT_EQ(value, 250.0f);
  EXPECT_EQ(unit, (std::array<char, 2>{'m', 's'}));
}

TEST(PerformanceRecorderAdapterNoManagerTest, RecordsNothingWithoutAManager) {
  PerformanceRecorderAdapter adapter(nullptr);
  adapter.RecordValue("Engine: async load duration", 1.0f, "ms"); // must not crash
  auto manager = Manager();
  PerformanceRecorderAdapter(manager.get()).RecordValue("Preload engine Vocoder", 12.0f, "ms");
  EXPECT_EQ(manager->FindNamedDataPoint("Preload engine Vocoder")->value, 12.0f);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
