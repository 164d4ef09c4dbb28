#pragma once

#include <filesystem>
#include <string>

namespace Norvane {
class Resources;
}

namespace Norvane::JuceNorvaneLib {

// The path as the log lines quote it: in double quotes, "&" escaping a double quote or an "&".
std::string QuotedPath(const std::filesystem::path& path);

// The folder that holds one folder per instrument and the "FactoryEdit" tree: "preset" beside the
// resources folder, else the maker's "Presets" folder in the common data folder when it exists;
// when neither exists the first is created, or the second when the first cannot be.
std::string GetPresetsRootFolder();
std::string GetPresetsRootFolder(const Resources& resources);

// The file of the default preset that the user saved, beside the resources folder. The variation
// name counts only for an effect product. Empty while the resources folder is not known.
std::string GetDefaultPresetFilePath(const std::string& variationName);
std::string GetDefaultPresetFilePath(const Resources& resources, const std::string& variationName);

} // namespace Norvane::JuceNorvaneLib
