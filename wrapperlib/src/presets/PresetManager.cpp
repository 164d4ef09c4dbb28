#include "wrapperlib/src/presets/PresetManager.h"

#include "basictools/Log.h"
#include "basictools/ParamValue.h"
#include "basictools/Resources.h"
#include "jucenorvanelib/src/Midi/IMidiAssignmentManager.h"
#include "jucenorvanelib/src/Preset/DesignModeFlags.h"
#include "jucenorvanelib/src/Preset/IOutputHWManager.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/performance/ScopedTimer.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/presets/AsyncPresetLoader.h"
#include "wrapperlib/src/presets/IPresetParamHost.h"
#include "wrapperlib/src/presets/PresetParamWrapper.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Norvane::WrapperLib {

namespace {
constexpr const char* kCategory = "preset";
// Change source of the listener refreshes of a load.
constexpr int kLoadSource = 4;
// Change source of the manager's own edits.
constexpr int kEditSource = 2;

std::unique_ptr<JuceNorvaneLib::PresetLoader>& NoLoader() {
  thread_local std::unique_ptr<JuceNorvaneLib::PresetLoader> none;
  none.reset();
  return none;
}

juce::MessageManager* MessageManagerIfAny() { return juce::MessageManager::getInstanceWithoutCreating(); }

bool OnMessageThread() {
  juce::MessageManager* messages = MessageManagerIfAny();
  return messages != nullptr && messages->isThisTheMessageThread();
}

// Clears a flag on every way out of a scope.
struct FlagScope {
  explicit FlagScope(std::atomic<bool>& flag) : mFlag(flag) {}
  ~FlagScope() { mFlag = false; }
  std::atomic<bool>& mFlag;
};

// The slots a whole-preset load touches, or the one part.
std::vector<uint32_t> SlotsOf(uint32_t slot) {
  return slot == 0 ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{slot};
}
} // namespace

PresetManager::PresetManager(IParametersModifier* controller)
    : PresetManager(controller, Resources::GetInstance()->GetCommonDataFolder() + "/Norvane") {}

PresetManager::PresetManager(IParametersModifier* controller, std::string makerFolder)
    : IPresetManager(NoLoader()), mController(controller), mMakerFolder(std::move(makerFolder)),
      mAlive(std::make_shared<PresetManager*>(this)) {
  const JuceNorvaneLib::DesignModeFlags flags = JuceNorvaneLib::ReadDesignModeFlags(mMakerFolder);
  mSoundDesignFilePresent = flags.mSoundDesignMarkerPresent;
  mSoundDesignMode = flags.mSoundDesignMode;
  mValidatorMode = flags.mValidatorMode;

  auto loader = std::make_unique<AsyncPresetLoader>(*this, controller);
  loader->mWhileFlushing = [this] {
    if (OnMessageThread())
      RunPendingStep2Jobs();
  };
  mAsyncLoader = loader.get();
  mPresetLoader = std::move(loader);
  if (controller != nullptr)
    if (IPresetParamHost* host = controller->GetPresetParamHost())
      SetPresetParamWrapper(std::make_unique<PresetParamWrapper>(*this, *host));
  mCurrentPreset.mId.mInstrument = kProductInstrument;
}

PresetManager::~PresetManager() {
  // The worker uses this class's members: it ends before they do.
  mStopping = true;
  mAsyncLoader->Stop();
  *mAlive = nullptr;
}

void PresetManager::SetSoundDesignMode(bool on) {
  mSoundDesignMode = on;
  std::ofstream file(mMakerFolder + "/sounddesignmode.txt", std::ios::trunc);
  if (file)
    file << (on ? '1' : '0');
}

