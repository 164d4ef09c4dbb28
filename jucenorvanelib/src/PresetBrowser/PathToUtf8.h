#pragma once

#include <string>

namespace Norvane::JuceNorvaneLib {

// The one normalised text of a preset file path that the database stores and compares: resolved
// against the current folder ("." and ".." parts and links resolved; strict requires the file to
// exist), "/" as separator, an upper-case drive letter for texts of the "c:\..." form read from
// files. A path that cannot be resolved comes back as given, with "/" for "\". Never throws.
std::string PathToUtf8(const std::string& path, bool strict);

} // namespace Norvane::JuceNorvaneLib
