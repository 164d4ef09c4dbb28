#include "wrapperlib/src/presets/PresetParamWrapper.h"

#include "FakePresetParamHost.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "tests/support/LogCapture.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::Test {
namespace {

using JuceNorvaneLib::ParamSelection;
using JuceNorvaneLib::PresetData;
using MappingTools::ParamMappingInfo;
namespace Potard = MappingTools::PotardMappingUtils;

constexpr int32_t kPending = JuceNorvaneLib::IPresetParamWrapper::kPendingTable;
constexpr int32_t kInstrument = 7;
constexpr int32_t kPartInstrument = 8;
constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset notice\ninternal notice\n";

ParameterDescriptor FloatDescriptor(const std::string& name, uint32_t flags, float defaultValue = 0.f) {
  ParameterDescriptor descriptor;
  descriptor.mName = name;
  descriptor.mDisplayName = name + " shown";
  descriptor.mFlags = flags;
  descriptor.mDefaultValue.SetFloat(defaultValue);
  return descriptor;
}

ParameterDescriptor DataDescriptor(const std::string& name, uint32_t flags, const std::string& defaultData) {
  ParameterDescriptor descriptor = FloatDescriptor(name, flags);
  descriptor.mDefaultValue.SetData(defaultData.data(), defaultData.size());
  return descriptor;
}

ParamValue Float(float value) {
  ParamValue v;
  v.SetFloat(value);
  return v;
}

std::string Bytes(const ParamValue& value) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  value.GetData(data, size);
  return std::string(reinterpret_cast<const char*>(data), size);
}

PresetData Named(const std::string& version = "1.0.0") {
  PresetData preset;
  preset.mId.mName = "Lead";
  preset.mId.mPack = "Bank";
  preset.mId.mInstrument = kInstrument;
  preset.mId.mInstrumentVersion = version;
  return preset;
}

// The calling thread is JUCE's message thread from before the manager exists until after it is gone.
struct MessageThread {
  MessageThread() { juce::MessageManager::getInstance(); }
  ~MessageThread() { juce::MessageManager::deleteInstance(); }
};

class PresetParamWrapperTest : public ::testing::Test {
protected:
  MessageThread mMessageThread;

  ParamSelection Load() { return mBridge.SelectForLoad(PresetData(), 0); }
  ParamSelection Save() { return mBridge.SelectForSave(PresetData(), 0); }

  FakePresetParamHost mHost;
  BridgeTestManager mManager;
  PresetParamWrapper mBridge{mManager, mHost};
};

TEST_F(PresetParamWrapperTest, EachKindOfTransferHasItsOwnSelection) {
  const PresetData preset;
  EXPECT_EQ(mBridge.SelectForHostState(preset, 0), (ParamSelection{1, 1}));
  EXPECT_EQ(mBridge.SelectForLoad(preset, 0), (ParamSelection{2, 4}));
  EXPECT_EQ(mBridge.SelectForSave(preset, 0), (ParamSelection{2, 4}));
  EXPECT_EQ(mBridge.SelectForChildCopy(), (ParamSelection{2, 2}));
  EXPECT_EQ(mBridge.SelectFlagged(0), (ParamSelection{0x10000, 2}));
  EXPECT_EQ(mBridge.SelectAllParameters(), (ParamSelection{0, 4}));
}

TEST_F(PresetParamWrapperTest, ListsEverySlotWithAnInstrumentInternalParametersFirst) {
  mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("V0", 0x3));
  mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("V1", 0x1));
  mHost.AddDescriptor(kInstrument, DescriptorList::Internal, FloatDescriptor("I0", 0x1));
  mHost.AddDescriptor(kInstrument, DescriptorList::Internal, FloatDescriptor("I1", 0x100));
  mHost.AddDescriptor(kPartInstrument, DescriptorList::Vst, FloatDescriptor("P0", 0x2));
  mHost.SetInstrument(0, kInstrument);
  mHost.SetInstrument(2, kPartInstrument);
  mHost.SetInstrument(1, kPartInstrument, kPending);

  const std::vector<uint32_t> all{0x80000000u, 0x80000001u, 0, 1, 2000000};
  EXPECT_EQ(mBridge.GetParameterIds(0, 0, mBridge.SelectAllParameters()), all);
  // Mask 2: parameters that carry it, and the reset-on-load one.
  EXPECT_EQ(mBridge.GetParameterIds(0, 0, Load()), (std::vector<uint32_t>{0x80000001u, 0, 2000000}));
  EXPECT_EQ(mBridge.GetParameterIds(0, 0, mBridge.SelectForHostState(PresetData(), 0)),
            (std::vector<uint32_t>{0x80000000u, 0x80000001u, 0, 1}));
  EXPECT_EQ(mBridge.GetParameterIds(2, 0, Load()), std::vector<uint32_t>{2000000});
  EXPECT_TRUE(mBridge.GetParameterIds(1, 0, Load()).empty());
  EXPECT_EQ(mBridge.GetParameterIds(0, kPending, Load()), std::vector<uint32_t>{1000000});

  EXPECT_EQ(mBridge.GetParameterName(0), "V0 shown");
  EXPECT_EQ(mBridge.GetParameterKey(2000000), "P0");
  EXPECT_EQ(mBridge.GetParameterKey(5), "");
}