bool PresetManager::IsRestoringHostState(const PresetData&, const PresetToLoad&, bool) {
  return IsRestoringHostState();
}
bool PresetManager::IsRestoringHostState() { return mController != nullptr && mController->IsRestoringHostState(); }
bool PresetManager::IsApplyingPreset() { return mController != nullptr && mController->IsApplyingPreset(); }
void PresetManager::SetApplyingPreset(bool applying) {
  if (mController != nullptr)
    mController->SetApplyingPreset(applying);
}
bool PresetManager::IsPresetLoading() { return mController != nullptr && mController->IsPresetLoading(); }
bool PresetManager::IsPresetLoadingOrRestoring() { return IsPresetLoading() || IsRestoringHostState(); }
bool PresetManager::IsEngineSwapInProgress() { return mController != nullptr && mController->IsEngineSwapInProgress(); }

bool PresetManager::WriteParameter(const std::string& key, uint32_t slot, float value) {
  if (mController == nullptr)
    return false;
  const std::optional<uint32_t> id = mController->FindParamIdByKey(key, slot);
  IParamManager* parameters = mController->GetParamManager();
  if (!id || parameters == nullptr)
    return false;
  ParamValue v;
  v.SetFloat(value);
  parameters->PerformEdit(kEditSource, *id, v);
  return true;
}

void PresetManager::SetPresetLoading(bool loading, int32_t slot) {
  if (mController == nullptr)
    return;
  mController->SetPresetLoadingFlag(loading);
  if (slot == 0 && !mController->IsRestoringHostState() && mController->FindParamIdByKey("PresetLoading", 0)) {
    CLog::Log("audio_engine", LogNotice, "[Controller] set param PresetLoading to ", loading ? 1 : 0);
    WriteParameter("PresetLoading", 0, loading ? 1.0f : 0.0f);
  }
  if (loading) {
    mController->BeginPresetUndoStep(0);
    return;
  }
  mController->EndPresetUndoStep();
  for (IListener* listener : std::set<IListener*>(mListeners))
    listener->OnPresetManagerEvent();
}

void PresetManager::UpdatePresetModeParameter(int32_t slot) {
  if (mController == nullptr || slot < 0)
    return;
  int32_t mode = mCurrentPreset.mId.mMode;
  if (slot >= 1 && static_cast<std::size_t>(slot) <= mCurrentPreset.mSlots.size())
    mode = mCurrentPreset.mSlots[static_cast<std::size_t>(slot) - 1].mMode;
  WriteParameter("PresetMode", static_cast<uint32_t>(slot), mode == 1 ? 1.0f : 0.0f);
}

bool PresetManager::IsEngineCacheInUse() const {
  if (mController == nullptr)
    return false;
  const std::optional<int32_t> kind = mController->GetPresetTransitionKind();
  return kind && *kind != 0 && mController->IsEngineSwapEnabled();
}

