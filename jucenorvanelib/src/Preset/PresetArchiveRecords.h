#pragma once

#include "jucenorvanelib/src/Preset/ArchiveClassVersion.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The identity of a preset archive without the rest: reads the PresetData preamble, the
// version-0 legacy values and the PresetDataId, and stops there. Never written.
class PresetDataParseHelper {
public:
  template <class Archive> void serialize(Archive& archive, uint32_t version);

  PresetDataId mId;
};

// The liked mark of a factory preset, kept in a side file next to it.
class PresetDataFactoryModified {
public:
  PresetDataFactoryModified() = default;
  explicit PresetDataFactoryModified(bool favorite) : mFavorite(favorite) {}

  template <class Archive> void serialize(Archive& archive, uint32_t version);

  bool mFavorite = false;
};

// A file that travels with an exported preset: where it goes and its bytes. The path is archived
// as UTF-8 text in generic form.
class FileToImport {
public:
  FileToImport() = default;
  FileToImport(std::filesystem::path path, std::string content)
      : mPath(std::move(path)), mContent(std::move(content)) {}

  template <class Archive> void serialize(Archive& archive, uint32_t version);

  std::filesystem::path mPath;
  std::string mContent;
};

template <> inline constexpr uint32_t kArchiveClassVersion<PresetDataFactoryModified> = 7;
template <> inline constexpr uint32_t kArchiveClassVersion<FileToImport> = 1;

} // namespace Norvane::JuceNorvaneLib
