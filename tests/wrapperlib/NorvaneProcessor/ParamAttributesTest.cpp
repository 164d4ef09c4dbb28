#include "tests/wrapperlib/NorvaneProcessor/ParamReaderTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/SamplesManagerRecord.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// Faults

TEST_F(ParamReaderTest, ParamAttributeFaultsFailTheRead) {
  struct Case {
    std::string vst;
    std::string internal;
    std::string error;
  };
  const std::string q = "\"";
  const Case cases[] = {
      {R"(<param display_name="X"/>)", "", "Attribute (name) required not defined"},
      {R"(<param name="V" automatable="1" bypass="1"/>)", "",
       "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
      {R"(<param name="V" ismetervalue="1" midicc="1"/>)", "",
       "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
      {R"(<param name="V" vstnoflag="0"/>)", "", "Useless parameters vstnoflag"},
      {R"(<param name="V" bypass="true"/>)", "", "Useless parameters bypass"},
      {R"(<param name="V" midicc="0"/>)", "", "Useless parameters IsMidiCCHelper"},
      {R"(<param name="V" ismetervalue="0"/>)", "", "Useless parameters metervalue"},
      {"", R"(<param name="I" bypass="1"/>)", "Internal parameter I can't have vst flags."},
      {R"(<param name="V" mappable="0"/>)", "", "Attribute (mapping_param) required not defined"},
      {R"(<param name="V" is_mapping_param="0"/>)", "", "Attribute (mappable_param) required not defined"},
      {R"(<param name="V" is_mapping_minvalue_param="0"/>)", "", "Attribute (mappable_param) required not defined"},
      {R"(<param name="V" is_mapping_minvalue_param="0" mappable_param="M"/>)", "",
       "Attribute (mapping_index) required not defined"},
      {R"(<param name="V" is_mapping_param="1" is_mapping_amount_param="1" mappable_param="M" mapping_index="0"/>)", "",
       "Param V can't have is_mapping_param and is_mapping_amount_param at the same time."},
      {R"(<param name="V" is_mapping_amount_param="1" is_macro_name_param="1" mappable_param="M" mapping_index="0"/>)",
       "", "Param V can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same time."},
      {R"(<param name="V" is_macro_name_param="0"/>)", "",
       "Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)"},
      {R"(<param name="V" mappable="1" mapping_param="M" nb_mapping="-1"/>)", "",
       "V: nb_mapping must evaluate to a whole number from 0 to 2147483647: -1"},
      {R"(<param name="V" is_mapping_maxvalue_param="1" mappable_param="M" mapping_index="0/0"/>)", "",
       "V: mapping_index must evaluate to a whole number from -2147483648 to 2147483647: 0/0"},
      // Data
      {R"(<param name="V" datasize="4"/>)", "", "Param Data not allowed in vst params V"},
      {R"(<param name="V" datainittype="string" datainitval="x"/>)", "", "Param Data not allowed in vst params V"},
      {"", R"(<param name="D" datasize="6" datainitval="1"/>)",
       "D: When using datainitval, the datasize should be a multiple of 4"},
      {"", R"(<param name="D" datasize="3" datainittype="bytes" datainitval="1,2,300"/>)",
       "D: bytes datainitval must be between 0 and 255."},
      {"", R"(<param name="D" datasize="3" datainittype="bytes" datainitval="1,2"/>)",
       "D: you need to provide as many values as there are bytes in the data. Expected `3` but found `2`"},
      {"", R"(<param name="D" datasize="3" datainittype="bytes" datainitval="1,x,2"/>)", "invalid stoi argument"},
      {"", R"(<param name="D" datasize="2" datainittype="byte" datainitval="-1"/>)",
       "D: byte datainitval must be between 0 and 255."},
      {"", R"(<param name="D" datasize="2" datainittype="word" datainitval="1"/>)",
       "D: unknown value `word` for attribute `datainittype`"},
      {"", R"(<param name="D" datasize="8" datainitval="1e39"/>)",
       "D: datainitval is out of the 32-bit float range: 1e39"},
      // Sizes without a whole, bounded number of bytes are refused.
      {"", R"(<param name="D" datasize="-1"/>)", "D: datasize must evaluate to a whole number from 0 to 1048576: -1"},
      {"", R"(<param name="D" datasize="0/0"/>)", "D: datasize must evaluate to a whole number from 0 to 1048576: 0/0"},
      {"", R"(<param name="D" datasize="1048577"/>)",
       "D: datasize must evaluate to a whole number from 0 to 1048576: 1048577"},
      {"", R"(<param name="D" datainittype="string"/>)", "D: a string data parameter needs its datainitval."},
      {"", R"(<param name="D" datasize="4" variablesize="1"/>)",
       "D: variablesize param MUST have transmittedtoprocessor=" + q + "0" + q},
      // Routing
      {R"(<param name="V" processor_instance="Nope"/>)", "", "Processor name not defined Nope"},
      {R"(<param name="V" transmittedtoprocessor="0" preprocessor="0"/>)", "",
       "V: `preprocessor` param MUST have transmittedtoprocessor=" + q + "1" + q},
      {R"(<param name="V" transmittedtoprocessor="0" shared_by_pre_and_processor="1"/>)", "",
       "V: `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=" + q + "1" + q},
      {R"(<param name="V" preprocessor="1" shared_by_pre_and_processor="1"/>)", "",
       "V: `shared_by_pre_and_processor=" + q + "1" + q + "` and `processor=" + q + "1" + q + "` are exclusive"},
      {R"(<param name="V" send_to_prepro_during_transition="1"/>)", "",
       "V: `send_to_prepro_during_transition=" + q + "1" + q + "` requires to have `preprocessor=" + q + "1" + q +
           "` or `shared_by_pre_and_processor=" + q + "1" + q + "`"},
      {R"(<param name="V" transmittedtoprocessor="0" trigger_transition="0"/>)", "",
       "V: `trigger_transition=" + q + "1" + q + "` requires to be sent to processor or preprocessor"},
      // Defaults and flags
      {R"(<param name="V" defaultvalnorm="0.5" defaultvalnormeval="0.5"/>)", "",
       "Param V: can't have both defaultvalnorm and defaultvalnormeval."},
      {R"(<param name="V" defaultvalnormeval="0.5" defaultvalmapped="1"/>)", "",
       "Param V: can't have both defaultvalnorm and defaultvalmapped."},
      {R"(<param name="V" optimizesaveload="1" optimizeload="1"/>)", "",
       "V: Can't have optimizeload if optimizesaveload is present."},
      {R"(<param name="V" ignoreonload="1" optimizesaveload="1"/>)", "",
       "V: Can't have optimizeload and ignoreonload on a parameter."},
      {R"(<param name="V" ignoreonload="1" optimizeload="0"/>)", "",
       "V: Can't have optimizeload and ignoreonload on a parameter."},
      {R"(<param name="V" savedinstate="yes"/>)", "",
       "Invalid argument for attribute savedinstate in node V: required one of 0, false, 1, true instead of : yes"},
      {"", R"(<param name="I" midiassignable="1"/>)", "An internal parameter cannot be midiassignable : I"},
      {R"(<param name="A" automatable="0"/><param name="B"/>)", "",
       "Parameter B can't be automatable because the previous parameter  is non automatable."},
      {R"(<param name="V" stream="two"/>)", "", "invalid stoi argument"},
      {R"(<param name="Osc" singleid="IDX_Osc"/>)", "", "Bad block index for parameter Osc: "},
      // Audio samples
      {"", R"(<param name="S" is_audio_sample_object="1"/>)",
       "S: audio sample object param MUST have processor_paramname=" + q + "DONT_TRANSMIT_TO_ENGINE" + q},
      {"",
       R"(<param name="S" transmittedtoprocessor="0" is_audio_sample_object="1" default_sample_path=")" +
           std::string(256, 'p') + R"("/>)",
       "S: default_sample_path is longer than 255 characters."},
      {"", R"(<param name="S" is_audio_sample_path="1" default_sample_path="a.wav"/>)",
       "S: default_sample_path must be on the audio_sample_object, not on the audio_sample_path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vst + c.internal);
    ExpectError(LoadParams(c.vst, c.internal), c.error);
  }
}

// ---------------------------------------------------------------------------------------------
// Values

TEST_F(ParamReaderTest, HostFlags) {
  const LoadOutcome outcome =
      LoadParams(R"(<param name="Misspelt" automatabel="0"/>)"
                 R"(<param name="Bypass" automatable="2" bypass="1"/><param name="Plain"/>)"
                 R"(<param name="NoFlag" vstnoflag="1"/><param name="Meter" ismetervalue="yes"/>)"
                 R"(<param name="Cc" midicc="1"/><param name="Program" isprogramchange="true"/>)"
                 R"(<param name="ReadOnly" automatable="0"/>)");
  ExpectLoaded(outcome);
  EXPECT_EQ(Param("Bypass").mVstFlags, 0x10001u);
  EXPECT_TRUE(outcome.Logged("Useless parameters CanAutomate for param Bypass"));
  EXPECT_EQ(Param("Plain").mVstFlags, 1u);
  EXPECT_EQ(Param("NoFlag").mVstFlags, 0u);
  EXPECT_EQ(Param("Meter").mVstFlags, 0x802u);
  EXPECT_EQ(Param("Meter").mFlags & 0xFu, ParamFlag::NotSetModified);
  EXPECT_EQ(Param("Cc").mVstFlags, 0x400u);
  EXPECT_EQ(Param("Program").mVstFlags, 0x8000u);
  EXPECT_EQ(Param("ReadOnly").mVstFlags, 2u);
  EXPECT_EQ(Param("Misspelt").mVstFlags, 1u); // an unknown attribute has no effect
}

TEST_F(ParamReaderTest, NotAutomatableOnlyClearsCanAutomateUnderStudioOne) {
  HostInfo::SetHostTypeOverride(HostInfo::kStudioOne);
  ExpectLoaded(LoadParams(R"(<param name="A" automatable="0"/>)"));
  EXPECT_EQ(Param("A").mVstFlags, 0u);
}

TEST_F(ParamReaderTest, NamesTextsAndProcessorBinding) {
  ProcessorDescriptors::GetInstance()->AddDescriptor("x86_64-linux/Pre.so", "Pre", false);
  ExpectLoaded(LoadParams(
      R"(<block name="Osc" nbblock="3" parent_group_name="Synth" group_name="Oscillators">)"
      R"(  <param name="Volume" display_name="Volume IDX_Osc" short_display_name="Vol IDX_Osc" text_desc="Loudness")"
      R"(         unit="dB" midiprefixname="OSC" singleid="IDX_Osc" stream="4" processor_instance="Pre"/>)"
      R"(  <param name="Quiet" group_name="Own" unit="noUnit" transmittedtoprocessor="false")"
      R"(         processor_paramname="Ignored" updatepresetchangefromengine="1"/>)"
      R"(</block>)"
      R"(<param name="Pre" preprocessor="1" send_to_prepro_during_transition="0" trigger_transition="0")"
      R"(       updatepresetchangefromengine="1" rpnscalefactor="0"/>)"
      R"(<param name="Shared" shared_by_pre_and_processor="true" rpnscalefactor="2.5"/>)"));
  const ParameterDescriptor& volume = Param("Osc3_Volume");
  EXPECT_EQ(volume.mDisplayName, "Osc3 Volume 3");
  EXPECT_EQ(volume.mShortDisplayName, "Vol 3");
  EXPECT_EQ(volume.mTextDescription, "Loudness");
  EXPECT_EQ(volume.mUnit, "dB");
  EXPECT_EQ(volume.mMidiPrefixName, "OSC");
  EXPECT_EQ(volume.mSingleId, 2); // indices replaced with offset -1
  EXPECT_TRUE(volume.mHasStream);
  EXPECT_EQ(volume.mStream, 4);
  EXPECT_EQ(volume.mProcessorInstance, 1);
  EXPECT_EQ(volume.mProcessorParamName, "Osc3_Volume");
  EXPECT_EQ(volume.mProcessorTarget, ProcessorTarget::MainProcessor);
  EXPECT_EQ(volume.mParentGroupName, "Synth");
  EXPECT_EQ(volume.mGroupName, "Oscillators");

  const ParameterDescriptor& quiet = Param("Osc1_Quiet");
  EXPECT_EQ(quiet.mGroupName, "Own");
  EXPECT_EQ(quiet.mUnit, "");
  EXPECT_EQ(quiet.mProcessorTarget, ProcessorTarget::NotTransmitted);
  EXPECT_EQ(quiet.mProcessorParamName, ""); // not read when not transmitted
  EXPECT_FALSE(quiet.mUpdatePresetChangeFromEngine);
  EXPECT_EQ(quiet.mProcessorInstance, 0);

  const ParameterDescriptor& pre = Param("Pre");
  EXPECT_EQ(pre.mProcessorTarget, ProcessorTarget::PreProcessorOnly);
  EXPECT_TRUE(pre.mSendToPreProcessorDuringTransition); // presence counts, whatever the value
  EXPECT_TRUE(pre.mTriggerTransition);
  EXPECT_TRUE(pre.mUpdatePresetChangeFromEngine);
  EXPECT_EQ(pre.mRpnScaleFactor, 1.f);
  EXPECT_EQ(Param("Shared").mProcessorTarget, ProcessorTarget::SharedByPreAndProcessor);
  EXPECT_EQ(Param("Shared").mRpnScaleFactor, 2.5f);
}

TEST_F(ParamReaderTest, DataParameters) {
  ExpectLoaded(LoadParams(
      "", R"(<param name="Zeros" datasize="6"/>)"
          R"(<param name="Floats" datasize="8" datainitval="0.5" transmittedtoprocessor="0" variablesize="1"/>)"
          R"(<param name="Same" datasize="3" datainittype="byte" datainitval="7"/>)"
          R"(<param name="Each" datasize="2 + 1" datainittype="bytes" datainitval=",1,,2,255,"/>)"
          R"(<param name="Text" datainittype="string" datainitval="abc"/>)"
          R"(<param name="Empty" datasize="0" datainittype="word"/>)"
          R"(<param name="Items" datasize="1"><item text="a"/></param>)"
          R"(<param name="NotData" variablesize="1"/>)"));
  EXPECT_EQ(DataOf(Param("Zeros").mDefaultValue), Bytes(6, 0));
  Bytes half(8);
  const float value = 0.5f;
  std::memcpy(half.data(), &value, 4);
  std::memcpy(half.data() + 4, &value, 4);
  EXPECT_EQ(DataOf(Param("Floats").mDefaultValue), half);
  EXPECT_TRUE(Param("Floats").mFlags & ParamFlag::VariableSize);
  EXPECT_EQ(DataOf(Param("Same").mDefaultValue), (Bytes{7, 7, 7}));
  EXPECT_EQ(DataOf(Param("Each").mDefaultValue), (Bytes{1, 2, 255}));
  EXPECT_EQ(DataOf(Param("Text").mDefaultValue), (Bytes{'a', 'b', 'c'}));
  EXPECT_FALSE(Param("Empty").mDefaultValue.IsFloat());
  EXPECT_EQ(Param("Empty").mDefaultValue.GetSize(), 0u);
  EXPECT_FALSE(Param("Items").mHasItemList); // a data parameter has no item list
  EXPECT_FALSE(Param("NotData").mFlags & ParamFlag::VariableSize);
}

TEST_F(ParamReaderTest, PersistenceFlags) {
  ExpectLoaded(LoadParams(
      R"(<param name="Pref" savedinpreffile="1" savedinstate="1"/>)"
      R"(<param name="NotPref" savedinpreffile="${OFF}" savedinpreset="0"/>)"
      R"(<param name="Modified" notsetmodified="true"/>)"
      R"(<param name="History" historyignorefromUI="${ON}" historyignorefromprocessor="1" resetonload="1")"
      R"(       savedinpresetifuserchangemacro="1" hide-on-mono="1" realtimemidi="${ON}" param-transfer-target="1")"
      R"(       enginelistener="1" can-lose-message-from-processor="1"/>)"
      R"(<param name="Optimized" optimizesaveload="1"/><param name="Saves" optimizesave="1" ignoreonload="1"/>)"
      R"(<param name="Loads" optimizeload="true"/>)"
      R"(<param name="Assignable" midiassignable="0"/>)",
      R"(<param name="Internal"/>)",
      R"(<constants><double name="ON" value="0.6"/><double name="OFF" value="0"/></constants>)"));
  EXPECT_EQ(Param("Pref").mFlags & 0xFu, 0b1101u);
  EXPECT_EQ(Param("NotPref").mFlags & 0xFu, 0b0001u);
  EXPECT_EQ(Param("Modified").mFlags & 0xFu, 0b1000u);
  const uint32_t history = Param("History").mFlags;
  for (const uint32_t flag : {ParamFlag::HistoryIgnoreFromUI, ParamFlag::HistoryIgnoreFromProcessor,
                              ParamFlag::ResetOnLoad, ParamFlag::SavedInPresetIfUserChangeMacro, ParamFlag::HideOnMono,
                              ParamFlag::RealTimeMidi, ParamFlag::ParamTransferTarget})
    EXPECT_TRUE(history & flag) << flag;
  EXPECT_TRUE(Param("History").mEngineListener);
  EXPECT_TRUE(Param("History").mCanLoseMessageFromProcessor);
  EXPECT_EQ(Param("Optimized").mFlags & 0xC00u, 0xC00u);
  EXPECT_EQ(Param("Saves").mFlags & 0xC10u, 0x410u);
  EXPECT_EQ(Param("Loads").mFlags & 0xC00u, 0x800u);
  EXPECT_FALSE(Param("Assignable").mFlags & ParamFlag::MidiAssignable);
  EXPECT_TRUE(Param("Pref").mFlags & ParamFlag::MidiAssignable);
  EXPECT_FALSE(Param("Internal").mFlags & ParamFlag::MidiAssignable);
  EXPECT_EQ(Param("Internal").mVstFlags, 0u);
}

TEST_F(ParamReaderTest, MidiAssignableFollowsTheRootSwitches) {
  ExpectLoaded(LoadParams(R"(<param name="V"/><param name="W" midiassignable="1"/>)",
                          R"(<param name="I" midiassignable="1"/><param name="J"/>)", "",
                          R"(version="1.0.0" allow-assignable-internal-param="1" midi-assignable-by-default="0")"));
  EXPECT_FALSE(Param("V").mFlags & ParamFlag::MidiAssignable);
  EXPECT_TRUE(Param("W").mFlags & ParamFlag::MidiAssignable);
  EXPECT_TRUE(Param("I").mFlags & ParamFlag::MidiAssignable);
  EXPECT_FALSE(Param("J").mFlags & ParamFlag::MidiAssignable);
}

TEST_F(ParamReaderTest, MappingRoles) {
  ExpectLoaded(LoadParams(
      R"(<block name="Macro" nbblock="2">)"
      R"(  <param name="Value" mappable="1" mapping_param="Map IDX_Macro" nb_mapping="2 * 4" mapped_slot="IDX_Macro")"
      R"(         map_assignable="0"/>)"
      R"(  <param name="Link" is_mapping_param="1" mappable_param="Macro IDX_Macro"/>)"
      R"(  <param name="Amount" is_mapping_amount_param="1" mappable_param="Value" mapping_index="IDX_Macro * 10"/>)"
      R"(  <param name="Min" is_mapping_minvalue_param="0" mappable_param="Value" mapping_index="1.9"/>)"
      R"(</block>)"
      R"(<param name="Plain" mappable="0" mapping_param="X"/>)",
      R"(<param name="MacroName" datasize="32" is_macro_name_param="1"/>)"));
  const ParameterDescriptor& value = Param("Macro2_Value");
  EXPECT_EQ(value.mMappingFlags, MappingFlag::Mappable);
  EXPECT_EQ(value.mMappingParamName, "Map 2");
  EXPECT_EQ(value.mMappingCount, 8u);
  EXPECT_EQ(value.mMappedSlot, 2);
  EXPECT_EQ(Param("Plain").mMappingFlags, MappingFlag::MapAssignable);
  EXPECT_EQ(Param("Plain").mMappedSlot, -1);
  const ParameterDescriptor& link = Param("Macro1_Link");
  EXPECT_EQ(link.mMappingFlags, MappingFlag::IsMappingParam);
  EXPECT_EQ(link.mMappableParamName, "Macro 1");
  const int32_t minusOne = -1;
  EXPECT_EQ(DataOf(link.mDefaultValue),
            Bytes(reinterpret_cast<const uint8_t*>(&minusOne), reinterpret_cast<const uint8_t*>(&minusOne) + 4));
  EXPECT_EQ(Param("Macro2_Amount").mMappingIndex, 20);
  EXPECT_EQ(Param("Macro2_Amount").mMappingFlags, MappingFlag::IsMappingAmount);
  EXPECT_EQ(Param("Macro2_Min").mMappingIndex, 1);
  EXPECT_EQ(Param("Macro2_Min").mMappingFlags, 0u);
  EXPECT_EQ(Param("MacroName").mMappingFlags, MappingFlag::IsMacroName);
}

TEST_F(ParamReaderTest, DefaultAndResetValues) {
  ExpectLoaded(LoadParams(R"(<param name="Norm" defaultvalnorm="0.25" resetable="1"/>)"
                          R"(<param name="Eval" defaultvalnormeval="HALF / 2" resetvalnorm="0.75"/>)"
                          R"(<param name="Mapped" defaultvalmapped="15" mapping-min="10" mapping-max="30"/>)",
                          R"(<param name="Data" datasize="4" defaultvalnorm="0.5"/>)",
                          R"(<constants><double name="HALF" value="0.5"/></constants>)"));
  EXPECT_EQ(Param("Norm").mDefaultValue.GetFloat(), 0.25f);
  EXPECT_EQ(Param("Norm").mResetValue, 0.25f);
  EXPECT_TRUE(Param("Norm").mResetable);
  EXPECT_EQ(Param("Eval").mDefaultValue.GetFloat(), 0.25f);
  EXPECT_EQ(Param("Eval").mResetValue, 0.75f);
  EXPECT_FLOAT_EQ(Param("Mapped").mDefaultValue.GetFloat(), 0.25f);
  EXPECT_TRUE(Param("Data").mDefaultValue.IsFloat()); // a default value replaces the data
}

TEST_F(ParamReaderTest, AudioSampleParameters) {
  ExpectLoaded(LoadParams(
      "",
      R"(<param name="Sample" transmittedtoprocessor="0" is_audio_sample_object="1" default_sample_path="kit/a.wav")"
      R"(       is_audio_sample_path="1"/>)"
      R"(<param name="NoPath" transmittedtoprocessor="0" is_audio_sample_object="true"/>)"
      R"(<param name="Path" is_audio_sample_path="1"/>)"));
  const ParameterDescriptor& sample = Param("Sample");
  EXPECT_EQ(sample.mFlags & 0x2C0u, 0x240u); // object and variable size, not path
  const Bytes record = DataOf(sample.mDefaultValue);
  ASSERT_EQ(record.size(), RawAudioSampleWriter::kRecordSize);
  EXPECT_EQ(std::string(record.begin(), record.begin() + 10), "kit/a.wav\0"s);
  EXPECT_EQ(record[256], 9); // path length
  EXPECT_EQ((Bytes{record.begin() + 264, record.end()}), (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes noPath = DataOf(Param("NoPath").mDefaultValue);
  EXPECT_EQ((Bytes{noPath.begin() + 264, noPath.end()}), Bytes(8, 0xFF)); // -1 without a path
  EXPECT_EQ(Param("Path").mFlags & 0x2C0u, 0x80u);
  EXPECT_EQ(DataOf(Param("Path").mDefaultValue), Bytes(260, 0));
}

TEST_F(ParamReaderTest, AudioSampleRecordsGoThroughTheSamplesManager) {
  struct Fake : ISamplesManager {
    std::string SerializeAudioSample(const AudioSample& sample) const override {
      return std::string(sample.mPath) + "|" + std::to_string(sample.mFirst) + "|" + std::to_string(sample.mSecond);
    }
  };
  const std::string path =
      mTemp.Write("fake.xml", RawDocument(R"(<vst/><internal><param name="S" transmittedtoprocessor="0")"
                                          R"( is_audio_sample_object="1" default_sample_path="b.wav"/></internal>)"));
  mInstrument = NextInstrument();
  ContentLoader loader(mInstrument, false, {});
  loader.SetSamplesManager(std::make_shared<Fake>());
  ASSERT_EQ(loader.Load(path, "host"), 1);
  EXPECT_EQ(DataOf(Param("S").mDefaultValue), (Bytes{'b', '.', 'w', 'a', 'v', '|', '0', '|', '-', '1'}));
}

TEST(AudioSampleRecordTest, RefusesPathsLongerThanTheRecord) {
  EXPECT_NO_THROW(ISamplesManager::AudioSample(std::string(255, 'a'), 0));
  EXPECT_THROW(ISamplesManager::AudioSample(std::string(256, 'a'), 0), CException);
  const ISamplesManager::AudioSample full(std::string(255, 'a'), 3);
  const std::string bytes = RawAudioSampleWriter().SerializeAudioSample(full);
  ASSERT_EQ(bytes.size(), 272u);
  EXPECT_EQ(bytes[255], '\0'); // always terminated
  EXPECT_EQ(static_cast<uint8_t>(bytes[256]), 255);
  EXPECT_EQ(bytes[264], 3);
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