bool PresetManager::LoadPreset(const PresetData& preset, const PresetToLoad& request, bool /*flag*/) {
  const bool onMessageThread = OnMessageThread();
  if (onMessageThread && (mLoadPending || mStep2Running)) {
    // A step 2 waiting in the message queue is run first; a load from inside a step 2 is refused.
    if (!mStep2Running)
      RunPendingStep2Jobs();
    if (mLoadPending || mStep2Running) {
      NV_LOG_AT(kCategory, LogWarning, "Preset not loaded: another preset load is being applied");
      return false;
    }
  }
  const int32_t loadMode = request.mAsync;
  while (mLoadPending) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mStopping)
      return false;
    // A synchronous load waits on the message thread for the worker's queue to be dropped.
    if (AsyncPresetLoader::IsLoaderThread() && (mAsyncLoader->IsFlushRequested() || mAsyncLoader->IsStopRequested()))
      return true;
  }

  std::unique_lock<std::mutex> lock(mLoadMutex);
  if (IsEngineCacheInUse()) {
    for (uint32_t slot = 0; slot < mController->GetEngineSlotCount(); ++slot)
      mController->ReleasePreparedEngine(slot);
    mController->WaitSlotEngineHandover(request.mSlot);
    mController->SetSlotEngineSwapState(request.mSlot, 0);
    mController->CollectSwappedEngines();
  }
  CheckPresetParamWrapper();
  PresetData prepared = preset;
  // Refused before any value changes.
  if (!IsPresetVersionCompatible(prepared, kProductInstrument)) {
    NV_LOG_AT(kCategory, LogError, "Preset not loaded: its instrument version is newer than the plug-in's");
    return false;
  }
  SetApplyingPreset(true);
  int code = AsyncPresetLoader::kFailed;
  try {
    code = mAsyncLoader->LoadPresetStep1(prepared, request, GetPresetParamWrapper());
  } catch (...) {
    SetApplyingPreset(false);
    throw;
  }
  SetApplyingPreset(false);
  if (code == AsyncPresetLoader::kFailed)
    return false;
  if (code == AsyncPresetLoader::kSkipped)
    return true;

  PresetLoadStep2Job job{this, std::move(prepared), request, loadMode};
  if (MessageManagerIfAny() != nullptr && !onMessageThread) {
    {
      std::lock_guard<std::mutex> jobs(mJobsMutex);
      mJobs.push_back(std::move(job));
    }
    mLoadPending = true;
    lock.unlock();
    PostStep2Jobs();
    return true;
  }
  mLoadPending = true;
  lock.unlock();
  for (;;) {
    if (const std::optional<bool> result = TryLoadPresetStep2(job))
      return *result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PresetManager::PostStep2Jobs() {
  juce::MessageManager::callAsync([alive = std::weak_ptr<PresetManager*>(mAlive)] {
    if (const auto manager = alive.lock(); manager && *manager != nullptr)
      (*manager)->RunPendingStep2Jobs();
  });
}

void PresetManager::RunPendingStep2Jobs() {
  for (;;) {
    PresetLoadStep2Job job;
    {
      std::lock_guard<std::mutex> lock(mJobsMutex);
      if (mJobs.empty())
        return;
      job = std::move(mJobs.front());
      mJobs.pop_front();
    }
    if (!LoadPresetStep2(job))
      if (mStep2Running)
        return;
  }
}

bool PresetManager::LoadPresetStep2(PresetLoadStep2Job& job) {
  if (const std::optional<bool> result = TryLoadPresetStep2(job))
    return *result;
  // Another step 2 runs (a nested message loop): the job waits for the next turn, load pending
  // stays set until it runs.
  {
    std::lock_guard<std::mutex> lock(mJobsMutex);
    mJobs.push_front(std::move(job));
  }
  PostStep2Jobs();
  return false;
}

std::optional<bool> PresetManager::TryLoadPresetStep2(PresetLoadStep2Job& job) {
  if (mStep2Running)
    return std::nullopt;
  if (mController == nullptr || mAsyncLoader->GetPreparedPath() != job.mRequest.mPath) {
    mLoadPending = false;
    return true;
  }
  if (mStep2Running.exchange(true))
    return std::nullopt;
  FlagScope running(mStep2Running);
  JuceNorvaneLib::Performance::ScopedTimer timer("Load '" + job.mPreset.mId.mName + "' Step 2", LogNotice,
                                                 mController->GetPerformanceManager());
  std::lock_guard<std::mutex> lock(mLoadMutex);
  mLoadPending = false;

  IParametersModifier& controller = *mController;
  const uint32_t slot = job.mRequest.mSlot;
  const PresetData& preset = job.mPreset;
  const std::optional<int32_t> transition = controller.GetPresetTransitionKind();
  const bool cache = IsEngineCacheInUse();
  if (cache) {
    if (slot > 0) {
      controller.SwapSlotEngine(slot, static_cast<uint32_t>(preset.mId.mInstrument), job.mRequest.mAsync);
    } else {
      std::array<uint32_t, 3> instruments{static_cast<uint32_t>(preset.mId.mInstrument), 0, 0};
      if (JuceNorvaneLib::IsSlotHoldingInstrument(preset.mId.mInstrument)) {
        instruments[1] = static_cast<uint32_t>(preset.GetSlotInstrument(1));
        instruments[2] = static_cast<uint32_t>(preset.GetSlotInstrument(2));
      }
      controller.SwapEngines(instruments, job.mRequest.mAsync);
    }
    for (uint32_t s = 0; s < controller.GetEngineSlotCount(); ++s)
      controller.ReleasePreparedEngine(s);
  } else if (!transition || *transition == 0) {
    controller.WaitSlotEngineHandover(slot);
  }
  SetPresetLoading(true, static_cast<int32_t>(slot));
  if (controller.HasPlugInsMixer() && transition) {
    controller.SetSlotBusy(true, slot);
    if (slot == 0)
      for (uint32_t s = 1; s < controller.GetEngineSlotCount(); ++s)
        controller.SetSlotBusy(true, s);
  }
  if (job.mLoadMode == 1)
    controller.RestoreKeptParameters(slot);
  if (slot == 0)
    controller.PrepareMappingsForPresetLoad();
  if (!cache)
    controller.SetSlotEngineSwapState(slot, 0);
  controller.PrepareSlotForPresetLoad(slot, job.mLoadMode);
  bool locksChanged = false;
  for (uint32_t s : SlotsOf(slot))
    locksChanged = controller.RestoreLockedParameters(s) || locksChanged;
  for (uint32_t s : SlotsOf(slot))
    controller.RenotifySlotListeners(s, kLoadSource);
  for (uint32_t s : SlotsOf(slot))
    controller.ReloadSlotSamples(s);
  const bool result = controller.RebindSlotParameters(controller.GetSlotContext(slot));
  SetCurrentPreset(preset, job.mRequest.mPath, static_cast<int32_t>(slot));
  controller.SelectMappingSlot(slot);
  controller.SetSlotsBusy(false, slot);
  if (JuceNorvaneLib::IPresetBrowserController* browser = FindBrowserController())
    browser->OnPresetMadeCurrent(preset);
  controller.FinishSlotPresetLoad(slot, kLoadSource);
  controller.ShowPresetOnHardware();
  if (!controller.IsRestoringHostState())
    controller.RestartComponentForValues();
  if (job.mLoadMode == 1) {
    if (job.mRequest.mMarkModified || locksChanged) {
      mModified = true;
      NotifyModifiedStateChanged();
    }
    // Without a browser (no editor yet) nobody shows the part load.
    if (JuceNorvaneLib::IPresetBrowserController* browser = FindBrowserController())
      browser->OnPresetLoaded(slot > 0);
  }
  return result;
}

void PresetManager::SetCurrentPreset(const PresetData& preset, const std::string& path, int32_t slot) {
  IPresetManager::SetCurrentPreset(preset, path, slot);
  int32_t modeSlot = slot;
  if (slot == 0 && JuceNorvaneLib::IsSlotHoldingInstrument(mCurrentPreset.mId.mInstrument) && mCurrentPreset.mId.mMode == 0)
    modeSlot = 1;
  UpdatePresetModeParameter(modeSlot);
}

bool PresetManager::SaveCurrentPreset(const PresetData& preset, int32_t slot, bool makeCurrent) {
  PresetData copy = preset;
  copy.mId.mProductIds.clear();
  copy.mId.mProductText.clear();
  for (JuceNorvaneLib::PresetDataId& part : copy.mSlots) {
    part.mProductIds.clear();
    part.mProductText.clear();
  }
  return IPresetManager::SaveCurrentPreset(copy, slot, makeCurrent);
}

bool PresetManager::ConvertToMulti() {
  if (mAsyncLoader->mIsLoading) {
    CLog::Log(kCategory, LogWarning, "Cannot convert to multi during a preset load");
    return false;
  }
  IPresetManager::ConvertToMulti();
  mAsyncLoader->mIsLoading = false;
  return true;
}

bool PresetManager::ConvertToSingle(int32_t slot) {
  if (mAsyncLoader->mIsLoading) {
    CLog::Log(kCategory, LogWarning, "Cannot come back to single during a preset load");
    return false;
  }
  IPresetManager::ConvertToSingle(slot);
  mAsyncLoader->mIsLoading = false;
  return true;
}

void PresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool copyChildren) {
  IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(copyChildren);
  UpdatePresetModeParameter(mCurrentSlot);
}