TEST_F(PresetParamWrapperTest, SelectingAllConvertsButAppliesNothing) {
  ParameterDescriptor listed = FloatDescriptor("List", 0x2);
  ItemList& old = mHost.Descriptors(kInstrument).CreateItemList();
  old.mTexts = {"A", "B"};
  ItemList& now = mHost.Descriptors(kInstrument).CreateItemList();
  now.mTexts = {"B", "A", "C"};
  listed.mItemList = &now;
  listed.mVersionedMappings = {{{1, 0, 0}, &old, {}}, {{2, 0, 0}, &now, {}}};
  const ParamId id = mHost.AddDescriptor(kInstrument, DescriptorList::Vst, listed);
  mHost.SetInstrument(0, kInstrument);
  RecordingParameter& parameter = mHost.AddParameter(id, Float(0.f));

  PresetData preset = Named("1.5.0");
  preset.mValues["List"] = 0.f; // "A", now the second of three items
  EXPECT_TRUE(mBridge.ApplyPresetData(preset, 0, 0, mBridge.SelectAllParameters()));
  EXPECT_FLOAT_EQ(preset.mValues["List"], 0.5f);
  EXPECT_EQ(mHost.mConverted, (std::vector<std::pair<int32_t, int32_t>>{{0, kInstrument}}));
  EXPECT_TRUE(parameter.mApplied.empty());
  EXPECT_TRUE(mHost.mEdits.empty());
  EXPECT_TRUE(mHost.mAddedParameters.empty());
}

// One float parameter of engine slot 0 under each flag set: what a fill stores, and what a load
// applies when the filled preset comes back.
TEST_F(PresetParamWrapperTest, FlagsDecideWhatIsStoredAndWhatALoadApplies) {
  struct Case {
    const char* mName;
    uint32_t mFlags;
    float mLive;
    bool mMappingChanged;
    std::optional<float> mStored;
    float mApplied;
  };
  const Case cases[] = {
      {"plain", 0x2, 0.6f, false, 0.6f, 0.6f},
      {"optimise save at default", 0x402, 0.25f, false, std::nullopt, 0.25f},
      {"optimise save off default", 0x402, 0.6f, false, 0.6f, 0.6f},
      {"reset on load", 0x102, 0.6f, false, std::nullopt, 0.25f},
      {"macro flag, mapping unchanged", 0x8002, 0.6f, false, std::nullopt, 0.25f},
      {"macro flag, mapping changed", 0x8002, 0.6f, true, 0.6f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    FakePresetParamHost host;
    PresetParamWrapper bridge(mManager, host);
    const ParamId id = host.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("Cutoff", c.mFlags, 0.25f));
    host.SetInstrument(0, kInstrument);
    host.mMappingChanged = c.mMappingChanged;
    host.AddParameter(id, Float(c.mLive));

    PresetData filled;
    bridge.FillPresetData(filled, 0, bridge.SelectForSave(filled, 0));
    const auto stored = filled.mValues.find("Cutoff");
    ASSERT_EQ(stored != filled.mValues.end(), c.mStored.has_value());
    if (c.mStored) {
      EXPECT_FLOAT_EQ(stored->second, *c.mStored);
    }

    // Stored or not, a reset-on-load parameter always comes back at its default.
    if (c.mFlags & 0x100)
      filled.mValues["Cutoff"] = 0.9f;
    RecordingParameter& parameter = host.AddParameter(id, Float(0.f));
    bridge.ApplyPresetData(filled, 0, 0, bridge.SelectForLoad(filled, 0));
    ASSERT_EQ(parameter.mApplied.size(), 1u);
    EXPECT_FLOAT_EQ(parameter.mApplied[0].first.GetFloat(), c.mApplied);
  }
}

