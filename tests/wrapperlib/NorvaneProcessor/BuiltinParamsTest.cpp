#include "tests/wrapperlib/NorvaneProcessor/ParamReaderTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

using Names = std::vector<std::string>;

constexpr uint32_t kLowFlags =
    0x1001F; // saved in state, preset, pref file, not-set-modified, ignore on load, MIDI assignable

std::string HundredParams() { return R"(<block name="P" nbblock="100"><param name=""/></block>)"; }

// ---------------------------------------------------------------------------------------------
// Built-in VST parameters

TEST_F(ParamReaderTest, BuiltInIdentifiersFollowTheDeclaredParameters) {
  ExpectLoaded(LoadParams(HundredParams(), "", "", R"(version="1.0.0")", true));
  EXPECT_EQ(Id("P100"), 99u);
  EXPECT_EQ(Id("VST_ProgramChange_0"), 100u);
  EXPECT_EQ(Id("Select Preset Timeout"), 116u);
  EXPECT_EQ(Id("MPE_PitchBend_0"), 145u);
  EXPECT_EQ(Id("MPE_GlobalBrightness"), 193u);
  EXPECT_EQ(Id("MIDI CC helper 0 [1]"), 194u);
  EXPECT_EQ(Set().GetFirstMIDICCHelperVstIndex(), 194u);
  EXPECT_EQ(Id("MIDI CC helper 129 [16]"), 2273u);
  EXPECT_EQ(Set().GetVstParamDescriptors().size(), 100u + 2174u);
  EXPECT_EQ(Set().GetInternalParamDescriptors().size(), 63u);
  EXPECT_EQ(*Id("CPU"), kInternalParamBit);
  EXPECT_EQ(*Id("GlobalInputMidiChannel"), kInternalParamBit | 62u);

  const ParameterDescriptor& helper = Param("MIDI CC helper 129 [16]");
  EXPECT_EQ(helper.mDisplayName, "MIDI CC helper 129 [16]");
  EXPECT_EQ(helper.mDefaultValue.GetFloat(), -1.f);
  EXPECT_EQ(helper.mResetValue, -1.f);
  EXPECT_EQ(helper.mVstFlags, 0x400u);
  EXPECT_EQ(helper.mProcessorTarget, ProcessorTarget::NotTransmitted);
  EXPECT_EQ(helper.mFlags & kLowFlags, 0u);
  EXPECT_EQ(Set().GetMidiCCHelperParams().at({0, 129}), 145u);
  EXPECT_EQ(Set().GetMidiCCHelperParams().at({-1, 74}), 193u);
}

TEST_F(ParamReaderTest, WithoutMidiCCHelpersTheVstListEndsWithMpe) {
  ExpectLoaded(LoadParams(HundredParams()));
  EXPECT_EQ(Set().GetVstParamDescriptors().size(), 194u);
  EXPECT_EQ(Set().GetVstParamDescriptors().back().mName, "MPE_GlobalBrightness");
  EXPECT_EQ(GetFirstMIDICCHelperVstIndexOfSlot(mInstrument), InstrumentParamDesc::kUnsetMidiHelper);
}

