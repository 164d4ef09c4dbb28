#include "jucenorvanelib/src/Preset/PresetData.h"

#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Preset/ArchiveException.h"
#include "jucenorvanelib/src/Preset/PresetDataArchive.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"
#include "jucenorvanelib/src/PresetBrowser/FactoryBankNames.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileKeys.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "preset";

// Error lines name the public operation, also when they are written from a helper or a lambda.
#define PRESET_ERROR_IN(function, ...)                                                                                 \
  CLog::LogWithLocation(kCategory, LogError, SourcePlace{__FILE__, __LINE__, function}, __VA_ARGS__)

std::string ArchiveText(const PresetData& preset) {
  std::ostringstream out;
  WritePresetDataArchive(out, preset);
  return out.str();
}

// The archive writes non-finite values as 0, so a preset holding one never reads back as itself.
bool HasNonFiniteValue(const PresetData& preset) {
  for (const auto& entry : preset.mValues)
    if (!std::isfinite(entry.second))
      return true;
  return false;
}

// A rename replaces a read-only file in a writable folder, so the file's own permission is tested
// first; the permission bits count even for a user whom the system would let write anyway.
bool IsWritableFile(const fs::path& path) {
  std::error_code error;
  const fs::perms perms = fs::status(path, error).permissions();
  if (error)
    return false;
  const fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return (perms & anyWrite) != fs::perms::none && ::access(path.c_str(), W_OK) == 0;
}

template <class Reader> bool ReadCatching(const char* function, const fs::path& path, Reader&& read) {
  try {
    return read();
  } catch (const std::exception& error) {
    PRESET_ERROR_IN(function, "Invalid preset : could not read data ", "\"", QuotedPath(path), "\"",
                    " with error : ", error.what());
  } catch (...) {
    PRESET_ERROR_IN(function, "Invalid preset : could not read data ", "\"", QuotedPath(path), "\"");
  }
  return false;
}

} // namespace

bool PresetData::ReadPresetFile(const fs::path& path, PresetData& preset, uint32_t options) {
  return ReadCatching("ReadPresetFile", path, [&] {
    {
      std::ifstream stream(path.generic_string(), std::ios::in | std::ios::binary);
      if (!stream.good()) {
        PRESET_ERROR_IN("ReadPresetFile", "Could not read preset. File not found: ", QuotedPath(path));
        return false;
      }
      ReadPresetDataArchive(preset, stream);
    }
    if (options & kReadCheckFileSystem)
      CheckPresetDataAgainstFileSystem(path, preset.mId);
    if (preset.mId.mFactory)
      ReadPresetInfo(path, preset.mId);
    if (preset.mId.mVariationIndex == -1)
      preset.UpdateVariationIndex();
    const PresetDataId& id = preset.mId;
    if (IsSlotHoldingInstrument(id.mInstrument) && (id.mInstrumentPart1 == 0 || id.mInstVersionPart1.empty()) &&
        (id.mInstrumentPart2 == 0 || id.mInstVersionPart2.empty()))
      preset.UpdateSonvistaPartsInfo();
    if (options & kReadNormalise)
      preset.ApplyCompatibilityConversions();
    CLog::Log(kCategory, LogInfo, "+ preset ", id.mName, " in bank ", id.mPack, " from file ", QuotedPath(path));
    return true;
  });
}

bool PresetData::ReadPresetId(const fs::path& path, PresetDataId& id, uint32_t options) {
  return ReadCatching("ReadPresetId", path, [&] {
    {
      std::ifstream stream(path.generic_string(), std::ios::in | std::ios::binary);
      id = ReadPresetDataIdArchive(stream);
    }
    if (options & kReadCheckFileSystem)
      CheckPresetDataAgainstFileSystem(path, id);
    if (id.mFactory)
      ReadPresetInfo(path, id);
    if (options & kReadNormalise)
      id.UpgradeTypeAndCharacteristics();
    return true;
  });
}

void PresetData::CheckPresetDataAgainstFileSystem(const fs::path& path, PresetDataId& id) {
  const std::string fileName = path.filename().string();
  const std::string folderName = path.parent_path().filename().string();
  if (id.mName == fileName && (id.mPlaylistPreset != 0 || id.mPack == folderName))
    return;

  PresetData record;
  {
    std::ifstream stream(path.generic_string(), std::ios::in | std::ios::binary);
    ReadPresetDataArchive(record, stream);
  }
  record.mId.mName = fileName;
  // A playlist preset does not lie in a bank folder: it keeps its bank.
  if (id.mPlaylistPreset == 0)
    record.mId.mPack = folderName;

  if (!IsWritableFile(path)) {
    NV_LOG_AT(kCategory, LogError,
              "could not reopen preset for save for error checking permissions: ", path.generic_string());
    throw ArchiveException(ArchiveException::Code::OutputStreamError, path.generic_string() + " is not writable");
  }
  CLog::Log(kCategory, LogNotice, "save preset to file : ", QuotedPath(path));
  if (!xml_tools::WriteFileReplacing(path.string(), ArchiveText(record)))
    throw ArchiveException(ArchiveException::Code::OutputStreamError, std::strerror(errno));

  id.mName = record.mId.mName;
  id.mPack = record.mId.mPack;
}

