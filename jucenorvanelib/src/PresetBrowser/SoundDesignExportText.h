#pragma once

#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

// Field separator of the sound-design tool's table exports (preset list, comments, artists).
inline constexpr std::string_view SoundDesignExportSeparator = ";";

// A free text (a preset comment) made fit for one field of an export row: every ";" becomes "."
// and every line break (CR LF, LF or CR) one blank, so that a row always splits into the same
// number of fields, for a line-based reader as well.
std::string ToSoundDesignExportField(std::string_view text);

} // namespace Norvane::JuceNorvaneLib
