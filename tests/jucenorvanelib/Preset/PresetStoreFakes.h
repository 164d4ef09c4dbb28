#pragma once

#include "PresetManagerTestSupport.h"

#include "jucenorvanelib/src/IUndoSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <juce_events/juce_events.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::Test {

// A browser whose database is a few sets; records what the manager told it.
class FakeStoreBrowser : public FakeBrowserController, public IPlaylistView {
public:
  void UpdateSmartFilledControllers(bool refilter) override { mRefreshes.push_back(refilter); }
  void AddOrUpdatePreset(const PresetData& preset, const std::string& path, int64_t, bool) override {
    mAdded.emplace_back(preset.mId.mName, path);
  }
  bool PresetExists(const PresetDataId& header, bool) override {
    return mPresets.count({header.mPack, header.mName}) != 0;
  }
  std::string GetPresetFilePath(const PresetDataId& header, bool) override {
    const auto found = mFiles.find(header.mName);
    return found == mFiles.end() ? std::string() : found->second;
  }
  bool PresetNameExists(const std::string& name) override {
    for (const auto& [bank, preset] : mPresets)
      if (preset == name)
        return true;
    return false;
  }
  bool BankExists(const std::string& bank) override {
    for (const auto& [known, preset] : mPresets)
      if (known == bank)
        return true;
    return mBanks.count(bank) != 0;
  }
  std::string GetPresetsPath() override { return mPresetsPath; }
  IPlaylistView* GetPlaylistView() override { return this; }
  const std::vector<PlaylistEntry>& GetPlaylistEntries() const override { return mEntries; }
  int32_t GetSelectedEntryIndex() const override { return mSelected; }

  std::set<std::pair<std::string, std::string>> mPresets; // (bank, name)
  std::set<std::string> mBanks;
  std::map<std::string, std::string> mFiles; // name -> file
  std::string mPresetsPath;
  std::vector<PlaylistEntry> mEntries;
  int32_t mSelected = -1;
  std::vector<bool> mRefreshes;
  std::vector<std::pair<std::string, std::string>> mAdded;
};

// Installed versions by instrument; values stored by the fill are 0.5.
class VersionedParamWrapper : public RecordingParamWrapper {
public:
  using RecordingParamWrapper::RecordingParamWrapper;
  ParamSelection SelectForSave(const PresetData&, int32_t) override { return Record("save", 2); }
  ParamSelection SelectForChildCopy() override { return Record("child", 2); }
  std::string GetInstrumentVersion(int32_t instrument) override {
    const auto found = mVersions.find(instrument);
    return found == mVersions.end() ? "1.0" : found->second;
  }
  std::map<int32_t, std::string> mVersions;
};

// Records transactions; only the open state matters to the preset manager.
class FakeUndoSystem : public IUndoSystem {
public:
  void AddLambdaChange(std::function<bool()>, std::function<bool()>, const std::string&) override {}
  bool IsRecordingEnabled() const override { return true; }
  void SetRecordingEnabled(bool) override {}
  int32_t GetCurrentIndex() const override { return 0; }
  int32_t GetTransactionCount() const override { return 0; }
  std::string GetTransactionName(int32_t) const override { return {}; }
  void Undo() override {}
  bool CanUndo() const override { return false; }
  void Redo() override {}
  bool CanRedo() const override { return false; }
  bool IsBusy() const override { return false; }
  void Clear() override {}
  void GoToIndex(int32_t) override {}
  void BeginTransaction(const std::string& name, bool) override {
    mOpen = true;
    mEvents.push_back("begin " + name);
  }
  void EndTransaction(bool flag) override {
    mOpen = false;
    mEvents.push_back(flag ? "end true" : "end false");
  }
  void SetPendingChangeName(const std::string&) override {}
  void ContinueTransaction() override {}
  void TouchLastChangeTime() override {}
  bool IsInTransaction() const override { return mOpen; }
  bool HasFreshPendingChangeName() const override { return false; }
  bool WouldStartNewTransaction() const override { return false; }
  void SetTransactionReverseUndo(bool) override {}

  bool mOpen = false;
  std::vector<std::string> mEvents;
};

// A manager over temporary folders, with the hooks the operations call recorded.
class StoreManager : public TestPresetManager {
public:
  explicit StoreManager(const Norvane::Test::TempDir& temp) : mTemp(temp) {
    mPresetsFolder = temp / "presets";
    auto wrapper = std::make_unique<VersionedParamWrapper>(*this);
    mWrapper = wrapper.get();
    SetPresetParamWrapper(std::move(wrapper));
  }
  // The base load, not the loader tests' recording one.
  bool LoadPreset(const PresetData& preset, const PresetToLoad& request, bool flag) override {
    return IPresetManager::LoadPreset(preset, request, flag);
  }
  FakeStoreBrowser& AddBrowser() {
    auto browser = std::make_unique<FakeStoreBrowser>();
    FakeStoreBrowser& ref = *browser;
    SetBrowserController(std::move(browser));
    return ref;
  }
  std::string GetPresetsRoot() override { return mTemp / "root"; }
  std::string GetBankImageFolder() override { return mTemp / "images"; }
  IUndoSystem* GetUndoSystem() override { return mUndo; }
  void SetPresetLoading(bool loading, int32_t slot) override {
    mEvents.push_back(std::string(loading ? "loading " : "loaded ") + std::to_string(slot));
  }
  void BeginPresetUndoStep(int32_t slot) override { mEvents.push_back("step " + std::to_string(slot)); }
  void EndPresetUndoStep() override { mEvents.push_back("end step"); }
  void CancelPresetUndoStep() override {
    mEvents.push_back("cancel step");
    if (mUndo != nullptr)
      mUndo->mEvents.push_back("cancel step");
  }

  const Norvane::Test::TempDir& mTemp;
  VersionedParamWrapper* mWrapper = nullptr;
  FakeUndoSystem* mUndo = nullptr;
  std::vector<std::string> mEvents;
};

// JUCE's message thread is the calling thread, as in the plug-in.
class MessageThreadTest : public Norvane::Test::TempDirTest {
protected:
  MessageThreadTest() { juce::MessageManager::getInstance(); }
  ~MessageThreadTest() override { juce::MessageManager::deleteInstance(); }
};

inline constexpr const char* kStoreLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ncommon debug\n";

inline PresetDataId MakeHeader(const std::string& bank, const std::string& name, int32_t instrument = 52) {
  PresetDataId id(bank, name, "Lead", "Someone");
  id.mInstrument = instrument;
  return id;
}

} // namespace Norvane::JuceNorvaneLib::Test
