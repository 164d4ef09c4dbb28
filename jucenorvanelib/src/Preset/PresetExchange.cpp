#include "jucenorvanelib/src/Preset/PresetExchange.h"

#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetDataArchive.h"
#include "jucenorvanelib/src/Preset/PresetNameRules.h"
#include "ziptool/src/ZipFile.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCategory = "preset";

std::string Generic(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (c == '\\')
      c = '/';
  return text;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

bool IsSafeRelativeTarget(const fs::path& target) {
  const std::string text = target.string();
  if (text.empty() || target.is_absolute() || text.find('\\') != std::string::npos ||
      text.find('\0') != std::string::npos)
    return false;
  for (const fs::path& part : target)
    if (part == "..")
      return false;
  return true;
}

enum class TargetState { kUnsafe, kNoFolder, kReady };

// Walks the target below root without following links, creating missing folders.
TargetState PrepareTarget(const fs::path& root, const fs::path& target, fs::path& resolved) {
  if (root.empty() || !IsSafeRelativeTarget(target))
    return TargetState::kUnsafe;
  std::error_code error;
  fs::create_directories(root, error);
  const fs::path base = fs::canonical(root, error);
  if (error)
    return TargetState::kNoFolder;
  fs::path current = base;
  const fs::path relative = target.lexically_normal();
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (part->empty() || *part == ".")
      continue;
    current /= *part;
    const bool last = std::next(part) == relative.end();
    const fs::file_status status = fs::symlink_status(current, error);
    if (fs::is_symlink(status))
      return TargetState::kUnsafe;
    if (last)
      break;
    if (!fs::exists(status)) {
      if (!fs::create_directory(current, error) && !fs::is_directory(current))
        return TargetState::kNoFolder;
    } else if (!fs::is_directory(status)) {
      return TargetState::kNoFolder;
    }
  }
  resolved = current;
  return TargetState::kReady;
}

// Writes the files of one imported preset; false when one of them may not or could not be written.
bool WriteAdditionalFiles(const std::vector<FileToImport>& files, const fs::path& root) {
  bool written = true;
  for (const FileToImport& file : files) {
    if (!IsSafeRelativeTarget(file.mPath)) {
      NV_LOG_AT(kCategory, LogError, "Couldn't import additional file: ", Generic(file.mPath));
      written = false;
      continue;
    }
    if (file.mPath.parent_path().empty()) {
      NV_LOG_AT(kCategory, LogError, "Additional file: ", file.mPath.string(), " has an empty parent directory");
      continue;
    }
    fs::path resolved;
    const TargetState state = PrepareTarget(root, file.mPath, resolved);
    if (state == TargetState::kNoFolder) {
      NV_LOG_AT(kCategory, LogError, "Additional file: could not creat folder for : ", Generic(file.mPath));
      continue;
    }
    if (state == TargetState::kUnsafe || !xml_tools::WriteFileReplacing(resolved.string(), file.mContent)) {
      NV_LOG_AT(kCategory, LogError, "Couldn't import additional file: ", Generic(file.mPath));
      written = false;
    }
  }
  return written;
}

void StageBankImage(const std::string& content, const std::string& bankImageFolder) {
  std::error_code error;
  fs::create_directories(bankImageFolder, error);
  const std::string staging = bankImageFolder + "/" + kBankImageStagingName;
  if (!xml_tools::WriteFileReplacing(staging, content))
    NV_LOG_AT(kCategory, LogError, "could not stage the imported bank image in ", staging);
}

void ImportEntry(const std::string& name, const std::string& content, std::vector<PresetData>& presets,
                 std::vector<PresetDataId>& failed, const ImportFilesCallback& callback, const std::string& filesRoot,
                 bool& result) {
  std::istringstream stream(content);
  PresetData preset;
  ReadPresetDataArchive(preset, stream);
  preset.mId.mPack = Utf8Prefix(Trimmed(preset.mId.mPack), kImportedBankNameLength);
  preset.mId.mName = Trimmed(preset.mId.mName);
  if (preset.mId.mPack.empty() || preset.mId.mName.empty())
    return;
  if (!IsSinglePathComponent(preset.mId.mPack) || !IsSinglePathComponent(preset.mId.mName)) {
    NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", name, " With error : bank \"", preset.mId.mPack,
              "\" or preset \"", preset.mId.mName, "\" cannot name a file");
    result = false;
    return;
  }

  std::vector<FileToImport> files;
  const std::streamoff position = stream.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (position >= 0 && content.size() >= static_cast<std::size_t>(position) + 2) {
    try {
      std::istringstream rest(content.substr(static_cast<std::size_t>(position)));
      files = ReadFilesToImportArchive(rest);
    } catch (const std::exception& error) {
      NV_LOG_AT(kCategory, LogError, "Failed to read bank image in imported archive. With error : ", error.what());
      result = false;
    }
  }
  if (callback)
    callback(preset, files);
  if (!WriteAdditionalFiles(files, filesRoot)) {
    failed.push_back(preset.mId);
    return;
  }
  preset.mId.UpgradeTypeAndCharacteristics();
  presets.push_back(std::move(preset));
}
} // namespace