uint32_t PresetManager::GetSlotInstrument(uint32_t slot) const {
  const bool incoming = AsyncPresetLoader::IsLoaderThread() && mAsyncLoader->GetPreparedLoadMode() == 1;
  return incoming ? mController->GetSlotIncomingInstrument(slot) : mController->GetSlotInstrument(slot);
}

std::string PresetManager::GetSlotInstrumentKey(int32_t slot) {
  if (mController == nullptr || slot < 0)
    return JuceNorvaneLib::GetInstrumentKey(kProductInstrument, true);
  return JuceNorvaneLib::GetInstrumentKey(GetSlotInstrument(static_cast<uint32_t>(slot)), true);
}

const InstrumentParamDesc* PresetManager::FindDescriptors(int32_t instrument) const {
  if (mController == nullptr)
    return nullptr;
  IPresetParamHost* host = mController->GetPresetParamHost();
  return host != nullptr ? host->GetInstrumentParamDesc(instrument) : nullptr;
}

void PresetManager::OnPresetParameterChanged(uint32_t parameterId, int32_t slot, int32_t child) {
  IPresetManager::OnPresetParameterChanged(parameterId, slot, child);
  constexpr int32_t kHostKind = 60;
  if (mCurrentPreset.mId.mInstrument != kHostKind || mCurrentPreset.mId.mMode != 0 ||
      (parameterId & 0x7FFFFFFFu) >= kParamIdsPerSlot)
    return;
  const InstrumentParamDesc* descriptors = FindDescriptors(kHostKind);
  if (descriptors == nullptr)
    return;
  const ParameterDescriptor& descriptor = descriptors->GetDescriptor(parameterId);
  // Editing a parameter of the host itself turns a single of this kind into a multi.
  if ((descriptor.mFlags & 1u) == 0 || descriptor.mMappingCount == 4)
    ConvertToMulti();
}

