#pragma once

#include "basictools/ParamValue.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/UndoableChange.h"

namespace Norvane::JuceNorvaneLib {
class IUndoPresetManager;
}

namespace Norvane::WrapperLib {

class IParamManager;

// A parameter moved from one value to another. Replayed through the controller's edit calls.
class ParameterUndoableChange : public UndoableChange {
public:
  // The change source of the edits a replay makes.
  static constexpr int kUndoChangeSource = 2;

  // presetManager may be null (no preset to mark modified).
  ParameterUndoableChange(IParamManager& controller, JuceNorvaneLib::IUndoPresetManager* presetManager, ParamId id,
                          ParamValue before, ParamValue after);

  bool Redo() override;
  bool Undo() override;
  // Takes the newer value after of the same parameter.
  bool TryMerge(const UndoableChange& newer) override;
  bool IsNoOp() const override;

  ParamId GetParamId() const { return mId; }
  const ParamValue& GetValueBefore() const { return mBefore; }
  const ParamValue& GetValueAfter() const { return mAfter; }

private:
  void Apply(const ParamValue& value);
  void UpdateName();
  std::string ValueText(const ParamValue& value) const;

  ParamId mId;
  ParamValue mBefore;
  ParamValue mAfter;
  IParamManager& mController;
  JuceNorvaneLib::IUndoPresetManager* mPresetManager;
};

} // namespace Norvane::WrapperLib
