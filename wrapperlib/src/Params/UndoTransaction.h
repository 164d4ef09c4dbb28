#pragma once

#include "wrapperlib/src/Params/UndoableChange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// One step of the history: the changes recorded together, and how far a replay has got in them.
class UndoTransaction {
public:
  explicit UndoTransaction(std::string name = {}) : mName(std::move(name)) {}

  // Offers the change to the recorded ones, newest first. The first that absorbs it keeps it (and
  // leaves when it no longer has an effect); when none does it is appended. The applied count
  // becomes the number of changes: a transaction is recorded in effect.
  void Add(std::unique_ptr<UndoableChange> change);

  size_t GetChangeCount() const { return mChanges.size(); }
  bool IsEmpty() const { return mChanges.empty(); }
  UndoableChange& GetChange(size_t index) const { return *mChanges[index]; }

  // Positions of the first and last preset load, or -1 when there is none.
  int32_t FindFirstPresetChange() const;
  int32_t FindLastPresetChange() const;

  int32_t GetAppliedCount() const { return mAppliedCount; }
  void SetAppliedCount(int32_t count) { mAppliedCount = count; }

  const std::string& GetName() const { return mName; }
  // The name, else the changes' names joined with " | ", else "<Empty Transaction>".
  std::string GetDisplayName() const;

  bool GetReverseUndo() const { return mReverseUndo; }
  void SetReverseUndo(bool reverseUndo) { mReverseUndo = reverseUndo; }

private:
  std::vector<std::unique_ptr<UndoableChange>> mChanges;
  int32_t mAppliedCount = 0;
  std::string mName;
  bool mReverseUndo = true;
};

} // namespace Norvane::WrapperLib