std::pair<std::string, std::string> PresetManager::GetParamDisplayTexts(int32_t instrument, const std::string& name,
                                                                        float value, const Version& version) {
  const InstrumentParamDesc* descriptors = FindDescriptors(instrument);
  const std::optional<ParamId> id = descriptors != nullptr ? descriptors->GetParamIdFromName(name) : std::nullopt;
  if (!id) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return {name, text};
  }
  const ParameterDescriptor& descriptor = descriptors->GetDescriptor(*id);
  if (!descriptor.mHasItemList) {
    std::ostringstream text;
    text << descriptor.mMapping.NormalizedToValue(value);
    return {descriptor.mDisplayName, text.str()};
  }
  const std::vector<std::string>* items = &descriptor.GetItemList();
  const auto& versioned = descriptor.mVersionedMappings;
  if (!versioned.empty() && version <= versioned.back().mVersion) {
    const VersionedMapping* kept = &versioned.front();
    for (const VersionedMapping& mapping : versioned)
      if (mapping.mVersion <= version)
        kept = &mapping;
    if (kept->mItemList != nullptr && kept->mItemList->GetCount() != 0)
      items = &kept->mItemList->mTexts;
  }
  if (items->empty())
    return {descriptor.mDisplayName, std::string()};
  const auto count = static_cast<int64_t>(items->size());
  const int64_t index = std::clamp(static_cast<int64_t>(value * static_cast<float>(count)), int64_t{0}, count - 1);
  return {descriptor.mDisplayName, (*items)[static_cast<std::size_t>(index)]};
}

std::pair<std::string, std::string> PresetManager::GetParamDisplayTexts(const std::string& name, float value) {
  const int32_t instrument = mController != nullptr ? static_cast<int32_t>(GetSlotInstrument(0)) : kProductInstrument;
  return GetParamDisplayTexts(instrument, name, value, Version{INT_MAX, INT_MAX, INT_MAX});
}

std::string PresetManager::GetParamDisplayName(int32_t instrument, const std::string& name) {
  const InstrumentParamDesc* descriptors = FindDescriptors(instrument);
  const std::optional<ParamId> id = descriptors != nullptr ? descriptors->GetParamIdFromName(name) : std::nullopt;
  return id ? descriptors->GetDescriptor(*id).mDisplayName : name;
}

