#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "basictools/CException.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace Norvane::WrapperLib {
namespace {

constexpr const char* kLogConf = "LogInRelease 1\nDebugAllFlag 1\n";

ParameterDescriptor Named(const std::string& name) {
  ParameterDescriptor descriptor;
  descriptor.mName = name;
  descriptor.mDisplayName = name;
  return descriptor;
}

ParamId AddVst(InstrumentParamDesc& set, ParameterDescriptor descriptor) {
  const auto id = static_cast<ParamId>(set.GetVstParamDescriptors().size());
  set.AddDescriptor(DescriptorList::Vst, std::move(descriptor), id);
  return id;
}

ParamId AddInternal(InstrumentParamDesc& set, ParameterDescriptor descriptor) {
  const auto id = static_cast<ParamId>(set.GetInternalParamDescriptors().size()) | kInternalParamBit;
  set.AddDescriptor(DescriptorList::Internal, descriptor, id); // the copying form
  return id;
}

// Every derived list that names the identifier (or, in the load table, its index).
std::set<std::string> WhereIs(const InstrumentParamDesc& set, ParamId id) {
  std::set<std::string> where;
  const auto scan = [&](const std::vector<DescriptorRef>& list, const char* tag) {
    for (const DescriptorRef& entry : list)
      if (entry.mId == id)
        where.insert(tag);
  };
  const auto scanIds = [&](const std::vector<ParamId>& list, const char* tag) {
    for (ParamId entry : list)
      if (entry == id)
        where.insert(tag);
  };
  scan(set.GetMappingRoleParams(), "mapping");
  scan(set.GetPrefFileParams(), "pref");
  scanIds(set.GetStateOnlyParamIds(), "stateOnly");
  scanIds(set.GetUnsavedKeptParamIds(), "unsavedKept");
  scanIds(set.GetOptimizeLoadParamIds(), "optimizeLoad");
  scan(set.GetEngineListenerParams(), "engine");
  if (set.GetStreamParamIds().count(id))
    where.insert("stream");
  for (const ParameterDescriptor* versioned : set.GetVersionedParams())
    if (versioned == &set.GetDescriptor(id))
      where.insert("versioned");
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 2; ++column)
      for (const DescriptorRef& entry : set.GetProcessorLoadParams()[row][column])
        if (entry.mId == (id & kParamIndexMask) && entry.mDescriptor == &set.GetDescriptor(id))
          where.insert("load" + std::to_string(row) + "." + std::to_string(column));
  return where;
}