void AddFilesToStream(std::ostream& stream, const std::vector<FileToExport>& files) {
  std::vector<FileToImport> gathered;
  for (const FileToExport& file : files) {
    if (!Exists(file.mSourcePath)) {
      NV_LOG_AT(kCategory, LogError, "Couldn't find file to export: ", Generic(file.mSourcePath));
      continue;
    }
    std::ifstream source(file.mSourcePath, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    if (!source.is_open() || source.bad()) {
      NV_LOG_AT(kCategory, LogError, "Failed to read file for export: ", Generic(file.mSourcePath));
      continue;
    }
    gathered.emplace_back(file.mTargetPath, std::move(content));
  }
  if (!gathered.empty())
    WriteFilesToImportArchive(stream, gathered);
}

ExportResult Export(const fs::path& zipPath, std::vector<PresetData>& presets, const ExportFilesCallback& callback,
                    const std::string& bankImageFolder) {
  if (presets.empty()) {
    NV_LOG_AT(kCategory, LogError, "Cannot export an empty preset list", zipPath.string());
    return {false, "Cannot export an empty preset list"};
  }
  std::vector<PresetData> exported = presets;
  zip::ZipFile container;
  for (PresetData& preset : exported) {
    if (preset.mId.mInstrument == 60 && preset.mId.mMode == 0)
      preset.ConvertSonvistaSlotToPluginSingle(1, false);
    if (preset.mId.mFactory) {
      preset.mId.mOriginalFactory = true;
      preset.mId.mOriginalPackName = preset.mId.mPack;
      preset.mId.mOriginalPresetName = preset.mId.mName;
      preset.mId.mFactory = false;
    }
    const std::string entry =
        Generic(preset.mId.GetPresetFilePath(GetInstrumentName(static_cast<uint32_t>(preset.mId.mInstrument)), false));
    std::vector<FileToExport> files;
    if (callback)
      callback(preset, files);
    std::stringstream stream;
    if (!entry.empty()) {
      WritePresetDataArchive(stream, preset);
      AddFilesToStream(stream, files);
    }
    if (entry.empty() || !container.AddFile(entry, stream)) {
      if (entry.empty() || container.GetDatas().count(entry) == 0) {
        NV_LOG_AT(kCategory, LogError, "Preset ", entry.empty() ? preset.mId.mName : entry,
                  " could not be exported in the zip");
        return {false, "Cannot export preset " + preset.mId.mName};
      }
      CLog::Log("common", LogWarning, "This file ", entry, " is already in the ZipFile");
    }
  }

  const std::string imageName = exported.front().mId.mPack + ".png";
  if (IsSinglePathComponent(exported.front().mId.mPack)) {
    try {
      const fs::path source = fs::path(bankImageFolder) / imageName;
      if (fs::is_regular_file(source)) {
        std::stringstream stream;
        AddFilesToStream(stream, {FileToExport{source, imageName, {}}});
        if (!container.AddFile(imageName, stream))
          NV_LOG_AT(kCategory, LogError, "Bank image ", imageName, " could not be exported in the zip");
      }
    } catch (const std::exception& error) {
      CLog::Log(kCategory, LogDebug, "No bank image found in path : ", imageName, ". error : ", error.what());
    }
  }

  std::ostringstream archive;
  container.Write(archive);
  if (!archive || !xml_tools::WriteFileReplacing(zipPath.string(), archive.str())) {
    const std::error_code cause(errno, std::generic_category());
    NV_LOG_AT(kCategory, LogError, "Could not write the export file ", zipPath.string(), " : ", cause.message());
    return {false, "Cannot write the export file " + zipPath.string()};
  }
  presets = std::move(exported);
  return {true, {}};
}

bool Import(const fs::path& zipPath, std::vector<PresetData>& presets, std::vector<PresetDataId>& failed,
            const ImportFilesCallback& callback, const std::string& bankImageFolder, const std::string& filesRoot) {
  std::error_code error;
  if (!fs::is_regular_file(zipPath, error)) {
    NV_LOG_AT(kCategory, LogError, "can only import regular files : ", zipPath.string());
    return false;
  }
  const std::uintmax_t size = fs::file_size(zipPath, error);
  if (error || size > kMaxImportArchiveSize) {
    NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", zipPath.string(), " With error : archive too large");
    return false;
  }
  try {
    zip::ZipFile container;
    {
      std::ifstream file(zipPath, std::ios::binary);
      container.Load(file);
    }
    presets.reserve(presets.size() + container.GetDatas().size());
    bool result = true;
    for (const auto& [name, content] : container.GetDatas()) {
      if (name.ends_with(".png")) {
        try {
          std::istringstream stream(content);
          const std::vector<FileToImport> files = ReadFilesToImportArchive(stream);
          if (!files.empty())
            StageBankImage(files.back().mContent, bankImageFolder);
        } catch (const std::exception& failure) {
          NV_LOG_AT(kCategory, LogError, "Failed to read bank image in imported archive. With error : ",
                    failure.what());
        }
        continue;
      }
      try {
        ImportEntry(name, content, presets, failed, callback, filesRoot, result);
      } catch (const std::exception& failure) {
        NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", name, " With error : ", failure.what());
        result = false;
      } catch (...) {
        NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", name);
        result = false;
      }
    }
    return result;
  } catch (const std::bad_alloc&) {
    NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", zipPath.string(), " With error : out of memory");
  } catch (const std::exception& failure) {
    NV_LOG_AT(kCategory, LogError, "Couldn't import file: ", zipPath.string(), " With error : ", failure.what());
  }
  return false;
}

std::optional<fs::path> ResolveImportTarget(const fs::path& root, const fs::path& target) {
  fs::path resolved;
  if (PrepareTarget(root, target, resolved) != TargetState::kReady)
    return std::nullopt;
  return resolved;
}

} // namespace Norvane::JuceNorvaneLib