std::string PresetManager::GetParamNameFromDisplayName(const std::string& displayName) {
  if (mController == nullptr)
    return {};
  const InstrumentParamDesc* descriptors = FindDescriptors(static_cast<int32_t>(GetSlotInstrument(0)));
  if (descriptors == nullptr)
    return {};
  for (const auto& descriptor : descriptors->GetVstParamDescriptors())
    if (descriptor.mDisplayName == displayName)
      return descriptor.mName;
  return {};
}

void PresetManager::SetHardwareFilterMode(float value) { WriteParameter("Hardware TactrumMk2 Filter Mode", 0, value); }

void PresetManager::SetHardwareFilterDisplay(float itemIndex) {
  if (mController == nullptr)
    return;
  const std::string key = "Hardware TactrumMk2 Filter Display";
  const std::optional<uint32_t> id = mController->FindParamIdByKey(key, 0);
  IParamManager* parameters = mController->GetParamManager();
  if (!id || parameters == nullptr)
    return;
  const uint32_t count = parameters->GetDescriptor(*id).GetItemCount();
  const float value =
      count > 1 ? static_cast<float>(static_cast<int32_t>(itemIndex)) / static_cast<float>(count - 1) : 0.0f;
  WriteParameter(key, 0, value);
}

void PresetManager::SetProcessCacheValue(uint32_t parameterId, float value) {
  ProcessDataManager* data = mController != nullptr ? mController->GetProcessDataManager() : nullptr;
  if (data == nullptr)
    return;
  // Ids come from mapping files: one outside the caches must not write anywhere.
  float* entry = data->FindCacheEntry(parameterId);
  if (entry == nullptr) {
    NV_LOG_AT(kCategory, LogWarning, "Cache value of parameter ", parameterId, " ignored: no such cache entry");
    return;
  }
  *entry = value;
}

void PresetManager::RefreshPresetBrowser() {
  if (mController == nullptr)
    return;
  JuceNorvaneLib::IPresetBrowserController* browser = FindBrowserController();
  if (browser == nullptr)
    throw std::runtime_error("The preset Browser Controller hasn't been created yet");
  browser->UpdateSmartFilledControllers(true);
}

void PresetManager::ShowHardwareDisplayText(const std::string& text) {
  if (JuceNorvaneLib::IOutputHWManager* hardware = GetOutputHWManager())
    hardware->ShowDisplayText(text);
}

void PresetManager::SetMapControllerTab(float value) { WriteParameter("MapControllerTab", 0, value); }

float PresetManager::GetMapControllerTab() {
  if (mController == nullptr)
    return 0.0f;
  const std::optional<uint32_t> id = mController->FindParamIdByKey("MapControllerTab", 0);
  const std::optional<float> value =
      id ? mController->GetParameterValue(*id, mController->GetSlotContext(0)) : std::nullopt;
  return value.value_or(-1.0f);
}

bool PresetManager::GenerateDefaultMacros(int32_t instrument, std::optional<int32_t> index) {
  return mController != nullptr && mController->GenerateDefaultMacros(instrument, index);
}

bool PresetManager::LoadMappingsOfSlot(int32_t slot, std::optional<int32_t> index) {
  if (mController == nullptr)
    return false;
  mController->LoadMappingsOfSlot(slot, index);
  return true;
}

bool PresetManager::ApplyPresetDataToController(const PresetData& preset, int32_t mode) {
  return mController != nullptr && mController->ApplyPresetDataToController(preset, mode);
}

bool PresetManager::LoadInstrumentParameterFile(int32_t instrument) {
  return mController != nullptr && instrument != 0 && mController->LoadInstrumentParameterFile(instrument);
}

bool PresetManager::SupportsSysexImport() { return mController != nullptr && mController->HasSysexImporter(); }

bool PresetManager::GetSlotPreferenceText(const std::string& key, std::string& text, int32_t slot) {
  return mController != nullptr && mController->GetSlotPreferenceText(key, text, slot);
}

