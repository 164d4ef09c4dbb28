#include "jucenorvanelib/src/performance/TimingRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Norvane::JuceNorvaneLib::Performance {
namespace {

struct Numbered {
  uint64_t number = 0;
  uint64_t check = 0; // torn or stale slots show as a mismatch
};

TEST(TimingRingTest, HoldsAtMost4096RecordsAndFreesSlotsWhenDrained) {
  auto ring = std::make_unique<TimingRing<Numbered>>();
  for (uint64_t i = 0; i < 4096; ++i)
    ASSERT_TRUE(ring->Push({i, ~i})) << i;
  EXPECT_EQ(ring->Size(), 4096u);
  EXPECT_FALSE(ring->Push({4096, ~4096ull}));

  std::vector<uint64_t> drained;
  EXPECT_EQ(ring->Drain([&](const Numbered& r) { drained.push_back(r.number); }), 4096u);
  ASSERT_EQ(drained.size(), 4096u);
  EXPECT_EQ(drained.front(), 0u);
  EXPECT_EQ(drained.back(), 4095u); // the refused record is not in it
  EXPECT_EQ(ring->Size(), 0u);

  // Across the wrap: the indices now sit at 4096.
  for (uint64_t i = 0; i < 10; ++i)
    EXPECT_TRUE(ring->Push({i, ~i}));
  drained.clear();
  EXPECT_EQ(ring->Drain([&](const Numbered& r) { drained.push_back(r.number); }), 10u);
  EXPECT_EQ(drained, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ring->Drain([](const Numbered&) {}), 0u);
}

TEST(TimingRingTest, RecordsPassBetweenThreadsOnceEachInOrder) {
  constexpr uint64_t kRecords = 100'000;
  auto ring = std::make_unique<TimingRing<Numbered>>();
  std::atomic<bool> producerDone{false};
  std::thread producer([&] {
    for (uint64_t i = 0; i < kRecords;) {
      if (ring->Push({i, ~i}))
        ++i;
      else
        std::this_thread::yield();
    }
    producerDone = true;
  });

  uint64_t expected = 0;
  uint64_t faults = 0;
  auto consume = [&](const Numbered& r) {
    faults += r.number != expected || r.check != ~r.number;
    expected = r.number + 1;
  };
  while (!producerDone) {
    if (ring->Drain(consume) == 0)
      std::this_thread::yield();
  }
  producer.join();
  ring->Drain(consume);
  EXPECT_EQ(faults, 0u);
  EXPECT_EQ(expected, kRecords);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Performance
