#pragma once

#include <string>

namespace Norvane::JuceNorvaneLib {

class PresetData;

// The plug-in's output to connected hardware keyboards, as the preset browser uses it.
class IOutputHWManager {
public:
  virtual ~IOutputHWManager() = default;
  virtual void SendPreset(const PresetData& preset) = 0;
  virtual void SendCurrentPreset(bool flag) = 0;
  virtual void SetPartAction(bool addPart) = 0;
  virtual void RefreshParts() = 0;
  virtual void RefreshPartLeds() = 0;
  virtual void BrowseStep() = 0;
  virtual void SetPresetBrowsingStarted(bool started) = 0;
  // True when the keyboard shows the root level itself.
  virtual bool IsAtRootEntry() = 0;
  // Refreshes the keyboard's browser screen once its preset browser exists.
  virtual void NotifyBrowserChanged() = 0;
  virtual void SetLikedState(bool liked) = 0;
  // Writes the text into the keyboard's "Hardware Display" parameter.
  virtual void ShowDisplayText(const std::string& /*text*/) {}
};

} // namespace Norvane::JuceNorvaneLib