bool PresetManager::GetSlotPreferenceFloat(const std::string& key, float& value, int32_t slot) {
  return mController != nullptr && mController->GetSlotPreferenceFloat(key, value, slot);
}

void PresetManager::SetSlotPreferenceTextMoved(const std::string& key, std::string&& text, bool save, int32_t slot) {
  if (mController != nullptr)
    mController->SetSlotPreferenceText(key, std::move(text), save, slot);
}

void PresetManager::SetSlotPreferenceText(const std::string& key, const std::string& text, bool save, int32_t slot) {
  if (mController != nullptr)
    mController->SetSlotPreferenceText(key, text, save, slot);
}

void PresetManager::SetSlotPreferenceFloat(const std::string& key, float value, bool save, int32_t slot) {
  if (mController != nullptr)
    mController->SetSlotPreferenceFloat(key, value, save, slot);
}

bool PresetManager::IsMidiAssignModeOn() {
  JuceNorvaneLib::IMidiAssignmentManager* midi =
      mController != nullptr ? mController->GetMidiAssignmentManager() : nullptr;
  return midi != nullptr && midi->GetMidiMappingFlag();
}

bool PresetManager::QueryControllerHook1() { return mController != nullptr && mController->QueryControllerHook1(); }
bool PresetManager::QueryControllerHook2() { return mController != nullptr && mController->QueryControllerHook2(); }
bool PresetManager::QueryControllerHook3() { return mController != nullptr && mController->QueryControllerHook3(); }

void PresetManager::ExportNKSText() {
  if (mController != nullptr)
    mController->ExportNKSText();
}

JuceNorvaneLib::IOutputHWManager* PresetManager::GetOutputHWManager() {
  return mController != nullptr ? mController->GetOutputHWManager() : nullptr;
}

void PresetManager::SelectMidiController(const std::string& name) {
  if (mController != nullptr)
    mController->SelectMidiControllerByName(name);
}

void PresetManager::CollectPresetFiles(const PresetData& preset, std::vector<JuceNorvaneLib::FileToExport>& files,
                                       bool flag) {
  if (mController != nullptr)
    mController->CollectPresetFiles(preset, files, flag);
}

void PresetManager::CollectPresetFilesOfRecord(const PresetData& preset,
                                               std::vector<JuceNorvaneLib::FileToImport>& files, bool flag) {
  if (mController != nullptr)
    mController->CollectPresetFilesOfRecord(preset, files, flag);
}

void PresetManager::SetAudioPreviewSource(const std::string& source) {
  if (mController != nullptr)
    mController->SetAudioPreviewSource(source);
}

int32_t PresetManager::StopAudioPreview() { return WriteParameter("UrlAudioStreamerPlay", 0, 0.0f) ? 1 : 0; }

JuceNorvaneLib::IUndoSystem* PresetManager::GetUndoSystem() {
  return mController != nullptr ? mController->GetUndoSystem() : nullptr;
}

JuceNorvaneLib::IUndoSystemGetter* PresetManager::GetUndoSystemGetter() {
  return mController != nullptr ? mController->GetUndoSystemGetter() : nullptr;
}

std::string PresetManager::GetSamplesFolder() const {
  return mMakerFolder + "/Samples/" + JuceNorvaneLib::GetInstrumentKey(kProductInstrument, true);
}

JuceNorvaneLib::PresetData PresetManager::GetCurrentPresetData() {
  return mController != nullptr ? mCurrentPreset : PresetData();
}

void PresetManager::BeginPresetUndoStep(int32_t slot) {
  if (mController != nullptr && slot >= 0)
    mController->BeginPresetUndoStep(static_cast<uint32_t>(slot));
}
void PresetManager::EndPresetUndoStep() {
  if (mController != nullptr)
    mController->EndPresetUndoStep();
}
void PresetManager::CancelPresetUndoStep() {
  if (mController != nullptr)
    mController->CancelPresetUndoStep();
}

} // namespace Norvane::WrapperLib
