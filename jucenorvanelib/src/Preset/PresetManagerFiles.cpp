// The preset manager's operations that move presets between files, parameters and the current
// preset.
#include "jucenorvanelib/src/Preset/IPresetManager.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetLoader.h"
#include "jucenorvanelib/src/Preset/PresetNameRules.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"
#include "jucenorvanelib/src/Preset/PresetVersions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCategory = "preset";
constexpr std::size_t kMaxBankNameLength = 24;
constexpr uint32_t kHostSlotCount = 2;

bool PathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The name without a trailing "_" + digits.
std::string UniqueNameBase(const std::string& name) {
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 == name.size())
    return name;
  for (std::size_t i = underscore + 1; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])))
      return name;
  return name.substr(0, underscore);
}

// Writes the preset into a fresh folder below `folder` (then below `subfolder` when given), under
// the preset's own name, so that reading it back keeps its name and bank.
bool WriteTemporaryPresetFile(const fs::path& folder, const std::string& subfolder, const PresetData& preset,
                              std::string& path) {
  if (!IsSinglePathComponent(preset.mId.mName) || (!subfolder.empty() && !IsSinglePathComponent(subfolder))) {
    NV_LOG_AT(kCategory, LogError, "cannot write a temporary preset file for ", preset.mId.ToDebugString());
    return false;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  std::string unique = (folder / "XXXXXX").string();
  if (::mkdtemp(unique.data()) == nullptr) {
    NV_LOG_AT(kCategory, LogError, "could not create a temporary preset folder in ", folder.string(), " : ",
              std::error_code(errno, std::generic_category()).message());
    return false;
  }
  fs::path target = fs::path(unique);
  if (!subfolder.empty())
    target /= subfolder;
  target /= preset.mId.mName;
  if (!PresetData::WritePresetFile(target, preset)) {
    fs::remove_all(unique, error);
    return false;
  }
  path = target.generic_string();
  return true;
}
} // namespace

std::string IPresetManager::GetPresetsRoot() { return GetPresetsRootFolder(); }

std::string IPresetManager::GetPresetBaseFolder() {
  if (mBrowserController) {
    const std::string presetsPath = mBrowserController->GetPresetsPath();
    if (!presetsPath.empty())
      return fs::path(presetsPath).parent_path().string();
  }
  return GetPresetsRoot();
}

bool IPresetManager::ImportPresets(const std::string& zipPath, std::vector<PresetData>& presets,
                                   std::vector<PresetDataId>& failed, const ImportFilesCallback& callback) {
  const std::string root = GetImportedFilesRoot();
  if (root.empty()) {
    NV_LOG_AT(kCategory, LogError, "Presets not imported: no folder for their additional files");
    return false;
  }
  return Import(zipPath, presets, failed, callback, GetBankImageFolder(), root);
}

std::string IPresetManager::GetBankImageFolder() {
  try {
    return Resources::GetInstance()->GetImagePacksFolder();
  } catch (const std::exception& error) {
    NV_LOG_AT(kCategory, LogError, "no bank image folder : ", error.what());
    return {};
  }
}

void IPresetManager::SetCurrentPreset(const PresetData& preset, const std::string& path, int32_t slot) {
  const bool merge = slot >= 1 && preset.mId.mMode != 0;
  if (merge) {
    // The part must have a place in the current preset; a single is wrapped as a two-part multi.
    const std::size_t available =
        mCurrentPreset.mSlots.empty() ? kHostSlotCount : mCurrentPreset.mSlots.size();
    if (static_cast<std::size_t>(slot) > available) {
      NV_LOG_AT(kCategory, LogError, "cannot merge part ", slot, " into a preset of ", available, " parts : ",
                preset.mId.ToDebugString());
      return;
    }
  }

  mLoadedSlot = slot;
  mCurrentPresetPath = path;
  if (path.empty()) {
    const fs::path folder = fs::path(GetPresetBaseFolder()) /
                            GetInstrumentKey(static_cast<uint32_t>(preset.mId.mInstrument), true);
    mCurrentPresetPath = preset.mId.GetPresetFilePath(folder, preset.mId.mFactory).generic_string();
    CLog::Log(kCategory, LogInfo, "SetCurrentPreset -> Got an empty path, set path to ", mCurrentPresetPath);
  }

  if (!merge) {
    mCurrentPreset = preset;
    if (slot == 0 && mCurrentPreset.mChildren.size() != mCurrentPreset.mSlots.size())
      mCurrentPreset.mChildren.resize(mCurrentPreset.mSlots.size());
    mModified = false;
  } else {
    const auto n = static_cast<uint32_t>(slot);
    if (mCurrentPreset.mSlots.empty())
      mCurrentPreset.ConvertPresetToSonvistaSlot(n, preset.mId.mMode);
    if (mCurrentPreset.mChildren.size() != mCurrentPreset.mSlots.size())
      mCurrentPreset.mChildren.resize(mCurrentPreset.mSlots.size());
    mCurrentPreset.RemoveSlot(n);
    if (preset.mSlots.size() >= n)
      mCurrentPreset.mSlots[n - 1] = preset.mSlots[n - 1];
    if (preset.mChildren.size() >= n)
      mCurrentPreset.mChildren[n - 1] = preset.mChildren[n - 1];
    PresetDataId& header = mCurrentPreset.mId;
    const PresetDataId& part = mCurrentPreset.mSlots[n - 1];
    int32_t copied = part.mInstrument;
    if (n == 1) {
      header.mInstrumentPart1 = part.mInstrument;
      header.mInstrumentPart1VariationIdx = part.mVariationIndex;
    } else if (n == 2) {
      header.mInstrumentPart2 = part.mInstrument;
      header.mInstrumentPart2VariationIdx = part.mVariationIndex;
    }
    if (copied == 0)
      header.mMode = 1;
    for (const auto& [key, value] : preset.mValues)
      mCurrentPreset.mValues.insert_or_assign(key, value);
    for (const auto& [key, value] : preset.mData)
      mCurrentPreset.mData.insert_or_assign(key, value);
  }
  if (mPresetParamWrapper)
    mPresetParamWrapper->StampInstrumentVersions(mCurrentPreset);
  NotifyListeners(kCurrentPresetChanged);
}

