#include "basictools/Resources.h"
#include "tests/wrapperlib/Midi/MidiTestSupport.h"
#include "wrapperlib/src/Midi/JuceMidiOutputPortFactory.h"
#include "wrapperlib/src/Midi/LumiportPortFactory.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <dlfcn.h>
#include <filesystem>

namespace Norvane::Test {
namespace {

using WrapperLib::JuceMidiOutputPortFactory;
using WrapperLib::LumiportPortFactory;

// A shared folder of its own, found through the resources folder beside it, holding whatever
// the test puts into its x86_64-linux folder.
class SharedTree {
public:
  explicit SharedTree(const std::string& library = {}) : mPrevious(Resources::GetInstance()->GetResourcesFolder()) {
    mTemp.MakeDir("Resources");
    mTemp.MakeDir("Shared/x86_64-linux");
    Resources::GetInstance()->SetResourcesFolder(mTemp / "Resources/");
    if (!library.empty())
      Install(library);
  }
  ~SharedTree() { Resources::GetInstance()->SetResourcesFolder(mPrevious); }

  std::string LibraryPath() const { return mTemp / "Shared/x86_64-linux/Lumiport.so"; }
  void Install(const std::string& library) const { std::filesystem::copy_file(library, LibraryPath()); }
  void WriteText() const { mTemp.Write("Shared/x86_64-linux/Lumiport.so", "not a library\n"); }

private:
  TempDir mTemp;
  std::string mPrevious;
};

// The test controls of the fake library that a factory holds loaded.
class FakeLibrary {
public:
  explicit FakeLibrary(const std::string& path) : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (mHandle == nullptr)
      throw std::runtime_error("fake library not loaded");
    Symbol("FakeLumiport_Reset", mReset);
    Symbol("FakeLumiport_ScriptSends", mScriptSends);
    Symbol("FakeLumiport_GetCalls", mGetCalls);
    Symbol("FakeLumiport_FireState", mFireState);
  }
  ~FakeLibrary() { dlclose(mHandle); }

  void Reset(int32_t openResult) { mReset(openResult); }
  void ScriptSends(const char* results) { mScriptSends(results); }
  void FireState(bool state) { mFireState(state); }
  std::string Calls() {
    std::string text(static_cast<std::size_t>(mGetCalls(nullptr, 0)) + 1, '\0');
    mGetCalls(text.data(), static_cast<int32_t>(text.size()));
    text.pop_back();
    return text;
  }

private:
  template <typename Function> void Symbol(const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(mHandle, name));
    if (function == nullptr)
      throw std::runtime_error(name);
  }

  void* mHandle;
  void (*mReset)(int32_t) = nullptr;
  void (*mScriptSends)(const char*) = nullptr;
  int32_t (*mGetCalls)(char*, int32_t) = nullptr;
  void (*mFireState)(bool) = nullptr;
};