TEST_F(PresetParamWrapperTest, OptimisedLoadSkipsAnUnchangedLiveValueButNotAPendingOne) {
  const ParamId id = mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("Gain", 0x802));
  mHost.SetInstrument(0, kInstrument);
  mHost.SetInstrument(0, kInstrument, kPending);
  RecordingParameter& live = mHost.AddParameter(id, Float(0.4f));
  RecordingParameter& pending = mHost.AddParameter(id, Float(0.4f), kPending);

  PresetData preset = Named();
  preset.mValues["Gain"] = 0.4f;
  mBridge.ApplyPresetData(preset, 0, 0, Load());
  EXPECT_TRUE(live.mApplied.empty());
  mBridge.ApplyPresetData(preset, 0, kPending, Load());
  ASSERT_EQ(pending.mApplied.size(), 1u);
  EXPECT_TRUE(live.mApplied.empty());
  preset.mValues["Gain"] = 0.5f;
  mBridge.ApplyPresetData(preset, 0, 0, Load());
  EXPECT_EQ(live.mApplied.size(), 1u);
  // The main slot's set is made to hold the instrument's objects first, in the set applied to.
  EXPECT_EQ(mHost.mAddedParameters,
            (std::vector<std::pair<int32_t, int32_t>>{{0, kInstrument}, {kPending, kInstrument}, {0, kInstrument}}));
}

TEST_F(PresetParamWrapperTest, PartKeysCarryTheSlotAndForeignEntriesStay) {
  const ParamId id = mHost.AddDescriptor(kPartInstrument, DescriptorList::Vst, FloatDescriptor("Pan", 0x2));
  mHost.SetInstrument(1, kPartInstrument);
  const ParamId partId = id + kParamIdsPerSlot;
  mHost.AddParameter(partId, Float(0.7f));
  mManager.mCurrentPreset.mValues = {{"Pan", 0.1f}, {"Gone", 0.3f}};
  mManager.mCurrentPreset.mData = {{"Note", "kept"}};

  PresetData filled;
  mBridge.FillPresetData(filled, 1, Save());
  EXPECT_EQ(filled.mValues, (std::map<std::string, float>{{"Gone", 0.3f}, {"Pan", 0.1f}, {"_Slot1_Pan", 0.7f}}));
  EXPECT_EQ(filled.mData, (std::map<std::string, std::string>{{"Note", "kept"}}));

  RecordingParameter& parameter = mHost.AddParameter(partId, Float(0.f));
  filled.mSlots = {filled.mId};
  filled.mSlots[0].mName = "Part";
  filled.mSlots[0].mPack = "Bank";
  filled.mId.mMode = 1;
  mBridge.ApplyPresetData(filled, 1, 0, Load());
  ASSERT_EQ(parameter.mApplied.size(), 1u);
  EXPECT_FLOAT_EQ(parameter.mApplied[0].first.GetFloat(), 0.7f);
  // Only the main slot's objects are re-created for an instrument.
  EXPECT_TRUE(mHost.mAddedParameters.empty());
}

TEST_F(PresetParamWrapperTest, UnselectedValuesLeaveAFilledPreset) {
  mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("StateOnly", 0x1));
  mHost.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Blob", 0x1, "ab"));
  mHost.SetInstrument(0, kInstrument);
  mManager.mCurrentPreset.mValues = {{"StateOnly", 0.5f}, {"Other", 0.5f}};
  mManager.mCurrentPreset.mData = {{"Blob", "xy"}};
  PresetData filled;
  mBridge.FillPresetData(filled, 0, Save());
  EXPECT_EQ(filled.mValues, (std::map<std::string, float>{{"Other", 0.5f}}));
  EXPECT_TRUE(filled.mData.empty());
}

