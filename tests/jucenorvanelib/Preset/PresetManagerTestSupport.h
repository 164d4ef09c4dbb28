#pragma once

#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "jucenorvanelib/src/Preset/PresetLoader.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::Test {

// A manager whose load records the preset and whose sound-design mode a test switches.
class TestPresetManager : public IPresetManager {
public:
  TestPresetManager() : IPresetManager(NewLoaderHolder(*this)) {}
  bool LoadPreset(const PresetData& preset, const PresetToLoad& request, bool) override {
    mLoaded.emplace_back(preset, request);
    return mLoadResult;
  }
  bool IsSoundDesignMode() override { return mSoundDesign; }
  void OnPresetLoadStarting(int32_t slot) override { mLoadStarting.push_back(slot); }

  std::vector<std::pair<PresetData, PresetToLoad>> mLoaded;
  std::vector<int32_t> mLoadStarting;
  bool mLoadResult = true;
  bool mSoundDesign = false;

private:
  static std::unique_ptr<PresetLoader>& NewLoaderHolder(IPresetManager& manager) {
    thread_local std::unique_ptr<PresetLoader> holder;
    holder = std::make_unique<PresetLoader>(manager);
    return holder;
  }
};

class RecordingListener : public IPresetManager::IListener {
public:
  void OnPresetManagerChanged() override { ++mManagerChanged; }
  void OnCurrentPresetChanged() override { ++mCurrentChanged; }
  void OnPresetPartModified(const PresetDataId& part, int32_t slot, int32_t child) override {
    mParts.push_back({part.mName, slot, child});
  }
  struct Part {
    std::string mName;
    int32_t mSlot;
    int32_t mChild;
    bool operator==(const Part&) const = default;
  };
  int mManagerChanged = 0;
  int mCurrentChanged = 0;
  std::vector<Part> mParts;
};

class FakeBrowserController : public IPresetBrowserController {
public:
  bool LoadPresetFromPath(int32_t, int32_t, const std::string&, int32_t, bool) override { return true; }
  void UpdateLastOpenTime(const std::string& path) override { mOpened.push_back(path); }
  void OnPresetLoaded(bool partLoad) override { mLoadedParts.push_back(partLoad); }
  std::vector<std::string> mOpened;
  std::vector<bool> mLoadedParts;
};

// Two parameters per engine slot; records what a transfer asked of it.
class RecordingParamWrapper : public IPresetParamWrapper {
public:
  using IPresetParamWrapper::IPresetParamWrapper;
  ParamSelection SelectForHostState(const PresetData&, int32_t) override { return Record("host", 1); }
  ParamSelection SelectForLoad(const PresetData&, int32_t) override { return Record("load", 2); }
  ParamSelection SelectFlagged(int32_t) override { return Record("flagged", 0x10000); }
  void ApplyParameterValue(const PresetData&, uint32_t id, int32_t, const ParamSelection& selection) override {
    mApplied.push_back(id);
    mAppliedMasks.push_back(selection.mMask);
  }
  void StoreParameterValue(PresetData& preset, uint32_t id, int32_t) override {
    preset.mValues[GetParameterKey(id)] = 0.5f;
  }
  void ConvertVersionedValue(PresetData&, uint32_t id, int32_t) override { mConverted.push_back(id); }
  std::string GetParameterName(uint32_t id) override { return "Name" + std::to_string(id); }
  std::string GetParameterKey(uint32_t id) override { return "Key" + std::to_string(id); }
  int32_t GetParameterChild(uint32_t id) override { return static_cast<int32_t>(id % 2); }
  // The first id is listed only for the flagged selection.
  std::vector<uint32_t> GetParameterIds(uint32_t engineSlot, int32_t, const ParamSelection& selection) override {
    if (selection.mMask == 0x10000)
      return {engineSlot * kIdsPerEngineSlot};
    return {engineSlot * kIdsPerEngineSlot, engineSlot * kIdsPerEngineSlot + 1};
  }
  std::vector<std::string> mSelections;
  std::vector<uint32_t> mApplied;
  std::vector<uint32_t> mAppliedMasks;
  std::vector<uint32_t> mConverted;

protected:
  ParamSelection Record(const char* name, uint32_t mask) {
    mSelections.push_back(name);
    return {mask, 4};
  }
};

} // namespace Norvane::JuceNorvaneLib::Test
