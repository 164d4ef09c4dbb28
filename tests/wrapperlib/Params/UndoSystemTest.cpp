#include "wrapperlib/src/Params/UndoSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/Params/UndoTestRig.h"
#include "wrapperlib/src/Params/PresetUndoableChange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using ::Norvane::Test::EventLog;
using ::Norvane::Test::UndoRig;

constexpr ParamId kA = 11;
constexpr ParamId kB = 12;
constexpr ParamId kC = 13;

constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\nparameters debug\n";

std::vector<size_t> ChangeCounts(const UndoSystem& undo) {
  std::vector<size_t> counts;
  for (int32_t i = 0; i < undo.GetTransactionCount(); ++i)
    counts.push_back(undo.GetTransaction(i).GetChangeCount());
  return counts;
}

std::vector<std::string> Names(const UndoSystem& undo) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= undo.GetTransactionCount(); ++i)
    names.push_back(undo.GetTransactionName(i));
  return names;
}

JuceNorvaneLib::PresetData Preset(const std::string& name) {
  JuceNorvaneLib::PresetData preset;
  preset.mId.mName = name;
  return preset;
}

std::unique_ptr<PresetUndoableChange> PresetLoad(UndoRig& rig, const std::string& before, const std::string& after,
                                                 bool markOnUndo = true, bool markOnRedo = true) {
  return std::make_unique<PresetUndoableChange>(rig.mPresets, Preset(before), Preset(after), markOnUndo, markOnRedo, 0);
}

// Only the events of one kind ("perform", "load", ...).
EventLog Only(const EventLog& log, const std::string& kind) {
  EventLog result;
  for (const std::string& line : log)
    if (line.rfind(kind, 0) == 0)
      result.push_back(line);
  return result;
}

