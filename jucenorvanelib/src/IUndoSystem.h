#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The editing history as the editor and the hardware output manager see it. Message thread only.
class IUndoSystem {
public:
  class Listener {
  public:
    virtual ~Listener() = default;
    // The history or the current index changed.
    virtual void UndoSystemChanged() = 0;
  };

  virtual ~IUndoSystem() = default;

  virtual void AddLambdaChange(std::function<bool()> redo, std::function<bool()> undo, const std::string& name) = 0;
  virtual bool IsRecordingEnabled() const = 0;
  virtual void SetRecordingEnabled(bool enabled) = 0;
  virtual int32_t GetCurrentIndex() const = 0;
  virtual int32_t GetTransactionCount() const = 0;
  virtual std::string GetTransactionName(int32_t index) const = 0;
  virtual void Undo() = 0;
  virtual bool CanUndo() const = 0;
  virtual void Redo() = 0;
  virtual bool CanRedo() const = 0;
  virtual bool IsBusy() const = 0;
  virtual void Clear() = 0;
  virtual void GoToIndex(int32_t index) = 0;
  virtual void BeginTransaction(const std::string& name, bool reverseUndo) = 0;
  virtual void EndTransaction(bool mergeWithNext) = 0;
  virtual void SetPendingChangeName(const std::string& name) = 0;
  virtual void ContinueTransaction() = 0;
  virtual void TouchLastChangeTime() = 0;
  virtual bool IsInTransaction() const = 0;
  virtual bool HasFreshPendingChangeName() const = 0;
  virtual bool WouldStartNewTransaction() const = 0;
  virtual void SetTransactionReverseUndo(bool reverseUndo) = 0;

  // A listener is held once and not owned.
  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);

protected:
  // Calls every listener in set order on the calling thread. A listener removed by an earlier one
  // during the same notification is skipped.
  void NotifyListeners();

private:
  std::set<Listener*> mListeners;
};

} // namespace Norvane::JuceNorvaneLib