TEST_F(ParamReaderTest, ProgramChangeNavigationAndMpeParameters) {
  ExpectLoaded(LoadParams(R"(<param name="VST3_PitchBend"/>)"));
  const ParameterDescriptor& program = Param("VST_ProgramChange_15");
  EXPECT_EQ(program.mDisplayName, "VST_ProgramChange_15");
  ASSERT_EQ(program.GetItemCount(), 128u);
  EXPECT_EQ(program.GetItemList().front(), "0");
  EXPECT_EQ(program.GetItemList().back(), "127");
  EXPECT_EQ(program.mDefaultValue.GetFloat(), 0.f);
  EXPECT_EQ(program.mVstFlags, 0x8000u);
  EXPECT_EQ(program.mProcessorTarget, ProcessorTarget::NotTransmitted);
  EXPECT_EQ(program.mFlags & kLowFlags, ParamFlag::IgnoreOnLoad);

  struct Row {
    const char* name;
    const char* displayName;
    uint32_t flags;
    float defaultValue;
  };
  const Row rows[] = {
      {"Select Preset Timeout", "Select Preset Timeout", ParamFlag::IgnoreOnLoad, 0.5f},
      {"Browse Preset", "Navigate through presets", ParamFlag::IgnoreOnLoad | ParamFlag::MidiAssignable, 0.5f},
      {"SendValuesToMIDIController", "SendValuesToMIDIController", ParamFlag::IgnoreOnLoad, 0.5f},
      {"Next Preset", "Next Preset", ParamFlag::IgnoreOnLoad | ParamFlag::MidiAssignable, 0.f},
      {"HardwareRedoControl", "Redo the last action", ParamFlag::IgnoreOnLoad | ParamFlag::MidiAssignable, 0.f},
      {"HardwareBackControl", "HardwareBackControl", ParamFlag::IgnoreOnLoad, 0.f},
  };
  for (const Row& row : rows) {
    const ParameterDescriptor& d = Param(row.name);
    EXPECT_EQ(d.mDisplayName, row.displayName);
    EXPECT_EQ(d.mFlags & kLowFlags, row.flags) << row.name;
    EXPECT_EQ(d.mDefaultValue.GetFloat(), row.defaultValue) << row.name;
    EXPECT_EQ(d.mVstFlags, VstFlag::ReadOnly) << row.name;
    EXPECT_EQ(d.mProcessorTarget, ProcessorTarget::NotTransmitted) << row.name;
  }
  EXPECT_EQ(*Id("HardwareBackControl") - *Id("Select Preset Timeout"), 28u);

  const ParameterDescriptor& bend = Param("MPE_PitchBend_3");
  EXPECT_EQ(bend.mProcessorTarget, ProcessorTarget::MainProcessor);
  EXPECT_EQ(bend.mProcessorInstance, 0);
  EXPECT_EQ(bend.mProcessorParamName, "MPE_PitchBend_3");
  EXPECT_EQ(bend.mVstFlags, 0x400u);
  EXPECT_EQ(bend.mFlags & kLowFlags, ParamFlag::IgnoreOnLoad);
  EXPECT_EQ(bend.mDefaultValue.GetFloat(), 0.5f);
  EXPECT_EQ(bend.mMapping.NormalizedToValue(0.f), -1.f);
  EXPECT_EQ(Param("MPE_Brightness_15").mMapping.NormalizedToValue(0.f), 0.f);
  EXPECT_EQ(Set().GetMidiCCHelperParams().at({3, 129}), *Id("MPE_PitchBend_3"));
  EXPECT_EQ(Set().GetMidiCCHelperParams().at({-1, 129}), *Id("VST3_PitchBend"));
  EXPECT_FALSE(Set().GetMidiCCHelperParams().contains({-1, 128})); // VST3_AfterTouch is not declared
}

TEST_F(ParamReaderTest, AnotherProductsNavigationRowsAreUnused) {
  ExpectLoaded(LoadText(RawDocument("<vst/><internal/>"), false, "Ivorix.xml"));
  EXPECT_FALSE(Id("Previous Preset"));
  EXPECT_EQ(*Id("Unused") + 1, *Id("Unused2"));
  EXPECT_EQ(Param("Unused").mFlags & ParamFlag::MidiAssignable, 0u);
  EXPECT_EQ(Param("Unused2").mDisplayName, "Unused2");
}

// ---------------------------------------------------------------------------------------------
// Built-in internal parameters

