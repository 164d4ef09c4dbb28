#include "basictools/math/mapping/PotardMappingUtils.h"
#include "tests/support/CommaLocale.h"
#include "tests/wrapperlib/Params/UndoTestRig.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterNotifier.h"
#include "wrapperlib/src/Params/ParameterUndoableChange.h"
#include "wrapperlib/src/Params/PresetUndoableChange.h"
#include "wrapperlib/src/Params/VstParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using MappingTools::ParamMappingInfo;
using ::Norvane::Test::Float;
namespace Potard = MappingTools::PotardMappingUtils;

class UndoChangeNames : public ::testing::Test {
protected:
  UndoChangeNames() {
    mParams.mParameters[kCutoff] = &mCutoff;

    mWaves.mTexts = {"Saw", "Square", "Noise"};
    ParameterDescriptor& wave = mParams.mDescriptors[kWave];
    wave.mHasItemList = true;
    wave.mItemList = &mWaves;
    mParams.mParameters[kWave] = &mWave;

    ParameterDescriptor& empty = mParams.mDescriptors[kEmptyList];
    empty.mHasItemList = true;
    empty.mName = "Nothing";

    mParams.mParameters[kFreq] = mFreq.get();
    mParams.mParameters[kMix] = mMix.get();
    mParams.mParameters[kTable] = &mTable;
  }

  std::string Name(ParamId id, const ParamValue& before, const ParamValue& after) {
    return ParameterUndoableChange(mParams, nullptr, id, before, after).GetName();
  }

  static constexpr ParamId kCutoff = MakeInternalParamId(0, 5);
  static constexpr ParamId kWave = MakeVstParamId(0, 6);
  static constexpr ParamId kEmptyList = MakeVstParamId(0, 7);
  static constexpr ParamId kFreq = MakeVstParamId(1, 8);
  static constexpr ParamId kMix = MakeVstParamId(0, 9);
  static constexpr ParamId kTable = MakeInternalParamId(0, 10);
  static constexpr ParamId kUnknown = MakeInternalParamId(2, 11);

  ::Norvane::Test::EventLog mLog;
  ::Norvane::Test::RecordingParamManager mParams{mLog};
  ParameterNotifier mNotifier;
  ItemList mWaves;
  InternalParam mCutoff{kCutoff, "Cutoff", false, EmptyItemList, "", 0.f, mNotifier};
  InternalParam mWave{kWave, "Wave", true, mWaves.mTexts, "", 0.f, mNotifier};
  InternalParam mTable{kTable, "Table", false, EmptyItemList, "", 0.f, mNotifier};
  Steinberg::IPtr<VstParam> mFreq =
      Steinberg::owned(new VstParam(kFreq, false, "Freq", "Hz", 0.f, 1, EmptyItemList, 0,
                                    ParamMappingInfo(0.f, 200.f, Potard::kMappingLinear, 1.f), mNotifier));
  Steinberg::IPtr<VstParam> mMix =
      Steinberg::owned(new VstParam(kMix, false, "Mix", "", 0.f, 1, EmptyItemList, 0, ParamMappingInfo(), mNotifier));
};

TEST_F(UndoChangeNames, ParameterChanges) {
  const uint8_t bytes[20] = {1, 2, 3};
  struct Case {
    ParamId id;
    ParamValue before;
    ParamValue after;
    const char* expected;
  };
  const Case cases[] = {
      {kCutoff, Float(0.5f), Float(0.75f), "Cutoff : 0.500 > 0.750"},
      {kCutoff, Float(-2.f), Float(1234.5f), "Cutoff : -2.000 > 1234.500"},
      {kWave, Float(0.5f), Float(1.f), "Wave : Square > Noise"},
      {kWave, Float(0.f), Float(0.66f), "Wave : Saw > Square"},
      {kWave, Float(-1.f), Float(NAN), "Wave : Saw > Saw"},
      {kEmptyList, Float(0.f), Float(1.f), "Nothing :  > "},
      {kFreq, Float(0.25f), Float(0.5f), "Freq : 50.0 Hz > 100 Hz"},
      {kMix, Float(0.25f), Float(0.5f), "Mix : 0.250 > 0.500"},
      {kTable, ParamValue(bytes, sizeof(bytes)), ParamValue(bytes, 4), "Table modified"},
      {kUnknown, Float(0.f), Float(1.f), " : 0.000 > 1.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Name(c.id, c.before, c.after), c.expected);
}

TEST_F(UndoChangeNames, InternalValuesIgnoreTheProcessLocale) {
  const ::Norvane::Test::CommaLocale comma;
  EXPECT_EQ(Name(kCutoff, Float(0.5f), Float(0.75f)), "Cutoff : 0.500 > 0.750");
}

TEST_F(UndoChangeNames, MergeRenamesAndOnlyTakesTheSameParameter) {
  ParameterUndoableChange change(mParams, nullptr, kCutoff, Float(0.5f), Float(0.6f));
  const ParameterUndoableChange other(mParams, nullptr, kWave, Float(0.f), Float(1.f));
  const LambdaUndoableChange lambda([] { return true; }, [] { return true; }, "L");
  EXPECT_FALSE(change.TryMerge(other));
  EXPECT_FALSE(change.TryMerge(lambda));
  EXPECT_TRUE(change.TryMerge(ParameterUndoableChange(mParams, nullptr, kCutoff, Float(0.6f), Float(0.25f))));
  EXPECT_EQ(change.GetName(), "Cutoff : 0.500 > 0.250");
  EXPECT_FALSE(change.IsNoOp());
  EXPECT_TRUE(change.TryMerge(ParameterUndoableChange(mParams, nullptr, kCutoff, Float(0.25f), Float(0.5f))));
  EXPECT_TRUE(change.IsNoOp());
}

TEST(UndoPresetNames, FromThePresetAfterUnlessGiven) {
  ::Norvane::Test::EventLog log;
  ::Norvane::Test::TempDir temp;
  ::Norvane::Test::RecordingPresetManager presets(log, temp.Path());
  JuceNorvaneLib::PresetData after;
  after.mId.mName = "Big Choir";
  after.mSlots.resize(2);
  after.mSlots[0].mName = "Strings";
  after.mSlots[1].mName = "Pad";
  struct Case {
    int32_t part;
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {0, "", "Preset Load : Big Choir"},
      {2, "", "Preset Load (Part 2) : Pad"},
      {3, "", "Preset Load (Part 3) : "},
      {1, "Swap", "Swap"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PresetUndoableChange(presets, {}, after, true, true, c.part, c.given).GetName(), c.expected);
}

TEST(UndoTransactionNames, InitialNamedJoinedAndOutOfRange) {
  ::Norvane::Test::UndoRig rig;
  rig.mUndo.AddLambdaChange([] { return true; }, [] { return true; }, "A");
  rig.mUndo.AddLambdaChange([] { return true; }, [] { return true; }, "B");
  rig.mUndo.BeginTransaction("Morph", true);
  rig.mUndo.AddLambdaChange([] { return true; }, [] { return true; }, "C");
  rig.mUndo.EndTransaction(false);
  EXPECT_EQ(rig.mUndo.GetTransactionName(0), "Initial State");
  EXPECT_EQ(rig.mUndo.GetTransactionName(1), "A | B");
  EXPECT_EQ(rig.mUndo.GetTransactionName(2), "Morph");
  EXPECT_EQ(rig.mUndo.GetTransactionName(3), "");
  EXPECT_EQ(rig.mUndo.GetTransactionName(-1), "");
}

} // namespace
} // namespace Norvane::WrapperLib
