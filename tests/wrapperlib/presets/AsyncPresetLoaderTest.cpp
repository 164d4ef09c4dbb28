#include "PresetManagerTestSupport.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>

namespace Norvane::WrapperLib::Test {
namespace {

// Holds the worker in its first load of a pass until released.
class WorkerGate {
public:
  explicit WorkerGate(AsyncPresetLoader& loader) {
    loader.mBeforeWorkerLoad = [this] {
      std::unique_lock<std::mutex> lock(mMutex);
      mEntered = true;
      mCondition.notify_all();
      mCondition.wait_for(lock, std::chrono::seconds(10), [this] { return mOpen; });
    };
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait_for(lock, std::chrono::seconds(10), [this] { return mEntered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mCondition.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mEntered = false;
  bool mOpen = false;
};

// Opens the gate once the condition holds (or after ten seconds, so a failure cannot hang).
void OpenWhen(WorkerGate& gate, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate.Open();
}

class AsyncPresetLoaderTest : public ::testing::Test {
protected:
  PresetManagerRig mRig;
};

TEST_F(AsyncPresetLoaderTest, RingKeepsTenRequestsWhileTheWorkerIsBusy) {
  WorkerGate gate(mRig.Loader());
  const std::string path = mRig.WritePreset("Init");
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 1));
  gate.WaitEntered();
  for (int i = 0; i < 11; ++i)
    mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 3, 1));
  EXPECT_EQ(mRig.Loader().GetQueuedCount(), 10u);
  gate.Open();
  ASSERT_TRUE(mRig.Settle());
  // Slot 3 is never loaded: only the first request was applied.
  EXPECT_EQ(mRig.mBridge->Applied(), (std::vector<std::string>{"Init@0"}));
}

TEST(AsyncPresetLoaderPassTest, OnePassKeepsTheNewestRequestOfEachSlotInSlotOrder) {
  struct Case {
    const char* mName;
    std::vector<std::pair<const char*, uint32_t>> mQueued;
    std::vector<std::string> mApplied; // after the first load
  };
  const std::vector<Case> cases = {
      {"parts", {{"A", 1}, {"B", 2}, {"C", 1}}, {"C@1", "B@2"}},
      {"whole after parts", {{"A", 1}, {"B", 2}, {"C", 0}}, {"C@0"}},
      {"slot 3", {{"A", 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    PresetManagerRig rig;
    WorkerGate gate(rig.Loader());
    rig.mManager.RequestPresetLoad(PresetManagerRig::Request(rig.WritePreset("First"), 0, 1));
    gate.WaitEntered();
    for (const auto& [name, slot] : c.mQueued)
      rig.mManager.RequestPresetLoad(PresetManagerRig::Request(rig.WritePreset(name), slot, 1));
    gate.Open();
    ASSERT_TRUE(rig.Settle());
    std::vector<std::string> expected{"First@0"};
    expected.insert(expected.end(), c.mApplied.begin(), c.mApplied.end());
    EXPECT_EQ(rig.mBridge->Applied(), expected);
  }
}

TEST_F(AsyncPresetLoaderTest, SynchronousRequestDropsTheQueueAndLoadsOnTheCallersThread) {
  WorkerGate gate(mRig.Loader());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Queued0"), 0, 1));
  gate.WaitEntered();
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Queued1"), 1, 1));
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Queued2"), 2, 1));
  // The held load goes on only once the flush is asked for, whatever the scheduling.
  std::thread opener([this, &gate] { OpenWhen(gate, [this] { return mRig.Loader().IsFlushRequested(); }); });
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Sync"), 0, 0));
  opener.join();
  ASSERT_TRUE(mRig.Settle());
  // The worker's current load gave way to the flush; the queued ones were dropped.
  EXPECT_EQ(mRig.mBridge->Applied(), (std::vector<std::string>{"Sync@0"}));
  EXPECT_EQ(mRig.mBridge->Threads().front(), std::this_thread::get_id());
  EXPECT_EQ(mRig.Loader().GetQueuedCount(), 0u);
}

TEST_F(AsyncPresetLoaderTest, StoppingDuringAPassSkipsItsRemainingEntries) {
  WorkerGate gate(mRig.Loader());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("First"), 0, 1));
  gate.WaitEntered();
  std::thread opener([this, &gate] { OpenWhen(gate, [this] { return mRig.Loader().IsStopRequested(); }); });
  mRig.Loader().Stop();
  opener.join();
  EXPECT_TRUE(mRig.mBridge->Applied().empty());
  EXPECT_FALSE(mRig.Loader().IsBusy());
}

TEST_F(AsyncPresetLoaderTest, StepOneGivesWayToWaitingRequestsStopAndFlush) {
  PresetData preset;
  preset.mId.mName = "Init";
  preset.mId.mPack = "Bank";
  preset.mId.mInstrument = 52;
  WorkerGate gate(mRig.Loader());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("First"), 0, 1));
  gate.WaitEntered();
  // A waiting whole-preset request supersedes any slot; a part request its own slot only.
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Waiting"), 2, 1));
  auto* wrapper = mRig.mManager.GetPresetParamWrapper();
  EXPECT_EQ(mRig.Loader().LoadPresetStep1(preset, PresetManagerRig::Request("x", 2, 1), wrapper), 2);
  EXPECT_EQ(mRig.Loader().LoadPresetStep1(preset, PresetManagerRig::Request("x", 1, 1), wrapper), 0);
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Whole"), 0, 1));
  gate.Open();
  ASSERT_TRUE(mRig.Settle());
  const auto applied = mRig.mBridge->Applied();
  EXPECT_EQ(std::count(applied.begin(), applied.end(), "Init@1"), 1);

