#include "wrapperlib/src/Params/UndoSystem.h"

#include "basictools/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace Norvane::WrapperLib {

namespace {

// The windows are compared in single precision; the difference is taken in whole nanoseconds
// first so that a large clock value loses no resolution.
bool Within(int64_t elapsed, int64_t window) { return static_cast<float>(elapsed) < static_cast<float>(window); }

} // namespace

int64_t UndoSystem::SteadyClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

UndoSystem::UndoSystem(MessagePoster poster, Clock clock)
    : mClock(clock ? std::move(clock) : Clock(&SteadyClockNow)), mPoster(std::move(poster)),
      mAliveToken(std::make_shared<UndoSystem*>(this)) {}

UndoSystem::~UndoSystem() = default;

void UndoSystem::AddLambdaChange(std::function<bool()> redo, std::function<bool()> undo, const std::string& name) {
  AddChange(std::make_unique<LambdaUndoableChange>(std::move(redo), std::move(undo), name));
}

bool UndoSystem::IsRecordingPaused(int64_t now) const {
  return mBusy || Within(now - mLastReplayTime, kQuickWindowNs) || !mRecordingEnabled ||
         Within(now - mLastClearTime, kSettleTimeNs);
}

bool UndoSystem::WouldJoinCurrent(bool quick) const {
  return mCurrentIndex > 0 && mCurrentIndex == GetTransactionCount() && !mNewTransactionRequired &&
         (mInTransaction || quick || (!mEditedParams.empty() && !mGestureStarted));
}

void UndoSystem::AddChange(std::unique_ptr<UndoableChange> change) {
  if (!change)
    return;
  const int64_t now = mClock();
  if (IsRecordingPaused(now))
    return;
  const bool quick = Within(now - mLastChangeTime, kQuickWindowNs);
  mLastChangeTime = now;
  if (mPendingNameSet && Within(now - mPendingNameTime, kQuickWindowNs)) {
    mNewTransactionRequired = true;
    mTransactionName = mPendingChangeName;
  }
  mPendingNameSet = false;

  if (WouldJoinCurrent(quick)) {
    mHistory[static_cast<size_t>(mCurrentIndex) - 1]->Add(std::move(change));
  } else {
    mHistory.resize(static_cast<size_t>(mCurrentIndex));
    auto transaction = std::make_unique<UndoTransaction>(mTransactionName);
    if (mInTransaction)
      transaction->SetReverseUndo(mNextReverseUndo);
    transaction->Add(std::move(change));
    mHistory.push_back(std::move(transaction));
    mCurrentIndex = GetTransactionCount();
    mNewTransactionRequired = false;
    mTransactionName.clear();
  }
  mGestureStarted = false;
  Prune();
  NotifyListeners();
}

void UndoSystem::BeginParamGesture(ParamId id) {
  if (mEditedParams.empty())
    mGestureStarted = true;
  mEditedParams.insert(id);
}

void UndoSystem::EndParamGesture(ParamId id) {
  mEditedParams.erase(id);
  if (!mGestureStarted)
    mLastChangeTime = mClock();
  Prune();
}

void UndoSystem::Prune() {
  if (!mEditedParams.empty())
    return;
  int32_t belowCurrent = 0;
  int32_t belowTarget = 0;
  for (int32_t i = 0; i < GetTransactionCount(); ++i) {
    if (!mHistory[static_cast<size_t>(i)]->IsEmpty())
      continue;
    belowCurrent += i < mCurrentIndex ? 1 : 0;
    belowTarget += i < mTargetIndex ? 1 : 0;
  }
  const size_t before = mHistory.size();
  std::erase_if(mHistory, [](const std::unique_ptr<UndoTransaction>& transaction) { return transaction->IsEmpty(); });
  if (mHistory.size() == before)
    return;
  mCurrentIndex -= belowCurrent;
  // A replay waiting for its continuation keeps heading for the same transaction.
  mTargetIndex -= belowTarget;
  NotifyListeners();
}

std::string UndoSystem::GetTransactionName(int32_t index) const {
  if (index == 0)
    return "Initial State";
  if (index < 0 || index > GetTransactionCount())
    return {};
  return mHistory[static_cast<size_t>(index) - 1]->GetDisplayName();
}