TEST_F(ParamReaderTest, InternalBuiltInsInOrderWithTheirSettings) {
  mControllerNames = {"Keys 49", "Keys 61"};
  ExpectLoaded(LoadParams("", R"(<param name="Declared"/>)"));
  Names expected = {"Declared",
                    "CPU",
                    "MIDI Channel",
                    "MIDI Assign",
                    "ParamIdMidiAssignmentChanged",
                    "CurrentParamIdSelectedForMidiCCAssignment"};
  for (const char* base : {"__Mapped__", "__HW_Mapped__"})
    for (int i = 0; i < 20; ++i)
      expected.push_back(base + std::to_string(i));
  for (const char* name : {"MIDI Controller", "MidiControllerName", "Hardware Display", "Preview Mode",
                           "Hardware TactrumMk2 Filter Display", "Hardware TactrumMk2 Filter Mode", "MIDITakeOverMode",
                           "GUI Visible", "PluginHostType", "PolyLimiter", "PolyBudget", "PolyMaxAllowedCPU",
                           "HardwareMappingChanged", "EnableAccessibility", "HardwareReceiveSoftConnect",
                           "HardwareSendSoftConnect", "WarnSafetyClip", "GlobalInputMidiChannel"})
    expected.push_back(name);
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(DeclaredNames(false, 100), expected);

  struct Row {
    const char* name;
    uint32_t flags;
    uint32_t items;
    float defaultValue; // float defaults only
    uint32_t target;
  };
  constexpr uint32_t kNotSent = ProcessorTarget::NotTransmitted;
  constexpr uint32_t kMain = ProcessorTarget::MainProcessor;
  const Row rows[] = {
      {"CPU", 0x8, 0, 0.f, kNotSent},
      {"MIDI Channel", 0xD, 17, 0.f, kNotSent},
      {"MIDI Assign", 0x18, 2, 0.f, kNotSent},
      {"CurrentParamIdSelectedForMidiCCAssignment", 0x18, 0, -1.f, kNotSent},
      {"MIDI Controller", 0x10, 2, 0.5f, kNotSent},
      {"Preview Mode", 0x8, 0, 0.f, kNotSent},
      {"Hardware TactrumMk2 Filter Display", 0x8, 10, 0.f, kNotSent},
      {"Hardware TactrumMk2 Filter Mode", 0x8, 2, 0.f, kNotSent},
      {"MIDITakeOverMode", 0xC, 3, 1.f, kNotSent},
      {"GUI Visible", 0x8, 2, 0.f, kMain},
      {"PluginHostType", 0x8, 48, 0.f, kNotSent},
      {"PolyLimiter", 0x8, 513, 0.f, kMain},
      {"PolyBudget", 0x8, 1001, 0.f, kMain},
      {"PolyMaxAllowedCPU", 0x8, 0, 0.f, kMain},
      {"HardwareMappingChanged", 0x2, 2, 0.f, kNotSent},
      {"EnableAccessibility", 0x18, 2, 0.f, kNotSent},
      {"HardwareReceiveSoftConnect", 0x18, 2, 1.f, kNotSent},
      {"HardwareSendSoftConnect", 0x18, 2, 1.f, kNotSent},
      {"WarnSafetyClip", 0x8, 0, 0.f, kNotSent},
      {"GlobalInputMidiChannel", 0xD, 17, 0.f, kNotSent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ParameterDescriptor& d = Param(row.name);
    EXPECT_EQ(d.mFlags & kLowFlags, row.flags);
    EXPECT_EQ(d.GetItemCount(), row.items);
    EXPECT_EQ(d.mHasItemList, row.items > 0);
    EXPECT_EQ(d.mDefaultValue.GetFloat(), row.defaultValue);
    EXPECT_EQ(d.mProcessorTarget, row.target);
    EXPECT_EQ(d.GetItemValues().size(), row.items);
  }
  const auto bytes = [this](const char* name) { return Param(name).mDefaultValue.GetSize(); };
  EXPECT_EQ(bytes("ParamIdMidiAssignmentChanged"), 24u);
  EXPECT_EQ(bytes("MidiControllerName"), 32u);
  EXPECT_EQ(bytes("Hardware Display"), 1024u);
  EXPECT_EQ(Param("__HW_Mapped__19").mMappingFlags, MappingFlag::IsMappingParam);
  EXPECT_EQ(Param("__Mapped__0").mFlags & kLowFlags, 0x3u);
  EXPECT_EQ(Param("MIDI Controller").GetItemList(), mControllerNames);
  EXPECT_EQ(Param("MIDI Controller").mVstFlags, VstFlag::ReadOnly);
  EXPECT_EQ(Param("MIDITakeOverMode").mDisplayName, "Fader Pick-Up Mode");
  EXPECT_EQ(Param("MIDI Channel").mTextDescription, "Defines the instrument input MIDI channel");
  EXPECT_EQ(Param("PolyLimiter").GetItemList()[512], "512");
  EXPECT_EQ(Param("Hardware TactrumMk2 Filter Display").GetItemList()[9], "Btn9");
  EXPECT_EQ(Param("GUI Visible").mProcessorParamName, "GUI Visible");
  EXPECT_EQ(Param("PluginHostType").mProcessorParamName, "PluginHostType");
  const Names& hosts = Param("PluginHostType").GetItemList();
  EXPECT_EQ(hosts.front(), "Unknown Host");
  EXPECT_EQ(hosts[HostInfo::kStudioOne], "Studio One");
  EXPECT_EQ(hosts.back(), "Waveform");
}

TEST_F(ParamReaderTest, WithoutSonvistaParamsThereAre23InternalBuiltIns) {
  ExpectLoaded(LoadParams("", "", "", R"(version="1.0.0" sonvista_params="false")"));
  EXPECT_EQ(Set().GetInternalParamDescriptors().size(), 23u);
  EXPECT_FALSE(Id("__Mapped__0"));
  EXPECT_EQ(Param("MIDI Controller").GetItemList(), Names{"None"});
}

TEST_F(ParamReaderTest, DeclaredBuiltInNames) {
  const LoadOutcome kept = LoadParams("", R"(<param name="CPU" unit="%"/><param name="MIDI Assign"/>)");
  ExpectLoaded(kept);
  EXPECT_EQ(Param("CPU").mUnit, "%");
  EXPECT_EQ(*Id("CPU"), kInternalParamBit);
  EXPECT_EQ(Set().GetInternalParamDescriptors().size(), 63u);
  EXPECT_TRUE(kept.Logged(
      "Internal parameter CPU is automatically added on the ContentLoader - please remove it from the param xml file"));
  EXPECT_TRUE(kept.Logged("Internal parameter MIDI Assign is automatically added"));

  ExpectError(LoadParams("", R"(<param name="WarnSafetyClip"/>)"), "WarnSafetyClip: duplicate parameter name.");
  ExpectError(LoadParams(R"(<param name="Browse Back"/>)"), "Browse Back: duplicate parameter name.");
}

TEST_F(ParamReaderTest, BuiltInsNeedTheMainProcessor) {
  ProcessorDescriptors::GetInstance()->Reset();
  ProcessorDescriptors::GetInstance()->AddDescriptor("x86_64-linux/Lumicore.so", "Main", false);
  // Every declared parameter names its processor; the built-ins have none to name.
  ExpectError(LoadParams(R"(<param name="A" processor_instance="Main"/>)"), "No main processor !");
  EXPECT_EQ(Set().GetVstParamDescriptors().size(), 1u + 16u + 29u); // program changes and navigation came first
}

// ---------------------------------------------------------------------------------------------
// The mandatory check

TEST_F(ParamReaderTest, MandatoryControllerParametersWhenReadingProcessors) {
  HostInfo::SetTestHostOverride(false);
  const std::string soundsOff = R"(<param name="VST3_CtrlAllSoundsOff" automatable="0"/>)";
  const std::string notesOff = R"(<param name="VST3_CtrlAllNotesOff" automatable="0"/>)";

  LoadOutcome outcome = LoadParams(soundsOff, "", "", R"(version="1.0.0")", true);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(outcome.Logged("[XML] Cannot find mandatory parameter VST3_CtrlAllNotesOff"));
  EXPECT_TRUE(outcome.Logged("[XML] CheckNorvaneMandatoryParameterDescriptors failed, exit."));
  outcome = LoadParams(notesOff, "", "", R"(version="1.0.0")", true);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(outcome.Logged("[XML] Cannot find mandatory parameter VST3_CtrlAllSoundsOff"));

  // Only the plug-in's own read needs them, and not in a test host.
  ExpectLoaded(LoadParams(soundsOff));
  HostInfo::SetTestHostOverride(true);
  ExpectLoaded(LoadParams(soundsOff, "", "", R"(version="1.0.0")", true));
  HostInfo::SetTestHostOverride(false);

  ExpectLoaded(LoadParams(notesOff + soundsOff, R"(<param name="PresetLoading"/>)", "", R"(version="1.0.0")", true));
  for (const char* name : {"VST3_CtrlAllNotesOff", "VST3_CtrlAllSoundsOff", "PresetLoading"}) {
    EXPECT_EQ(Param(name).mFlags & 0x13u, ParamFlag::IgnoreOnLoad) << name;
  }
  EXPECT_TRUE(Param("VST3_CtrlAllNotesOff").mIsMidiControllerParam);
  EXPECT_EQ(Param("VST3_CtrlAllNotesOff").mVstFlags, 0u);
  EXPECT_EQ(GetMidiControllerParam(mInstrument, 123, 0), Id("VST3_CtrlAllNotesOff"));
}

TEST_F(ParamReaderTest, KeyboardNoteAndNoteColorRunsMustBeComplete) {
  const auto run = [](const char* base, int count, int first = 1) {
    return std::string(R"(<block name=")") + base + R"(" underscore="0" nbblock=")" + std::to_string(count) +
           R"(" firstblock=")" + std::to_string(first) + R"("><param name=""/></block>)";
  };
  const std::string keyboardError =
      "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui automatically";
  struct Case {
    std::string vst;
    std::string internal;
    bool passes;
  };
  const Case cases[] = {
      {run("KeyboardNote", 128), "", true},
      {"", run("KeyboardNote", 128), true},
      {run("KeyboardNote", 127), "", false},
      {run("KeyboardNote", 127) + R"(<param name="KeyboardNote128x"/>)", "", false},
      {run("KeyboardNote", 64) + R"(<param name="Other"/>)" + run("KeyboardNote", 64, 65), "", false},
      {"", run("KeyboardNote", 127), false}, // the built-in "CPU" follows
      {run("NoteColor", 128), "", true},
      {run("NoteColor", 100), "", false},
      {R"(<param name="KeyboardNote2"/>)", "", true}, // the run starts at number 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vst + c.internal);
    const LoadOutcome outcome = LoadParams(c.vst, c.internal, "", R"(version="1.0.0" sonvista_params="0")");
    EXPECT_EQ(outcome.status, c.passes ? 1 : 2);
    const bool keyboard = (c.vst + c.internal).find("KeyboardNote") != std::string::npos;
    if (!c.passes) {
      EXPECT_TRUE(outcome.Logged(keyboard ? keyboardError : "[XML] One parameter NoteColor is defined - 128 need"));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The whole description

TEST_F(ParamReaderTest, CompleteDescriptionReads) {
  ProcessorDescriptors::GetInstance()->Reset();
  HostInfo::SetTestHostOverride(false);
  mTemp.Write("shared/constants.xml",
              R"(<rootnode><constants><double name="HAS_FINE" value="1"/></constants></rootnode>)");
  mTemp.Write("shared/fx.xml", R"(<parameters>
      <constants><double name="FX_DEFAULT" value="1"/></constants>
      <item_list name="FxTypes"><item text="Off"/><item text="Delay"/></item_list>
      <param name="FxType" default_item="FX_DEFAULT"><item_list name="FxTypes"/></param>
    </parameters>)");
  const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode version="2.3.4" instrument_version_generated="gen">
  <processor instance="Engine" libname="Lumicore" libpath="x" libpath64="x86_64-linux"/>
  <constants>
    <double name="OSC_COUNT" value="2"/>
    <string name="CURRENT" value="1.1.0"/>
    <xmlfile filename="shared/constants.xml"/>
  </constants>
  <item_list name="Waves"><item text="Sine"/><item text="Saw"/></item_list>
  <item_list name="WavesOld"><item text="Sine"/></item_list>
  <mapping-table name="Steps" values="1,2,4,8"/>
  <vst>
    <param name="Gain" mapping-min="-60" mapping-max="6" defaultvalmapped="0" unit="dB"/>
    <block name="Osc" nbblock="OSC_COUNT" display_name="Oscillator">
      <param name="Wave" default_item="1">
        <item_list name="WavesOld" version="1.0.0"/><item_list name="Waves" version="CURRENT"/>
      </param>
      <param name="Rate" mapping-table="Steps"/>
      <if constant="HAS_FINE">
        <param name="Fine">
          <mapping version="1.0.0" mapping-min="-1" mapping-max="1"/><mapping version="1.1.0" mapping-min="-2" mapping-max="2"/>
        </param>
      </if>
    </block>
    <xmlfile_parameters filename="shared/fx.xml"/>
    <param name="VST3_CtrlAllSoundsOff" automatable="0"/>
    <param name="VST3_CtrlAllNotesOff" automatable="0"/>
  </vst>
  <internal>
    <param name="Scope" datasize="16" transmittedtoprocessor="0"/>
    <param name="PresetLoading" transmittedtoprocessor="0"/>
  </internal>
</rootnode>
)";
  const LoadOutcome outcome = LoadText(text, true, "lumitone.xml");
  ExpectLoaded(outcome);
  EXPECT_EQ(Set().GetVersion(), (std::array<uint8_t, 3>{2, 3, 4}));
  EXPECT_EQ(DeclaredNames(true, 10), (Names{"Gain", "Osc1_Wave", "Osc1_Rate", "Osc1_Fine", "Osc2_Wave", "Osc2_Rate",
                                            "Osc2_Fine", "FxType", "VST3_CtrlAllSoundsOff", "VST3_CtrlAllNotesOff"}));
  EXPECT_EQ(mRecord.vstCounted, 10u);
  EXPECT_EQ(mRecord.internalCounted, 2u);
  EXPECT_EQ(Set().GetVstParamDescriptors().size(), 10u + 2174u);
  EXPECT_EQ(Set().GetInternalParamDescriptors().size(), 2u + 63u);
  EXPECT_FLOAT_EQ(Param("Gain").mDefaultValue.GetFloat(), 60.f / 66.f);
  EXPECT_EQ(Param("Osc2_Wave").mDisplayName, "Oscillator2 Wave");
  EXPECT_EQ(Param("Osc2_Wave").GetItemList(), (Names{"Sine", "Saw"}));
  EXPECT_EQ(Param("Osc2_Wave").mDefaultValue.GetFloat(), 1.f);
  EXPECT_EQ(Param("Osc1_Rate").mMapping.GetMax(), 8.f);
  EXPECT_EQ(Param("Osc1_Fine").mMapping.GetMax(), 2.f);
  EXPECT_EQ(Param("FxType").mDefaultValue.GetFloat(), 1.f);
  EXPECT_EQ(Set().GetVersionedParams().size(), 4u);
  EXPECT_EQ(Param("MPE_PitchBend_0").mProcessorInstance, 0);
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetMainDescriptor().mProcessorInstanceName, "Engine");
  EXPECT_EQ(Param("VST3_CtrlAllNotesOff").mFlags & 0x13u, ParamFlag::IgnoreOnLoad);
  EXPECT_TRUE(outcome.Logged("[XML] Init Vst Reserved parameters done."));
}

// ---------------------------------------------------------------------------------------------
// The reserved room

TEST_F(ParamReaderTest, NoListGrowsPastTheCountedRoom) {
  // A helper that adds one parameter more than the description declares.
  mOnRead = [](RecordingHelper& helper, ParameterDescriptor& descriptor) {
    if (descriptor.mName != "Sneaky")
      return;
    ParameterDescriptor copy = descriptor;
    copy.mName = "Sneaky_copy";
    helper.Add(std::move(copy));
  };
  ExpectError(LoadParams(R"(<param name="A"/><param name="Sneaky"/>)"),
              "Parameter Sneaky exceeds the 2 vst parameters counted before reading.");
  EXPECT_EQ(Set().GetVstParamDescriptors().size(), 2u);
  ExpectError(LoadParams("", R"(<param name="Sneaky"/>)"),
              "Parameter Sneaky exceeds the 1 internal parameters counted before reading.");
}

TEST_F(ParamReaderTest, FirstDescriptorKeepsItsAddressThroughALargeRead) {
  mTemp.Write("voice.xml", R"(<parameters><block name="Env" nbblock="5"><param name="Time"/></block></parameters>)");
  ExpectLoaded(LoadParams(R"(<block name="Layer" nbblock="10"><block name="Voice" nbblock="20"><param name="Level"/>)"
                          R"(<xmlfile_parameters filename="voice.xml"/></block></block>)",
                          R"(<block name="State" nbblock="1000"><param name="Value"/></block>)", "",
                          R"(version="1.0.0")", true));
  EXPECT_EQ(mRecord.vstCounted, 1200u);
  EXPECT_EQ(mRecord.internalCounted, 1000u);
  EXPECT_EQ(mRecord.firstVst, &Set().GetVstParamDescriptors()[0]);
  EXPECT_EQ(Set().GetVstParamDescriptors()[1199].mName, "Layer10_Voice20_Env5_Time");
}

// ---------------------------------------------------------------------------------------------
// Host detection

TEST(HostInfoTest, ExecutableNamesFollowTheHostTableInOrder) {
  struct Case {
    const char* path;
    int hostType;
  };
  const Case cases[] = {
      {"/opt/live/Live 6.1", 1},
      {"/opt/live/Live 11.3", 4},                    // a later version is plain Live
      {"/opt/Wavelab 6/bin/Wavelab", 33},            // the full-path row comes first
      {"/opt/wavelab/bin/WAVELAB", 36},
      {"/opt/Tracktion 3/tracktion", 39},
      {"/opt/tracktion/Tracktion", 40},
      {"/opt/cubase/Cubase7", 26},
      {"/opt/cubase/cubase12", 27},
      {"/opt/Nuendo/x", 31},
      {"/usr/bin/reaper", 21},
      {"/opt/bitwig-studio/bin/BitwigStudio", 10},
      {"/opt/Studio One/Studio One", 38},
      {"/opt/Waveform13/Waveform13", 47},
      {"/opt/mixbus/bin/mixbus10", 43},
      {"/opt/x/Lumitone", 9},
      {"/opt/Fl/Overflow", 15},                      // "fl" in any case, no earlier row
      {"/opt/x/samplitude", 17},
      {"/usr/lib/ardour8/ardour-8.4", 0},            // Ardour is never detected
      {"/usr/bin/unknown-daw", 0},
      {"/opt/ProTools/bin/host", 0},                 // name rows look at the file name only
      {"/build/tests/wrapperlib/wrapperlib_tests", 0},
      {"/build/tests/jucenorvanelib/jucenorvanelib_tests", 0},
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostInfo::GetHostTypeFromExecutable(c.path), c.hostType) << c.path;
  EXPECT_EQ(HostInfo::GetHostNames().size(), 48u);
  EXPECT_EQ(HostInfo::GetHostNames()[9], "Standalone Norvane");
}

TEST(HostInfoTest, HostNames) {
  EXPECT_EQ(HostInfo::GetHostName(0), "wrapperlib_tests"); // this executable's file name
  EXPECT_EQ(HostInfo::GetHostName(38), "Studio One");
  EXPECT_EQ(HostInfo::GetHostName(48), "Unknown Host");
  for (int code : {1, 2, 3, 4})
    EXPECT_TRUE(HostInfo::IsAbletonLive(code));
  EXPECT_FALSE(HostInfo::IsAbletonLive(0));
  EXPECT_FALSE(HostInfo::IsAbletonLive(5));
}

TEST(HostInfoTest, OverridesAndTestHostDetection) {
  EXPECT_TRUE(HostInfo::IsTestHost()); // this executable is one of our unit-test hosts
  EXPECT_EQ(HostInfo::GetHostType(), HostInfo::kUnknownHost);
  HostInfo::SetHostTypeOverride(HostInfo::kStudioOne);
  HostInfo::SetTestHostOverride(false);
  EXPECT_EQ(HostInfo::GetHostType(), HostInfo::kStudioOne);
  EXPECT_FALSE(HostInfo::IsTestHost());
  HostInfo::SetHostTypeOverride(std::nullopt);
  HostInfo::SetTestHostOverride(std::nullopt);
  EXPECT_TRUE(HostInfo::IsTestHost());
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
