#pragma once

#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PresetData;
class PresetDataId;

// The file record of a browser or playlist entry; an empty record has an empty path.
struct PresetFileInfo {
  std::string mFilePath;
};

// One playlist line: a separator (leading flag set) or a preset file.
struct PlaylistEntry {
  bool mIsSeparator = false;
  PresetFileInfo mFileInfo;
};

// What the preset manager reads of the playlist held by the browser.
class IPlaylistView {
public:
  virtual ~IPlaylistView() = default;
  virtual const std::vector<PlaylistEntry>& GetPlaylistEntries() const = 0;
  // -1: nothing selected.
  virtual int32_t GetSelectedEntryIndex() const = 0;

  // The file of the selected entry; empty when nothing usable is selected (no entry there, or a
  // separator).
  std::string GetSelectedPresetFilePath() const;
};

// What the preset manager and its loader ask of the preset browser's controller, which the host
// creates with the editor. Calls come from the message thread. The queries and hooks have neutral
// defaults so that a browser without a database still serves the manager.
class IPresetBrowserController : public IPresetPathLoader {
public:
  // Records that the preset file (a generic UTF-8 path) was opened now.
  virtual void UpdateLastOpenTime(const std::string& path) = 0;
  // A prepared preset was applied; partLoad is true for a load into one part of a multi.
  virtual void OnPresetLoaded(bool partLoad) = 0;

  // Refreshes the browser's lists, and re-runs the search when asked.
  virtual void UpdateSmartFilledControllers(bool /*refilter*/) {}
  // Writes the preset's row (file's last-write time, or now) into the database.
  virtual void AddOrUpdatePreset(const PresetData& /*preset*/, const std::string& /*path*/, int64_t /*time*/,
                                 bool /*inTransaction*/) {}
  // A visible preset of the header's name and instrument in the bank named by mPack; with the
  // flag the bank's factory flag must equal mFactory too.
  virtual bool PresetExists(const PresetDataId& /*header*/, bool /*compareFactory*/) { return false; }
  // The file the database holds for the same selection; empty when none.
  virtual std::string GetPresetFilePath(const PresetDataId& /*header*/, bool /*compareFactory*/) { return {}; }
  virtual bool PresetNameExists(const std::string& /*name*/) { return false; }
  virtual bool BankExists(const std::string& /*bank*/) { return false; }
  // Told of the preset a load made current, and of the preset about to be saved.
  virtual void OnPresetMadeCurrent(const PresetData& /*preset*/) {}
  virtual void OnPresetSaving(PresetData& /*preset*/) {}
  // The folder of the preset files the browser shows; empty when it has none.
  virtual std::string GetPresetsPath() { return {}; }
  // Null when the browser has no playlists.
  virtual IPlaylistView* GetPlaylistView() { return nullptr; }
  // The preset toolbar, when there is one, shows the result of a queued load (0 loaded, 1 failed,
  // 2 skipped).
  virtual void OnPresetLoadResult(int32_t /*code*/) {}
};

inline std::string IPlaylistView::GetSelectedPresetFilePath() const {
  const auto& entries = GetPlaylistEntries();
  const int32_t index = GetSelectedEntryIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
    return {};
  const PlaylistEntry& entry = entries[static_cast<std::size_t>(index)];
  return entry.mIsSeparator ? std::string() : entry.mFileInfo.mFilePath;
}

} // namespace Norvane::JuceNorvaneLib