void UndoSystem::Undo() {
  if (CanUndo())
    GoToIndex(mCurrentIndex - 1);
}

void UndoSystem::Redo() {
  if (CanRedo())
    GoToIndex(mCurrentIndex + 1);
}

void UndoSystem::Clear() {
  mBusy = true;
  mHistory.clear();
  mCurrentIndex = 0;
  mTargetIndex = 0;
  mLastClearTime = mClock();
  // A continuation still queued belongs to a history that is gone.
  ++mReplayGeneration;
  mRetryChange = nullptr;
  mBusy = false;
  NotifyListeners();
}

void UndoSystem::GoToIndex(int32_t index) {
  if (index < 0 || index > GetTransactionCount() || mBusy)
    return;
  mTargetIndex = index;
  mBusy = true;
  ReplayStep();
}

void UndoSystem::BeginTransaction(const std::string& name, bool reverseUndo) {
  mInTransaction = true;
  mNewTransactionRequired = true;
  mNextReverseUndo = reverseUndo;
  mTransactionName = name;
  mPendingNameSet = false;
}

void UndoSystem::EndTransaction(bool mergeWithNext) {
  mInTransaction = false;
  mNewTransactionRequired = !mergeWithNext;
  mTransactionName.clear();
}

void UndoSystem::SetPendingChangeName(const std::string& name) {
  if (mInTransaction)
    return;
  mPendingChangeName = name;
  mPendingNameTime = mClock();
  mPendingNameSet = true;
}

bool UndoSystem::HasFreshPendingChangeName() const {
  return mPendingNameSet && Within(mClock() - mPendingNameTime, kQuickWindowNs);
}

bool UndoSystem::WouldStartNewTransaction() const {
  const int64_t now = mClock();
  if (IsRecordingPaused(now))
    return false;
  return !WouldJoinCurrent(Within(now - mLastChangeTime, kQuickWindowNs));
}

void UndoSystem::SetTransactionReverseUndo(bool reverseUndo) {
  if (IsRecordingPaused(mClock()))
    return;
  if (mNewTransactionRequired)
    mNextReverseUndo = reverseUndo;
  else if (!mHistory.empty())
    mHistory.back()->SetReverseUndo(reverseUndo);
}

void UndoSystem::ReplayStep() {
  mTargetIndex = std::clamp(mTargetIndex, 0, GetTransactionCount());
  if (mTargetIndex < mCurrentIndex && !StepBackwards())
    return;
  if (mTargetIndex > mCurrentIndex && !StepForwards())
    return;
  EndReplay();
}

bool UndoSystem::StepBackwards() {
  // Undoing a preset load restores everything recorded after it: the transactions above it are
  // passed over, and in its own transaction the replay starts at the preset load. The applied
  // count only ever goes down here, so a continuation never replays a change twice.
  for (int32_t i = mTargetIndex; i < mCurrentIndex; ++i) {
    UndoTransaction& found = *mHistory[static_cast<size_t>(i)];
    const int32_t first = found.FindFirstPresetChange();
    if (first < 0)
      continue;
    const int32_t count = static_cast<int32_t>(found.GetChangeCount());
    const int32_t start = found.GetReverseUndo() ? first + 1 : count - found.FindLastPresetChange();
    found.SetAppliedCount(std::min(found.GetAppliedCount(), start));
    for (int32_t above = i + 1; above < mCurrentIndex; ++above)
      mHistory[static_cast<size_t>(above)]->SetAppliedCount(0);
    mCurrentIndex = i + 1;
    break;
  }

  while (mCurrentIndex > mTargetIndex) {
    UndoTransaction& transaction = *mHistory[static_cast<size_t>(mCurrentIndex) - 1];
    const int32_t count = static_cast<int32_t>(transaction.GetChangeCount());
    ChangeOutcome outcome = ChangeOutcome::Done;
    while (transaction.GetAppliedCount() > 0) {
      const int32_t applied = transaction.GetAppliedCount();
      const int32_t position = transaction.GetReverseUndo() ? applied - 1 : count - applied;
      outcome = RunChange(transaction.GetChange(static_cast<size_t>(position)), true);
      if (outcome != ChangeOutcome::Done)
        break;
      transaction.SetAppliedCount(applied - 1);
    }
    mLastReplayTime = mClock();
    if (outcome == ChangeOutcome::Failed)
      return false;
    if (outcome == ChangeOutcome::Later) {
      PostContinuation();
      return false;
    }
    --mCurrentIndex;
  }
  return true;
}

