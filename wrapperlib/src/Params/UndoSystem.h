#pragma once

#include "jucenorvanelib/src/IUndoSystem.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/UndoTransaction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The editing history of one plug-in instance: a list of transactions and the number of them in
// effect. It decides what is recorded and how changes group: changes in quick succession, during
// one edit gesture or inside an explicit transaction share a transaction. Moving through the
// history replays the changes; a change that cannot complete at once is retried from the message
// thread. Message thread only; takes no lock.
class UndoSystem : public JuceNorvaneLib::IUndoSystem {
public:
  // Monotonic time in nanoseconds.
  using Clock = std::function<int64_t()>;
  // Runs a function later on the message thread.
  using MessagePoster = std::function<void(std::function<void()>)>;

  // Changes closer together than this share a transaction; nothing is recorded this soon after a
  // replay step, so the values the replay echoes back stay out of the history.
  static constexpr int64_t kQuickWindowNs = 120'000'000;
  // Nothing is recorded this long after Clear.
  static constexpr int64_t kSettleTimeNs = 3'000'000'000;
  // A change that still refuses to complete this long after its first refusal ends the replay.
  static constexpr int64_t kRetryTimeoutNs = 10'000'000'000;

  static int64_t SteadyClockNow();

  explicit UndoSystem(MessagePoster poster, Clock clock = &SteadyClockNow);
  ~UndoSystem() override;
  UndoSystem(const UndoSystem&) = delete;
  UndoSystem& operator=(const UndoSystem&) = delete;

  void AddLambdaChange(std::function<bool()> redo, std::function<bool()> undo, const std::string& name) override;
  bool IsRecordingEnabled() const override { return mRecordingEnabled; }
  void SetRecordingEnabled(bool enabled) override { mRecordingEnabled = enabled; }
  int32_t GetCurrentIndex() const override { return mCurrentIndex; }
  int32_t GetTransactionCount() const override { return static_cast<int32_t>(mHistory.size()); }
  std::string GetTransactionName(int32_t index) const override;
  void Undo() override;
  bool CanUndo() const override { return mCurrentIndex > 0; }
  void Redo() override;
  bool CanRedo() const override { return mCurrentIndex < GetTransactionCount(); }
  bool IsBusy() const override { return mBusy; }
  void Clear() override;
  void GoToIndex(int32_t index) override;
  void BeginTransaction(const std::string& name, bool reverseUndo) override;
  void EndTransaction(bool mergeWithNext) override;
  void SetPendingChangeName(const std::string& name) override;
  void ContinueTransaction() override { mInTransaction = true; }
  void TouchLastChangeTime() override { mLastChangeTime = mClock(); }
  bool IsInTransaction() const override { return mInTransaction; }
  bool HasFreshPendingChangeName() const override;
  bool WouldStartNewTransaction() const override;
  void SetTransactionReverseUndo(bool reverseUndo) override;

  // Records the change, or drops it when recording is off, paused or a replay runs.
  void AddChange(std::unique_ptr<UndoableChange> change);
  // The controller's begin-edit and end-edit of a parameter.
  void BeginParamGesture(ParamId id);
  void EndParamGesture(ParamId id);
  // Removes the empty transactions, unless an edit gesture is open.
  void Prune();

  // Transaction at a position of the history (0 is the oldest).
  const UndoTransaction& GetTransaction(int32_t position) const { return *mHistory[static_cast<size_t>(position)]; }
  int32_t GetTargetIndex() const { return mTargetIndex; }

private:
  enum class ChangeOutcome { Done, Later, Failed };

  bool IsRecordingPaused(int64_t now) const;
  bool WouldJoinCurrent(bool quick) const;
  void ReplayStep();
  // True when the target was reached; false when the replay waits for its continuation or ended.
  bool StepBackwards();
  bool StepForwards();
  ChangeOutcome RunChange(UndoableChange& change, bool undo);
  void PostContinuation();
  void EndReplay();
  void FailReplay(const std::string& reason);

  int32_t mCurrentIndex = 0;
  int32_t mTargetIndex = 0;
  std::vector<std::unique_ptr<UndoTransaction>> mHistory;
  bool mBusy = false;
  bool mInTransaction = false;
  bool mNextReverseUndo = true;
  bool mNewTransactionRequired = false;
  bool mRecordingEnabled = true;
  std::string mTransactionName;
  std::set<ParamId> mEditedParams;
  bool mGestureStarted = false;
  int64_t mLastChangeTime = 0;
  int64_t mLastReplayTime = 0;
  std::string mPendingChangeName;
  bool mPendingNameSet = false;
  int64_t mPendingNameTime = 0;
  int64_t mLastClearTime = 0;

  Clock mClock;
  MessagePoster mPoster;
  // The change being retried and when it first refused.
  const UndoableChange* mRetryChange = nullptr;
  int64_t mRetryStart = 0;
  // A continuation runs only for the replay that posted it, and only while this object lives.
  uint64_t mReplayGeneration = 0;
  std::shared_ptr<UndoSystem*> mAliveToken;
};

} // namespace Norvane::WrapperLib
