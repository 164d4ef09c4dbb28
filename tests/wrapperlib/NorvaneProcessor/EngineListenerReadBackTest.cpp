#include "tests/support/AllocationCounter.h"
#include "tests/support/MutexLockCounter.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"

#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

class EngineListenerReadBackTest : public ProcessDataManagerFixture {
protected:
  void SetUp() override {
    ProcessDataManagerFixture::SetUp();
    if (HasFatalFailure())
      return;
    mSaved = Listener("MeterSaved", "Gain", static_cast<int32_t>(kGainId), ParamFlag::SavedInState);
    mLive = Listener("MeterLive", "Mix", static_cast<int32_t>(kMixId), 0);
    mBlob = Listener("MeterBlob", "Mode", static_cast<int32_t>(kModeId), ParamFlag::SavedInPreset, 24);
    Listener("MeterNoName", "", static_cast<int32_t>(kMixId), ParamFlag::SavedInState);
    Listener("MeterUnbound", "Shape", -1, ParamFlag::SavedInState);
    mController.mValues[mSaved] = 0.1f;
    mController.mData[mBlob] = std::vector<uint8_t>(20, 5);
    mPlugIns->BuildEngineListenerLists({52, 0}, 0, *Handler(0));
  }

  // An engine-listener parameter of instrument 52 added with these fields (the lists are made
  // when a descriptor is added); `dataSize` 0 for a float parameter.
  static uint32_t Listener(const std::string& name, const std::string& processorName, int32_t processorId,
                           uint32_t flags, std::size_t dataSize = 0) {
    InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(52);
    if (auto id = set.GetParamIdFromName(name))
      return *id;
    ParameterDescriptor d;
    d.mName = name;
    d.mEngineListener = true;
    d.mProcessorInstance = 0;
    d.mProcessorParamName = processorName;
    d.mProcessorParamIndex = processorId;
    d.mFlags = flags;
    if (dataSize != 0)
      d.mDefaultValue = ParamValue(std::vector<uint8_t>(dataSize, 1).data(), dataSize);
    const auto id = static_cast<ParamId>(set.GetVstParamDescriptors().size());
    set.AddDescriptor(DescriptorList::Vst, d, id);
    return id;
  }

  const EngineListenerEntry* Find(const std::vector<EngineListenerEntry>& list, uint32_t local) {
    for (const auto& entry : list)
      if (static_cast<uint32_t>(entry.mLocalIndex) == local)
        return &entry;
    return nullptr;
  }

  uint32_t mSaved = 0, mLive = 0, mBlob = 0;
};

TEST_F(EngineListenerReadBackTest, ListsHoldBoundNamedListenersSplitBySaving) {
  for (bool front : {false, true}) {
    const EngineListenerSlotLists& lists = mPlugIns->GetEngineListenerLists(0, front);
    EXPECT_EQ(lists.mProcessorId, 0);
    ASSERT_EQ(lists.mListA.size(), 2u);
    ASSERT_EQ(lists.mListB.size(), 1u);
    // Processor parameter 0 is bound like any other.
    const EngineListenerEntry* saved = Find(lists.mListA, mSaved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->mProcessorParamId, kGainId);
    EXPECT_FLOAT_EQ(saved->mValue.GetFloat(), 0.1f); // the parameter's current value
    const EngineListenerEntry* blob = Find(lists.mListA, mBlob);
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->mIsData);
    EXPECT_EQ(blob->mDataSize, 20u);
    EXPECT_EQ(blob->mData.size(), 24u); // room for the declared size
    EXPECT_EQ(mPlugIns->GetEngineListenerLists(0, front).mListB[0].mLocalIndex, static_cast<int32_t>(mLive));
  }
}

