// The engine block driver on its own, with a slot whose parameter ids start at an offset: ids
// lose the offset on the way in and gain it on the way out.
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessAdapters.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

constexpr uint32_t kOffset = 1000;

class SilentCallbacks : public IProcessorHandler {
public:
  void Log(const char*, int32_t) override {}
  void DumpData(const void*, uint64_t) override {}
};

class ProcessAdapterTest : public TestProcessorFixture {
protected:
  IProcessor_V9& Start(uint32_t offset) {
    Open();
    mProbe->mValuePacketsPerBlock = 1;
    mProbe->mValuePacketId = 2;
    mProbe->mOutputDataPackets = 3;
    mProcessor.reset(mFactories.mProcessorFactory->CreateProcessor());
    auto* processor = dynamic_cast<IProcessor_V9*>(mProcessor.get());
    EXPECT_NE(processor, nullptr);
    EXPECT_TRUE(processor->Initialize(&mCallbacks, &mRebufferizer, offset));
    const Info_V6 info = *processor->GetInfoRecord();
    mRebufferizer.SetUp(info, offset);
    return *processor;
  }
  void TearDown() override {
    mProcessor.reset();
    TestProcessorFixture::TearDown();
  }

  SilentCallbacks mCallbacks;
  Rebufferizer mRebufferizer;
  std::unique_ptr<IProcessor> mProcessor;
};

TEST_F(ProcessAdapterTest, IdsCrossTheSlotOffsetBothWays) {
  IProcessor_V9& processor = Start(kOffset);
  HostBlock block;
  block.mParams = {{kOffset + 2, 0, 0.5f}, {5, 0, 0.7f}, {0xFFFFFFFFu, 0, 0.1f}};
  const char bytes[4] = {1, 2, 3, 4};
  const std::vector<ProcessorDataChange> data = {{kOffset + 3, 0, sizeof(bytes), bytes}, {7, 0, sizeof(bytes), bytes}};
  NorvaneProcessData& record = block.Prepare(44);
  record.mDataChanges = data.data();
  record.mNbDataChanges = static_cast<int32_t>(data.size());
  {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    ASSERT_TRUE(RunHostBlockV8(mRebufferizer, record, &processor));
    EXPECT_TRUE(log.Capture().Contains("Trying to send param id -1 to engine"));
  }
  // In: only the slot's own ids, without the offset.
  ASSERT_EQ(mProbe->mNbBlocks, 1);
  ASSERT_EQ(mProbe->mBlocks[0].mNbParams, 1);
  EXPECT_EQ(mProbe->mParamCalls[0].mId, 2u);
  EXPECT_EQ(mProbe->mParamCalls[0].mValue, 0.5f);
  EXPECT_EQ(mProbe->mNbDataChanges, 1);
  EXPECT_EQ(mProbe->mLastDataId, 3u);

  // Out: data packets shifted in copies of our own, value packets a block later with the audio.
  ASSERT_EQ(record.mNbOutData, 3);
  EXPECT_EQ(record.mOutData, mRebufferizer.RebasedDataPackets());
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(record.mOutData[i].mId, static_cast<int32_t>(kOffset) + i);
  block.mParams.clear();
  NorvaneProcessData& next = block.Prepare(44);
  ASSERT_TRUE(RunHostBlockV8(mRebufferizer, next, &processor));
  ASSERT_EQ(next.mNbOutValues, 1);
  EXPECT_EQ(next.mOutValues[0].mId, static_cast<int32_t>(kOffset + 2));

  // The value getter reads the processor's own value of a plug-in-level id.
  const ProcessorValueGetter getter{&processor, &mRebufferizer};
  EXPECT_EQ(ReadProcessorParameter(getter, kOffset + 2), 0.5f);
  EXPECT_EQ(ReadProcessorParameter(getter, 5), 0.0f);
  EXPECT_EQ(ReadProcessorParameter(getter, kOffset + 99), 0.0f); // refused by the processor
}

TEST_F(ProcessAdapterTest, WithoutOffsetDataPacketsAreHandedOverAsTheyAre) {
  IProcessor_V9& processor = Start(0);
  HostBlock block;
  NorvaneProcessData& record = block.Prepare(44);
  ASSERT_TRUE(RunHostBlockV8(mRebufferizer, record, &processor));
  ASSERT_EQ(record.mNbOutData, 3);
  EXPECT_NE(record.mOutData, mRebufferizer.RebasedDataPackets());
  EXPECT_EQ(record.mOutData[2].mId, 2);
}

TEST_F(ProcessAdapterTest, NullProcessorRunsNothing) {
  Start(0);
  HostBlock block;
  EXPECT_FALSE(RunHostBlockV8(mRebufferizer, block.Prepare(44), nullptr));
  EXPECT_FALSE(RunHostBlockV2(mRebufferizer, block.Prepare(44), nullptr));
  EXPECT_EQ(mProbe->mNbBlocks, 0);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