bool PresetData::WritePresetFile(const fs::path& path, const PresetData& preset) {
  if (path.empty()) {
    NV_LOG_AT(kCategory, LogError, "Couldn't write preset file, empty path");
    return false;
  }
  std::error_code error;
  if (fs::exists(path, error))
    CLog::Log(kCategory, LogInfo, "Writing preset to a file that already exists.", QuotedPath(path));

  std::string text;
  try {
    const fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::exists(parent))
      fs::create_directories(parent);
    text = ArchiveText(preset);
  } catch (const std::exception& failure) {
    NV_LOG_AT(kCategory, LogError, "Failed to write data to ", QuotedPath(path), " with error : ", failure.what());
    return false;
  }
  CLog::Log(kCategory, LogNotice, "save preset to file : ", path.string());

  // The new content replaces the file only once it has been read back from disk as the preset.
  bool checkFailed = false;
  auto check = [&](const std::string& temporaryPath) {
    checkFailed = true;
    try {
      std::ifstream stream(temporaryPath, std::ios::in | std::ios::binary);
      if (!stream.good())
        PRESET_ERROR_IN("WritePresetFile", "could not reopen preset after save for error checking: ", path.string());
      PresetData readBack;
      ReadPresetDataArchive(readBack, stream);
      if (readBack.IsDifferent(preset) || HasNonFiniteValue(preset)) {
        PRESET_ERROR_IN("WritePresetFile", "error while writing preset ", preset.mId.ToDebugString());
        return false;
      }
      checkFailed = false;
      return true;
    } catch (const std::exception& failure) {
      PRESET_ERROR_IN("WritePresetFile", "Failed to check for errors in file ", QuotedPath(path),
                      " with error : ", failure.what());
    } catch (...) {
      PRESET_ERROR_IN("WritePresetFile", "Failed to check for errors in file ", QuotedPath(path));
    }
    return false;
  };
  if (xml_tools::WriteFileReplacing(path.string(), text, check))
    return true;
  if (!checkFailed)
    NV_LOG_AT(kCategory, LogError, "Failed to write data to ", QuotedPath(path),
              " with error : ", std::strerror(errno));
  return false;
}

bool PresetData::SaveToFile(const std::string& root) const {
  if (mId.mName.empty() || mId.mPack.empty()) {
    NV_LOG_AT(kCategory, LogError, "can not save a preset that has no pack nor preset name : ", mId.ToDebugString());
    return false;
  }
  return WritePresetFile(mId.GetPresetFilePath(fs::path(root), mId.mFactory), *this);
}

bool PresetData::SaveToFileFromFullPath(const std::string& path) const {
  if (mId.mName.empty() || mId.mPack.empty()) {
    NV_LOG_AT(kCategory, LogError, "can not save a preset that has no pack nor preset name : ", mId.ToDebugString());
    return false;
  }
  if (path.empty()) {
    NV_LOG_AT(kCategory, LogError, "can not save a preset with an empty path");
    return false;
  }
  return WritePresetFile(fs::path(path), *this);
}

fs::path PresetData::GetPresetInfoPath(const fs::path& presetPath) {
  // presets root / instrument folder / kind / bank / name -> root / "FactoryEdit" / instrument
  // folder / kind / bank / name ".info"
  const fs::path bankFolder = presetPath.parent_path();
  const fs::path kindFolder = bankFolder.parent_path();
  const fs::path instrumentFolder = kindFolder.parent_path();
  const fs::path root = instrumentFolder.parent_path();
  fs::path bank = bankFolder.filename();
  // Both factory banks share one tree of side files.
  if (bank == VintageFactoryBankName)
    bank = FactoryBankName;
  fs::path info = root / PresetFolderNames::FactoryEdit / instrumentFolder.filename() / kindFolder.filename() / bank /
                  presetPath.filename();
  info += ".info";
  return info;
}

bool PresetData::ReadPresetInfo(const fs::path& presetPath, PresetDataId& id) {
  try {
    std::ifstream stream(GetPresetInfoPath(presetPath).string(), std::ios::in | std::ios::binary);
    if (!stream.is_open())
      return false;
    id.mFavorite = ReadFactoryModifiedArchive(stream).mFavorite;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PresetData::WritePresetInfo(const fs::path& presetPath, const PresetDataId& id) {
  try {
    const fs::path info = GetPresetInfoPath(presetPath);
    if (!info.parent_path().empty() && !fs::exists(info.parent_path()))
      fs::create_directories(info.parent_path());
    std::ostringstream out;
    WriteFactoryModifiedArchive(out, PresetDataFactoryModified(id.mFavorite));
    return xml_tools::WriteFileReplacing(info.string(), out.str());
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace Norvane::JuceNorvaneLib
