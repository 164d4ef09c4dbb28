#pragma once

// Stand-ins for what the undo history talks to: a controller that records its edit calls, a
// preset manager writing real temporary files, the preset browser, a manual clock and a manual
// message queue.

#include "jucenorvanelib/src/Preset/IUndoPresetManager.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/Params/ParameterUndoableChange.h"
#include "wrapperlib/src/Params/UndoSystem.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::Test {

// One ordered record of everything the collaborators were asked to do.
using EventLog = std::vector<std::string>;

inline ParamValue Float(float value) {
  ParamValue result;
  result.SetFloat(value);
  return result;
}

inline std::string ValueText(const ParamValue& value) {
  return value.IsFloat() ? std::to_string(value.GetFloat()) : "<data>";
}

class RecordingParamManager : public WrapperLib::IParamManager {
public:
  explicit RecordingParamManager(EventLog& log) : mLog(log) {}

  void BeginEdit(int source, WrapperLib::ParamId id) override {
    mLog.push_back("begin " + std::to_string(source) + " " + std::to_string(id));
  }
  void PerformEdit(int source, WrapperLib::ParamId id, const ParamValue& value) override {
    mLog.push_back("perform " + std::to_string(source) + " " + std::to_string(id) + " " + ValueText(value));
  }
  void EndEdit(int source, WrapperLib::ParamId id) override {
    mLog.push_back("end " + std::to_string(source) + " " + std::to_string(id));
  }
  WrapperLib::BaseParameter* GetParameter(WrapperLib::ParamId id) override {
    const auto found = mParameters.find(id);
    return found != mParameters.end() ? found->second : nullptr;
  }
  const WrapperLib::ParameterDescriptor& GetDescriptor(WrapperLib::ParamId id) const override {
    const auto found = mDescriptors.find(id);
    return found != mDescriptors.end() ? found->second : mFallback;
  }

  std::map<WrapperLib::ParamId, WrapperLib::BaseParameter*> mParameters;
  std::map<WrapperLib::ParamId, WrapperLib::ParameterDescriptor> mDescriptors;
  WrapperLib::ParameterDescriptor mFallback;

private:
  EventLog& mLog;
};

class RecordingBrowser : public JuceNorvaneLib::IPresetPathLoader {
public:
  RecordingBrowser(EventLog& log, const JuceNorvaneLib::IUndoPresetManager& manager) : mLog(log), mManager(manager) {}

  bool LoadPresetFromPath(int32_t origin, int32_t slot, const std::string& path, int32_t flags, bool flag) override {
    mLog.push_back("load " + std::to_string(origin) + " " + std::to_string(slot) + " " +
                   std::filesystem::path(path).filename().string() + " " + std::to_string(flags) + " " +
                   (flag ? "true" : "false") + (std::filesystem::exists(path) ? " file" : " nofile") +
                   (mManager.IsApplyingFromHistory() ? " applying" : ""));
    mLoadedPaths.push_back(path);
    return true;
  }

  std::vector<std::string> mLoadedPaths;

private:
  EventLog& mLog;
  const JuceNorvaneLib::IUndoPresetManager& mManager;
};

// Writes each temporary preset as "<n>.preset" under tmp of its folder, holding the preset's name.
class RecordingPresetManager : public JuceNorvaneLib::IUndoPresetManager {
public:
  RecordingPresetManager(EventLog& log, const std::string& folder) : mLog(log), mTmp(folder + "/tmp") {
    std::filesystem::create_directories(mTmp);
  }

  std::string WriteTemporaryPreset(const JuceNorvaneLib::PresetData& preset) override {
    mLog.push_back("write " + preset.mId.mName);
    if (mFailWrites)
      return {};
    const std::string path = mTmp + "/" + std::to_string(++mWritten) + ".preset";
    std::ofstream(path) << preset.mId.mName;
    return path;
  }
  void SetApplyingFromHistory(bool applying) override {
    mApplying = applying;
    mLog.push_back(applying ? "applying on" : "applying off");
  }
  bool IsApplyingFromHistory() const override { return mApplying; }
  void MarkCurrentPresetModified() override { mLog.push_back("modified"); }
  JuceNorvaneLib::IPresetPathLoader* FindPresetBrowserController() override { return mBrowser; }

  const std::string& TmpFolder() const { return mTmp; }

  JuceNorvaneLib::IPresetPathLoader* mBrowser = nullptr;
  bool mFailWrites = false;

private:
  EventLog& mLog;
  std::string mTmp;
  bool mApplying = false;
  int mWritten = 0;
};

class ManualQueue {
public:
  void Post(std::function<void()> function) { mPending.push_back(std::move(function)); }
  // Runs what is queued now; what those post waits for the next call. Returns how many ran.
  size_t RunPending() {
    std::vector<std::function<void()>> now;
    now.swap(mPending);
    for (auto& function : now)
      function();
    return now.size();
  }
  size_t Size() const { return mPending.size(); }
  std::vector<std::function<void()>> TakeAll() { return std::exchange(mPending, {}); }

private:
  std::vector<std::function<void()>> mPending;
};

class CountingListener : public JuceNorvaneLib::IUndoSystem::Listener {
public:
  void UndoSystemChanged() override { ++mCalls; }
  int mCalls = 0;
};

inline constexpr int64_t kMs = 1'000'000;

// An undo history wired to the stand-ins, its clock starting well past the settle time.
struct UndoRig {
  UndoRig()
      : mParams(mLog), mPresets(mLog, mTemp.Path()), mBrowser(mLog, mPresets),
        mUndo([this](std::function<void()> f) { mQueue.Post(std::move(f)); }, [this] { return mNow; }) {
    mPresets.mBrowser = &mBrowser;
    mUndo.AddListener(&mListener);
  }

  void Advance(int64_t ms) { mNow += ms * kMs; }

  std::unique_ptr<WrapperLib::ParameterUndoableChange> Change(WrapperLib::ParamId id, float before, float after) {
    return std::make_unique<WrapperLib::ParameterUndoableChange>(mParams, &mPresets, id, Float(before), Float(after));
  }
  // Records a parameter change and checks that WouldStartNewTransaction foretold what happened
  // (it does not look at a pending name, so that case is left out).
  void Record(WrapperLib::ParamId id, float before, float after) {
    const bool checkForecast = !mUndo.HasFreshPendingChangeName();
    const bool forecast = mUndo.WouldStartNewTransaction();
    EXPECT_EQ(mUndo.WouldStartNewTransaction(), forecast);
    auto change = Change(id, before, after);
    const WrapperLib::UndoableChange* added = change.get();
    mUndo.AddChange(std::move(change));
    const int32_t index = mUndo.GetCurrentIndex();
    const bool started = index > 0 && mUndo.GetTransaction(index - 1).GetChangeCount() == 1 &&
                         &mUndo.GetTransaction(index - 1).GetChange(0) == added;
    if (checkForecast) {
      EXPECT_EQ(forecast, started) << "change of " << id;
    }
  }

  EventLog mLog;
  TempDir mTemp;
  RecordingParamManager mParams;
  RecordingPresetManager mPresets;
  RecordingBrowser mBrowser;
  ManualQueue mQueue;
  CountingListener mListener;
  int64_t mNow = 100'000 * kMs;
  WrapperLib::UndoSystem mUndo;
};

} // namespace Norvane::Test