TEST_F(EngineListenerReadBackTest, ReadsListAAlwaysAndListBWhileTheEditorIsVisible) {
  mProbe->mParamValues[kGainId] = 0.3f;
  mProbe->mParamValues[kMixId] = 0.6f;
  const EngineListenerSlotLists& back = mPlugIns->GetEngineListenerLists(0, false);
  const float hidden = back.mListB[0].mValue.GetFloat();
  ASSERT_NE(hidden, 0.6f);
  ASSERT_TRUE(mPlugIns->ReadEngineListenerValues(0));
  EXPECT_FLOAT_EQ(Find(back.mListA, mSaved)->mValue.GetFloat(), 0.3f);
  EXPECT_FLOAT_EQ(back.mListB[0].mValue.GetFloat(), hidden); // not read while hidden
  // The test processor has no data read-back: the entry keeps its bytes and size.
  const EngineListenerEntry* blob = Find(back.mListA, mBlob);
  EXPECT_EQ(blob->mDataSize, 20u);
  EXPECT_EQ(blob->mData[0], 5);

  mController.mGuiVisible[0] = true;
  ASSERT_TRUE(mPlugIns->ReadEngineListenerValues(0));
  EXPECT_FLOAT_EQ(back.mListB[0].mValue.GetFloat(), 0.6f);

  EXPECT_FALSE(mPlugIns->ReadEngineListenerValues(mPlugIns->GetSlotCount()));
  EXPECT_FALSE(mPlugIns->ReadEngineListenerValues(2)); // no engine
}

TEST_F(EngineListenerReadBackTest, TakeOverSwapsOnlyNewValuesAndAppliesVisibleLists) {
  std::vector<std::pair<uint32_t, float>> applied;
  auto apply = [&](uint32_t slot, const EngineListenerEntry& entry) {
    if (!entry.mIsData)
      applied.push_back({slot * 1000 + static_cast<uint32_t>(entry.mLocalIndex), entry.mValue.GetFloat()});
  };
  mProbe->mParamValues[kGainId] = 0.8f;
  ASSERT_TRUE(mPlugIns->ReadEngineListenerValues(0));
  EXPECT_TRUE(mPlugIns->TakeOverEngineListenerValues(apply));
  ASSERT_EQ(applied.size(), 1u); // list B hidden; slot 1 has no lists
  EXPECT_EQ(applied[0].first, mSaved);
  EXPECT_FLOAT_EQ(applied[0].second, 0.8f);

  applied.clear();
  mController.mGuiVisible[0] = true;
  EXPECT_FALSE(mPlugIns->TakeOverEngineListenerValues(apply)); // nothing newer: no swap
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(EngineListenerReadBackTest, AudioSideSkipsWhileTheMessageThreadHoldsTheLock) {
  // The rebuild asks the owner for current values while it holds every slot's lock.
  std::vector<bool> readsDuringBuild;
  mController.mOnRawData = [&] { readsDuringBuild.push_back(mPlugIns->ReadEngineListenerValues(0)); };
  mPlugIns->BuildEngineListenerLists({52, 0}, 0, *Handler(0));
  mController.mOnRawData = nullptr;
  ASSERT_FALSE(readsDuringBuild.empty());
  for (bool read : readsDuringBuild)
    EXPECT_FALSE(read);
  EXPECT_TRUE(mPlugIns->ReadEngineListenerValues(0)); // the next block reads
}

TEST_F(EngineListenerReadBackTest, ReadBackAllocatesNothingAndTakesNoLock) {
  mController.mGuiVisible[0] = true;
  for (int32_t block = 0; block < 10000; ++block) {
    mProbe->mParamValues[kGainId] = static_cast<float>(block);
    ::Norvane::Test::AllocationScope allocations;
    ::Norvane::Test::MutexLockScope locks;
    ASSERT_TRUE(mPlugIns->ReadEngineListenerValues(0));
    ASSERT_EQ(allocations.Count(), 0);
    ASSERT_EQ(locks.Count(), 0);
  }
  EXPECT_FLOAT_EQ(Find(mPlugIns->GetEngineListenerLists(0, false).mListA, mSaved)->mValue.GetFloat(), 9999.0f);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
