#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "midi";

// The controller index, or -1 when the controller or channel is outside the table (no assertion:
// this runs on the processing path too).
int TableIndex(int cc, int channel) {
  if (cc < 0 || cc >= kNbControllersPerChannel || channel < 0 || channel >= kNbChannels)
    return -1;
  return cc + channel * kNbControllersPerChannel;
}

bool KeyMatches(const MidiAssignmentConfig& config, const MidiConfigKey& key) {
  return key.mName == config.mName && key.mFactory == config.mFactory;
}

} // namespace

int GetMidiControllerIndex(std::string_view name) {
  if (name.empty())
    return 0;
  for (std::size_t i = 0; i < kMidiControllerNames.size(); ++i)
    if (kMidiControllerNames[i] == name)
      return static_cast<int>(i);
  CLog::Log(kCategory, LogError, "Unknown midi controller name required ", name);
  return 0;
}

int GetMidiConfigLayoutIndex(std::string_view modelName) {
  for (std::size_t i = 0; i < kMidiConfigLayouts.size(); ++i)
    if (modelName.find(kMidiConfigLayouts[i]) != std::string_view::npos)
      return static_cast<int>(i);
  return 0;
}

void MidiConfigManager::TakeoverSlot::Reset() {
  mLastMidiValue.store(-1.0f, std::memory_order_relaxed);
  mLastParamValue.store(-1.0f, std::memory_order_relaxed);
  mHooked.store(0, std::memory_order_relaxed);
}

MidiConfigManager::MidiConfigManager() { PublishControllerLookup(); }

MidiConfigManager::~MidiConfigManager() = default;

void MidiConfigManager::ForEachListener(const std::function<void(IListener&)>& call) {
  // A copy: a listener may remove itself while being told.
  const std::vector<IListener*> listeners(mListeners.begin(), mListeners.end());
  for (IListener* listener : listeners)
    if (mListeners.count(listener))
      call(*listener);
}

void MidiConfigManager::PublishControllerLookup() { mLookup.Publish(mCurrentConfig, mCurrentFallbackConfig); }

const std::string& MidiConfigManager::GetControllerDefaultConfig(int model) const {
  static const std::string kNone;
  if (model < 0 || model >= static_cast<int>(mControllerDefaultConfigs.size()))
    return kNone;
  return mControllerDefaultConfigs[static_cast<std::size_t>(model)];
}

// ---------------------------------------------------------------------------------------------
// Lists

int MidiConfigManager::FindMIDIConfigIndex(const MidiConfigKey& key, const ConfigList& list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (KeyMatches(list[i], key))
      return static_cast<int>(i);
  return -1;
}

void MidiConfigManager::AddOrReplaceMIDIConfigInList(const MidiConfigKey& key, MidiAssignmentConfig& config,
                                                     ConfigList& list) {
  config.mModified = false;
  const int index = FindMIDIConfigIndex(key, list);
  if (index >= 0)
    list[static_cast<std::size_t>(index)] = config;
  else
    list.push_back(config);
}

void MidiConfigManager::AddOrReplaceMIDIConfig(const MidiConfigKey& key, MidiAssignmentConfig& config,
                                               bool fallback) {
  AddOrReplaceMIDIConfigInList(key, config, fallback ? mFallbackConfigs : mConfigs);
}

void MidiConfigManager::UpdateMIDIConfigInList(const MidiConfigKey& key, MidiAssignmentConfig& config,
                                               ConfigList& list) {
  const int index = FindMIDIConfigIndex(key, list);
  if (index < 0)
    return;
  config.mModified = false;
  list[static_cast<std::size_t>(index)].UpdateFrom(config);
}

void MidiConfigManager::UpdateMIDIConfig(const MidiConfigKey& key, MidiAssignmentConfig& config, bool fallback) {
  UpdateMIDIConfigInList(key, config, fallback ? mFallbackConfigs : mConfigs);
}

