// The start-up's decision, the update on its worker thread, its stop, its failure, and two
// instances sharing one database file.

#include "tests/jucenorvanelib/PresetBrowser/PresetControllerTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using ::Norvane::Test::ScopedConsoleLog;

// A one-shot gate between the test and the worker.
class Gate {
public:
  void Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mCondition.notify_all();
  }
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mCondition.wait_for(lock, timeout, [this] { return mOpen; });
  }

private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mOpen = false;
};

// What the worker saw and did, kept outside the controller so that it outlives it.
struct WorkerLog {
  Gate mStarted; // after the clean-up of missing presets
  Gate mRelease; // the worker waits for it at that point when asked to
  bool mHold = false;
  std::atomic<bool> mEnded{false};
  std::atomic<int> mFolderSteps{0};
  bool mStopAfterFirstFolder = false;
  bool mThrowAtEnd = false;
  std::string mStatusDuringRun;
  std::string mFile;
};

class HookedController : public PresetBrowserController {
public:
  HookedController(const std::string& file, IPresetManager* manager, WorkerLog& log)
      : PresetBrowserController(file, manager, {"Lumitone"}), mLog(log) {}
  ~HookedController() override { StopDatabaseUpdate(); }

  void OnScanStep(int step) override {
    if (step == 6) {
      mLog.mStatusDuringRun = Scalar(mLog.mFile, "SELECT value FROM Status WHERE name = 'DBUpdate'");
      mLog.mStarted.Open();
      if (mLog.mHold)
        mLog.mRelease.Wait();
    } else if (step == 11) {
      if (++mLog.mFolderSteps == 1 && mLog.mStopAfterFirstFolder)
        RequestStop();
    } else if (step == 17) {
      mLog.mEnded = true;
      if (mLog.mThrowAtEnd)
        throw std::runtime_error("injected");
    }
  }

private:
  WorkerLog& mLog;
};

class WorkerTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    mLog.mFile = mFile;
  }
  void WaitForWorker(PresetBrowserController& controller) {
    for (int i = 0; i < 6000 && controller.IsUpdateRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(controller.IsUpdateRunning());
    ASSERT_TRUE(mLog.mEnded.load() || mLog.mStarted.Wait());
  }
  WorkerLog mLog;
};

// ---------------------------------------------------------------------------------------------
// Start-up decision

class StartUp : public ControllerTest {};

TEST_F(StartUp, TheDBUpdateRowDecidesWhetherThisInstanceUpdates) {
  const uint64_t now = Now();
  const struct {
    const char* mName;
    std::optional<std::pair<std::string, uint64_t>> mRow;
    bool mAsynchronous;
    bool mUpdates;
    int mTimer; // 0: none
    bool mBusy;
  } cases[] = {
      {"no row", std::nullopt, true, true, 1000, true},
      {"fresh claim", std::make_pair("1", now - 30), true, false, 500, true},
      {"stale claim", std::make_pair("1", now - 121), true, true, 1000, true},
      {"recent end, asynchronous", std::make_pair("0", now - 5), true, false, 500, false},
      {"recent end, synchronous", std::make_pair("0", now - 5), false, true, 0, false},
      {"other value", std::make_pair("2", now - 30), true, false, 500, true},
      {"other value, stale", std::make_pair("10", now - 200), true, true, 1000, true},
  };
  for (const auto& entry : cases) {
    std::filesystem::remove(mFile);
    {
      PresetBrowserController controller(mFile, nullptr, {"Lumitone"});
      if (entry.mRow)
        SetStatusRow("DBUpdate", entry.mRow->first, entry.mRow->second);
      controller.Initialize(entry.mAsynchronous);
      const bool worker = controller.HasPendingUpdate();
      EXPECT_EQ(worker || !entry.mAsynchronous, entry.mUpdates) << entry.mName;
      EXPECT_EQ(entry.mTimer != 0, controller.isTimerRunning(PresetBrowserController::kUpdateTimer)) << entry.mName;
      if (entry.mTimer != 0) {
        EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kUpdateTimer), entry.mTimer) << entry.mName;
      }
      if (!worker) {
        EXPECT_EQ(controller.IsDatabaseBusy(), entry.mBusy) << entry.mName;
        EXPECT_EQ(controller.IsUpdateRunning(), entry.mAsynchronous) << entry.mName;
        if (!entry.mUpdates) {
          EXPECT_EQ(Status("DBUpdate"), entry.mRow->first == "0" ? "0" : "1") << entry.mName;
        }
        if (!entry.mAsynchronous) {
          EXPECT_EQ(Status("DBUpdate"), "0") << entry.mName;
        }
      }
    }
  }
}

TEST_F(WorkerTest, AnUpdateClaimsTheRowAndTheTimerCollectsIt) {
  WritePreset("Lumitone/User/B/P");
  CountingPresetManager manager;
  {
    HookedController controller(mFile, &manager, mLog);
    controller.Initialize(true);
    EXPECT_TRUE(controller.IsDatabaseBusy());
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kUpdateTimer), 1000);
    // The timer's first tick collects the update and switches to the slow watch.
    for (int i = 0; i < 100 && controller.HasPendingUpdate(); ++i)
      Pump(100);
    EXPECT_FALSE(controller.HasPendingUpdate());
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kUpdateTimer), 5000);
    EXPECT_FALSE(controller.IsDatabaseBusy());
    EXPECT_FALSE(controller.IsUpdateRunning());
    EXPECT_EQ(manager.mDatabaseUpdated.load(), 1);
  }
  EXPECT_EQ(mLog.mStatusDuringRun, "1");
  EXPECT_EQ(Status("DBUpdate"), "0");
  EXPECT_EQ(Names(), "P");
}

