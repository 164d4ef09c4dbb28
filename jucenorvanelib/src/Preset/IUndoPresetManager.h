#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

class PresetData;

// The preset browser's controller as a history replay uses it.
class IPresetPathLoader {
public:
  virtual ~IPresetPathLoader() = default;

  // Loads the preset file at the path as if the user had chosen it; false when no load started.
  virtual bool LoadPresetFromPath(int32_t origin, int32_t slot, const std::string& path, int32_t flags, bool flag) = 0;
};

// The share of the preset manager that the undo history needs to replay preset loads.
class IUndoPresetManager {
public:
  virtual ~IUndoPresetManager() = default;

  // Writes the preset as a file of its own in the temporary preset folder; its path, or an empty
  // text when it could not be written. Each call gives a new file, so instances never share one.
  virtual std::string WriteTemporaryPreset(const PresetData& preset) = 0;
  // Raised around a load that replays the history.
  virtual void SetApplyingFromHistory(bool applying) = 0;
  virtual bool IsApplyingFromHistory() const = 0;
  // Sets the current preset's modified flag (and tells the manager's listeners).
  virtual void MarkCurrentPresetModified() = 0;
  // Null until the editor has created the preset browser.
  virtual IPresetPathLoader* FindPresetBrowserController() = 0;
};

} // namespace Norvane::JuceNorvaneLib