bool MidiConfigManager::HasMIDIConfigInList(const MidiConfigKey& key, const ConfigList& list) {
  return FindMIDIConfigIndex(key, list) != -1;
}

bool MidiConfigManager::HasMIDIConfig(const MidiConfigKey& key) { return HasMIDIConfigInList(key, mConfigs); }

MidiAssignmentConfig* MidiConfigManager::GetMIDIConfigInList(const MidiConfigKey& key, ConfigList& list) {
  const int index = FindMIDIConfigIndex(key, list);
  return index >= 0 ? &list[static_cast<std::size_t>(index)] : &mEmptyConfig;
}

MidiAssignmentConfig* MidiConfigManager::GetMIDIConfig(const MidiConfigKey& key) {
  return GetMIDIConfigInList(key, mConfigs);
}

std::vector<std::string> MidiConfigManager::GetMIDIConfigNames(bool factory) {
  std::vector<std::string> names;
  for (const MidiAssignmentConfig& config : mConfigs)
    if (config.mFactory == factory)
      names.emplace_back(config.mName);
  return names;
}

int MidiConfigManager::GetMIDIConfigCount() { return static_cast<int>(mConfigs.size()); }

MidiAssignmentConfig* MidiConfigManager::GetCurrentMIDIConfig(bool fallback) {
  return fallback ? &mCurrentFallbackConfig : &mCurrentConfig;
}

const std::string& MidiConfigManager::GetCurrentMIDIConfigName() { return mCurrentConfigName; }

bool MidiConfigManager::HasFallbackMIDIConfig(const std::string& name) {
  return HasMIDIConfigInList({name, true}, mFallbackConfigs);
}

std::string MidiConfigManager::GetCurrentFallbackMidiConfigName() { return mCurrentFallbackConfigName; }

// ---------------------------------------------------------------------------------------------
// Selection

void MidiConfigManager::SetCurrentMIDIConfig(const MidiConfigKey& key) {
  if (key.mName != mCurrentConfigName)
    ResetAllTakeoverStates();
  mCurrentConfigName = key.mName;
  CLog::Log(kCategory, LogNotice, "SetCurrentMidiConfigName ", key.mName);
  const int index = FindMIDIConfigIndex(key, mConfigs);
  if (index >= 0)
    mCurrentConfig = mConfigs[static_cast<std::size_t>(index)];
  else if (!mConfigs.empty())
    mCurrentConfig = mConfigs.front();
  PublishControllerLookup();
}

void MidiConfigManager::SetCurrentFallbackMidiConfigName(const std::string& name) {
  const bool changed = name != mCurrentFallbackConfigName;
  if (changed) {
    ResetAllTakeoverStates();
    const int old = FindMIDIConfigIndex({mCurrentFallbackConfigName, true}, mFallbackConfigs);
    if (old >= 0)
      mFallbackConfigs[static_cast<std::size_t>(old)] = mCurrentFallbackConfig;
  }
  CLog::Log(kCategory, LogNotice, "SetCurrentFallbackMidiConfigName ", name);
  const int index = FindMIDIConfigIndex({name, true}, mFallbackConfigs);
  if (index < 0) {
    mCurrentFallbackConfigName.clear();
    mCurrentFallbackConfig = mEmptyConfig;
  } else {
    mCurrentFallbackConfigName = name;
    mCurrentFallbackConfig = mFallbackConfigs[static_cast<std::size_t>(index)];
  }
  PublishControllerLookup();
  if (changed)
    ForEachListener([](IListener& listener) { listener.OnFallbackConfigChanged(); });
}

void MidiConfigManager::SetMidiController(const std::string& modelName) {
  const int model = GetMidiControllerIndex(modelName);
  const int layout = GetMidiConfigLayoutIndex(modelName);
  const std::string& modelDefault = mControllerDefaultConfigs[static_cast<std::size_t>(model)];
  if (!modelDefault.empty())
    SetCurrentMIDIConfig({modelDefault, false});
  else
    SetCurrentMIDIConfig({std::string(kMidiConfigLayouts[static_cast<std::size_t>(layout)]), true});
  NotifyMIDIConfigChanged();
}