bool IPresetManager::LoadPreset(const PresetData& preset, const PresetToLoad& request, bool flag) {
  CheckPresetParamWrapper();
  PresetData prepared = preset;
  const bool restoring = IsRestoringHostState(preset, request, flag);
  if (!PresetLoader::LoadPreset(prepared, static_cast<int32_t>(request.mSlot), *mPresetParamWrapper, restoring,
                                request.mAsync))
    return false;
  SetCurrentPreset(prepared, request.mPath, static_cast<int32_t>(request.mSlot));
  if (mBrowserController)
    mBrowserController->OnPresetMadeCurrent(prepared);
  return true;
}

IPresetManager::SaveCheckResult IPresetManager::ValidatePresetForSave(const PresetDataId& header) {
  const std::string missing = "Missing information";
  if (header.mName.empty())
    return {false, missing, "Preset's name is mandatory"};
  if (header.mAuthor.empty())
    return {false, missing, "Author's name is mandatory"};
  if (header.mPack.empty())
    return {false, missing, "Bank's name is mandatory"};
  if (header.mType.empty())
    return {false, missing, "Type's name is mandatory"};
  if (!IsSoundDesignMode()) {
    std::string lower = header.mPack;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "factory")
      return {false, "Reserved bank name", header.mPack + " is a reserved bank name"};
  }
  if (const int32_t code = IsValidUserName(header.mPack); code != kUserNameValid)
    return {false, "Action canceled", GetNameValidationError("bank", code)};
  if (const int32_t code = IsValidUserName(header.mName); code != kUserNameValid)
    return {false, "Action canceled", GetNameValidationError("preset", code)};
  return {true, {}, {}};
}

bool IPresetManager::SaveCurrentPreset(const PresetData& preset, int32_t slot, bool makeCurrent) {
  CheckPresetParamWrapper();
  PresetData filled;
  mPresetParamWrapper->FillPresetData(filled, slot, mPresetParamWrapper->SelectForSave(preset, slot));
  filled.mId = preset.mId;
  if (mBrowserController)
    mBrowserController->OnPresetSaving(filled);
  if (!IsSoundDesignMode())
    filled.mId.mArtist.clear();
  filled.mSlots = preset.mSlots;
  filled.mChildren = preset.mChildren;

  const SaveResult saved = SavePresetFileAndUpdatePresetList(filled, slot, false, makeCurrent);
  if (!saved.mAccepted)
    return false;
  if (makeCurrent) {
    const PresetDataId& current = mCurrentPreset.mId;
    const bool other = current.mName != filled.mId.mName || current.mPack != filled.mId.mPack ||
                       current.mInstrument != filled.mId.mInstrument;
    if (other)
      BeginPresetUndoStep(0);
    SetCurrentPreset(filled, saved.mPath, slot);
    if (other)
      EndPresetUndoStep();
  }
  return true;
}