  mRig.Loader().Stop();
  EXPECT_EQ(mRig.Loader().LoadPresetStep1(preset, PresetManagerRig::Request("x", 1, 1), wrapper), 2);
  const auto afterStop = mRig.mBridge->Applied();
  EXPECT_EQ(std::count(afterStop.begin(), afterStop.end(), "Init@1"), 1);
}

TEST_F(AsyncPresetLoaderTest, LoadStepsReportTheirMillisecondsByName) {
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 1));
  ASSERT_TRUE(mRig.Settle());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 0));
  std::vector<std::string> names;
  for (const auto& point : mRig.mPerformance.Points()) {
    names.push_back(point.mName);
    EXPECT_EQ(point.mUnit, "ms");
    EXPECT_GE(point.mValue, 0.0f);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Load 'Init' Step 1 Async", "Load 'Init' Step 2",
                                             "Load 'Init' Step 1 Sync", "Load 'Init' Step 2"}));
}

TEST_F(AsyncPresetLoaderTest, WorkerSeesTheIncomingInstrumentOfAPreferredLoad) {
  mRig.mController.mSlotInstruments = {52, 0, 0};
  mRig.mController.mIncomingSlotInstruments = {60, 0, 0};
  std::vector<std::string> keys;
  mRig.mBridge->mOnApply = [&] { keys.push_back(mRig.mManager.GetSlotInstrumentKey(0)); };
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 1));
  ASSERT_TRUE(mRig.Settle());
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 2));
  ASSERT_TRUE(mRig.Settle());
  mRig.mBridge->mOnApply = nullptr;
  EXPECT_EQ(keys, (std::vector<std::string>{JuceNorvaneLib::GetInstrumentKey(60, true),
                                            JuceNorvaneLib::GetInstrumentKey(52, true)}));
  EXPECT_EQ(mRig.mManager.GetSlotInstrumentKey(0), JuceNorvaneLib::GetInstrumentKey(52, true));
}

TEST_F(AsyncPresetLoaderTest, ResultsReachTheToolbarAndAFailedApplyIsReportedAsFailed) {
  auto browser = std::make_unique<FakeBrowser>();
  FakeBrowser& seen = *browser;
  mRig.mManager.SetBrowserController(std::move(browser));
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 1));
  ASSERT_TRUE(mRig.Settle());
  mRig.mBridge->mApplyResult = false;
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.WritePreset("Init"), 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return seen.mResults.size() == 2; }));
  mRig.mManager.RequestPresetLoad(PresetManagerRig::Request(mRig.mFolder.Path() + "/missing.preset", 0, 1));
  ASSERT_TRUE(PumpUntil([&] { return seen.mResults.size() == 3; }));
  EXPECT_EQ(seen.mResults, (std::vector<int32_t>{0, 1, 1}));
}

TEST_F(AsyncPresetLoaderTest, DestroyingTheManagerJoinsTheNamedWorker) {
  std::string name;
  auto rig = std::make_unique<PresetManagerRig>();
  rig->Loader().mBeforeWorkerLoad = [&name] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
  };
  rig->mManager.RequestPresetLoad(PresetManagerRig::Request(rig->WritePreset("Init"), 0, 1));
  ASSERT_TRUE(rig->Settle());
  EXPECT_EQ(name, "AsyncPresetLoad");
  rig.reset(); // joins: a hang or a use after free fails here
}

// Mixed requests from the message thread with slow random applies: everything settles, nothing
// waits for ever, and no browser is needed.
TEST(AsyncPresetLoaderStressTest, MixedRequestsSettleWithoutABrowser) {
  PresetManagerRig rig;
  std::vector<std::string> paths;
  for (const char* name : {"A", "B", "C", "D"})
    paths.push_back(rig.WritePreset(name));
  std::mt19937 random(7);
  rig.mBridge->mOnApply = [] {
    thread_local std::mt19937 local(11);
    std::this_thread::sleep_for(std::chrono::microseconds(local() % 300));
  };
  std::atomic<bool> finished{false};
  std::thread watchdog([&finished] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!finished && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) {
      std::fprintf(stderr, "stress test hung\n");
      std::abort();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    const uint32_t kind = random() % 10;
    const std::string& path = paths[random() % paths.size()];
    if (kind == 0)
      rig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, 0, 0));
    else
      rig.mManager.RequestPresetLoad(PresetManagerRig::Request(path, kind % 3, 1));
    if (i % 8 == 0)
      Pump(1);
  }
  const bool settled = rig.Settle();
  finished = true;
  watchdog.join();
  EXPECT_TRUE(settled);
  EXPECT_FALSE(rig.mManager.IsLoadPending());
  EXPECT_FALSE(rig.mManager.IsStep2Running());
}

} // namespace
} // namespace Norvane::WrapperLib::Test