TEST_F(PresetParamWrapperTest, DataBlocksAreFittedToTheirSize) {
  struct Case {
    const char* mName;
    uint32_t mFlags;
    std::optional<std::string> mStored;
    std::string mApplied;
    std::string mLog;
  };
  const std::string zeros(8, '\0');
  const Case cases[] = {
      {"too long", 0x2, std::string("0123456789"), "01234567",
       "Data size too big for parameter Blob in preset: Lead, in bank: Bank, expected:8, received: 10"},
      {"too short", 0x2, std::string("012345"), std::string("012345") + std::string(2, '\0'),
       "Unexpected data size for parameter Blob in preset: Lead, in bank: Bank, expected:8, received: 6"},
      {"empty", 0x2, std::string(), zeros, ""},
      {"exact", 0x2, std::string("abcdefgh"), "abcdefgh", ""},
      {"missing", 0x2, std::nullopt, "DEFAULT!", ""},
      {"variable size", 0x202, std::string("0123456789"), "0123456789", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    FakePresetParamHost host;
    PresetParamWrapper bridge(mManager, host);
    const ParamId id =
        host.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Blob", c.mFlags, "DEFAULT!"));
    host.SetInstrument(0, kInstrument);
    RecordingParameter& parameter = host.AddParameter(id, ParamValue("DEFAULT!", 8));
    PresetData preset = Named();
    if (c.mStored)
      preset.mData["Blob"] = *c.mStored;

    Norvane::Test::ScopedConsoleLog log(kLogConf);
    bridge.ApplyPresetData(preset, 0, 0, bridge.SelectForLoad(preset, 0));
    ASSERT_EQ(parameter.mApplied.size(), 1u);
    EXPECT_EQ(Bytes(parameter.mApplied[0].first), c.mApplied);
    if (!c.mLog.empty())
      EXPECT_TRUE(log.Capture().Contains(c.mLog)) << log.Finish();
    else
      EXPECT_FALSE(log.Capture().Contains("for parameter Blob")) << log.Finish();
  }
}

TEST_F(PresetParamWrapperTest, DataIsStoredUnlessItIsTheOptimisedDefault) {
  const ParamId blob =
      mHost.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Blob", 0x402, "abcd"));
  const ParamId bytes =
      mHost.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Bytes", 0x2, "abcd"));
  const ParamId reset =
      mHost.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Reset", 0x102, "abcd"));
  mHost.SetInstrument(0, kInstrument);
  mHost.mStrings = {{blob, "abcd"}, {bytes, "abcd"}, {reset, "wxyz"}};
  mManager.mCurrentPreset.mData = {{"Blob", "old"}, {"Reset", "old"}};
  PresetData filled;
  mBridge.FillPresetData(filled, 0, Save());
  EXPECT_EQ(filled.mData, (std::map<std::string, std::string>{{"Bytes", "abcd"}}));
  mHost.mStrings[blob] = "abce";
  mBridge.FillPresetData(filled, 0, Save());
  EXPECT_EQ(filled.mData["Blob"], "abce");
}

TEST_F(PresetParamWrapperTest, ApplyModeChoosesTheEditPathOrTheObjectWithItsSource) {
  const ParamId id = mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("Mix", 0x3));
  const ParamId blob = mHost.AddDescriptor(kInstrument, DescriptorList::Internal, DataDescriptor("Blob", 0x3, "ab"));
  mHost.SetInstrument(0, kInstrument);
  RecordingParameter& parameter = mHost.AddParameter(id, Float(0.f));
  RecordingParameter& data = mHost.AddParameter(blob, ParamValue("ab", 2));
  PresetData preset = Named();
  preset.mValues["Mix"] = 0.3f;
  preset.mData["Blob"] = "cd";

  mBridge.ApplyPresetData(preset, 0, 0, mBridge.SelectForChildCopy());
  ASSERT_EQ(mHost.mEdits.size(), 2u);
  EXPECT_EQ(mHost.mEdits[0].mSource, 2);
  EXPECT_EQ(mHost.mEdits[0].mId, blob);
  EXPECT_EQ(Bytes(mHost.mEdits[0].mValue), "cd");
  EXPECT_EQ(mHost.mEdits[1].mId, id);
  EXPECT_FLOAT_EQ(mHost.mEdits[1].mValue.GetFloat(), 0.3f);
  EXPECT_TRUE(parameter.mApplied.empty());

  for (const auto& [selection, source] : {std::pair{Load(), 4}, std::pair{mBridge.SelectForHostState(preset, 0), 1}}) {
    parameter.mApplied.clear();
    mBridge.ApplyPresetData(preset, 0, 0, selection);
    ASSERT_EQ(parameter.mApplied.size(), 1u);
    EXPECT_EQ(parameter.mApplied[0].second, source);
    EXPECT_FLOAT_EQ(parameter.GetValue().GetFloat(), 0.3f);
    EXPECT_TRUE(parameter.HasChangedSinceNotification());
  }
  EXPECT_EQ(data.mApplied.back().second, 1);
  EXPECT_EQ(mHost.mEdits.size(), 2u);
}