IPresetManager::SaveResult IPresetManager::SavePresetFileAndUpdatePresetList(const PresetData& preset, int32_t slot,
                                                                             bool keepVersions, bool refresh) {
  PresetData copy = preset;
  copy.mId.mFactory = IsSoundDesignMode();
  if (slot != 0)
    copy.ConvertSonvistaSlotToPluginSingle(static_cast<uint32_t>(slot), false);
  copy.UpdateVariationIndex();
  copy.UpdateSonvistaPartsInfo();
  if (!keepVersions) {
    CheckPresetParamWrapper();
    mPresetParamWrapper->StampInstrumentVersions(copy);
  }

  std::string path;
  bool written = false;
  if (copy.mId.mPlaylistPreset != 0) {
    IPlaylistView* playlist = mBrowserController ? mBrowserController->GetPlaylistView() : nullptr;
    path = playlist ? playlist->GetSelectedPresetFilePath() : std::string();
    written = copy.SaveToFileFromFullPath(path);
    path = fs::path(path).generic_string();
  } else {
    const fs::path folder =
        fs::path(mPresetsFolder) / GetInstrumentKey(static_cast<uint32_t>(copy.mId.mInstrument), true);
    written = copy.SaveToFile(folder.string());
    path = copy.mId.GetPresetFilePath(folder, copy.mId.mFactory).generic_string();
  }
  if (!written) {
    NV_LOG_AT(kCategory, LogError, "could not save to file ", preset.mId.ToDebugString());
    return {};
  }
  if (mBrowserController) {
    mBrowserController->AddOrUpdatePreset(copy, path, 0, false);
    if (!mSuppressBrowserRefresh)
      mBrowserController->UpdateSmartFilledControllers(refresh);
  }
  mSuppressBrowserRefresh = false;
  return {true, path};
}

std::vector<PresetDataId> IPresetManager::AddPresetsToDataBase(std::vector<PresetData> presets, bool keepVersions) {
  std::vector<PresetDataId> unsaved;
  if (presets.empty())
    return unsaved;
  std::string bank = presets.front().mId.mPack;
  if (mBrowserController) {
    for (const PresetData& preset : presets) {
      PresetDataId header = preset.mId;
      header.mPack = bank;
      if (mBrowserController->PresetExists(header, false)) {
        MakeBankNameUnique(bank);
        break;
      }
    }
  }

  const std::string imageName = bank + ".png";
  const std::string imageFolder = GetBankImageFolder();
  const fs::path staged = fs::path(imageFolder) / mBankImageKey;
  if (!imageFolder.empty() && PathExists(staged)) {
    if (!IsSinglePathComponent(bank)) {
      NV_LOG_AT(kCategory, LogError, "could not rename bank png file to ", bank, ".png : not a file name");
    } else {
      const fs::path target = fs::path(imageFolder) / imageName;
      try {
        std::error_code error;
        fs::rename(staged, target, error);
        if (error == std::errc::cross_device_link) {
          fs::copy_file(staged, target, fs::copy_options::overwrite_existing);
          fs::remove(staged);
        } else if (error) {
          throw fs::filesystem_error("rename", staged, target, error);
        }
      } catch (const std::exception& error) {
        NV_LOG_AT(kCategory, LogError, "could not rename bank png file to ", bank, ".png ", error.what());
      }
    }
  }

  for (PresetData& preset : presets) {
    preset.mId.mPack = bank;
    if (mBrowserController && mBrowserController->PresetExists(preset.mId, true))
      MakePresetNameUnique(preset.mId);
    preset.mId.mFactory = false;
    mSuppressBrowserRefresh = true;
    if (!SavePresetFileAndUpdatePresetList(preset, 0, keepVersions, false).mAccepted) {
      NV_LOG_AT(kCategory, LogError, "Import : could not save to file ", preset.mId.ToDebugString());
      unsaved.push_back(preset.mId);
    }
  }
  mSuppressBrowserRefresh = false;
  if (mBrowserController)
    mBrowserController->UpdateSmartFilledControllers(false);
  return unsaved;
}

void IPresetManager::MakeBankNameUnique(std::string& bank) {
  const std::string base = UniqueNameBase(bank);
  for (int32_t n = 1; mBrowserController && mBrowserController->BankExists(bank); ++n) {
    const std::string suffix = "_" + std::to_string(n);
    const std::size_t room = suffix.size() < kMaxBankNameLength ? kMaxBankNameLength - suffix.size() : 0;
    bank = Utf8Prefix(base, room) + suffix;
  }
}

void IPresetManager::MakePresetNameUnique(PresetDataId& header) {
  const std::string base = UniqueNameBase(header.mName);
  for (int32_t n = 1; mBrowserController && mBrowserController->PresetNameExists(header.mName); ++n)
    header.mName = base + "_" + std::to_string(n);
}

