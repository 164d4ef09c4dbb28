#pragma once

#include <functional>
#include <string>

namespace Norvane::WrapperLib {

// One entry of the editing history. Redo and Undo return false when they cannot complete now:
// the replay then stops and calls the same operation again later from the message thread. An
// exception thrown by either ends the replay with an error line.
class UndoableChange {
public:
  explicit UndoableChange(std::string name = {}) : mName(std::move(name)) {}
  virtual ~UndoableChange() = default;
  UndoableChange(const UndoableChange&) = delete;
  UndoableChange& operator=(const UndoableChange&) = delete;

  virtual bool Redo() = 0;
  virtual bool Undo() = 0;
  // Absorbs a newer change into this one; the newer one is then dropped.
  virtual bool TryMerge(const UndoableChange& newer);
  // The change has no effect any more.
  virtual bool IsNoOp() const;

  const std::string& GetName() const { return mName; }

protected:
  void SetName(std::string name) { mName = std::move(name); }

private:
  std::string mName;
};

// A pair of functions recorded as they are; never merged.
class LambdaUndoableChange : public UndoableChange {
public:
  LambdaUndoableChange(std::function<bool()> redo, std::function<bool()> undo, std::string name);

  bool Redo() override;
  bool Undo() override;

private:
  std::function<bool()> mRedo;
  std::function<bool()> mUndo;
};

} // namespace Norvane::WrapperLib
