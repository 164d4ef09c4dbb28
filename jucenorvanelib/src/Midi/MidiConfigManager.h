#pragma once

#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"
#include "jucenorvanelib/src/Midi/MidiAssignmentLookup.h"
#include "jucenorvanelib/src/Midi/MidiAssignmentTypes.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Parameter name -> identifier (-1 when no parameter has that name), for files that name
// parameters instead of giving their identifiers.
using MidiParamNameResolver = std::function<int(const std::string&)>;

// The named MIDI configurations: a main list (factory and user configurations) and a fallback
// list (the controller models' configurations), a working copy of the current one of each, the
// lookup of incoming controllers over both and the takeover of parameter values.
//
// Everything runs on the message thread except GetControllerAssignment and ApplyTakeover, which
// the processing path also calls (with bank 1). The lookup reads a copy of the working copies'
// CC entries that every edit made through this class publishes; code that edits a working copy
// through GetCurrentMIDIConfig publishes it with PublishControllerLookup (the notifications do).
class MidiConfigManager {
public:
  using ConfigList = std::vector<MidiAssignmentConfig>;

  class IListener {
  public:
    virtual ~IListener() = default;
    virtual void OnMidiConfigChanged() = 0;
    virtual void OnSelectedParamChanged(int paramId, bool fallback) = 0;
    // paramId -1: the controller's assignment was removed.
    virtual void OnAssignmentChanged(int paramId, int cc, int channel, float min, float max, bool fallback) = 0;
    virtual void OnRangeChanged(int cc, int channel, float min, float max, bool fallback) = 0;
    virtual void OnRelativeChanged(int cc, bool fallback) = 0;
    virtual void OnSpareNotification() {}
    virtual void OnFallbackConfigChanged() = 0;
  };

  MidiConfigManager();
  virtual ~MidiConfigManager();
  MidiConfigManager(const MidiConfigManager&) = delete;
  MidiConfigManager& operator=(const MidiConfigManager&) = delete;

  virtual void DeleteMIDIConfig(const MidiConfigKey& key);
  virtual void AddOrReplaceMIDIConfigInList(const MidiConfigKey& key, MidiAssignmentConfig& config, ConfigList& list);
  virtual void AddOrReplaceMIDIConfig(const MidiConfigKey& key, MidiAssignmentConfig& config, bool fallback);
  virtual void UpdateMIDIConfigInList(const MidiConfigKey& key, MidiAssignmentConfig& config, ConfigList& list);
  virtual void UpdateMIDIConfig(const MidiConfigKey& key, MidiAssignmentConfig& config, bool fallback);
  virtual bool HasMIDIConfigInList(const MidiConfigKey& key, const ConfigList& list);
  virtual bool HasMIDIConfig(const MidiConfigKey& key);
  virtual MidiAssignmentConfig* GetMIDIConfigInList(const MidiConfigKey& key, ConfigList& list);
  virtual MidiAssignmentConfig* GetMIDIConfig(const MidiConfigKey& key);
  virtual std::vector<std::string> GetMIDIConfigNames(bool factory);
  virtual int GetMIDIConfigCount();
  virtual MidiAssignmentConfig* GetCurrentMIDIConfig(bool fallback);
  virtual const std::string& GetCurrentMIDIConfigName();
  virtual void SetCurrentMIDIConfig(const MidiConfigKey& key);

  // Files and the state text (MidiConfigFiles.cpp).
  virtual bool SaveMIDIConfigs(const std::filesystem::path& path, bool fallback);
  virtual bool SaveUserMIDIConfigs();
  virtual bool SaveMIDIConfig(const MidiAssignmentConfig& config, bool factoryFile);
  virtual bool SaveMIDIConfigOnFile(const MidiAssignmentConfig& config, const std::filesystem::path& path,
                                    bool fallbackList);
  virtual bool InitMIDIConfigs(bool loadFactory);
  virtual bool LoadMIDIConfigs(const std::filesystem::path& path, bool fallback, const MidiParamNameResolver& resolver,
                               bool userFile);
  virtual bool LoadMIDIConfigs(const std::filesystem::path& path, bool factory);
  virtual std::string GetCurrentMIDIConfigAsString();
  // Malformed or empty text throws (the XML tools' error, std::out_of_range for empty text) and
  // changes nothing.
  virtual bool SetCurrentMIDIConfigFromString(const std::string& text);
  virtual bool ExportCurrentMIDIConfigOnFile(const std::filesystem::path& file, const std::string& name);
  virtual bool ImportMIDIConfigFromFile(const std::filesystem::path& file, std::string& outName);

  virtual void SetCurrentFallbackMidiConfigName(const std::string& name);
  virtual std::string GetCurrentFallbackMidiConfigName();
  virtual bool LoadFallbackMIDIConfigs(const std::filesystem::path& path, const MidiParamNameResolver& resolver,
                                       bool userFile);
  virtual bool HasFallbackMIDIConfig(const std::string& name);

