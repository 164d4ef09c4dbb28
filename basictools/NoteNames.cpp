#include "basictools/NoteNames.h"

#include <algorithm>

namespace Norvane {

std::optional<int> FindMidiNoteNumber(std::string_view name) {
  // 128 short names: a scan is as fast as a map and needs no start-up allocation.
  const auto found = std::find(MidiNoteNames.begin(), MidiNoteNames.end(), name);
  if (found == MidiNoteNames.end())
    return std::nullopt;
  return static_cast<int>(found - MidiNoteNames.begin());
}

} // namespace Norvane