TEST(InstrumentParamDescAdd, RoutesEachDescriptorToItsLists) {
  struct Case {
    const char* what;
    bool internal;
    bool dataDefault;
    uint32_t flags;
    uint32_t target;
    bool engineListener;
    uint32_t mappingFlags;
    bool stream;
    bool versioned;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"internal data, state and preset", true, true, 0x3, 0, false, 0, false, false, {"load1.0", "load1.1"}},
      {"the same, ignored on load", true, true, 0x13, 0, false, 0, false, false, {}},
      {"the same, sample path", true, true, 0x93, 0, false, 0, false, false, {"load1.0", "load1.1"}},
      {"internal float", true, false, 0x3, 0, false, 0, false, false, {"load0.0", "load0.1"}},
      {"vst engine listener", false, false, 0x10003, 0, true, 0, false, false, {"engine", "load2.0", "load2.1"}},
      {"vst not transmitted",
       false,
       false,
       0x1,
       3,
       true,
       MappingFlag::Mappable,
       true,
       true,
       {"stateOnly", "mapping", "stream", "versioned"}},
      {"unsaved, kept on load", false, false, 0x0, 0, false, 0, false, false, {"unsavedKept"}},
      {"unsaved, reset on load", false, false, 0x100, 0, false, 0, false, false, {}},
      {"preferences file, optimised load",
       false,
       false,
       0x80C,
       3,
       false,
       0,
       false,
       false,
       {"pref", "unsavedKept", "optimizeLoad"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentParamDesc set;
    // A first descriptor that enters no list, so that the one under test has index 1.
    ParameterDescriptor filler = Named("Filler");
    filler.mProcessorTarget = ProcessorTarget::NotTransmitted;
    ParameterDescriptor descriptor = Named("Tested");
    descriptor.mFlags = c.flags;
    descriptor.mProcessorTarget = c.target;
    descriptor.mEngineListener = c.engineListener;
    descriptor.mMappingFlags = c.mappingFlags;
    descriptor.mHasStream = c.stream;
    if (c.dataDefault)
      descriptor.mDefaultValue.SetData(nullptr, 8);
    if (c.versioned)
      descriptor.mVersionedMappings.emplace_back();
    ParamId id;
    if (c.internal) {
      AddInternal(set, filler);
      id = AddInternal(set, descriptor);
      EXPECT_EQ(id, 0x80000001u);
    } else {
      AddVst(set, filler);
      id = AddVst(set, descriptor);
    }
    EXPECT_EQ(WhereIs(set, id), c.expected);
    EXPECT_EQ(set.GetParamIdFromName("Tested"), id);
    EXPECT_EQ(set.GetDescriptor(id).mName, "Tested");
  }
}

TEST(InstrumentParamDescAdd, DuplicateNameThrowsAndChangesNothing) {
  InstrumentParamDesc set;
  ParameterDescriptor cutoff = Named("Cutoff");
  cutoff.mMappingFlags = MappingFlag::Mappable;
  cutoff.mEngineListener = true;
  AddVst(set, cutoff);
  const std::set<std::string> before = WhereIs(set, 0);
  try {
    set.AddDescriptor(DescriptorList::Vst, cutoff, 1);
    FAIL() << "no exception";
  } catch (const CException& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cutoff: duplicate parameter name.", 0), 0u) << error.what();
  }
  EXPECT_THROW(AddInternal(set, cutoff), CException);
  EXPECT_EQ(set.GetVstParamDescriptors().size(), 1u);
  EXPECT_TRUE(set.GetInternalParamDescriptors().empty());
  EXPECT_EQ(WhereIs(set, 0), before);
  EXPECT_EQ(set.GetMappingRoleParams().size(), 1u);
  EXPECT_EQ(set.GetEngineListenerParams().size(), 1u);
  EXPECT_EQ(set.GetProcessorLoadParams()[2][0].size(), 1u);
}

TEST(InstrumentParamDescAdd, IdentifierMustBeTheNextPosition) {
  InstrumentParamDesc set;
  EXPECT_THROW(set.AddDescriptor(DescriptorList::Vst, Named("A"), 1), CException);
  EXPECT_THROW(set.AddDescriptor(DescriptorList::Internal, Named("A"), 0), CException);
  EXPECT_FALSE(set.GetParamIdFromName("A"));
  EXPECT_NO_THROW(set.AddDescriptor(DescriptorList::Internal, Named("A"), 0x80000000u));
}

// The reader reserves room for the counted parameters; a miscount must not leave the derived
// lists pointing at moved descriptors (ASan checks every reference below).
std::string Numbered(char prefix, int number) {
  std::string name(1, prefix);
  name += std::to_string(number);
  return name;
}

TEST(InstrumentParamDescAdd, ReferencesSurviveManyMoreDescriptors) {
  InstrumentParamDesc set;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) {
    ParameterDescriptor descriptor = Named(Numbered('P', i));
    descriptor.mMappingFlags = MappingFlag::Mappable;
    descriptor.mVersionedMappings.emplace_back();
    AddVst(set, descriptor);
    AddInternal(set, Named(Numbered('I', i)));
  }
  ASSERT_EQ(set.GetMappingRoleParams().size(), size_t{kCount});
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(set.GetMappingRoleParams()[i].mDescriptor->mName, Numbered('P', i));
    EXPECT_EQ(set.GetVersionedParams()[i]->mName, Numbered('P', i));
    EXPECT_EQ(set.GetProcessorLoadParams()[0][1][i].mDescriptor->mName, Numbered('I', i));
  }
}

