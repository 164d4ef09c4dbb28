#include "jucenorvanelib/src/IUndoSystem.h"

#include <vector>

namespace Norvane::JuceNorvaneLib {

void IUndoSystem::AddListener(Listener* listener) {
  if (listener)
    mListeners.insert(listener);
}

void IUndoSystem::RemoveListener(Listener* listener) { mListeners.erase(listener); }

void IUndoSystem::NotifyListeners() {
  const std::vector<Listener*> snapshot(mListeners.begin(), mListeners.end());
  for (Listener* listener : snapshot)
    if (mListeners.count(listener) != 0)
      listener->UndoSystemChanged();
}

} // namespace Norvane::JuceNorvaneLib
