#include "jucenorvanelib/src/Preset/PresetLoader.h"

#include "basictools/CTiming.h"
#include "basictools/GenericUtf8Path.h"
#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCategory = "preset";

bool PathExists(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

int32_t CurrentMajorVersion(int32_t instrument) {
  const auto entries = GetCatalogueTables().mEntries;
  if (instrument < 0 || static_cast<std::size_t>(instrument) >= kInstrumentCount ||
      static_cast<std::size_t>(instrument) >= entries.size())
    return 0;
  return entries[static_cast<std::size_t>(instrument)].mGeneration;
}

std::string InstrumentNames(const PresetData& preset) {
  std::string names;
  for (int32_t instrument : preset.GetAllInstruments()) {
    if (!names.empty())
      names += ", ";
    names += GetInstrumentName(static_cast<uint32_t>(instrument));
  }
  return names;
}
} // namespace

void PresetLoader::RequestLoad(const PresetToLoad& request) {
  PresetData preset;
  if (InitPresetToLoad(request, preset, true) == kPrepared)
    LoadPresetData(mPresetToLoad, preset);
}

int PresetLoader::LoadPresetStep1(PresetData& preset, const PresetToLoad& request, IPresetParamWrapper* /*wrapper*/) {
  return mPresetManager->LoadPreset(preset, request, false) ? 0 : 1;
}

int PresetLoader::InitPresetToLoad(const PresetToLoad& request, PresetData& preset, bool notify) {
  mIsLoading.exchange(false);
  mPresetToLoad = request;
  mIsLoading.exchange(true);
  if (notify)
    mPresetManager->OnPresetLoadStarting(static_cast<int32_t>(mPresetToLoad.mSlot));

  if (!PathExists(mPresetToLoad.mPath)) {
    if (mPresetToLoad.mSlot == 0) {
      NV_LOG_AT(kCategory, LogError, "Error preset file does not exist at path: ", QuotedPath(mPresetToLoad.mPath));
      return kMissingFile;
    }
    // A part request for a missing file empties that part.
    preset = mPresetManager->mCurrentPreset;
    if (preset.mId.mName.empty())
      preset.mId.mName = "Tmp";
    preset.mId.mMode = 1;
    preset.RemoveSlot(mPresetToLoad.mSlot);
    mPresetManager->MarkPresetModified(static_cast<int32_t>(mPresetToLoad.mSlot));
    return kPrepared;
  }

  if (!PresetData::ReadPresetFile(mPresetToLoad.mPath, preset, static_cast<uint32_t>(mPresetToLoad.mReadFlags))) {
    preset = PresetData();
    NV_LOG_AT(kCategory, LogError, "Error could not read preset file");
    return kUnusable;
  }

  if (HasForbiddenInstrument(preset)) {
    NV_LOG_AT(kCategory, LogError, "Error preset includes forbidden instrument: ", InstrumentNames(preset));
    return kUnusable;
  }

  const std::string& version = preset.mId.mInstrumentVersion;
  if (const auto dot = version.find('.'); dot != std::string::npos) {
    try {
      const int major = std::stoi(version.substr(0, dot));
      const int32_t current = CurrentMajorVersion(preset.mId.mInstrument);
      if (major > current) {
        preset = PresetData();
        NV_LOG_AT(kCategory, LogError, "Error instrument preset version mismatch: ", major, " > ", current);
        return kUnusable;
      }
    } catch (const std::exception& error) {
      preset = PresetData();
      NV_LOG_AT(kCategory, LogError,
                "Error while checking if the current plugin's version is compatible with the preset's version",
                error.what());
      return kUnusable;
    }
  }

  if (preset.mId.mPlaylistPreset != 0 && !IsSonvistaInstrument(mPresetToLoad.mInstrument) &&
      IsSonvistaInstrument(preset.mId.mInstrument)) {
    NV_LOG_AT(kCategory, LogWarning, "Loading a playlist Sonvista preset into a single product: automatic conversion done");
    preset.ConvertSonvistaSlotToPluginSingle(1, false);
    if (preset.mId.mInstrument != mPresetToLoad.mInstrument) {
      NV_LOG_AT(kCategory, LogError, "Preset converted coming from instrument ",
                GetInstrumentName(static_cast<uint32_t>(preset.mId.mInstrument)));
      return kUnusable;
    }
  }

  try {
    preset.ApplyCompatibilityConversions();
  } catch (const std::exception& error) {
    // A refusal is a log line and a result code, never an exception out of here.
    preset = PresetData();
    NV_LOG_AT(kCategory, LogError, "Error could not read preset file: ", error.what());
    return kUnusable;
  }

  if (mPresetToLoad.mSlot == 0) {
    if (IsSonvistaInstrument(mPresetToLoad.mInstrument) && !IsSonvistaInstrument(preset.mId.mInstrument)) {
      preset.ConvertPresetToSonvistaSlot(1, 0);
      // The host's effect selectors follow the instrument now in its first part.
      preset.InitSonvistaFxSelectors();
    }
    mLastLoadedPath.clear();
    if (IPresetBrowserController* browser = mPresetManager->FindBrowserController())
      browser->UpdateLastOpenTime(ToGenericUtf8Path(mPresetToLoad.mPath));
    return kPrepared;
  }

  preset.ConvertPresetToSonvistaSlot(mPresetToLoad.mSlot, 1);
  // Off the message thread the mark is posted there: the current preset belongs to that thread.
  mPresetManager->MarkPresetModified(static_cast<int32_t>(mPresetToLoad.mSlot));
  return kPrepared;
}

bool PresetLoader::LoadPresetData(const PresetToLoad& request, PresetData& preset) {
  if (preset.mId.mName.empty() || preset.mId.mPack.empty())
    return false;
  if (request.mSlot == 0) {
    if (request.mPath.empty())
      return false;
    mLastLoadedPath = request.mPath;
  }
  const bool loaded = mPresetManager->LoadPreset(preset, request, false);
  mIsLoading.exchange(false);
  if (request.mAsync != 0)
    return loaded;
  if (request.mMarkModified) {
    mPresetManager->mModified = true;
    mPresetManager->NotifyModifiedStateChanged();
  }
  // Without a browser (no editor yet) nobody shows the load; a throw here would lose it.
  if (IPresetBrowserController* browser = mPresetManager->FindBrowserController())
    browser->OnPresetLoaded(request.mSlot != 0);
  return loaded;
}

bool PresetLoader::HasForbiddenInstrument(const PresetData& preset) const {
  if (mForbiddenInstruments.empty())
    return false;
  for (int32_t instrument : preset.GetAllInstruments())
    if (mForbiddenInstruments.count(instrument) != 0)
      return true;
  return false;
}

bool PresetLoader::LoadPreset(PresetData& preset, int32_t slot, IPresetParamWrapper& wrapper, bool restoringState,
                              int32_t async) {
  const ParamSelection selection =
      restoringState ? wrapper.SelectForHostState(preset, slot) : wrapper.SelectForLoad(preset, slot);
  if (preset.mId.mName.empty() || preset.mId.mPack.empty()) {
    NV_LOG_AT(kCategory, LogError, "can not load a preset that has no bank nor preset name : ", preset.mId.ToDebugString());
    return false;
  }
  std::string label = "PresetLoader::LoadPreset " + preset.mId.ToDebugString();
  for (const PresetDataId& part : preset.mSlots)
    label += "\n Single - " + part.ToDebugString();
  CTiming timing(label, LogInfo, "timing");
  return wrapper.ApplyPresetData(preset, slot, async, selection);
}

} // namespace Norvane::JuceNorvaneLib
