#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Norvane {

// Keys of the product's help links in its information record (a JSON object).
namespace HelpLinkKeys {
inline constexpr std::string_view ResourcesUrl = "ResourcesUrl";
inline constexpr std::string_view FAQUrl = "FAQUrl";
} // namespace HelpLinkKeys

// The address a help link opens: the key's string value in the information record, when it is a
// non-empty http: or https: address. Anything else (missing key, another type, an empty text,
// another scheme such as file: or javascript:, blanks or control characters) gives nothing, so
// that a record from outside cannot make the browser open a local file or run a program.
std::optional<std::string> GetHelpLinkAddress(const nlohmann::json& record, std::string_view key);

// Folder, file and element names of the older host product's playlist store, read by the legacy
// playlist import.
namespace LegacyImportNames {
inline constexpr std::string_view ProjectsFolder = "projects";
inline constexpr std::string_view ProjectInfoFile = "project_info.xml";
inline constexpr std::string_view ProjectExtension = ".nplst";
inline constexpr std::string_view ConcertArchiveExtension = ".svconcert";
inline constexpr std::string_view UserFolder = "User";
inline constexpr std::string_view PlaylistFolder = "Playlist";
inline constexpr std::string_view ConcertFile = "plugin.concert.xml";
inline constexpr std::string_view PlaylistBackup = "PlaylistBackup.zip";
inline constexpr std::string_view ProjectsBackup = "ProjectsBackup.zip";
inline constexpr std::string_view PlaylistsFolder = "Playlists";
inline constexpr std::string_view PlaylistElement = "playlist";
inline constexpr std::string_view Name = "name";
inline constexpr std::string_view Notes = "notes";
inline constexpr std::string_view PresetElement = "preset";
inline constexpr std::string_view Path = "path";
// The demonstration project is never imported.
inline constexpr std::string_view SkippedProject = "Demo Playlist";
} // namespace LegacyImportNames

// Member names of the tag and playlist files, and which records carry each.
namespace TagPlaylistKeys {
inline constexpr std::string_view Version = "version";
inline constexpr std::string_view Idx = "idx";
inline constexpr std::string_view Name = "name";
inline constexpr std::string_view DisplayName = "display_name";
inline constexpr std::string_view Color = "color";
inline constexpr std::string_view ShowInMenu = "show_in_menu";
inline constexpr std::string_view Presets = "presets";
inline constexpr std::string_view Path = "path";
inline constexpr std::string_view DateAdded = "date_added";
inline constexpr std::string_view Instrument = "instrument";
inline constexpr std::string_view Songs = "songs";
inline constexpr std::string_view Uuid = "uuid";

inline constexpr std::array<std::string_view, 7> TagFile = {Version, Idx,        Name,   DisplayName,
                                                            Color,   ShowInMenu, Presets};
inline constexpr std::array<std::string_view, 3> TagPreset = {Name, Path, DateAdded};
inline constexpr std::array<std::string_view, 5> PlaylistFile = {Version, Idx, Name, Instrument, Songs};
inline constexpr std::array<std::string_view, 3> Song = {Idx, Name, Presets};
inline constexpr std::array<std::string_view, 4> SongPreset = {Idx, Name, Path, Uuid};

enum class Record { TagFile, TagPreset, PlaylistFile, Song, SongPreset };

// The keys a record of that kind carries.
constexpr std::span<const std::string_view> KeysOf(Record record) {
  switch (record) {
  case Record::TagFile:
    return TagFile;
  case Record::TagPreset:
    return TagPreset;
  case Record::PlaylistFile:
    return PlaylistFile;
  case Record::Song:
    return Song;
  case Record::SongPreset:
    return SongPreset;
  }
  return {};
}
} // namespace TagPlaylistKeys

// Value names and reserved node identifiers of the multi-column browser.
inline constexpr std::array<std::string_view, 5> BrowserStateKeys = {
    "selected-item", "pre-selected-item", "selected-item-name", "pre-selected-item-name", "legacy-activated"};
inline constexpr std::string_view BrowserRootNodeId = "##ROOT";
inline constexpr std::string_view BrowserLegacyNodeId = "##LEGACY";

} // namespace Norvane
