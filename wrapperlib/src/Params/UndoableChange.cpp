#include "wrapperlib/src/Params/UndoableChange.h"

namespace Norvane::WrapperLib {

bool UndoableChange::TryMerge(const UndoableChange&) { return false; }

bool UndoableChange::IsNoOp() const { return false; }

LambdaUndoableChange::LambdaUndoableChange(std::function<bool()> redo, std::function<bool()> undo, std::string name)
    : UndoableChange(std::move(name)), mRedo(std::move(redo)), mUndo(std::move(undo)) {}

// An empty function has nothing to do, which counts as done.
bool LambdaUndoableChange::Redo() { return mRedo ? mRedo() : true; }

bool LambdaUndoableChange::Undo() { return mUndo ? mUndo() : true; }

} // namespace Norvane::WrapperLib
