#include "jucenorvanelib/src/PresetBrowser/TagPlaylistTables.h"

namespace Norvane::JuceNorvaneLib {

const DefaultTagTable& BuildDefaultTags() {
  static const DefaultTagTable tags = {{
      {1, 0, "Red", "Red", "E41D1D", true, {}},
      {1, 1, "Orange", "Orange", "CE6300", true, {}},
      {1, 2, "Yellow", "Yellow", "FFB628", true, {}},
      {1, 3, "Green", "Green", "2C8F06", false, {}},
      {1, 4, "Blue", "Blue", "0087CC", false, {}},
      {1, 5, "Purple", "Purple", "A751FF", false, {}},
      {1, 6, "Gray", "Gray", "888888", false, {}},
  }};
  return tags;
}

const JsonData::Tag* FindDefaultTag(std::string_view name) {
  for (const JsonData::Tag& tag : DefaultTags)
    if (tag.mName == name)
      return &tag;
  return nullptr;
}

} // namespace Norvane::JuceNorvaneLib
