#pragma once

#include "jucenorvanelib/src/Preset/PresetDataId.h"

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Prepares the identity of a preset saved under a new name; the save dialog completes it.
class PresetSaveAsHelper {
public:
  PresetSaveAsHelper(IPresetManager& manager, const PresetDataId& identity)
      : mPresetManager(&manager), mIdentity(identity) {}
  virtual ~PresetSaveAsHelper() = default;

  // A copy stamped with the save time: a factory copy in sound-design mode, else a user copy that
  // remembers the factory preset it came from.
  virtual PresetDataId MakeSaveIdentity();

protected:
  IPresetManager* mPresetManager;
  PresetDataId mIdentity;
};

} // namespace Norvane::JuceNorvaneLib
