#include "tests/support/TempDir.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"
#include "wrapperlib/src/presets/PresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::WrapperLib::HostTests {
namespace {

// The value caches of the process-data manager as a mapping file load writes them.
class ProcessCacheValueTest : public ProcessDataManagerFixture {
protected:
  void SetUp() override {
    ProcessDataManagerFixture::SetUp();
    mController.mProcessDataManager = mDataManager.get();
  }
  std::array<SlotValueCache, ProcessDataManager::kCacheSlotCount> Caches() const {
    std::array<SlotValueCache, ProcessDataManager::kCacheSlotCount> caches;
    for (uint32_t slot = 0; slot < caches.size(); ++slot)
      caches[slot] = mDataManager->GetValueCache(slot);
    return caches;
  }
  std::size_t QueuedInput(uint32_t slot) {
    auto& queues = mDataManager->GetQueues(slot);
    return queues.mParamInputQueue.Size() + queues.mSlotParamQueue.Size() + queues.mMessageInputQueue.Size();
  }

  ::Norvane::Test::TempDir mTemp;
};

TEST_F(ProcessCacheValueTest, WritesTheCacheOfTheIdsSlotAndTableWithoutSendingAnything) {
  PresetManager manager(&mController, mTemp.Path());
  manager.SetProcessCacheValue(mGain, 0.25f);
  manager.SetProcessCacheValue(mMidiChannel, 0.75f); // internal: bit 31
  manager.SetProcessCacheValue(mSecondGain, 0.5f);   // slot 1

  EXPECT_EQ(mDataManager->GetValueCache(0).mVst.at(mGain), 0.25f);
  EXPECT_EQ(mDataManager->GetValueCache(0).mInternal.at(mMidiChannel & 0x7FFFFFFFu), 0.75f);
  EXPECT_EQ(mDataManager->GetValueCache(1).mVst.at(mSecondGain % kSlotIdRange), 0.5f);
  // The same local index of the other table and slot stays as it was.
  EXPECT_NE(mDataManager->GetValueCache(1).mVst.at(mGain), 0.25f);

  for (uint32_t slot = 0; slot < ProcessDataManager::kSlotCount; ++slot)
    EXPECT_EQ(QueuedInput(slot), 0u) << slot;
  EXPECT_TRUE(mController.PresetCalls().empty());
  ASSERT_TRUE(RunBlock(0));
  EXPECT_TRUE(Packets().empty());
}

TEST_F(ProcessCacheValueTest, IdsOutsideTheCachesChangeNothingAndAreLogged) {
  PresetManager manager(&mController, mTemp.Path());
  const auto before = Caches();
  const uint32_t vstCount = static_cast<uint32_t>(before[0].mVst.size());
  const uint32_t internalCount = static_cast<uint32_t>(before[0].mInternal.size());
  const uint32_t ids[] = {
      3 * kSlotIdRange,            // no cache for slot 3
      4000 * kSlotIdRange,         // far beyond the slots
      vstCount,                    // one past the host-visible cache
      0x80000000u | internalCount, // one past the internal cache
      kSlotIdRange - 1,            // the last index of slot 0
      0xFFFFFFFFu,
  };
  for (const uint32_t id : ids) {
    manager.SetProcessCacheValue(id, 0.5f);
    EXPECT_TRUE(Log().Contains("parameter " + std::to_string(id) + " ignored")) << id;
  }
  const auto after = Caches();
  for (uint32_t slot = 0; slot < after.size(); ++slot) {
    EXPECT_EQ(after[slot].mVst, before[slot].mVst) << slot;
    EXPECT_EQ(after[slot].mInternal, before[slot].mInternal) << slot;
  }
}

TEST_F(ProcessCacheValueTest, NothingHappensWithoutControllerOrPlugInsManager) {
  const auto before = Caches();
  {
    PresetManager unattached(nullptr, mTemp.Path());
    unattached.SetProcessCacheValue(mGain, 0.125f);
  }
  mController.mProcessDataManager = nullptr;
  PresetManager manager(&mController, mTemp.Path());
  manager.SetProcessCacheValue(mGain, 0.125f);
  EXPECT_EQ(mDataManager->GetValueCache(0).mVst, before[0].mVst);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
