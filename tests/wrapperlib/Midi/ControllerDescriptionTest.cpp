#include "tests/wrapperlib/Midi/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace Norvane::Test {
namespace {

using WrapperLib::OutputMidiManager;
using Names = std::vector<std::string>;

Names RecordNames(const OutputMidiManager& manager) {
  Names names;
  for (const auto& record : manager.GetControllers())
    names.push_back(record.mName);
  return names;
}

TEST_F(MidiManagerTest, MainIncludesAndProductFileAreReadInOrder) {
  const std::string fixtures = LUMI_MIDI_CONTROLLER_FIXTURES;
  WrapperLib::ScopedControllersSharedFolder shared(fixtures + "/shared/");
  const std::string main = fixtures + "/order/main.prefmidi.xml";

  EXPECT_EQ(OutputMidiManager::ParseControllerNames(main, true), (Names{"Z", "A", "B", "C", "D", "E"}));

  ASSERT_TRUE(mManager.LoadMIDIControllersFromFile(main, &MidiTestParams::Lookup));
  EXPECT_EQ(RecordNames(mManager), (Names{"A", "B", "C", "B", "E", "Z"}));
  const auto& added = mManager.GetControllers().back();
  EXPECT_TRUE(added.mOutputNames.empty());
  EXPECT_TRUE(added.mParamActions.empty());
  EXPECT_TRUE(added.mOpenOutput);
  EXPECT_TRUE(added.mSleepBetweenMessages);
  // The first record of a repeated name is the one found; an unknown name gives the empty default.
  EXPECT_EQ(mManager.GetControllerByName("B").mOutputNames, Names{"B out"});
  EXPECT_EQ(mManager.GetControllerByName("nobody").mName, "");
}

TEST_F(MidiManagerTest, RootWithoutControllersGivesNothingAndReadsNoInclude) {
  ScopedConsoleLog console(MidiLogConf("info"));
  LogCapture& log = console.Capture();
  const std::string path = Write("main.xml", R"(<defaultcontroller name="Z"/><include controllers="missing.xml"/>)");

  EXPECT_TRUE(OutputMidiManager::ParseControllerNames(path, true).empty());
  EXPECT_FALSE(mManager.LoadMIDIControllersFromFile(path, &MidiTestParams::Lookup));
  EXPECT_TRUE(log.Contains(path + ": no MIDI controller."));
  EXPECT_TRUE(log.Contains(path + ": no output midi config."));
  EXPECT_FALSE(log.Contains("missing.xml"));
}

TEST_F(MidiManagerTest, DefaultControllerIsRequiredInTheMainFileOnly) {
  const std::string included = Write("inc.xml", R"(<controller name="C" midiname="c"/>)");
  const std::string path = Write("main.xml", R"(<controller name="A" midiname="a"/><include controllers="inc.xml"/>)");
  const std::string expected = "Node (defaultcontroller) required not defined (";

  EXPECT_EQ(ErrorOf([&] { OutputMidiManager::ParseControllerNames(path, true); }).rfind(expected, 0), 0u);
  EXPECT_EQ(ErrorOf([&] { mManager.LoadMIDIControllersFromFile(path, &MidiTestParams::Lookup); }).rfind(expected, 0),
            0u);
  EXPECT_EQ(OutputMidiManager::ParseControllerNames(included, false), Names{"C"});
}

TEST_F(MidiManagerTest, SelfAndCyclicIncludesListEachNameOnce) {
  ScopedConsoleLog console(MidiLogConf("warning"));
  LogCapture& log = console.Capture();
  const std::string self =
      Write("self.xml", R"(<defaultcontroller name="Z"/><controller name="S" midiname="s"/><include controllers="self.xml"/>)");
  EXPECT_EQ(OutputMidiManager::ParseControllerNames(self, true), (Names{"Z", "S"}));
  EXPECT_TRUE(log.Contains("already being read"));

  Write("b.xml", R"(<controller name="B" midiname="b"/><include controllers="./a.xml"/>)");
  const std::string a =
      Write("a.xml", R"(<defaultcontroller name="Z"/><controller name="A" midiname="a"/><include controllers="b.xml"/>)");
  EXPECT_EQ(OutputMidiManager::ParseControllerNames(a, true), (Names{"Z", "A", "B"}));
}

// One controller node named K per case; "@" in an expected error stands for the file path and
// ": K". Numbers that cannot be read raise the standard conversion errors (tested by type below).
TEST_F(MidiManagerTest, ControllerNodes) {
  struct Case {
    std::string mXml;
    std::string mError;
    Names mOutputs;
    Names mInputs;
    int32_t mMidiForward = 0;
    int32_t mPatchIdGlobal = 0;
  };
  const std::string pairError =
      "@ : In device nodes, you must give both outputname and inputname, or just midiname by itself.";
  const Case cases[] = {
      {R"(<controller name="K" midiname="A" midiname="B"/>)", "", {"A", "B"}, {"A", "B"}},
      {R"(<controller name="K"><device outputname="A" inputname="B"/></controller>)", "", {"A"}, {"B"}},
      {R"(<controller name="K"><device inputname="B" outputname="A"/></controller>)", "", {"A"}, {"B"}},
      {R"(<controller name="K"><device midiname="A"/></controller>)", "", {"A"}, {"A"}},
      {R"(<controller name="K" midiname="A" inputname="I1" inputname="I2"/>)",
       "@ : there must be as much midi input names as output names.(or don't give any input name to use the same as "
       "output).",
       {},
       {}},
      {R"(<controller name="K"><device outputname="A"/></controller>)", pairError, {}, {}},
      {R"(<controller name="K"><device outputname="A" midiname="A" inputname="B"/></controller>)", pairError, {}, {}},
      {R"(<controller name="K"><device midiname="A" inputname="B"/></controller>)", pairError, {}, {}},
      {R"(<controller name="K"><device outputname="" inputname="B"/></controller>)",
       "@ : output name required in device node.",
       {},
       {}},
      {R"(<controller name="K"/>)",
       "@ : You must give at least 1 output name (the prefered way is to have a <device> node for each outputname + "
       "inputname).",
       {},
       {}},
      {R"(<controller name="K" midiname="A" midiforward="all"/>)", "", {"A"}, {"A"}, 1},
      {R"(<controller name="K" midiname="A" midiforward="parts"/>)", "", {"A"}, {"A"}, 2},
      {R"(<controller name="K" midiname="A" midiforward="ALL"/>)",
       "PATH: midiforward: expected (0/1/all/parts), got 'ALL'.",
       {},
       {}},
      {R"(<controller name="K" midiname="A" patchid_global="0x10"/>)", "", {"A"}, {"A"}, 0, 16},
      {R"(<controller name="K" midiname="A" patchid_global="010"/>)", "", {"A"}, {"A"}, 0, 8},
      {R"(<controller name="K" midiname="A" substr="yes"/>)",
       "Invalid argument for attribute substr in node substr: required one of 0, false, 1, true instead of : yes",
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mXml);
    const std::string error = Load(c.mXml);
    if (!c.mError.empty()) {
      std::string expected = c.mError;
      if (expected.starts_with("@"))
        expected = mPath + ": K" + expected.substr(1);
      if (expected.starts_with("PATH"))
        expected = mPath + expected.substr(4);
      EXPECT_EQ(error.rfind(expected + "(", 0), 0u) << error;
      continue;
    }
    ASSERT_EQ(error, "");
    const auto& record = mManager.GetControllers().front();
    EXPECT_EQ(record.mOutputNames, c.mOutputs);
    EXPECT_EQ(record.mInputNames, c.mInputs);
    EXPECT_EQ(record.mMidiForward, c.mMidiForward);
    EXPECT_EQ(record.mPatchIdGlobal, c.mPatchIdGlobal);
  }

  for (const char* bad : {"x1", "4294967296"}) {
    Write("main.xml", std::string(R"(<defaultcontroller name="K"/><controller name="K" midiname="A" patchid_global=")") +
                          bad + "\"/>");
    const auto load = [&] { mManager.LoadMIDIControllersFromFile(mTemp / "main.xml", &MidiTestParams::Lookup); };
    if (std::string(bad) == "x1")
      EXPECT_THROW(load(), std::invalid_argument);
    else
      EXPECT_THROW(load(), std::out_of_range);
  }
}

TEST_F(MidiManagerTest, StandaloneNode) {
  EXPECT_EQ(Load(R"(<standalone openalloutputs="1" enablemidioutput="0"/><controller name="K" midiname="A"/>)")
                .rfind(R"(<standalone> node : openalloutputs="1" and enablemidioutput="0" are incompatible.()", 0),
            0u);
  EXPECT_EQ(Load(R"(<standalone openallports="1" openallinputs="0"/><controller name="K" midiname="A"/>)")
                .rfind("<standalone> node : Can't use both openallports and (openallinputs or openalloutputs)(", 0),
            0u);

  ASSERT_EQ(Load(R"(<standalone openalloutputs="true" midiinputs="a,,b" excludedmidioutputs="x"/>)"
                 R"(<controller name="K" midiname="A"/>)"),
            "");
  const auto& settings = mManager.GetStandaloneSettings();
  EXPECT_TRUE(settings.mOpenAllOutputs);
  EXPECT_TRUE(settings.mEnableMidiOutput);
  EXPECT_FALSE(settings.mOpenAllInputs);
  EXPECT_EQ(settings.mMidiInputs, (Names{"a", "b"}));
  EXPECT_EQ(settings.mExcludedMidiOutputs, Names{"x"});
}

TEST_F(MidiManagerTest, FailureKeepsWhatWasReadAndSelectsNothing) {
  ScopedMessageThread messageThread;
  const std::string error = Load(R"(<controller name="A" midiname="a"/>)"
                                 R"(<controller name="B" midiname="b"><action type="set_value" version="1" )"
                                 R"(param="Vol" itemid="3"/><action type="foo" version="1" param="Cut"/></controller>)"
                                 R"(<controller name="K" midiname="k"/>)");
  EXPECT_EQ(error.rfind("B: Unknown midi message type 'foo'(", 0), 0u) << error;
  EXPECT_EQ(RecordNames(mManager), (Names{"A", "B"}));
  EXPECT_EQ(mManager.GetControllers()[1].mParamActions.size(), 1u);
  EXPECT_EQ(mManager.GetCurrentControllerName(), "");
}

TEST_F(MidiManagerTest, StoredControllerIsSelectedOnTheMessageThreadOnly) {
  mController.mMidiControllerSetting = "B";
  const std::string body = R"(<controller name="A" midiname="a"/><controller name="B" midiname="b" )"
                           R"(patchid_global="5" midiforward="parts"/>)";
  {
    ScopedMessageThread messageThread;
    ASSERT_EQ(Load(body), "");
    EXPECT_EQ(mManager.GetCurrentControllerName(), "B");
    EXPECT_EQ(mManager.GetPatchIdGlobal(), 5);
    EXPECT_EQ(mManager.GetMidiForwardMode(), 2);

    // Another thread: the load drops the selection and makes none.
    bool loaded = false;
    std::thread other([&] { loaded = mManager.LoadMIDIControllersFromFile(mPath, &MidiTestParams::Lookup); });
    other.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(mManager.GetCurrentControllerName(), "");
  }
  // No message manager at all.
  ASSERT_EQ(Load(body), "");
  EXPECT_EQ(mManager.GetCurrentControllerName(), "");
}

} // namespace
} // namespace Norvane::Test