TEST(UndoSystemGrouping, ChangesGroupByTimeGestureTransactionAndPendingName) {
  struct Case {
    const char* what;
    std::function<void(UndoRig&)> run;
    std::vector<size_t> changeCounts;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"one parameter 50 ms apart",
       [](UndoRig& r) {
         r.Record(kA, 0.f, 0.25f);
         r.Advance(50);
         r.Record(kA, 0.25f, 0.5f);
       },
       {1},
       {"A : 0.000 > 0.500"}},
      {"one parameter 200 ms apart",
       [](UndoRig& r) {
         r.Record(kA, 0.f, 0.25f);
         r.Advance(200);
         r.Record(kA, 0.25f, 0.5f);
       },
       {1, 1},
       {"A : 0.000 > 0.250", "A : 0.250 > 0.500"}},
      {"two parameters 500 ms apart in one gesture",
       [](UndoRig& r) {
         r.mUndo.BeginParamGesture(kA);
         r.Record(kA, 0.f, 1.f);
         r.Advance(500);
         r.Record(kB, 0.f, 1.f);
         r.mUndo.EndParamGesture(kA);
         r.Advance(500);
         r.Record(kC, 0.f, 1.f);
       },
       {2, 1},
       {"A : 0.000 > 1.000 | B : 0.000 > 1.000", "C : 0.000 > 1.000"}},
      {"two parameters 500 ms apart in an explicit transaction",
       [](UndoRig& r) {
         r.Record(kC, 0.f, 1.f);
         r.mUndo.BeginTransaction("Randomise", true);
         r.Record(kA, 0.f, 1.f);
         r.Advance(500);
         r.Record(kB, 0.f, 1.f);
         r.mUndo.EndTransaction(false);
         r.Record(kC, 1.f, 0.f);
       },
       {1, 2, 1},
       {"C : 0.000 > 1.000", "Randomise", "C : 1.000 > 0.000"}},
      {"a fresh pending name forces a named transaction",
       [](UndoRig& r) {
         r.Record(kA, 0.f, 1.f);
         r.Advance(10);
         r.mUndo.SetPendingChangeName("Init Voice");
         r.Advance(100);
         r.Record(kB, 0.f, 1.f);
         r.Advance(50);
         r.Record(kC, 0.f, 1.f);
       },
       {1, 2},
       {"A : 0.000 > 1.000", "Init Voice"}},
      {"a stale pending name is dropped",
       [](UndoRig& r) {
         r.mUndo.SetPendingChangeName("Init Voice");
         r.Advance(130);
         r.Record(kA, 0.f, 1.f);
         r.Advance(50);
         r.Record(kB, 0.f, 1.f);
       },
       {2},
       {"A : 0.000 > 1.000 | B : 0.000 > 1.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoRig rig;
    rig.mParams.mDescriptors[kA].mName = "A";
    rig.mParams.mDescriptors[kB].mName = "B";
    rig.mParams.mDescriptors[kC].mName = "C";
    c.run(rig);
    EXPECT_EQ(ChangeCounts(rig.mUndo), c.changeCounts);
    EXPECT_EQ(Names(rig.mUndo), c.names);
    EXPECT_EQ(rig.mUndo.GetCurrentIndex(), rig.mUndo.GetTransactionCount());
  }
}

TEST(UndoSystemGrouping, MergedEntryKeepsFirstValueBeforeAndLastValueAfter) {
  UndoRig rig;
  rig.Record(kA, 0.1f, 0.2f);
  rig.Advance(50);
  rig.Record(kB, 0.f, 1.f);
  rig.Advance(50);
  rig.Record(kA, 0.2f, 0.3f);
  ASSERT_EQ(ChangeCounts(rig.mUndo), (std::vector<size_t>{2}));
  const auto& a = dynamic_cast<const ParameterUndoableChange&>(rig.mUndo.GetTransaction(0).GetChange(0));
  EXPECT_EQ(a.GetParamId(), kA);
  EXPECT_EQ(a.GetValueBefore(), ::Norvane::Test::Float(0.1f));
  EXPECT_EQ(a.GetValueAfter(), ::Norvane::Test::Float(0.3f));
  EXPECT_EQ(rig.mUndo.GetTransaction(0).GetAppliedCount(), 2);
}

TEST(UndoSystemGrouping, ForecastChangesNothing) {
  UndoRig rig;
  rig.Record(kA, 0.f, 1.f);
  rig.mUndo.SetPendingChangeName("Pending");
  const int notified = rig.mListener.mCalls;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(rig.mUndo.WouldStartNewTransaction());
  EXPECT_TRUE(rig.mUndo.HasFreshPendingChangeName());
  EXPECT_EQ(rig.mListener.mCalls, notified);
  rig.Advance(200);
  EXPECT_TRUE(rig.mUndo.WouldStartNewTransaction());
  EXPECT_FALSE(rig.mUndo.HasFreshPendingChangeName());
  EXPECT_EQ(rig.mUndo.GetTransactionCount(), 1);
}

TEST(UndoSystemMerging, AwayAndBackEmptiesTheTransactionAndPruneRemovesIt) {
  UndoRig rig;
  rig.Record(kB, 0.f, 1.f);
  rig.Advance(500);
  rig.mUndo.BeginParamGesture(kA);
  rig.Record(kA, 0.5f, 0.9f);
  rig.Advance(300);
  rig.Record(kA, 0.9f, 0.5f);
  // The gesture is still open: the empty transaction waits.
  ASSERT_EQ(ChangeCounts(rig.mUndo), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(rig.mUndo.GetTransactionName(2), "<Empty Transaction>");
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 2);

  const int notified = rig.mListener.mCalls;
  rig.mUndo.EndParamGesture(kA);
  EXPECT_EQ(ChangeCounts(rig.mUndo), (std::vector<size_t>{1}));
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 1);
  EXPECT_EQ(rig.mListener.mCalls, notified + 1);

  // Nothing left to prune: no further notice.
  rig.mUndo.Prune();
  EXPECT_EQ(rig.mListener.mCalls, notified + 1);

  // Outside a gesture the empty transaction goes at once.
  rig.Advance(500);
  rig.Record(kC, 0.f, 1.f);
  rig.Advance(50);
  rig.mUndo.AddChange(rig.Change(kC, 1.f, 0.f));
  EXPECT_EQ(ChangeCounts(rig.mUndo), (std::vector<size_t>{1}));
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 1);
}