TEST_F(WorkerTest, AStopRequestSkipsTheRemainingFoldersButEndsTheRun) {
  WritePreset("Other/User/B/O1", 10);
  WritePreset("shared/User/B/S1", 11);
  WritePreset("third/User/B/T1", 12);
  WritePreset("Lumitone/User/B/P");
  mTemp.Write("presets/Lumitone/presets.featured.xml", R"(<rootnode><item path="/Lumitone/User/B/P"/></rootnode>)");
  mLog.mStopAfterFirstFolder = true;
  HookedController controller(mFile, nullptr, mLog);
  controller.Initialize(true);
  WaitForWorker(controller);
  EXPECT_EQ(mLog.mFolderSteps.load(), 1);
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Preset_Id WHERE instrument_key != 52"), "1");
  EXPECT_EQ(Scalar(mFile, "SELECT COUNT(*) FROM Featured"), "1");
  EXPECT_EQ(Status("DBUpdate"), "0");
  EXPECT_EQ(Status("UpdateCounter"), "0");
}

TEST_F(WorkerTest, DestroyingTheControllerMidScanWaitsForTheWorker) {
  WritePreset("Lumitone/User/B/P");
  mLog.mHold = true;
  auto controller = std::make_unique<HookedController>(mFile, nullptr, mLog);
  controller->Initialize(true);
  ASSERT_TRUE(mLog.mStarted.Wait());
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mLog.mRelease.Open();
  });
  controller.reset();
  EXPECT_TRUE(mLog.mEnded.load());
  release.join();
  // Stopped before the scan: the run still gave its claim up.
  EXPECT_EQ(Status("DBUpdate"), "0");
}

TEST_F(WorkerTest, TheWorkerClosesItsConnectionOnceAndAFailedRunGivesItsClaimUp) {
  const struct {
    const char* mName;
    bool mThrow;
    bool mThroughTimer;
  } cases[] = {{"normal run", false, true}, {"failed run, timer", true, true}, {"failed run, browser", true, false}};
  for (const auto& entry : cases) {
    std::filesystem::remove(mFile);
    WorkerLog log;
    log.mFile = mFile;
    log.mThrowAtEnd = entry.mThrow;
    CountingPresetManager manager;
    HookedController controller(mFile, &manager, log);
    Database& database = controller.GetModel().GetDatabase();
    auto closes = std::make_shared<std::atomic<int>>(0);
    database.mClose = [closes, close = database.mClose](sqlite3* connection) {
      ++*closes;
      return close(connection);
    };
    ScopedConsoleLog capture(kDatabaseLog);
    controller.Initialize(true);
    while (controller.GetPendingUpdateStatus() != std::future_status::ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(database.GetThreadConnectionCount(), 0u) << entry.mName;

    // As a worker that could not run would have left it.
    SetStatusRow("DBUpdate", "1", Now());
    if (entry.mThroughTimer) {
      for (int i = 0; i < 200 && controller.HasPendingUpdate(); ++i)
        controller.timerCallback(PresetBrowserController::kUpdateTimer);
    } else {
      while (controller.HasPendingUpdate() && controller.GetPendingUpdateStatus() != std::future_status::ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      controller.SetBrowserAttached(true);
    }
    EXPECT_FALSE(controller.HasPendingUpdate()) << entry.mName;
    EXPECT_EQ(closes->load(), 1) << entry.mName;
    EXPECT_FALSE(controller.IsDatabaseBusy()) << entry.mName;
    EXPECT_FALSE(controller.IsUpdateRunning()) << entry.mName;
    if (entry.mThrow) {
      EXPECT_EQ(Status("DBUpdate"), "0") << entry.mName;
      EXPECT_EQ(manager.mDatabaseUpdated.load(), 0) << entry.mName;
      EXPECT_TRUE(capture.Capture().Contains(std::string("Exception caught in PresetBrowserController::") +
                                             (entry.mThroughTimer ? "timerCallback" : "EnsureBrowserContent") +
                                             ": injected"))
          << entry.mName;
    } else {
      EXPECT_EQ(manager.mDatabaseUpdated.load(), 1) << entry.mName;
    }
  }
}

TEST_F(WorkerTest, ASecondInstanceWaitsForTheFirstOneAndIsToldOnce) {
  WritePreset("Lumitone/User/B/P");
  mLog.mHold = true;
  HookedController first(mFile, nullptr, mLog);
  first.Initialize(true);
  ASSERT_TRUE(mLog.mStarted.Wait());

  CountingPresetManager manager;
  PresetBrowserController second(mFile, &manager, {"Lumitone"});
  second.Initialize(true);
  EXPECT_FALSE(second.HasPendingUpdate());
  EXPECT_EQ(second.getTimerInterval(PresetBrowserController::kUpdateTimer), 500);
  EXPECT_TRUE(second.IsDatabaseBusy());
  second.timerCallback(PresetBrowserController::kUpdateTimer);
  EXPECT_TRUE(second.IsDatabaseBusy());
  EXPECT_EQ(manager.mDatabaseUpdated.load(), 0);

  mLog.mRelease.Open();
  WaitForWorker(first);
  second.timerCallback(PresetBrowserController::kUpdateTimer);
  second.timerCallback(PresetBrowserController::kUpdateTimer);
  EXPECT_FALSE(second.IsDatabaseBusy());
  EXPECT_FALSE(second.IsUpdateRunning());
  EXPECT_EQ(manager.mDatabaseUpdated.load(), 1);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
