#include "wrapperlib/src/NorvaneProcessor/SpscRing.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <type_traits>

namespace Norvane::WrapperLib {
namespace {

TEST(SpscRingTest, HoldsCapacityEntriesAndAFullPushChangesNothing) {
  SpscRing<int32_t, 4> ring;
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(ring.Push(i));
  EXPECT_FALSE(ring.Push(99));
  EXPECT_EQ(ring.Size(), 4u);
  int32_t value = -1;
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(value, i); // 99 never entered
  }
  EXPECT_FALSE(ring.Pop(value));
  // Wrapping around keeps the order.
  for (int32_t round = 0; round < 3; ++round) {
    EXPECT_TRUE(ring.Push(round));
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(value, round);
  }
  EXPECT_TRUE(ring.IsEmpty());
}

TEST(SpscRingTest, QueueCapacitiesOfTheManager) {
  using Queues = ProcessDataManager::SlotQueues;
  EXPECT_EQ(decltype(Queues::mMessageInputQueue)::kCapacity, 4096u);
  EXPECT_EQ(decltype(Queues::mParamInputQueue)::kCapacity, 16384u);
  EXPECT_EQ(decltype(Queues::mSlotParamQueue)::kCapacity, 1792u);
  EXPECT_EQ(decltype(Queues::mMidiInputQueue)::kCapacity, 1024u);
  EXPECT_EQ(decltype(Queues::mMidiTransferQueue)::kCapacity, 1024u);
  EXPECT_EQ(decltype(Queues::mMessageOutputQueue)::kCapacity, 512u);
  EXPECT_EQ(sizeof(Queues::mOutputArena), 40961u);
  EXPECT_EQ(decltype(Queues::mParamOutputQueue)::kCapacity, 4096u);
  EXPECT_EQ(decltype(Queues::mDataReturnQueue)::kCapacity, 4096u);
  // Producer and consumer indices never share a cache line.
  SpscRing<int32_t, 8> ring;
  const auto* base = reinterpret_cast<const char*>(&ring);
  EXPECT_GE(sizeof(ring), 128u + 9 * sizeof(int32_t));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 64, 0u);
}

TEST(SpscRingTest, TwoThreadsPassAMillionItemsWithoutLossDuplicateOrReordering) {
  constexpr uint64_t kItems = 1000000;
  auto ring = std::make_unique<SpscRing<uint64_t, 1024>>();
  std::thread producer([&] {
    for (uint64_t i = 0; i < kItems;)
      if (ring->Push(i))
        ++i;
      else
        std::this_thread::yield();
  });
  uint64_t expected = 0;
  uint64_t value = 0;
  bool ordered = true;
  while (expected < kItems) {
    if (!ring->Pop(value)) {
      std::this_thread::yield();
      continue;
    }
    ordered = ordered && value == expected;
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_FALSE(ring->Pop(value));
}

} // namespace
} // namespace Norvane::WrapperLib
