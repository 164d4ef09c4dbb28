#pragma once

#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// What the preset manager and its loader ask of the preset browser's controller, which the host
// creates with the editor.
class IPresetBrowserController : public IPresetPathLoader {
public:
  // Records that the preset file (a generic UTF-8 path) was opened now.
  virtual void UpdateLastOpenTime(const std::string& path) = 0;
  // A prepared preset was applied; partLoad is true for a load into one part of a multi.
  virtual void OnPresetLoaded(bool partLoad) = 0;
};

} // namespace Norvane::JuceNorvaneLib
