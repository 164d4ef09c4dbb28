#pragma once

#include "jucenorvanelib/src/Preset/PresetArchiveRecords.h"
#include "jucenorvanelib/src/Preset/PresetData.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A file that travels with an exported preset: read from mSourcePath, restored under mTargetPath
// (relative to the importer's root). mOtherPath is carried for the callers only.
struct FileToExport {
  std::filesystem::path mSourcePath;
  std::filesystem::path mTargetPath;
  std::filesystem::path mOtherPath;
};

using ExportFilesCallback = std::function<void(const PresetData&, std::vector<FileToExport>&)>;
using ImportFilesCallback = std::function<void(PresetData&, std::vector<FileToImport>&)>;
// (success, message); the message names the failure.
using ExportResult = std::pair<bool, std::string>;

// The name under which Import stages a received bank image in the bank image folder.
inline constexpr const char* kBankImageStagingName = "__Bank_Image";
// Longest bank name that an import keeps, in characters.
inline constexpr std::size_t kImportedBankNameLength = 24;
// Archives above this size are refused before they are read into memory.
inline constexpr std::uintmax_t kMaxImportArchiveSize = 512ull * 1024 * 1024;

// Writes the presets, each with the files the callback names, and the first preset's bank image
// (taken from the bank image folder) into one zip file. The archive is built beside the target
// and takes its place only once fully written: on failure the old file is untouched. The
// presets are exported as user presets; the caller's records receive the exported form only
// when the export succeeds.
ExportResult Export(const std::filesystem::path& zipPath, std::vector<PresetData>& presets,
                    const ExportFilesCallback& callback, const std::string& bankImageFolder);

// Reads an exported zip file: appends its presets to `presets`, writes their additional files
// below `filesRoot` (never elsewhere) and stages the bank image in the bank image folder.
// Presets whose files could not be written go to `failed` instead. False when some entry could
// not be read completely, or the file is not a readable archive (logged; never throws).
bool Import(const std::filesystem::path& zipPath, std::vector<PresetData>& presets, std::vector<PresetDataId>& failed,
            const ImportFilesCallback& callback, const std::string& bankImageFolder, const std::string& filesRoot);

// Appends the readable files of the list to an entry's stream, as one archived list.
void AddFilesToStream(std::ostream& stream, const std::vector<FileToExport>& files);

// The file below root that an archived relative target names; none when the target is absolute,
// holds "..", a backslash or a NUL, or passes through a symbolic link. Missing folders on the
// way are created.
std::optional<std::filesystem::path> ResolveImportTarget(const std::filesystem::path& root,
                                                         const std::filesystem::path& target);

} // namespace Norvane::JuceNorvaneLib