TEST(InstrumentParamDescLookup, OutOfRangeGivesTheFallbackAndLogs) {
  InstrumentParamDesc set;
  AddVst(set, Named("A"));
  AddVst(set, Named("B"));
  AddInternal(set, Named("C"));
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  const ParameterDescriptor& fallback = set.GetDescriptor(2);
  EXPECT_EQ(&fallback, &set.GetFallbackDescriptor());
  EXPECT_EQ(fallback.mFlags, 0x10003u);
  EXPECT_EQ(fallback.mVstFlags, 1u);
  EXPECT_EQ(fallback.mDefaultValue.GetFloat(), 0.5f);
  EXPECT_TRUE(fallback.mName.empty());
  EXPECT_EQ(&set.GetDescriptor(0x80000001u), &set.GetFallbackDescriptor());
  EXPECT_EQ(set.GetDescriptor(0x80000000u).mName, "C");
  EXPECT_THROW(set.GetDescriptorForNorvaneMandatoryParameter(5), CException);
  EXPECT_EQ(set.GetDescriptorForNorvaneMandatoryParameter(1).mName, "B");
  EXPECT_EQ(set.GetFirstMIDICCHelperVstIndex(), 0xFFFFFFFFu);
  log.Finish();
  const auto& capture = log.Capture();
  EXPECT_TRUE(
      capture.Contains("out of range vst param id \n[LOG] ## inId = 2\n[LOG] ## mVstParamDescriptors.size() = 2"));
  EXPECT_TRUE(capture.Contains(
      "out of range internal param idx \n[LOG] ## param_idx = 1\n[LOG] ## mInternalParamDescriptors.size() = 1"));
  EXPECT_TRUE(capture.Contains("Condition failed  => mFirstMIDIHelper != static_cast<uint32_t>(~0)"));
  EXPECT_TRUE(capture.Contains("First midi helper index is not initialized "));
}

// Sets registered in the process-wide array under numbers of their own.
class InstrumentArrayTest : public ::testing::Test {
protected:
  InstrumentParamDesc& MakeSet(int32_t instrument) {
    auto* array = InstrumentParamDescArray::GetInstance();
    array->Add(instrument);
    return array->At(instrument);
  }
};