ExportResult IPresetManager::ExportPresets(const std::string& path, std::vector<PresetData>& presets) {
  if (mPresetParamWrapper) {
    const ParamSelection selection = mPresetParamWrapper->SelectForSave(mCurrentPreset, 0);
    for (PresetData& preset : presets) {
      if (preset.mId.mPack == mCurrentPreset.mId.mPack && preset.mId.mName == mCurrentPreset.mId.mName) {
        mPresetParamWrapper->FillPresetData(preset, 0, selection);
        break;
      }
    }
  }
  auto collect = [this](const PresetData& preset, std::vector<FileToExport>& files) {
    CollectPresetFiles(preset, files, false);
  };
  return Export(path, presets, collect, GetBankImageFolder());
}

bool IPresetManager::PresetFileExists(const PresetDataId& header) {
  const fs::path folder =
      fs::path(GetPresetBaseFolder()) / GetInstrumentKey(static_cast<uint32_t>(header.mInstrument), true);
  const fs::path path = header.GetPresetFilePath(folder, header.mFactory);
  return !path.empty() && PathExists(path);
}

std::optional<PresetData> IPresetManager::ReadPresetDataForHeader(const PresetDataId& header) {
  if (!mBrowserController)
    return std::nullopt;
  const std::string path = mBrowserController->GetPresetFilePath(header, true);
  if (path.empty())
    return std::nullopt;
  PresetData preset;
  if (!PresetData::ReadPresetFile(path, preset, PresetData::kReadCheckFileSystem | PresetData::kReadNormalise))
    return std::nullopt;
  return preset;
}

bool IPresetManager::IsPresetVersionCompatible(const PresetData& preset, int32_t instrument) {
  CheckPresetParamWrapper();
  auto compatible = [this](const PresetDataId& id) {
    const std::string installed = mPresetParamWrapper->GetInstrumentVersion(id.mInstrument);
    return installed.empty() || !VersionAStrictlyGreaterThanVersionB(id.mInstrumentVersion, installed);
  };
  if (instrument == 60) {
    for (const PresetDataId& part : preset.mSlots) {
      if (part.mInstrument == 0)
        continue;
      if (mPresetParamWrapper->GetInstrumentVersion(part.mInstrument).empty())
        return true;
      if (!compatible(part))
        return false;
    }
    return true;
  }
  if (instrument == 0)
    return true;
  return compatible(preset.mId);
}

void IPresetManager::GetSlotPresetDataFromParameters(PresetData& preset, int32_t slot, bool /*flag*/) {
  CheckPresetParamWrapper();
  mPresetParamWrapper->FillPresetData(preset, slot, mPresetParamWrapper->SelectForSave(preset, slot));
}

void IPresetManager::GetPresetDataFromParameters(PresetData& preset, bool flag) {
  GetSlotPresetDataFromParameters(preset, 0, flag);
}

bool IPresetManager::SaveCurrentToTempFile(std::string& path) {
  CheckPresetParamWrapper();
  PresetData preset;
  mPresetParamWrapper->FillPresetData(preset, 0, mPresetParamWrapper->SelectForSave(mCurrentPreset, 0));
  return WriteTemporaryPresetFile(fs::path(GetPresetBaseFolder()) / "tmp", {}, preset, path);
}

bool IPresetManager::SaveSlotToTempFile(std::string& path, int32_t slot) {
  CheckPresetParamWrapper();
  PresetData preset;
  mPresetParamWrapper->FillPresetData(preset, slot, mPresetParamWrapper->SelectForSave(mCurrentPreset, slot));
  if (slot != 0)
    preset.ConvertSonvistaSlotToPluginSingle(static_cast<uint32_t>(slot), false);
  return WriteTemporaryPresetFile(fs::path(GetPresetBaseFolder()) / "tmp", {}, preset, path);
}

bool IPresetManager::SavePresetToTempFile(std::string& path, const PresetData& preset) {
  return WriteTemporaryPresetFile(fs::path(GetPresetBaseFolder()) / "tmp", preset.mId.mPack, preset, path);
}

bool IPresetManager::ExtractSlotToTempFile(std::string& path, int32_t slot, const std::string& sourcePath,
                                           bool keepName) {
  PresetData preset;
  if (!PresetData::ReadPresetFile(sourcePath, preset, PresetData::kReadCheckFileSystem | PresetData::kReadNormalise))
    return false;
  if (slot != 0)
    preset.ConvertSonvistaSlotToPluginSingle(static_cast<uint32_t>(slot), keepName);
  return WriteTemporaryPresetFile(fs::path(GetPresetBaseFolder()) / "tmp", preset.mId.mPack, preset, path);
}

bool IPresetManager::TempFolderExists() { return PathExists(fs::path(GetPresetsRoot()) / "tmp"); }

std::string IPresetManager::WriteTemporaryPreset(const PresetData& preset) {
  std::string path;
  return SavePresetToTempFile(path, preset) ? path : std::string();
}

} // namespace Norvane::JuceNorvaneLib