TEST(MidiPortFactoryChoice, FollowsTheSharedFolderContent) {
  {
    SharedTree tree;
    ScopedConsoleLog console(MidiLogConf("error"));
    LogCapture& log = console.Capture();
    FakeController controller;
    WrapperLib::OutputMidiManager manager(&controller);
    EXPECT_NE(dynamic_cast<JuceMidiOutputPortFactory*>(manager.GetPortFactory()), nullptr);
    EXPECT_TRUE(log.Contains("lumiport.dll not found !"));
    EXPECT_EQ(controller.mMissingFilesNotices, 1);
  }
  {
    SharedTree tree;
    tree.WriteText();
    EXPECT_EQ(ErrorOf([] { LumiportPortFactory factory({}); }).rfind("Cannot locate the Lumiport shared lib(", 0), 0u);
  }
  {
    SharedTree tree;
    tree.Install(LUMI_FAKE_LUMIPORT_NO_UNLOCK);
    EXPECT_EQ(ErrorOf([] { LumiportPortFactory factory({}); })
                  .rfind("Could not locate the function Lumiport_UnlockPort\n(", 0),
              0u);
    EXPECT_EQ(dlopen(tree.LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    FakeController controller;
    WrapperLib::OutputMidiManager manager(&controller);
    EXPECT_NE(dynamic_cast<JuceMidiOutputPortFactory*>(manager.GetPortFactory()), nullptr);
  }
  {
    SharedTree tree;
    tree.Install(LUMI_FAKE_LUMIPORT);
    FakeController controller;
    WrapperLib::OutputMidiManager manager(&controller);
    EXPECT_NE(dynamic_cast<LumiportPortFactory*>(manager.GetPortFactory()), nullptr);
    EXPECT_EQ(controller.mMissingFilesNotices, 0);
  }
}

class LumiportPortTest : public ::testing::Test {
protected:
  SharedTree mTree{LUMI_FAKE_LUMIPORT};
  FakeController mController;
  WrapperLib::OutputMidiManager mManager{&mController};
  FakeLibrary mFake{mTree.LibraryPath()};
  WrapperLib::IMidiOutputPortFactory& mFactory = *mManager.GetPortFactory();
};

TEST_F(LumiportPortTest, EveryCallCarriesHandleAndIndexAndClosesOnce) {
  ScopedConsoleLog console(MidiLogConf("error"));
  LogCapture& log = console.Capture();
  mFake.Reset(-1);
  EXPECT_EQ(mFactory.CreatePortByIndex(3), nullptr);
  EXPECT_TRUE(log.Contains("Can't open output midi port 3"));
  EXPECT_EQ(mFake.Calls(), "open 3\n");

  mFake.Reset(7);
  EXPECT_EQ(mFactory.CreatePortByName("A"), nullptr);
  auto port = mFactory.CreatePortByIndex(3);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->LockPort());
  EXPECT_TRUE(port->UnlockPort());
  EXPECT_TRUE(port->SendSoftDisconnect());
  EXPECT_FALSE(port->CanSpeak());
  EXPECT_EQ(port->GetLockState(), 5);
  EXPECT_TRUE(port->SendDataNow(juce::MidiMessage::noteOn(1, 0x40, static_cast<uint8_t>(0x7F))));
  port.reset();
  EXPECT_EQ(mFake.Calls(), "open 3\nlock 7 3\nunlock 7 3\nsoftdisconnect 7 3\ncanspeak 7 3\nlockstate 7 3\n"
                           "send 7 3 90 40 7f\nclose 7 3\n");
}

TEST_F(LumiportPortTest, PacketListStopsAtTheFirstFailedEvent) {
  mFake.Reset(7);
  auto port = mFactory.CreatePortByIndex(0);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->SendPacketList(juce::MidiBuffer()));

  juce::MidiBuffer buffer;
  buffer.addEvent(juce::MidiMessage::noteOn(1, 1, static_cast<uint8_t>(1)), 0);
  buffer.addEvent(juce::MidiMessage::noteOn(1, 2, static_cast<uint8_t>(1)), 5);
  buffer.addEvent(juce::MidiMessage::noteOn(1, 3, static_cast<uint8_t>(1)), 9);
  mFake.Reset(7);
  mFake.ScriptSends("10");
  EXPECT_FALSE(port->SendPacketList(buffer));
  EXPECT_EQ(mFake.Calls(), "send 7 0 90 01 01\nsend 7 0 90 02 01\n");
}

TEST_F(LumiportPortTest, SendMidiMessageLogsTheBytesAtDebugLevel) {
  mFake.Reset(7);
  auto port = mFactory.CreatePortByIndex(0);
  ASSERT_NE(port, nullptr);
  const uint8_t body[] = {0x7F};
  const auto sysex = juce::MidiMessage::createSysExMessage(body, 1);
  {
    ScopedConsoleLog console(MidiLogConf("info"));
    EXPECT_TRUE(port->SendMidiMessage(sysex));
    EXPECT_FALSE(console.Capture().Contains("f0 7f f7"));
  }
  {
    ScopedConsoleLog console(MidiLogConf("debug"));
    EXPECT_TRUE(port->SendMidiMessage(sysex));
    EXPECT_TRUE(console.Capture().Contains("f0 7f f7 "));
  }
  EXPECT_EQ(mFake.Calls(), "open 0\nsend 7 0 f0 7f f7\nsend 7 0 f0 7f f7\n");
}

TEST_F(LumiportPortTest, StateCallbackReachesTheOwnerFromTheLibraryThread) {
  mFake.Reset(7);
  auto port = mFactory.CreatePortByIndex(0);
  ASSERT_NE(port, nullptr);
  mFake.FireState(true);
  mFake.FireState(false);
  const auto states = mController.ConnectionStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].mState, 1);
  EXPECT_EQ(states[1].mState, 0);
  EXPECT_NE(states[0].mThread, std::this_thread::get_id());

  // An owner that throws must not take the host down through the library's C code.
  ScopedConsoleLog console(MidiLogConf("error"));
  LogCapture& log = console.Capture();
  mController.mThrowOnConnectionState = true;
  mFake.FireState(true);
  EXPECT_TRUE(log.Contains("connection state refused"));
}

TEST(JuceMidiOutputPort, WithoutDevicesNothingOpens) {
  ScopedMessageThread messageThread;
  JuceMidiOutputPortFactory factory;
  EXPECT_EQ(factory.GetOpenErrorMessage("Pad"), "Couldn't open port Pad.");
  if (!juce::MidiOutput::getAvailableDevices().isEmpty())
    GTEST_SKIP() << "a MIDI output device is present";
  ScopedConsoleLog console(MidiLogConf("error"));
  LogCapture& log = console.Capture();
  EXPECT_EQ(factory.CreatePortByIndex(0), nullptr);
  EXPECT_EQ(factory.CreatePortByName("Pad"), nullptr);
  EXPECT_TRUE(log.Contains("Couldn't open port"));
}

} // namespace
} // namespace Norvane::Test