TEST_F(InstrumentArrayTest, SlotNamesResolveOnlyInTheirExactForm) {
  InstrumentParamDesc& set = MakeSet(9101);
  AddVst(set, Named("Other"));
  const ParamId cutoff = AddVst(set, Named("Cutoff"));
  const ParamId slotNoUnderscore = AddVst(set, Named("_Slot2Cutoff"));
  const ParamId slotLetter = AddVst(set, Named("_SlotX_Cutoff"));
  const ParamId lowerCase = AddVst(set, Named("_slot2_Cutoff"));
  const ParamId internal = AddInternal(set, Named("Hidden"));
  struct Case {
    const char* name;
    std::optional<ParamId> expected;
  };
  const Case cases[] = {
      {"_Slot2_Cutoff", cutoff + 2000000},
      {"_Slot0_Cutoff", cutoff},
      {"Cutoff", cutoff},
      {"_Slot2Cutoff", slotNoUnderscore},
      {"_SlotX_Cutoff", slotLetter},
      {"_slot2_Cutoff", lowerCase},
      {"_Slot1_Hidden", internal + 1000000},
      {"_Slot2_", std::nullopt},
      {"_Slot2", std::nullopt},
      {"_Slot99999999999999999999_Cutoff", std::nullopt},
      {"_Slot5000_Cutoff", std::nullopt},
      {"_Slot2_Missing", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetParamIdFromSlotParamName(9101, c.name), c.expected) << c.name;
  EXPECT_EQ(GetParamIdFromNameInSlot(9101, 2, "Cutoff"), cutoff + 2000000);
  EXPECT_EQ(GetParamIdFromNameInSlot(9101, 1, "Hidden"), MakeInternalParamId(1, 0));
  EXPECT_EQ(MakeSlotParamName(2, "Cutoff"), "_Slot2_Cutoff");
  EXPECT_EQ(MakeSlotParamName(0, "Cutoff"), "Cutoff");
}

TEST_F(InstrumentArrayTest, MidiChannelCopies) {
  InstrumentParamDesc& set = MakeSet(9102);
  const ParamId afterTouch = AddVst(set, Named("VST3_AfterTouch"));
  const ParamId pitchBend = AddVst(set, Named("VST3_PitchBend"));
  std::vector<ParamId> pitchCopies;
  for (int channel = 1; channel <= 4; ++channel)
    pitchCopies.push_back(AddVst(set, Named("Channel" + std::to_string(channel) + "_VST3_PitchBend")));
  const ParamId modWheel = AddVst(set, Named("VST3_CtrlModWheel"));
  std::vector<ParamId> modCopies;
  for (int channel = 1; channel <= 16; ++channel)
    modCopies.push_back(AddVst(set, Named("Channel" + std::to_string(channel) + "_VST3_CtrlModWheel")));

  {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    set.InitMidiChannelParams("VST3_AfterTouch", InstrumentParamDesc::kAfterTouchController);
    log.Finish();
    EXPECT_FALSE(log.Capture().Contains("A MIDI channel VST3 param is missing"));
  }
  {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    set.InitMidiChannelParams("VST3_PitchBend", InstrumentParamDesc::kPitchBendController);
    set.InitMidiChannelParams("VST3_CtrlModWheel", 1);
    set.InitMidiChannelParams("VST3_CtrlBreath", 2); // not described: nothing happens
    log.Finish();
    EXPECT_TRUE(log.Capture().Contains("A MIDI channel VST3 param is missing: Channel5_VST3_PitchBend"));
    EXPECT_FALSE(log.Capture().Contains("CtrlModWheel"));
  }

  const auto& lists = set.GetMidiControllerParams();
  ASSERT_EQ(lists.at(128).size(), 1u);
  ASSERT_EQ(lists.at(129).size(), 5u);
  ASSERT_EQ(lists.at(1).size(), 17u);
  EXPECT_FALSE(lists.count(2));
  for (size_t k = 0; k < pitchCopies.size(); ++k)
    EXPECT_EQ(lists.at(129)[k + 1], pitchCopies[k]);

  std::vector<ParamId> marked = {afterTouch, pitchBend, modWheel};
  marked.insert(marked.end(), pitchCopies.begin(), pitchCopies.end());
  marked.insert(marked.end(), modCopies.begin(), modCopies.end());
  for (ParamId id : marked) {
    const ParameterDescriptor& descriptor = set.GetDescriptor(id);
    EXPECT_EQ(descriptor.mVstFlags, 0u) << descriptor.mName;
    EXPECT_EQ(descriptor.mFlags & ParamFlag::MidiAssignable, 0u) << descriptor.mName;
    EXPECT_TRUE(descriptor.mIsMidiControllerParam) << descriptor.mName;
  }

  struct Case {
    int32_t controller;
    int32_t channel;
    std::optional<ParamId> expected;
  };
  const Case cases[] = {
      {1, 0, modCopies[0]}, {1, 15, modCopies[15]},   {1, 16, modWheel},   {1, 17, modWheel},    {1, -1, modWheel},
      {1, -7, modWheel},    {129, 3, pitchCopies[3]}, {129, 4, pitchBend}, {128, 0, afterTouch}, {2, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMidiControllerParam(9102, c.controller, c.channel), c.expected)
        << c.controller << " channel " << c.channel;
}

TEST_F(InstrumentArrayTest, MidiHelpersAndTheirRange) {
  InstrumentParamDesc& set = MakeSet(9103);
  AddVst(set, Named("Helper_0_7"));
  set.RegisterMidiCCHelper("Helper_0_7", 0, 7);
  set.RegisterMidiCCHelper("Unknown", 1, 7);
  ParamId out = 1234;
  EXPECT_EQ(GetMidiCCHelperParam(9103, 0, 7, out), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(GetMidiCCHelperParam(9103, 1, 7, out), 1);

  set.SetFirstMIDICCHelperVstIndex(500);
  EXPECT_EQ(GetFirstMIDICCHelperVstIndexOfSlot(9103), 500u);
  const uint32_t first = GetFirstMIDICCHelperVstIndexOfSlot(9103);
  EXPECT_FALSE(IsIdInInstrumentRange(first, 499));
  EXPECT_TRUE(IsIdInInstrumentRange(first, 500));
  EXPECT_TRUE(IsIdInInstrumentRange(first, 2579));
  EXPECT_FALSE(IsIdInInstrumentRange(first, 2580));
  EXPECT_FALSE(IsIdInInstrumentRange(InstrumentParamDesc::kUnsetMidiHelper, 0xFFFFFFFFu));
  EXPECT_FALSE(IsIdInInstrumentRange(0xFFFFFF00u, 5)); // no wrap-around
}

TEST_F(InstrumentArrayTest, ProcessorBindings) {
  InstrumentParamDesc& set = MakeSet(9104);
  AddVst(set, Named("A"));
  const ParamId gain = AddVst(set, Named("Gain"));
  const ParamId hidden = AddInternal(set, Named("Hidden"));
  ASSERT_TRUE(set.SetDescriptorPlugInsBinding(gain, 7, 12));
  ASSERT_TRUE(set.SetDescriptorPlugInsBinding(hidden, std::nullopt, 30));
  EXPECT_EQ(set.GetDescriptor(gain).mProcessorParamIndex, 12);
  EXPECT_EQ(set.GetDescriptor(gain).mPreProcessorParamIndex, 7);
  EXPECT_FALSE(set.GetDescriptor(hidden).mPreProcessorParamIndex.has_value());

  ParamId main = 0, pre = 0, internal = 0;
  EXPECT_TRUE(GetParamIdFromProcessorIndex(9104, 1, 12, main));
  EXPECT_TRUE(GetParamIdFromProcessorIndex(9104, 1, 7, pre));
  EXPECT_EQ(main, gain + 1000000);
  EXPECT_EQ(pre, main);
  EXPECT_TRUE(GetParamIdFromProcessorIndex(9104, 2, 30, internal));
  EXPECT_EQ(internal, MakeInternalParamId(2, 0));
  ParamId untouched = 77;
  EXPECT_FALSE(GetParamIdFromProcessorIndex(9104, 0, 99, untouched));
  EXPECT_EQ(untouched, 77u);

  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_FALSE(set.SetDescriptorPlugInsBinding(5, std::nullopt, 1));
  EXPECT_FALSE(set.SetDescriptorPlugInsBinding(0x80000009u, std::nullopt, 1));
  EXPECT_FALSE(set.SetShouldBeSentToEngine(5));
  EXPECT_TRUE(set.SetShouldBeSentToEngine(gain));
  EXPECT_EQ(set.GetDescriptor(gain).mProcessorTarget, ProcessorTarget::NotTransmitted);
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("out of range vst param index \n[LOG] ## inParamId = 5"));
  EXPECT_TRUE(log.Capture().Contains("out of range internal param index \n[LOG] ## param_index = 9"));
}

TEST_F(InstrumentArrayTest, AddKeepsAnExistingSet) {
  InstrumentParamDesc& set = MakeSet(9105);
  AddVst(set, Named("Kept"));
  InstrumentParamDescArray::GetInstance()->Add(9105);
  EXPECT_EQ(&InstrumentParamDescArray::GetInstance()->At(9105), &set);
  EXPECT_EQ(GetVstParamCount(9105), 1u);
  EXPECT_EQ(GetParamIdFromNameOfInstrument(9105, "Kept"), 0u);
}

TEST_F(InstrumentArrayTest, NumbersWithoutASetNeverThrow) {
  InstrumentParamDescProxy proxy(3);
  ParamId out = 5;
  for (int32_t instrument : {0, 9199}) {
    SCOPED_TRACE(instrument);
    EXPECT_EQ(FindInstrumentParamDesc(instrument), nullptr);
    EXPECT_EQ(GetVstParamCount(instrument), 0u);
    EXPECT_EQ(GetInternalParamCount(instrument), 0u);
    EXPECT_EQ(GetFirstMIDICCHelperVstIndexOfSlot(instrument), 0xFFFFFFFFu);
    EXPECT_EQ(&GetDescriptorOfInstrument(proxy, instrument, 0), &proxy.GetFallbackDescriptor());
    EXPECT_EQ(GetParamIdFromNameOfInstrument(instrument, "A"), std::nullopt);
    EXPECT_EQ(GetParamIdFromNameInSlot(instrument, 1, "A"), std::nullopt);
    EXPECT_EQ(GetParamIdFromSlotParamName(instrument, "_Slot1_A"), std::nullopt);
    EXPECT_FALSE(GetParamIdFromProcessorIndex(instrument, 0, 3, out));
    EXPECT_EQ(GetMidiControllerParam(instrument, 1, 0), std::nullopt);
    EXPECT_EQ(GetMidiCCHelperParam(instrument, 0, 1, out), 1);
    EXPECT_TRUE(InstrumentParamDescProxy::IsOutOfRange(instrument, 0, true));
    EXPECT_EQ(&proxy.GetDescriptorFromParamId(5, instrument), &proxy.GetFallbackDescriptor());
  }
  EXPECT_EQ(out, 5u);
  EXPECT_FALSE(InstrumentParamDescArray::GetInstance()->Contains(9199));
  try {
    InstrumentParamDescArray::GetInstance()->At(9199);
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
  }
}

TEST_F(InstrumentArrayTest, ProxyDecodesSlots) {
  InstrumentParamDesc& set = MakeSet(9106);
  AddVst(set, Named("A"));
  AddVst(set, Named("B"));
  AddInternal(set, Named("C"));
  InstrumentParamDescProxy proxy(3);
  EXPECT_EQ(proxy.GetDescriptorFromParamId(2000001, 9106).mName, "B");
  EXPECT_EQ(proxy.GetDescriptorFromParamId(MakeInternalParamId(1, 0), 9106).mName, "C");
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_EQ(&proxy.GetDescriptorFromParamId(3000001, 9106), &proxy.GetFallbackDescriptor());
  uint32_t slot = 0;
  EXPECT_TRUE(proxy.GetSlotIdFromParamId(2000001, slot));
  EXPECT_EQ(slot, 2u);
  EXPECT_FALSE(proxy.GetSlotIdFromParamId(3000001, slot));
  EXPECT_EQ(slot, 3u);
  EXPECT_FALSE(InstrumentParamDescProxy::IsOutOfRange(9106, 1, true));
  EXPECT_TRUE(InstrumentParamDescProxy::IsOutOfRange(9106, 1, false));
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("out of range param id 3000001. Deduced slot id :3"));
  EXPECT_TRUE(log.Capture().Contains("out of range slot id \n[LOG] ## outSlotId = 3\n[LOG] ## mSlotNb = 3"));
  EXPECT_TRUE(log.Capture().Contains("InstrumentParamDescProxy: out of range internal param index \n[LOG] ## "
                                     "inSlotParamIdx = 1\n[LOG] ## inInstrumentId = 9106"));
}

TEST_F(InstrumentArrayTest, ItemListsBelongToTheSet) {
  InstrumentParamDesc& set = MakeSet(9107);
  ParameterDescriptor descriptor = Named("Wave");
  ItemList& list = set.AttachNewItemList(descriptor);
  list.mTexts = {"Sine", "Saw"};
  list.mProcessorValues = {0, 1};
  EXPECT_TRUE(list.mAutomatic);
  AddVst(set, descriptor);
  EXPECT_EQ(set.GetDescriptor(0).GetItemList(), (std::vector<std::string>{"Sine", "Saw"}));
  EXPECT_EQ(set.GetDescriptor(0).GetItemCount(), 2u);
  EXPECT_EQ(&set.GetDescriptor(0).GetItemValues(), &list.mProcessorValues);
  list.Append(list);
  EXPECT_EQ(list.mTexts, (std::vector<std::string>{"Sine", "Saw", "Sine", "Saw"}));
  EXPECT_EQ(list.mProcessorValues, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(list.mAutomatic);
  ItemList valued;
  valued.mTexts = {"Ten"};
  valued.mProcessorValues = {10};
  valued.mAutomatic = false;
  EXPECT_THROW(list.Append(valued), CException);
  EXPECT_EQ(list.mTexts.size(), 4u);
  EXPECT_EQ(set.GetItemLists().size(), 1u);
}

class DumpParamNamesTest : public ::Norvane::Test::TempDirTest {};

TEST_F(DumpParamNamesTest, WritesOneTagPerLineAndSkipsMidiHelpers) {
  InstrumentParamDescArray::GetInstance()->Add(9108);
  InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(9108);
  ParameterDescriptor cutoff = Named("Cutoff");
  cutoff.mDisplayName = "Cut & \"Tone\" <1>";
  AddVst(set, cutoff);
  ParameterDescriptor helper = Named("Helper");
  helper.mVstFlags = VstFlag::MidiCCHelper;
  AddVst(set, helper);
  AddInternal(set, Named("Hidden"));
  const std::string path = mTemp.Path() + "/names.xml";
  ASSERT_TRUE(InstrumentParamDesc::DumpParamNamesToXml(9108, path));
  EXPECT_EQ(mTemp.Read(path), "<rootnode>\n"
                              "<vst>\n"
                              "<param name=\"Cutoff\" display_name=\"Cut &amp; &quot;Tone&quot; &lt;1&gt;\"/>\n"
                              "</vst>\n"
                              "<internal>\n"
                              "<param name=\"Hidden\" display_name=\"Hidden\"/>\n"
                              "</internal>\n"
                              "</rootnode>\n"
                              "\n");
  EXPECT_FALSE(InstrumentParamDesc::DumpParamNamesToXml(9108, mTemp.Path() + "/missing/names.xml"));
  const std::string untouched = mTemp.Path() + "/never.xml";
  EXPECT_THROW(InstrumentParamDesc::DumpParamNamesToXml(9198, untouched), std::out_of_range);
  EXPECT_FALSE(std::filesystem::exists(untouched));
}

} // namespace
} // namespace Norvane::WrapperLib
