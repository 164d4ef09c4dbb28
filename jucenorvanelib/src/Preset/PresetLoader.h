#pragma once

#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/Preset/PresetToLoad.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class IPresetParamWrapper;

// Turns a request to load a preset file into a checked preset in the form its target expects,
// then hands it to the preset manager. This base runs synchronously on the caller's thread; the
// plug-in's asynchronous loader overrides the virtual operations.
class PresetLoader {
public:
  // Results of InitPresetToLoad.
  static constexpr int kPrepared = 0;
  static constexpr int kMissingFile = 1;
  static constexpr int kUnusable = 2;

  explicit PresetLoader(IPresetManager& manager) : mPresetManager(&manager) {}
  virtual ~PresetLoader() = default;
  PresetLoader(const PresetLoader&) = delete;
  PresetLoader& operator=(const PresetLoader&) = delete;

  virtual void RequestLoad(const PresetToLoad& request);
  // Applies a prepared preset: 0 when the manager loaded it, 1 otherwise.
  virtual int LoadPresetStep1(PresetData& preset, const PresetToLoad& request, IPresetParamWrapper* wrapper);
  virtual void Stop() {}
  virtual bool IsBusy() { return false; }

  int InitPresetToLoad(const PresetToLoad& request, PresetData& preset, bool notify);
  bool LoadPresetData(const PresetToLoad& request, PresetData& preset);
  bool HasForbiddenInstrument(const PresetData& preset) const;
  static bool LoadPreset(PresetData& preset, int32_t slot, IPresetParamWrapper& wrapper, bool restoringState,
                         int32_t async);

  static bool IsSonvistaInstrument(int32_t instrument) {
    return instrument == 1 || instrument == 50 || instrument == 60;
  }

  PresetToLoad mPresetToLoad;
  IPresetManager* mPresetManager;
  std::atomic<bool> mIsLoading{false};
  std::string mLastLoadedPath;
  std::set<int32_t> mForbiddenInstruments;
};

} // namespace Norvane::JuceNorvaneLib