// A load keeps its own apply mode whatever another transfer selected meanwhile.
TEST_F(PresetParamWrapperTest, ALoadIsNotTurnedIntoEditsByAChildCopySelectedMeanwhile) {
  const ParamId id = mHost.AddDescriptor(kInstrument, DescriptorList::Vst, FloatDescriptor("Mix", 0x2));
  mHost.SetInstrument(0, kInstrument);
  RecordingParameter& parameter = mHost.AddParameter(id, Float(0.f));
  PresetData preset = Named();
  const ParamSelection load = mBridge.SelectForLoad(preset, 0);
  mBridge.SelectForChildCopy();
  mBridge.ApplyPresetData(preset, 0, 0, load);
  EXPECT_TRUE(mHost.mEdits.empty());
  EXPECT_EQ(parameter.mApplied.size(), 1u);
}

TEST_F(PresetParamWrapperTest, AnEmptyPartTakesDefaultsWithoutConversion) {
  ParameterDescriptor mapped = FloatDescriptor("Depth", 0x2, 0.2f);
  mapped.mVersionedMappings = {{{1, 0, 0}, nullptr, ParamMappingInfo(0.f, 10.f, Potard::kMappingLinear, 1.f)}};
  const ParamId id = mHost.AddDescriptor(kPartInstrument, DescriptorList::Vst, mapped) + 2 * kParamIdsPerSlot;
  mHost.SetInstrument(2, kPartInstrument);
  RecordingParameter& parameter = mHost.AddParameter(id, Float(0.9f));

  PresetData preset = Named();
  preset.mId.mMode = 1;
  preset.mSlots.resize(2, preset.mId);
  preset.mSlots[1].mPack.clear();
  preset.mSlots[1].mInstrumentVersion = "0.1.0";
  EXPECT_TRUE(mBridge.ApplyPresetData(preset, 2, 0, Load()));
  ASSERT_EQ(parameter.mApplied.size(), 1u);
  EXPECT_FLOAT_EQ(parameter.mApplied[0].first.GetFloat(), 0.2f);
  EXPECT_TRUE(mHost.mConverted.empty());
  EXPECT_EQ(preset.mSlots[1].mInstrumentVersion, "0.1.0");
}

class VersionedValueTest : public PresetParamWrapperTest {
protected:
  // A list parameter whose items changed in 2.0.0; the current list is also the descriptor's.
  ParamId AddList(std::vector<std::string> before, std::vector<std::string> now, float defaultValue = 0.75f) {
    ItemList& old = mHost.Descriptors(kInstrument).CreateItemList();
    old.mTexts = std::move(before);
    ItemList& current = mHost.Descriptors(kInstrument).CreateItemList();
    current.mTexts = std::move(now);
    ParameterDescriptor descriptor = FloatDescriptor("Wave", 0x2, defaultValue);
    descriptor.mItemList = &current;
    descriptor.mVersionedMappings = {{{1, 0, 0}, &old, {}}, {{2, 0, 0}, &current, {}}};
    mHost.SetInstrument(0, kInstrument);
    return mHost.AddDescriptor(kInstrument, DescriptorList::Vst, descriptor);
  }
  float Convert(ParamId id, float value, const std::string& version = "1.5.0") {
    PresetData preset = Named(version);
    preset.mValues["Wave"] = value;
    mBridge.ConvertVersionedValue(preset, id, 0);
    return preset.mValues["Wave"];
  }
};

