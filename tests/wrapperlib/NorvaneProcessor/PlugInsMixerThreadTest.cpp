#include "tests/wrapperlib/NorvaneProcessor/PlugInsMixerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

using T = TransitionRecord;

class PlugInsMixerThreadTest : public ::testing::Test {
protected:
  ::Norvane::Test::ScopedConsoleLog mLog{kMixerLogConf};
};

TEST_F(PlugInsMixerThreadTest, ActivationStartsAndJoinsTheWorker) {
  {
    MixerFixture f(3);
    f.mMixer->SetActive(false);
    EXPECT_FALSE(f.mMixer->HasWorkerThread());
    f.mMixer->SetActive(true);
    EXPECT_TRUE(f.mMixer->HasWorkerThread());
    f.mMixer->SetActive(true);
    EXPECT_TRUE(f.mMixer->IsActive());
    f.mTransition.mParallel = true;
    EXPECT_TRUE(f.RunBlocks(3));
    EXPECT_TRUE(f.mMixer->IsRunnerActive(2));

    f.mMixer->SetActive(false);
    EXPECT_FALSE(f.mMixer->HasWorkerThread());
    EXPECT_FALSE(f.mMixer->IsActive());
    for (int32_t runner = 0; runner < PlugInsMixer::kRunnerCount; ++runner)
      EXPECT_FALSE(f.mMixer->IsRunnerActive(runner)) << runner;
    for (uint32_t slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(f.mPlugIns->GetSlotBusy(slot), PlugInsManager::kSlotFree);
      EXPECT_EQ(f.mPlugIns->GetPreviousSlotBusy(slot), PlugInsManager::kSlotFree);
    }
    f.mMixer->SetActive(false);

    // Blocks go on serially while inactive; then a second activation gets a new worker.
    EXPECT_TRUE(f.Run());
    f.mMixer->SetActive(true);
    EXPECT_TRUE(f.RunBlocks(2));
  } // destroyed while active: the worker is joined
}

TEST_F(PlugInsMixerThreadTest, SlotTwoRunsOnTheWorkerAfterSlotOneWhenParallel) {
  MixerFixture f(3);
  f.mMixer->SetActive(true);
  auto& first = f.Record(f.Current(1));
  auto& second = f.Record(f.Current(2));
  auto& main = f.Record(f.Current(0));
  const int64_t audioThread = gettid();
  for (const bool parallel : {true, false, true}) {
    f.mTransition.mParallel = parallel;
    ASSERT_TRUE(f.RunBlocks(2, 256));
    EXPECT_EQ(first.mThreadId, audioThread);
    EXPECT_EQ(main.mThreadId, audioThread);
    if (parallel)
      EXPECT_NE(second.mThreadId, audioThread);
    else
      EXPECT_EQ(second.mThreadId, audioThread);
    EXPECT_LT(first.mEndSequence, second.mStartSequence) << "runner 1 is done before runner 2 starts";
    EXPECT_LT(second.mEndSequence, main.mStartSequence) << "slot 0 runs on the parts' outputs";
  }

  // Without an engine in slot 1 nothing is handed over.
  f.mTransition.mParallel = true;
  ASSERT_TRUE(f.mPlugIns->TryHoldSlot(1));
  ASSERT_TRUE(f.RunBlocks(2, 256));
  EXPECT_EQ(second.mThreadId, audioThread);
  f.mPlugIns->ReleaseHeldSlot(1);
  f.mMixer->SetActive(false);
}

// The controller's claim from another thread waits for the running block, and the blocks after
// it skip the slot; a slot whose claim is pending reports neither ready nor active.
TEST_F(PlugInsMixerThreadTest, ControllerClaimWaitsForTheRunningBlock) {
  MixerFixture f(3);
  f.mMixer->SetActive(true);
  f.mTransition.mParallel = true;
  auto& part = f.Record(f.Current(2));
  std::atomic<bool> stop{false};
  std::atomic<int64_t> blocks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      f.mMixer->Process(f.mHost.Block(128), f.mTransition);
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 5)
    std::this_thread::yield();
  ASSERT_TRUE(f.mPlugIns->SetSlotBusy(true, 2));
  EXPECT_EQ(f.mPlugIns->GetSlotBusy(2), PlugInsManager::kSlotHeld);
  const int64_t seen = blocks.load();
  while (blocks.load() < seen + 2)
    std::this_thread::yield();
  stop.store(true);
  audio.join();
  const int32_t processed = part.mNbProcess;
  EXPECT_TRUE(f.RunBlocks(3));
  EXPECT_EQ(part.mNbProcess, processed);
  EXPECT_FALSE(f.mMixer->IsRunnerActive(2));

  // Another thread waits for slot 1 with its waiting flag up while the test holds it.
  ASSERT_TRUE(f.mPlugIns->TryHoldSlot(1));
  std::thread controller([&] { f.mPlugIns->SetSlotBusy(true, 1); });
  while (!f.mPlugIns->IsSlotWaiting(1))
    std::this_thread::yield();
  f.mTransition.mKind = T::kSwitchAtFirstNote;
  f.mTransition.mSlotState[1] = T::kWaiting;
  f.mProbe->mHasActivity = true;
  f.Run();
  EXPECT_EQ(f.mTransition.mSlotReady[1], 0);
  EXPECT_EQ(f.mTransition.mSlotActivity[1], 0);
  f.mPlugIns->ReleaseHeldSlot(1);
  controller.join();
  f.mPlugIns->SetSlotBusy(false, 1);
  f.mPlugIns->SetSlotBusy(false, 2);
  f.mProbe->mHasActivity = false;
  f.mMixer->SetActive(false);
}

TEST_F(PlugInsMixerThreadTest, EngineFailureOnTheWorkerDoesNotStallTheAudioThread) {
  MixerFixture f(3);
  f.mMixer->SetActive(true);
  f.mTransition.mParallel = true;
  f.Current(2)->GetProcessor()->SetParameter(1, 1.0f); // its blocks throw
  EXPECT_TRUE(f.RunBlocks(3, 256));
  int failures = 0;
  for (const auto& line : mLog.Capture().Lines())
    failures += line.find("PlugInsMixer : an engine failed on the worker thread") != std::string::npos;
  EXPECT_EQ(failures, 1);
  f.Current(2)->GetProcessor()->SetParameter(1, 0.0f);
  EXPECT_TRUE(f.RunBlocks(2, 256));
  f.mMixer->SetActive(false);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
