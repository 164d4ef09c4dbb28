#pragma once

// Helpers of the MIDI output tests: description files from text, messages of refused loads, a
// parameter manager with list parameters, and the JUCE message thread.

#include "basictools/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FakeController.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/Midi/ControllersSharedFolder.h"
#include "wrapperlib/src/Midi/OutputMidiManager.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/Params/ParameterNotifier.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <string>

namespace Norvane::Test {

// The message of an exception, "" when none was thrown.
template <typename Call> std::string ErrorOf(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Parameters Vol 12 and Cut 13 (continuous), Sel 14 (3 items), Mode 15 (4 items).
class MidiTestParams : public WrapperLib::IParamManager {
public:
  MidiTestParams() {
    AddList(14, "Sel", mThree, {"a", "b", "c"});
    AddList(15, "Mode", mFour, {"a", "b", "c", "d"});
    AddPlain(12, "Vol");
    AddPlain(13, "Cut");
  }
  void BeginEdit(int, WrapperLib::ParamId) override {}
  void PerformEdit(int, WrapperLib::ParamId, const ParamValue&) override {}
  void EndEdit(int, WrapperLib::ParamId) override {}
  WrapperLib::BaseParameter* GetParameter(WrapperLib::ParamId id) override {
    const auto found = mParameters.find(id);
    return found != mParameters.end() ? found->second.get() : nullptr;
  }
  const WrapperLib::ParameterDescriptor& GetDescriptor(WrapperLib::ParamId id) const override {
    const auto found = mDescriptors.find(id);
    return found != mDescriptors.end() ? found->second : mFallback;
  }
  // Name -> id for the loader; unknown names give none. "Ghost" (99) names no parameter object.
  static uint32_t Lookup(const std::string& name) {
    static const std::map<std::string, uint32_t> ids = {{"Vol", 12}, {"Cut", 13}, {"Sel", 14}, {"Mode", 15},
                                                        {"Ghost", 99}};
    const auto found = ids.find(name);
    return found != ids.end() ? found->second : WrapperLib::kNoMidiParam;
  }

private:
  void AddList(uint32_t id, const std::string& name, WrapperLib::ItemList& list, std::vector<std::string> items) {
    list.mTexts = std::move(items);
    mDescriptors[id].mItemList = &list;
    mParameters[id] = std::make_unique<WrapperLib::InternalParam>(id, name, true, list.mTexts, "", 0.f, mNotifier);
  }
  void AddPlain(uint32_t id, const std::string& name) {
    mDescriptors[id];
    mParameters[id] = std::make_unique<WrapperLib::InternalParam>(id, name, false, mNoItems, "", 0.f, mNotifier);
  }

  WrapperLib::ParameterNotifier mNotifier;
  WrapperLib::ItemList mThree, mFour;
  std::vector<std::string> mNoItems;
  std::map<uint32_t, WrapperLib::ParameterDescriptor> mDescriptors;
  WrapperLib::ParameterDescriptor mFallback;
  std::map<uint32_t, std::unique_ptr<WrapperLib::BaseParameter>> mParameters;
};

// The calling thread becomes JUCE's message thread for the object's lifetime.
class ScopedMessageThread {
public:
  ScopedMessageThread() { juce::MessageManager::getInstance(); }
  ~ScopedMessageThread() { juce::MessageManager::deleteInstance(); }
};

// A logger configuration with the "midi" category at that level ("debug", "info", ...).
inline std::string MidiLogConf(const std::string& level) {
  return "LogInRelease 1\nLogOutputColors 0\nmidi " + level + "\n";
}

// A manager owned by a fake controller with parameters, no shared folder and no message thread.
class MidiManagerTest : public TempDirTest {
protected:
  MidiManagerTest() { mController.mParamManager = &mParams; }

  std::string Write(const std::string& name, const std::string& body) {
    return mTemp.Write(name, "<?xml version=\"1.0\"?>\n<rootnode>" + body + "</rootnode>\n");
  }
  // Loads a main file whose default is "K" around the body; the error text, "" on success.
  std::string Load(const std::string& body) {
    mPath = Write("main.xml", "<defaultcontroller name=\"K\"/>" + body);
    return ErrorOf([&] { mManager.LoadMIDIControllersFromFile(mPath, &MidiTestParams::Lookup); });
  }

  WrapperLib::ScopedControllersSharedFolder mNoSharedFolder{std::nullopt};
  MidiTestParams mParams;
  FakeController mController;
  WrapperLib::OutputMidiManager mManager{&mController};
  std::string mPath;
};

} // namespace Norvane::Test
