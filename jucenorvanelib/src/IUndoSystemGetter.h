#pragma once

#include "jucenorvanelib/src/IUndoSystem.h"

namespace Norvane::JuceNorvaneLib {

// How views reach the controller's undo system without knowing the controller.
class IUndoSystemGetter {
public:
  virtual ~IUndoSystemGetter() = default;
  virtual void AddUndoSystemListener(IUndoSystem::Listener* listener) = 0;
  virtual void RemoveUndoSystemListener(IUndoSystem::Listener* listener) = 0;
  virtual IUndoSystem* GetUndoSystem() = 0;
};

} // namespace Norvane::JuceNorvaneLib