TEST_F(VersionedValueTest, ItemNamesFollowTheirNewPositions) {
  const ParamId id = AddList({"Saw", "Square", "Sine"}, {"Sine", "Saw", "Noise", "Saw", "Square"});
  struct Case {
    float mSaved;
    float mConverted;
  };
  // Three old items: 0 -> Saw, 0.5 -> Square, 1 and beyond -> Sine, below 0 -> Saw. Saw now
  // sits at 1 and 3 (the last counts) of five items.
  const Case cases[] = {{0.f, 0.75f}, {0.5f, 1.f}, {1.f, 0.f}, {7.f, 0.f}, {-2.f, 0.75f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Convert(id, c.mSaved), c.mConverted) << c.mSaved;
  // Saved by the current version: the current list reads its own item back.
  EXPECT_FLOAT_EQ(Convert(id, 0.5f, "2.1.0"), 0.5f);
}

TEST_F(VersionedValueTest, AVanishedOrMissingItemLogsAndTakesTheDefault) {
  Norvane::Test::ScopedConsoleLog log(kLogConf);
  const ParamId id = AddList({"Saw", "Pulse"}, {"Saw", "Sine"});
  EXPECT_FLOAT_EQ(Convert(id, 1.f), 0.75f);
  EXPECT_TRUE(log.Capture().Contains(
      "This preset [Lead] Had value [Pulse] for parameter [Wave] which does not exist anymore."));

  FakePresetParamHost host;
  PresetParamWrapper bridge(mManager, host);
  ItemList& empty = host.Descriptors(kInstrument).CreateItemList();
  ItemList& current = host.Descriptors(kInstrument).CreateItemList();
  current.mTexts = {"A", "B"};
  ParameterDescriptor descriptor = FloatDescriptor("Wave", 0x2, 0.25f);
  descriptor.mItemList = &current;
  descriptor.mVersionedMappings = {{{1, 0, 0}, &empty, {}}, {{2, 0, 0}, &current, {}}};
  const ParamId emptyId = host.AddDescriptor(kInstrument, DescriptorList::Vst, descriptor);
  host.SetInstrument(0, kInstrument);
  PresetData preset = Named("1.0.0");
  preset.mValues["Wave"] = 0.5f;
  bridge.ConvertVersionedValue(preset, emptyId, 0);
  EXPECT_FLOAT_EQ(preset.mValues["Wave"], 0.25f);
  EXPECT_TRUE(
      log.Capture().Contains("This preset [Lead] Had value [] for parameter [Wave] which does not exist anymore."));
}

TEST_F(VersionedValueTest, MappingsClampIntoTheCurrentRangeAndUnknownVersionsKeepTheValue) {
  ParameterDescriptor descriptor = FloatDescriptor("Time", 0x2);
  descriptor.mVersionedMappings = {{{1, 0, 0}, nullptr, ParamMappingInfo(0.f, 100.f, Potard::kMappingLinear, 1.f)},
                                   {{2, 0, 0}, nullptr, ParamMappingInfo(0.f, 50.f, Potard::kMappingLinear, 1.f)}};
  const ParamId id = mHost.AddDescriptor(kInstrument, DescriptorList::Vst, descriptor);
  mHost.SetInstrument(0, kInstrument);
  auto convert = [&](float value, const std::string& version) {
    PresetData preset = Named(version);
    preset.mValues["Time"] = value;
    mBridge.ConvertVersionedValue(preset, id, 0);
    return preset.mValues["Time"];
  };
  EXPECT_FLOAT_EQ(convert(0.2f, "1.2.0"), 0.4f); // 20 of 0..100 is 20 of 0..50
  EXPECT_FLOAT_EQ(convert(0.8f, "1.2.0"), 1.f);  // 80 is held at 50

  Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_FLOAT_EQ(convert(0.8f, "0.9.0"), 0.8f);
  EXPECT_TRUE(log.Capture().Contains(
      "Preset [Lead] was saved with version '0.9.0', which is not found in versionned descriptor for param Time"));

  // A part's values are converted under its key with the part's version.
  const ParamId partId = id + kParamIdsPerSlot;
  mHost.SetInstrument(1, kInstrument);
  PresetData preset = Named("0.1.0");
  preset.mSlots = {Named("1.9.9").mId};
  preset.mValues["_Slot1_Time"] = 0.2f;
  mBridge.ConvertVersionedValue(preset, partId, 0);
  EXPECT_FLOAT_EQ(preset.mValues["_Slot1_Time"], 0.4f);
}

TEST_F(PresetParamWrapperTest, VersionsComeFromTheDescriptorsExceptThePluginsOwn) {
  mHost.Descriptors(kInstrument).SetInstrumentVersionGenerated("3.1.4");
  mHost.Descriptors(52).SetInstrumentVersionGenerated("9.9.9");
  EXPECT_EQ(mBridge.GetInstrumentVersion(kInstrument), "3.1.4");
  EXPECT_EQ(mBridge.GetInstrumentVersion(52), "1.6.5.6366");
  EXPECT_EQ(mBridge.GetInstrumentVersion(kPartInstrument), "");

  mHost.SetInstrument(0, kInstrument);
  PresetData preset = Named("1.0.0");
  preset.mChildren = {{Named().mId}};
  mBridge.ApplyPresetData(preset, 0, 0, Load());
  EXPECT_EQ(preset.mId.mInstrumentVersion, "3.1.4");
  EXPECT_EQ(preset.mChildren[0][0].mInstrumentVersion, "3.1.4");
}

} // namespace
} // namespace Norvane::WrapperLib::Test