bool UndoSystem::StepForwards() {
  // Redoing a preset load sets everything recorded before it: the transactions below it are
  // passed over, and in its own transaction the replay starts at its last preset load. The
  // applied count only ever goes up here.
  for (int32_t i = mTargetIndex - 1; i >= mCurrentIndex; --i) {
    UndoTransaction& found = *mHistory[static_cast<size_t>(i)];
    const int32_t last = found.FindLastPresetChange();
    if (last < 0)
      continue;
    found.SetAppliedCount(std::max(found.GetAppliedCount(), last));
    for (int32_t below = mCurrentIndex; below < i; ++below) {
      UndoTransaction& passed = *mHistory[static_cast<size_t>(below)];
      passed.SetAppliedCount(static_cast<int32_t>(passed.GetChangeCount()));
    }
    mCurrentIndex = i;
    break;
  }

  while (mCurrentIndex < mTargetIndex) {
    UndoTransaction& transaction = *mHistory[static_cast<size_t>(mCurrentIndex)];
    const int32_t count = static_cast<int32_t>(transaction.GetChangeCount());
    ChangeOutcome outcome = ChangeOutcome::Done;
    while (transaction.GetAppliedCount() < count) {
      const int32_t applied = transaction.GetAppliedCount();
      outcome = RunChange(transaction.GetChange(static_cast<size_t>(applied)), false);
      if (outcome != ChangeOutcome::Done)
        break;
      transaction.SetAppliedCount(applied + 1);
    }
    mLastReplayTime = mClock();
    if (outcome == ChangeOutcome::Failed)
      return false;
    if (outcome == ChangeOutcome::Later) {
      PostContinuation();
      return false;
    }
    ++mCurrentIndex;
  }
  return true;
}

UndoSystem::ChangeOutcome UndoSystem::RunChange(UndoableChange& change, bool undo) {
  bool done = false;
  try {
    done = undo ? change.Undo() : change.Redo();
  } catch (const std::exception& error) {
    FailReplay(error.what());
    return ChangeOutcome::Failed;
  } catch (...) {
    FailReplay("\"" + change.GetName() + "\" failed");
    return ChangeOutcome::Failed;
  }
  if (done) {
    mRetryChange = nullptr;
    return ChangeOutcome::Done;
  }
  const int64_t now = mClock();
  if (mRetryChange != &change) {
    mRetryChange = &change;
    mRetryStart = now;
  } else if (now - mRetryStart >= kRetryTimeoutNs) {
    FailReplay("\"" + change.GetName() + "\" did not complete within " +
               std::to_string(kRetryTimeoutNs / 1'000'000'000) + " s");
    return ChangeOutcome::Failed;
  }
  return ChangeOutcome::Later;
}

void UndoSystem::PostContinuation() {
  if (!mPoster) {
    FailReplay("No message thread to continue the replay on");
    return;
  }
  std::weak_ptr<UndoSystem*> alive = mAliveToken;
  const uint64_t generation = mReplayGeneration;
  mPoster([alive, generation] {
    const std::shared_ptr<UndoSystem*> self = alive.lock();
    if (!self)
      return;
    UndoSystem& system = **self;
    if (system.mBusy && system.mReplayGeneration == generation)
      system.ReplayStep();
  });
}

void UndoSystem::EndReplay() {
  mBusy = false;
  NotifyListeners();
}

// The history stays where the replay stopped: the transactions replayed so far count as done and
// the failing change is the first one the next Undo or Redo tries.
void UndoSystem::FailReplay(const std::string& reason) {
  NV_LOG("parameters", LogError, "Undo history replay stopped: ", reason);
  mTargetIndex = mCurrentIndex;
  mRetryChange = nullptr;
  ++mReplayGeneration;
  EndReplay();
}

} // namespace Norvane::WrapperLib
