#pragma once

// A preset manager over the fake controller, a bridge that records what it applies, a browser
// that records what it is told, preset files in a temporary folder, and the calling thread as
// JUCE's message thread.

#include "FakePresetParamHost.h"
#include "jucenorvanelib/src/Preset/IPresetBrowserController.h"
#include "jucenorvanelib/src/performance/IPerformanceManager.h"
#include "tests/support/FakeController.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/presets/AsyncPresetLoader.h"
#include "wrapperlib/src/presets/PresetManager.h"
#include "wrapperlib/src/presets/PresetParamWrapper.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvane::WrapperLib::Test {

using JuceNorvaneLib::PresetData;
using JuceNorvaneLib::PresetToLoad;

class RecordingBridge : public PresetParamWrapper {
public:
  RecordingBridge(JuceNorvaneLib::IPresetManager& manager, IPresetParamHost& host, Norvane::Test::FakeController& c)
      : PresetParamWrapper(manager, host), mController(c) {}
  bool ApplyPresetData(PresetData& preset, int32_t slot, int32_t, const ParamSelection&) override {
    if (mOnApply)
      mOnApply();
    mController.Record("Apply(" + preset.mId.mName + "," + std::to_string(slot) + ")");
    std::lock_guard<std::mutex> lock(mMutex);
    mApplied.push_back(preset.mId.mName + "@" + std::to_string(slot));
    mThreads.push_back(std::this_thread::get_id());
    return mApplyResult;
  }
  std::string GetInstrumentVersion(int32_t) override { return mInstalledVersion; }
  std::vector<std::string> Applied() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mApplied;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mThreads;
  }

  std::atomic<bool> mApplyResult{true};
  std::string mInstalledVersion;
  std::function<void()> mOnApply;

private:
  Norvane::Test::FakeController& mController;
  std::mutex mMutex;
  std::vector<std::string> mApplied;
  std::vector<std::thread::id> mThreads;
};

class FakeBrowser : public JuceNorvaneLib::IPresetBrowserController {
public:
  bool LoadPresetFromPath(int32_t, int32_t, const std::string&, int32_t, bool) override { return false; }
  void UpdateLastOpenTime(const std::string&) override {}
  void OnPresetLoaded(bool partLoad) override { mPartLoaded.push_back(partLoad); }
  void OnPresetLoadResult(int32_t code) override { mResults.push_back(code); }
  void OnPresetSaving(PresetData& preset) override { mSaving.push_back(preset); }
  void UpdateSmartFilledControllers(bool refilter) override { mRefreshes.push_back(refilter); }
  std::vector<PresetData> mSaving;
  std::vector<bool> mRefreshes;
  std::vector<bool> mPartLoaded;
  std::vector<int32_t> mResults;
};

class RecordingPerformanceManager : public JuceNorvaneLib::Performance::IPerformanceManager {
public:
  using AudioTiming = JuceNorvaneLib::Performance::AudioTiming;
  void SetStatisticsEnabled(bool) override {}
  bool IsAudioTimingActive() const noexcept override { return false; }
  bool PushAudioTiming(const AudioTiming&) noexcept override { return false; }
  JuceNorvaneLib::Performance::TimingStatistics GetAudioStatistics() override { return {}; }
  size_t GetAudioHistoryCapacity() override { return 0; }
  size_t CopyLatestAudioTimings(std::span<AudioTiming>) override { return 0; }
  bool IsWorkerRunning() const noexcept override { return false; }
  bool PushRenderStatistics(const JuceNorvaneLib::Performance::OpenGLContextStatistics&) override { return false; }
  JuceNorvaneLib::Performance::TimingStatistics GetRenderStatistics() override { return {}; }
  size_t CopyRenderHistory(std::span<JuceNorvaneLib::Performance::OpenGLContextStatistics,
                                     JuceNorvaneLib::Performance::kRenderHistoryCapacity>) override {
    return 0;
  }
  void SetNamedDataPoint(const std::string& name, const std::string& unit, float value) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mPoints.push_back({name, unit, value});
  }
  bool GetNamedDataPoint(const std::string&, std::array<char, 2>*, float*) override { return false; }
  void ClearNamedDataPoints() override {}
  bool GetMemoryUsage(JuceNorvaneLib::Performance::MemoryUsage&) override { return false; }
  void StartRecording(const std::string&) override {}
  void StopRecording() override {}
  void DumpStatistics(const std::string&, const JuceNorvaneLib::Performance::DumpOptions&) override {}
  void DrainQueues() override {}
  void UpdateStatistics() override {}

  struct Point {
    std::string mName;
    std::string mUnit;
    float mValue;
  };
  std::vector<Point> Points() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPoints;
  }

private:
  std::mutex mMutex;
  std::vector<Point> mPoints;
};

// The calling thread is JUCE's message thread from before the manager exists until after it is gone.
struct MessageThread {
  MessageThread() { juce::MessageManager::getInstance(); }
  ~MessageThread() { juce::MessageManager::deleteInstance(); }
};

inline void Pump(int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// Pumps the message loop until the condition holds or ten seconds pass.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    Pump(5);
  }
  return true;
}

class PresetManagerRig {
public:
  explicit PresetManagerRig(bool withController = true)
      : mManager(withController ? &mController : nullptr, mFolder.Path()) {
    auto bridge = std::make_unique<RecordingBridge>(mManager, mHost, mController);
    mBridge = bridge.get();
    mManager.SetPresetParamWrapper(std::move(bridge));
    mController.mPerformanceManager = &mPerformance;
  }

  // Writes a preset file of this product and gives its path.
  std::string WritePreset(const std::string& name, int32_t instrument = 52) {
    PresetData preset;
    preset.mId.mName = name;
    preset.mId.mPack = "Bank";
    preset.mId.mInstrument = instrument;
    std::filesystem::create_directories(mFolder.Path() + "/Bank");
    const std::string path = mFolder.Path() + "/Bank/" + name + ".preset";
    PresetData::WritePresetFile(path, preset);
    return path;
  }
  static PresetToLoad Request(const std::string& path, uint32_t slot, int32_t async) {
    PresetToLoad request;
    request.mPath = path;
    request.mSlot = slot;
    request.mInstrument = 52;
    request.mReadFlags = 0;
    request.mAsync = async;
    return request;
  }
  AsyncPresetLoader& Loader() { return mManager.GetAsyncLoader(); }
  // Waits until the worker is idle and no step 2 waits.
  bool Settle() {
    if (!PumpUntil(
            [this] { return !Loader().IsBusy() && Loader().GetQueuedCount() == 0 && !mManager.IsLoadPending(); }))
      return false;
    // Messages the worker posted before it went idle are queued ahead of this one.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([drained] { *drained = true; });
    return PumpUntil([drained] { return drained->load(); });
  }

  MessageThread mMessageThread;
  Norvane::Test::TempDir mFolder;
  Norvane::Test::FakeController mController;
  FakePresetParamHost mHost;
  RecordingPerformanceManager mPerformance;
  PresetManager mManager;
  RecordingBridge* mBridge = nullptr;
};

} // namespace Norvane::WrapperLib::Test
