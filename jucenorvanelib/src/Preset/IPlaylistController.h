#pragma once

#include "jucenorvanelib/src/Preset/IPresetBrowserController.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The playlist controller as the preset browser sees it: its playlists, the current song and
// entry, and the stepping through preset entries. The browser controller owns it.
class IPlaylistController : public IPlaylistView {
public:
  virtual std::vector<std::string> GetPlaylistNames() const = 0;
  virtual std::vector<std::string> GetSongNames() const = 0;
  virtual int32_t GetCurrentSongIndex() const = 0;
  virtual bool IsPlaylistMode() const = 0;
  // The current preset entry's text (numbered within its song when asked); empty otherwise.
  virtual std::string GetEntryDisplayText(bool numbering) const = 0;
  virtual std::string GetCurrentSongName() const = 0;

  virtual void LoadCurrentEntry() = 0;
  virtual void SelectNextPresetEntry() = 0;
  virtual void SelectPreviousPresetEntry() = 0;
  virtual void SelectPlaylist(const std::string& name) = 0;
  // False when the song has no n-th preset.
  virtual bool SelectSongPreset(int32_t n) = 0;
  // -1 clears the loaded entry.
  virtual void SetLoadedEntry(int32_t index, bool flag) = 0;
  virtual void SelectNextSong() = 0;
  virtual void SelectPreviousSong() = 0;
  // Makes a preset entry current (the first one when none is).
  virtual void EnsurePresetEntrySelected() = 0;
  // Deletes the rows of playlists whose files are gone.
  virtual void RemoveMissingPlaylists() = 0;
};

} // namespace Norvane::JuceNorvaneLib
