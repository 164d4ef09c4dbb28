#pragma once

#include "jucenorvanelib/src/PresetBrowser/FirstUseTable.h"
#include "jucenorvanelib/src/PresetBrowser/TagRecords.h"

#include <array>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

// The file keys of tags and playlists are TagPlaylistKeys (basictools/PresetLibraryKeys.h).

using DefaultTagTable = std::array<JsonData::Tag, 7>;
const DefaultTagTable& BuildDefaultTags();

// The seven colour tags in idx order, version 1, no presets. The tag set is fixed: a tag file
// whose name is none of these is not a tag, and a file's colour is always reset to its row's.
inline constexpr FirstUseTable<DefaultTagTable> DefaultTags{&BuildDefaultTags};

// The row of a tag name, compared exactly ("red" is no tag); nullptr when there is none.
const JsonData::Tag* FindDefaultTag(std::string_view name);

// Extension of a playlist exported as an archive. The legacy import's project extension has the
// same text but names another kind of file.
inline constexpr std::string_view PlaylistArchiveExtension = ".nplst";

} // namespace Norvane::JuceNorvaneLib