  virtual void SetMIDICCRelative(bool relative, int cc, int channel, bool fallback);
  virtual void SetMIDICCMinMax(float min, float max, int cc, int channel, bool fallback);
  virtual void SetMIDICCEditable(bool editable, int cc, int channel, bool fallback);
  virtual void SetMIDIRPNEditable(bool editable, int number, int channel, bool nrpn, bool fallback);
  virtual void SetMIDICCNonExclusive(bool nonExclusive, int cc, int channel, bool fallback);
  virtual void SetMIDIRPNNonExclusive(bool nonExclusive, int number, int channel, bool nrpn, bool fallback);
  // Learns (cc 0..129) or removes (cc -1) the parameter's controllers. notifyHost is for overrides.
  virtual bool SetMIDICCAssigned(int paramId, int cc, int channel, bool fallback, bool notifyHost);
  virtual void NotifyMIDIConfigChanged();
  virtual void NotifyAssignmentChanged(int paramId, int cc, int channel, float min, float max, bool fallback);
  virtual int FindMIDIConfigIndex(const MidiConfigKey& key, const ConfigList& list);

  // Lookup of an incoming controller; allocates nothing and takes no lock.
  MidiAssignmentInfo GetControllerAssignment(int cc, int channel, bool useFallback) const;
  std::vector<std::pair<int, int>> GetAssignmentsForParam(int paramId, bool fallback, bool nonExclusiveOnly);
  // One takeover step of bank 0 (message thread) or 1 (processing path); allocates nothing.
  bool ApplyTakeover(int bank, int cc, int channel, int mode, float value, float& paramValue);
  void ResetTakeoverState(int cc, int channel);
  void ResetAllTakeoverStates();
  MidiTakeoverState GetTakeoverState(int bank, int cc, int channel) const;

  void SetMidiController(const std::string& modelName);
  void MarkCurrentMIDIConfigModified(bool fallback);
  void StoreCurrentMIDIConfig(bool fallback);

  void AddListener(IListener* listener) { mListeners.insert(listener); }
  void RemoveListener(IListener* listener) { mListeners.erase(listener); }

  // Copies the working copies' CC entries for GetControllerAssignment.
  void PublishControllerLookup();

  // Set once the configuration files are loaded: an assignment of the current configuration
  // then wins over the fallback configuration's.
  void SetCurrentConfigFirst(bool first) { mCurrentConfigFirst.store(first, std::memory_order_relaxed); }
  void SetGlobalTakeoverMode(int mode) { mGlobalTakeoverMode.store(mode, std::memory_order_relaxed); }
  int GetGlobalTakeoverMode() const { return mGlobalTakeoverMode.load(std::memory_order_relaxed); }
  // The product key naming the product controller file in the shared folder; empty: none.
  void SetProductKey(const std::string& key) { mProductKey = key; }
  const std::string& GetControllerDefaultConfig(int model) const;
  const MidiConfigKey& GetDefaultConfig() const { return mDefaultConfig; }
  const ConfigList& GetFallbackConfigs() const { return mFallbackConfigs; }

protected:
  void ForEachListener(const std::function<void(IListener&)>& call);
  bool LoadRootConfigs(const std::filesystem::path& path, ConfigList& configs, const MidiParamNameResolver& resolver,
                       bool followIncludes, bool productFile, bool& rootFound);

  MidiAssignmentConfig mEmptyConfig;
  std::string mCurrentConfigName;
  ConfigList mConfigs;
  MidiAssignmentConfig mCurrentConfig;
  MidiAssignmentConfig mCurrentFallbackConfig;
  std::string mCurrentFallbackConfigName;
  ConfigList mFallbackConfigs;
  std::atomic<bool> mCurrentConfigFirst{false};
  std::array<std::string, kMidiControllerNames.size()> mControllerDefaultConfigs;
  MidiConfigKey mDefaultConfig;
  std::atomic<int32_t> mGlobalTakeoverMode{kTakeoverNone};
  std::atomic<bool> mPlaybackResetDone{false};

  // Relaxed atomics: a bank is stepped by one thread while resets may come from another.
  struct TakeoverSlot {
    std::atomic<float> mLastMidiValue{-1.0f};
    std::atomic<float> mLastParamValue{-1.0f};
    std::atomic<int32_t> mHooked{0};
    void Reset();
  };
  std::array<std::array<TakeoverSlot, kNbAssignableControllers>, 2> mTakeoverStates;
  std::unordered_set<IListener*> mListeners;

private:
  MidiAssignmentLookup mLookup;
  std::string mProductKey;
};

// File locations.
std::filesystem::path GetFactoryMidiConfigPath();
std::filesystem::path GetUserMidiConfigPath();
std::filesystem::path GetUserControllersMidiConfigPath();
std::wstring GetPluginPrefMidiFileName();
std::wstring GetControllersPrefMidiFileName();

} // namespace Norvane::JuceNorvaneLib