TEST(UndoSystemTimeWindows, RecordingPausesAfterClearAndReplayAndWhenOff) {
  struct Case {
    const char* what;
    std::function<void(UndoRig&)> before;
    int64_t waitMs;
    bool recorded;
  };
  const auto undoStep = [](UndoRig& r) {
    r.Record(kB, 0.f, 1.f);
    r.Advance(500);
    r.Record(kB, 1.f, 0.5f);
    r.mUndo.Undo();
  };
  const auto busy = [](UndoRig& r) {
    r.mUndo.AddLambdaChange([] { return true; }, [] { return false; }, "Waits");
    r.mUndo.Undo();
  };
  const Case cases[] = {
      {"2 s after Clear", [](UndoRig& r) { r.mUndo.Clear(); }, 2000, false},
      {"3.1 s after Clear", [](UndoRig& r) { r.mUndo.Clear(); }, 3100, true},
      {"100 ms after an undo step", undoStep, 100, false},
      {"130 ms after an undo step", undoStep, 130, true},
      {"recording disabled", [](UndoRig& r) { r.mUndo.SetRecordingEnabled(false); }, 1000, false},
      {"during a replay", busy, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoRig rig;
    c.before(rig);
    const int32_t count = rig.mUndo.GetTransactionCount();
    const int32_t index = rig.mUndo.GetCurrentIndex();
    rig.Advance(c.waitMs);
    EXPECT_EQ(rig.mUndo.WouldStartNewTransaction(), c.recorded);
    rig.mUndo.AddChange(rig.Change(kA, 0.f, 1.f));
    if (c.recorded) {
      EXPECT_EQ(rig.mUndo.GetCurrentIndex(), index + 1);
      EXPECT_EQ(rig.mUndo.GetTransactionCount(), index + 1);
      EXPECT_EQ(rig.mUndo.GetTransaction(index).GetChangeCount(), 1u);
    } else {
      EXPECT_EQ(rig.mUndo.GetTransactionCount(), count);
      EXPECT_EQ(rig.mUndo.GetCurrentIndex(), index);
    }
  }
}

class UndoSystemReplay : public ::testing::Test {
protected:
  // One transaction changing A, B and C (0 -> 1, 0 -> 2, 0 -> 3).
  void RecordThree() {
    mRig.mUndo.BeginTransaction("Three", true);
    mRig.Record(kA, 0.f, 1.f);
    mRig.Record(kB, 0.f, 2.f);
    mRig.Record(kC, 0.f, 3.f);
    mRig.mUndo.EndTransaction(false);
    mRig.mLog.clear();
  }
  static EventLog Edits(std::initializer_list<std::pair<ParamId, float>> edits) {
    EventLog log;
    for (const auto& [id, value] : edits) {
      log.push_back("begin 2 " + std::to_string(id));
      log.push_back("perform 2 " + std::to_string(id) + " " + std::to_string(value));
      log.push_back("end 2 " + std::to_string(id));
      log.push_back("modified");
    }
    return log;
  }
  UndoRig mRig;
};

TEST_F(UndoSystemReplay, UndoRunsBackwardsAndRedoForwards) {
  RecordThree();
  mRig.mUndo.Undo();
  EXPECT_EQ(mRig.mLog, Edits({{kC, 0.f}, {kB, 0.f}, {kA, 0.f}}));
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 0);
  EXPECT_EQ(mRig.mUndo.GetTransaction(0).GetAppliedCount(), 0);
  EXPECT_FALSE(mRig.mUndo.IsBusy());

  mRig.mLog.clear();
  mRig.mUndo.Redo();
  EXPECT_EQ(mRig.mLog, Edits({{kA, 1.f}, {kB, 2.f}, {kC, 3.f}}));
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 1);
  EXPECT_EQ(mRig.mUndo.GetTransaction(0).GetAppliedCount(), 3);
}

TEST_F(UndoSystemReplay, ForwardUndoOrderOnRequest) {
  mRig.mUndo.BeginTransaction("Three", true);
  mRig.Record(kA, 0.f, 1.f);
  mRig.Record(kB, 0.f, 2.f);
  mRig.mUndo.EndTransaction(true);
  mRig.mUndo.ContinueTransaction();
  mRig.Record(kC, 0.f, 3.f);
  mRig.mUndo.SetTransactionReverseUndo(false);
  mRig.mUndo.EndTransaction(false);
  mRig.mLog.clear();
  ASSERT_EQ(ChangeCounts(mRig.mUndo), (std::vector<size_t>{3}));
  mRig.mUndo.Undo();
  EXPECT_EQ(mRig.mLog, Edits({{kA, 0.f}, {kB, 0.f}, {kC, 0.f}}));

  // Asked for before the transaction opens, the order is kept for the next one.
  UndoRig rig;
  rig.mUndo.BeginTransaction("Pair", true);
  rig.mUndo.SetTransactionReverseUndo(false);
  rig.Record(kA, 0.f, 1.f);
  rig.Record(kB, 0.f, 2.f);
  rig.mUndo.EndTransaction(false);
  EXPECT_FALSE(rig.mUndo.GetTransaction(0).GetReverseUndo());
}