void MidiConfigManager::DeleteMIDIConfig(const MidiConfigKey& key) {
  const int index = FindMIDIConfigIndex(key, mConfigs);
  if (index >= 0) {
    mConfigs.erase(mConfigs.begin() + index);
    if (mCurrentConfigName == key.mName)
      SetCurrentMIDIConfig({"Empty", true});
  }
  if (!key.mFactory) {
    auto it = std::find(mControllerDefaultConfigs.begin(), mControllerDefaultConfigs.end(), key.mName);
    if (it != mControllerDefaultConfigs.end())
      it->clear();
  }
}

void MidiConfigManager::MarkCurrentMIDIConfigModified(bool fallback) {
  if (fallback) {
    mCurrentFallbackConfig.mModified = true;
    return;
  }
  if (!mCurrentConfig.mModified && mCurrentConfig.mFactory) {
    std::string candidate = mCurrentConfigName;
    for (int n = 1; n <= 99 && HasMIDIConfig({candidate, false}); ++n)
      candidate = mCurrentConfigName + "_" + std::to_string(n);
    mCurrentConfigName = candidate;
    mCurrentConfig.SetName(candidate, false);
    PublishControllerLookup();
  }
  mCurrentConfig.mModified = true;
}

void MidiConfigManager::StoreCurrentMIDIConfig(bool fallback) {
  MidiAssignmentConfig& working = fallback ? mCurrentFallbackConfig : mCurrentConfig;
  if (!working.mModified)
    return;
  const MidiConfigKey key = fallback ? MidiConfigKey{mCurrentFallbackConfigName, true}
                                     : MidiConfigKey{mCurrentConfigName, false};
  working.mModified = false;
  ConfigList& list = fallback ? mFallbackConfigs : mConfigs;
  const int index = FindMIDIConfigIndex(key, list);
  if (index >= 0) {
    list[static_cast<std::size_t>(index)] = working;
  } else {
    list.push_back(working);
    CLog::Log(kCategory, LogWarning, "Cannot find current midi config in list. A new one will be created.");
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

void MidiConfigManager::SetMIDICCRelative(bool relative, int cc, int channel, bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetRelative(cc, channel, relative);
  MarkCurrentMIDIConfigModified(fallback);
  PublishControllerLookup();
  ForEachListener([&](IListener& listener) { listener.OnRelativeChanged(cc, fallback); });
}

void MidiConfigManager::SetMIDICCMinMax(float min, float max, int cc, int channel, bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetMinMax(cc, channel, min, max);
  MarkCurrentMIDIConfigModified(fallback);
  PublishControllerLookup();
  ForEachListener([&](IListener& listener) { listener.OnRangeChanged(cc, channel, min, max, fallback); });
}

void MidiConfigManager::SetMIDICCEditable(bool editable, int cc, int channel, bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetEditable(cc, channel, editable);
}

void MidiConfigManager::SetMIDIRPNEditable(bool editable, int number, int channel, bool nrpn, bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetRPNEditable(number, channel, editable, nrpn);
}

void MidiConfigManager::SetMIDICCNonExclusive(bool nonExclusive, int cc, int channel, bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetNonExclusive(cc, channel, nonExclusive);
}

void MidiConfigManager::SetMIDIRPNNonExclusive(bool nonExclusive, int number, int channel, bool nrpn,
                                               bool fallback) {
  GetCurrentMIDIConfig(fallback)->SetRPNNonExclusive(number, channel, nonExclusive, nrpn);
}

std::vector<std::pair<int, int>> MidiConfigManager::GetAssignmentsForParam(int paramId, bool fallback,
                                                                           bool nonExclusiveOnly) {
  return GetCurrentMIDIConfig(fallback)->GetCCAssignmentsForParam(paramId, nonExclusiveOnly);
}

bool MidiConfigManager::SetMIDICCAssigned(int paramId, int cc, int channel, bool fallback, bool /*notifyHost*/) {
  CLog::Log(kCategory, LogInfo, "MidiConfigManager::SetMIDICCAssigned [CC ", cc, ",Ch", channel, "]");
  MidiAssignmentConfig& config = *GetCurrentMIDIConfig(fallback);

  if (cc == -1) {
    const auto all = GetAssignmentsForParam(paramId, fallback, false);
    if (all.empty())
      return false;
    const auto nonExclusive = GetAssignmentsForParam(paramId, fallback, true);
    for (const auto& [number, ch] : all) {
      if (!nonExclusive.empty() && std::find(nonExclusive.begin(), nonExclusive.end(), std::pair{number, ch}) !=
                                       nonExclusive.end())
        continue;
      config.RemoveCCAssignment(number, ch);
      MarkCurrentMIDIConfigModified(fallback);
      ResetTakeoverState(number, ch);
      PublishControllerLookup();
      NotifyAssignmentChanged(-1, number, ch, 0.0f, 0.0f, fallback);
    }
    return true;
  }

  if (cc >= 0 && cc < kNbControllersPerChannel) {
    config.AddCCAssignment(cc, channel, paramId, false, false);
    config.SetMinMax(cc, channel, 0.0f, 1.0f);
    MarkCurrentMIDIConfigModified(fallback);
    ResetTakeoverState(cc, channel);
    PublishControllerLookup();
    NotifyAssignmentChanged(paramId, cc, channel, 0.0f, 1.0f, fallback);
    return true;
  }

  CLog::Assert(false, "false", __FILE__, __LINE__);
  return false;
}

void MidiConfigManager::NotifyMIDIConfigChanged() {
  PublishControllerLookup();
  ForEachListener([](IListener& listener) { listener.OnMidiConfigChanged(); });
}

void MidiConfigManager::NotifyAssignmentChanged(int paramId, int cc, int channel, float min, float max,
                                                bool fallback) {
  PublishControllerLookup();
  ForEachListener(
      [&](IListener& listener) { listener.OnAssignmentChanged(paramId, cc, channel, min, max, fallback); });
}

// ---------------------------------------------------------------------------------------------
// Lookup and takeover

MidiAssignmentInfo MidiConfigManager::GetControllerAssignment(int cc, int channel, bool useFallback) const {
  const int index = TableIndex(cc, channel);
  if (index < 0)
    return {};
  const MidiAssignmentLookup::View view = mLookup.Read(index);

  auto currentAnswer = [&] {
    MidiAssignmentInfo info = view.mCurrent.ToInfo();
    if (info.mTakeoverMode == kTakeoverNone)
      info.mTakeoverMode = mGlobalTakeoverMode.load(std::memory_order_relaxed);
    return info;
  };

  if (mCurrentConfigFirst.load(std::memory_order_relaxed) && view.mCurrent.mPresent &&
      view.mCurrent.mParamId != -1)
    return currentAnswer();
  if (!useFallback || !view.mHeader.mFallbackNamed)
    return currentAnswer();
  if (!view.mFallback.mPresent)
    return view.mHeader.mFallbackReadOnly ? MidiAssignmentInfo{} : currentAnswer();
  if (view.mHeader.mFallbackGeneric && view.mHeader.mCurrentNamed)
    return view.mHeader.mFallbackReadOnly ? view.mFallback.ToInfo() : currentAnswer();
  MidiAssignmentInfo info = view.mFallback.ToInfo();
  if (info.mIgnore)
    info.mAssigned = false;
  return info;
}

void MidiConfigManager::ResetTakeoverState(int cc, int channel) {
  const int index = TableIndex(cc, channel);
  if (index < 0)
    return;
  for (auto& bank : mTakeoverStates)
    bank[static_cast<std::size_t>(index)].Reset();
}

void MidiConfigManager::ResetAllTakeoverStates() {
  for (auto& bank : mTakeoverStates)
    for (TakeoverSlot& slot : bank)
      slot.Reset();
}

MidiTakeoverState MidiConfigManager::GetTakeoverState(int bank, int cc, int channel) const {
  const int index = TableIndex(cc, channel);
  if (index < 0 || bank < 0 || bank > 1)
    return {};
  const TakeoverSlot& slot = mTakeoverStates[static_cast<std::size_t>(bank)][static_cast<std::size_t>(index)];
  return {slot.mLastMidiValue.load(std::memory_order_relaxed), slot.mLastParamValue.load(std::memory_order_relaxed),
          slot.mHooked.load(std::memory_order_relaxed)};
}

bool MidiConfigManager::ApplyTakeover(int bank, int cc, int channel, int mode, float value, float& paramValue) {
  if (mode == kTakeoverGlobal)
    mode = mGlobalTakeoverMode.load(std::memory_order_relaxed);

  if (mode == kTakeoverLegacyRelative) {
    const int m = std::clamp(static_cast<int>(value * 128.0f), 0, 127);
    if (m < 64)
      paramValue = static_cast<float>(m + 64) / 127.0f;
    else if (m == 64)
      paramValue = 64.0f / 127.0f;
    else
      paramValue = static_cast<float>(128 - m) / 127.0f;
    return true;
  }

  // Without a slot (a controller or channel outside the table) the state is neither read nor
  // written: the unconditional modes still apply, the others keep the parameter.
  const int index = TableIndex(cc, channel);
  if (index < 0 || bank < 0 || bank > 1) {
    if (mode == kTakeoverNone || mode == kTakeoverKnob) {
      paramValue = value;
      return true;
    }
    return false;
  }
  TakeoverSlot& slot = mTakeoverStates[static_cast<std::size_t>(bank)][static_cast<std::size_t>(index)];
  MidiTakeoverState state{slot.mLastMidiValue.load(std::memory_order_relaxed),
                          slot.mLastParamValue.load(std::memory_order_relaxed),
                          slot.mHooked.load(std::memory_order_relaxed)};

  if (state.mHooked == 1 && state.mLastParamValue != paramValue)
    state = MidiTakeoverState{};

  bool result = false;
  if (mode == kTakeoverNone || mode == kTakeoverKnob || state.mHooked == 1) {
    paramValue = value;
    result = true;
  } else {
    const float d = value - paramValue;
    if (std::fabs(d) <= 1.0f / 128.0f) {
      state.mHooked = 1;
      paramValue = value;
      result = true;
    } else if (value == state.mLastMidiValue) {
      result = false;
    } else if (mode == kTakeoverHook) {
      if (state.mLastMidiValue >= 0.0f && (state.mLastMidiValue - paramValue) * d <= 0.0f) {
        state.mHooked = 1;
        paramValue = value;
        result = true;
      }
    } else if (mode == kTakeoverScale) {
      if (state.mLastMidiValue >= 0.0f) {
        const float m = value - state.mLastMidiValue;
        const float c = m > 0.0f ? 1.0f - paramValue : paramValue;
        const float dd = m > 0.0f ? 1.0f - value : value;
        float step = 0.0f;
        if (dd != 0.0f) {
          if (c > dd)
            step = (m >= 0.0f ? 1.0f : -1.0f) * std::max(std::fabs(m) * c / dd, 1.0f / 64.0f);
          else
            step = m * (c / dd) * 0.8f;
        }
        paramValue = std::clamp(paramValue + step, 0.0f, 1.0f);
        result = true;
        if ((value - paramValue) * d <= 0.0f) {
          state.mHooked = 1;
          paramValue = value;
        }
      }
    }
  }

  slot.mLastParamValue.store(paramValue, std::memory_order_relaxed);
  slot.mLastMidiValue.store(value, std::memory_order_relaxed);
  slot.mHooked.store(state.mHooked, std::memory_order_relaxed);
  return result;
}

} // namespace Norvane::JuceNorvaneLib
