#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::JsonData {

// One tagged preset of a tag file; members in the order of TagPlaylistKeys::TagPreset.
struct TagPreset {
  std::string mName;       // the preset file's name
  std::string mPath;       // the preset file's path below the presets root, beginning with "/"
  uint64_t mDateAdded = 0; // seconds since 1970-01-01 UTC

  bool operator==(const TagPreset&) const = default;
};

// One tag file; members in the order of TagPlaylistKeys::TagFile.
struct Tag {
  int32_t mVersion = 1;
  int32_t mIdx = 0;
  std::string mName;        // one of the seven colour names, also the file's stem
  std::string mDisplayName; // what the user sees; may be edited
  std::string mColor;       // RRGGBB, upper-case, no "#"
  bool mShowInMenu = false;
  std::vector<TagPreset> mPresets;

  bool operator==(const Tag&) const = default;
};

} // namespace Norvane::JuceNorvaneLib::JsonData