TEST_F(UndoSystemReplay, NewChangeAfterUndoDropsTheRedoBranch) {
  mRig.Record(kA, 0.f, 1.f);
  mRig.Advance(500);
  mRig.Record(kB, 0.f, 1.f);
  mRig.mUndo.Undo();
  EXPECT_TRUE(mRig.mUndo.CanRedo());
  mRig.Advance(500);
  mRig.Record(kC, 0.f, 1.f);
  EXPECT_EQ(mRig.mUndo.GetTransactionCount(), 2);
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 2);
  EXPECT_FALSE(mRig.mUndo.CanRedo());
  EXPECT_EQ(dynamic_cast<const ParameterUndoableChange&>(mRig.mUndo.GetTransaction(1).GetChange(0)).GetParamId(), kC);
}

TEST_F(UndoSystemReplay, GoToIndexOutOfRangeOrWhileBusyDoesNothing) {
  RecordThree();
  for (int32_t index : {2, 5, -1})
    mRig.mUndo.GoToIndex(index);
  EXPECT_TRUE(mRig.mLog.empty());
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 1);

  mRig.Advance(500);
  mRig.mUndo.AddLambdaChange([] { return true; }, [] { return false; }, "Waits");
  mRig.mUndo.Undo();
  ASSERT_TRUE(mRig.mUndo.IsBusy());
  mRig.mUndo.GoToIndex(0);
  mRig.mUndo.Undo();
  mRig.mUndo.Redo();
  EXPECT_EQ(Only(mRig.mLog, "perform"), EventLog{});
  EXPECT_EQ(mRig.mUndo.GetTargetIndex(), 1);
  EXPECT_EQ(mRig.mQueue.Size(), 1u);
}

TEST_F(UndoSystemReplay, SameIndexOnlyEndsTheReplay) {
  RecordThree();
  const int notified = mRig.mListener.mCalls;
  mRig.mUndo.GoToIndex(1);
  EXPECT_TRUE(mRig.mLog.empty());
  EXPECT_FALSE(mRig.mUndo.IsBusy());
  EXPECT_EQ(mRig.mListener.mCalls, notified + 1);
}

class UndoSystemPresets : public ::testing::Test {
protected:
  // T1 changes A, T2 loads preset "Second" over "First", T3 changes B.
  void RecordThree() {
    mRig.Record(kA, 0.f, 1.f);
    mRig.Advance(500);
    mRig.mUndo.AddChange(PresetLoad(mRig, "First", "Second"));
    mRig.Advance(500);
    mRig.Record(kB, 0.f, 1.f);
    ASSERT_EQ(ChangeCounts(mRig.mUndo), (std::vector<size_t>{1, 1, 1}));
    mRig.mLog.clear();
  }
  UndoRig mRig;
};

TEST_F(UndoSystemPresets, UndoingPastAPresetLoadSkipsWhatFollowedIt) {
  RecordThree();
  mRig.mUndo.GoToIndex(0);
  EXPECT_EQ(mRig.mLog, (EventLog{"write First", "applying on", "load 0 0 1.preset 3 true file applying", "applying off",
                                 "modified", "begin 2 11", "perform 2 11 0.000000", "end 2 11", "modified"}));
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 0);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(mRig.mUndo.GetTransaction(i).GetAppliedCount(), 0) << i;

  mRig.mLog.clear();
  mRig.mUndo.GoToIndex(3);
  EXPECT_EQ(mRig.mLog,
            (EventLog{"write Second", "applying on", "load 0 0 2.preset 3 true file applying", "applying off",
                      "modified", "begin 2 12", "perform 2 12 1.000000", "end 2 12", "modified"}));
  EXPECT_EQ(mRig.mUndo.GetCurrentIndex(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(mRig.mUndo.GetTransaction(i).GetAppliedCount(), 1) << i;
}

TEST_F(UndoSystemPresets, PresetLoadStartsInsideItsTransaction) {
  // A change before the preset load in the same transaction is undone after it; one after it is
  // superseded by it.
  mRig.mUndo.BeginTransaction("Load", true);
  mRig.Record(kA, 0.f, 1.f);
  mRig.mUndo.AddChange(PresetLoad(mRig, "First", "Second"));
  mRig.Record(kB, 0.f, 1.f);
  mRig.mUndo.EndTransaction(false);
  mRig.mLog.clear();
  mRig.mUndo.Undo();
  EXPECT_EQ(Only(mRig.mLog, "load").size(), 1u);
  EXPECT_EQ(Only(mRig.mLog, "perform"), EventLog{"perform 2 11 0.000000"});
  mRig.mLog.clear();
  mRig.mUndo.Redo();
  EXPECT_EQ(Only(mRig.mLog, "load").size(), 1u);
  EXPECT_EQ(Only(mRig.mLog, "perform"), EventLog{"perform 2 12 1.000000"});
}

TEST_F(UndoSystemPresets, MarksModifiedOnlyInItsDirection) {
  for (const bool markOnUndo : {false, true}) {
    UndoRig rig;
    PresetUndoableChange change(rig.mPresets, Preset("Before"), Preset("After"), markOnUndo, !markOnUndo, 0);
    EXPECT_TRUE(change.Undo());
    EXPECT_EQ(Only(rig.mLog, "modified").size(), markOnUndo ? 1u : 0u);
    rig.mLog.clear();
    EXPECT_TRUE(change.Redo());
    EXPECT_EQ(Only(rig.mLog, "modified").size(), markOnUndo ? 0u : 1u);
    EXPECT_EQ(rig.mBrowser.mLoadedPaths.size(), 2u);
  }
}

TEST_F(UndoSystemPresets, RemovesOnlyItsOwnTemporaryFile) {
  const std::string other = mRig.mPresets.TmpFolder() + "/other-instance.preset";
  std::ofstream(other) << "kept";
  PresetUndoableChange change(mRig.mPresets, Preset("Before"), Preset("After"), true, true, 0);
  ASSERT_TRUE(change.Undo());
  ASSERT_EQ(mRig.mBrowser.mLoadedPaths.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(mRig.mBrowser.mLoadedPaths[0]));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(UndoSystemPresets, ReplayWithoutBrowserOrFileEndsCleanly) {
  struct Case {
    const char* what;
    bool browser;
    bool failWrites;
    const char* logged;
    EventLog events;
  };
  const Case cases[] = {
      {"no browser", false, false, "The preset Browser Controller hasn't been created yet", {}},
      {"file not written", true, true, "Could not write the temporary preset", {"write First"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoRig rig;
    rig.Record(kA, 0.f, 1.f);
    rig.Advance(500);
    rig.mUndo.AddChange(PresetLoad(rig, "First", "Second"));
    rig.Advance(500);
    rig.Record(kB, 0.f, 1.f);
    rig.mLog.clear();
    rig.mPresets.mBrowser = c.browser ? &rig.mBrowser : nullptr;
    rig.mPresets.mFailWrites = c.failWrites;
    const int notified = rig.mListener.mCalls;
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    ::Norvane::Test::LogCapture& capture = log.Capture();

    EXPECT_NO_THROW(rig.mUndo.GoToIndex(0));
    EXPECT_FALSE(rig.mUndo.IsBusy());
    EXPECT_EQ(rig.mListener.mCalls, notified + 1);
    EXPECT_TRUE(capture.Contains(c.logged));
    EXPECT_EQ(rig.mLog, c.events);
    EXPECT_FALSE(rig.mPresets.IsApplyingFromHistory());
    EXPECT_TRUE(std::filesystem::is_empty(rig.mPresets.TmpFolder()));
    // The history stops at the preset load, which the next undo tries again.
    EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 2);
    EXPECT_EQ(rig.mQueue.Size(), 0u);

    rig.mPresets.mBrowser = &rig.mBrowser;
    rig.mPresets.mFailWrites = false;
    rig.mLog.clear();
    rig.mUndo.Undo();
    EXPECT_EQ(Only(rig.mLog, "load").size(), 1u);
    EXPECT_EQ(Only(rig.mLog, "perform"), EventLog{});
    EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 1);
  }
}

TEST(UndoSystemContinuation, RefusedChangeIsRetriedFromTheMessageQueue) {
  UndoRig rig;
  rig.Record(kA, 0.f, 1.f);
  rig.Advance(500);
  int attempts = 0;
  rig.mUndo.AddLambdaChange([] { return true; }, [&attempts] { return ++attempts >= 2; }, "Slow");
  rig.mLog.clear();
  const int notified = rig.mListener.mCalls;

  rig.mUndo.GoToIndex(0);
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(rig.mUndo.IsBusy());
  EXPECT_EQ(rig.mQueue.Size(), 1u);
  EXPECT_TRUE(rig.mLog.empty());
  EXPECT_EQ(rig.mListener.mCalls, notified);

  rig.Advance(1);
  EXPECT_EQ(rig.mQueue.RunPending(), 1u);
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(rig.mUndo.IsBusy());
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 0);
  EXPECT_EQ(Only(rig.mLog, "perform"), EventLog{"perform 2 11 0.000000"});
  EXPECT_EQ(rig.mListener.mCalls, notified + 1);
  EXPECT_EQ(rig.mQueue.Size(), 0u);
}

TEST(UndoSystemContinuation, ResumedReplayDoesNotLoadThePresetTwice) {
  UndoRig rig;
  int attempts = 0;
  rig.mUndo.BeginTransaction("Load", true);
  rig.mUndo.AddLambdaChange([] { return true; }, [&attempts] { return ++attempts >= 2; }, "Slow");
  rig.mUndo.AddChange(PresetLoad(rig, "First", "Second"));
  rig.mUndo.EndTransaction(false);
  rig.mUndo.Undo();
  ASSERT_TRUE(rig.mUndo.IsBusy());
  EXPECT_EQ(rig.mQueue.RunPending(), 1u);
  EXPECT_FALSE(rig.mUndo.IsBusy());
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(Only(rig.mLog, "load").size(), 1u);
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 0);
}

TEST(UndoSystemContinuation, RetriesEndAfterTenSeconds) {
  UndoRig rig;
  int attempts = 0;
  rig.mUndo.AddLambdaChange([] { return true; }, [&attempts] { return ++attempts < 0; }, "Stuck");
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ::Norvane::Test::LogCapture& capture = log.Capture();
  rig.mUndo.Undo();
  for (int i = 0; i < 9; ++i) {
    rig.Advance(1000);
    ASSERT_EQ(rig.mQueue.RunPending(), 1u) << i;
    ASSERT_TRUE(rig.mUndo.IsBusy());
  }
  rig.Advance(1000);
  EXPECT_EQ(rig.mQueue.RunPending(), 1u);
  EXPECT_FALSE(rig.mUndo.IsBusy());
  EXPECT_EQ(rig.mQueue.Size(), 0u);
  EXPECT_EQ(attempts, 11);
  EXPECT_TRUE(capture.Contains("\"Stuck\" did not complete within 10 s"));
  // The history stays at the refused change.
  EXPECT_EQ(rig.mUndo.GetCurrentIndex(), 1);
  EXPECT_EQ(rig.mUndo.GetTransaction(0).GetAppliedCount(), 1);
}

TEST(UndoSystemContinuation, StaleContinuationDoesNothing) {
  int attempts = 0;
  const auto stuck = [&attempts] { return ++attempts < 0; };
  std::vector<std::function<void()>> orphans;
  {
    UndoRig rig;
    rig.mUndo.AddLambdaChange([] { return true; }, stuck, "Stuck");
    rig.mUndo.Undo();
    // Cleared while waiting: the queued continuation belongs to a history that is gone.
    rig.mUndo.Clear();
    EXPECT_FALSE(rig.mUndo.IsBusy());
    EXPECT_EQ(rig.mQueue.RunPending(), 1u);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(rig.mQueue.Size(), 0u);

    rig.Advance(4000);
    rig.mUndo.AddLambdaChange([] { return true; }, stuck, "Stuck");
    rig.mUndo.Undo();
    EXPECT_EQ(attempts, 2);
    orphans = rig.mQueue.TakeAll();
    ASSERT_EQ(orphans.size(), 1u);
  }
  // The history was destroyed while its continuation was queued.
  for (auto& orphan : orphans)
    orphan();
  EXPECT_EQ(attempts, 2);
}

} // namespace
} // namespace Norvane::WrapperLib
