// Libraries with a pre-processor: the shared pre-processor handler, the per-slot handlers that
// drive it while enabled, id routing, and the changes a disabled slot keeps until it is enabled.
#include "wrapperlib/src/NorvaneProcessor/MultiPlugInHandler.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <latch>
#include <thread>
#include <typeinfo>

namespace Norvane::WrapperLib::HostTests {
namespace {

using ::Norvane::Test::PreCall;
using ::Norvane::Test::PreCallRecord;
using Pre = ::Norvane::Test::PreProcessorRecord;

constexpr uint32_t kMain = ::Norvane::Test::TestProcessorProbe::kWithPreParameterCount; // N_main
constexpr float kRate = 44100.0f;

ParameterDescriptor Descriptor(uint32_t target, int32_t index, std::optional<int32_t> preIndex = std::nullopt,
                               bool sendDuringTransition = false) {
  ParameterDescriptor descriptor;
  descriptor.mProcessorTarget = target;
  descriptor.mProcessorParamIndex = index;
  descriptor.mPreProcessorParamIndex = preIndex;
  descriptor.mSendToPreProcessorDuringTransition = sendDuringTransition;
  return descriptor;
}

std::string Describe(const PreCallRecord& call) {
  char text[64];
  switch (call.mKind) {
  case PreCall::Initialize:
    std::snprintf(text, sizeof(text), "init %u", call.mId);
    break;
  case PreCall::SetUpProcessing:
    std::snprintf(text, sizeof(text), "setup %g", call.mValue);
    break;
  case PreCall::SetParameter:
    std::snprintf(text, sizeof(text), "set %u=%g", call.mId, call.mValue);
    break;
  case PreCall::SetParameterData:
    std::snprintf(text, sizeof(text), "data %u:%u", call.mId, call.mSize);
    break;
  case PreCall::Process:
    std::snprintf(text, sizeof(text), "process %u", call.mSize);
    break;
  case PreCall::Terminate:
    std::snprintf(text, sizeof(text), "terminate");
    break;
  }
  return text;
}

class NoProcessorFactory : public IProcessorFactory {
public:
  NoProcessorFactory() : IProcessorFactory("1", "Norvane", "None") {}
  int32_t GetVersion() override { return 9; }
  IProcessor* CreateProcessor() override { return nullptr; }
};

class MultiPlugInHandlerTest : public TestProcessorFixture {
protected:
  // Slots over the loaded library (Open first), created in slot order; each plays the
  // instrument whose index is its slot number, so that log lines tell them apart.
  void CreateSlots(int count) {
    for (int slot = 0; slot < count; ++slot)
      mSlots.push_back(
          CreatePlugInHandler("TestProcessor", static_cast<uint32_t>(slot), mFactories, mSharedPre, nullptr));
  }
  // The library with a pre-processor and `count` initialised slots: slot 0 drives the
  // pre-processor, the others are disabled. The pre-processor's record starts empty.
  void ReadySlots(int count = 2) {
    Open("WithPre");
    CreateSlots(count);
    for (auto& slot : mSlots)
      ASSERT_TRUE(slot->Initialize(false));
    mProbe->mPre.mNbCalls = 0;
  }
  MultiPlugInHandler& Slot(int index) { return dynamic_cast<MultiPlugInHandler&>(*mSlots.at(index)); }
  Pre& PreRecord() { return mProbe->mPre; }

  // The pre-processor's calls since `from`, described.
  std::vector<std::string> PreCalls(int from = 0) {
    std::vector<std::string> calls;
    for (int i = from; i < PreRecord().mNbCalls; ++i)
      calls.push_back(Describe(PreRecord().mCalls[i]));
    return calls;
  }
  void ClearRecords() {
    mProbe->mNbParamCalls = 0;
    PreRecord().mNbCalls = 0;
  }

  // Makes slot `index` the one that drives the pre-processor, as the manager switches slots.
  void SwitchTo(int index) {
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i)
      if (i != index)
        mSlots[i]->EnablePreProcessor(false);
    mSlots[index]->EnablePreProcessor(true);
  }

  void TearDown() override {
    mSlots.clear();
    TestProcessorFixture::TearDown();
  }

  std::vector<std::unique_ptr<PlugInHandler>> mSlots;
};

TEST_F(MultiPlugInHandlerTest, FirstSlotCreatesAndDrivesTheSharedPreHandler) {
  Open("WithPre");
  ASSERT_NE(mFactories.mPreProcessorFactory, nullptr);
  CreateSlots(3);
  ASSERT_NE(mSharedPre, nullptr);
  EXPECT_EQ(mSharedPre->GetName(), "TestProcessor");
  EXPECT_EQ(mSharedPre->GetInstrumentIndex(), 0u);
  EXPECT_EQ(mSharedPre->GetIdOffset(), 0u);
  for (int i = 0; i < 3; ++i) {
    auto* multi = dynamic_cast<MultiPlugInHandler*>(mSlots[i].get());
    ASSERT_NE(multi, nullptr) << i;
    EXPECT_EQ(multi->GetInstrumentIndex(), static_cast<uint32_t>(i));
    EXPECT_EQ(multi->GetPreProcessorHandler(), mSharedPre.get()) << i;
    EXPECT_EQ(multi->IsPreProcessorEnabled(), i == 0) << i;
  }

  // A library without a pre-processor factory gets plain handlers and no shared one.
  TearDown();
  Open("V9");
  CreateSlots(3);
  EXPECT_EQ(mSharedPre, nullptr);
  for (const auto& slot : mSlots) {
    ASSERT_NE(slot, nullptr);
    const PlugInHandler& handler = *slot;
    EXPECT_EQ(typeid(handler), typeid(PlugInHandler));
    EXPECT_FALSE(handler.IsPreProcessorEnabled());
  }
}

TEST_F(MultiPlugInHandlerTest, ConcurrentCreationMakesOnePreHandlerAndOneEnabledSlot) {
  Open("WithPre");
  constexpr int kThreads = 4;
  for (int round = 0; round < 25; ++round) {
    std::unique_ptr<PrePlugInHandler> shared;
    std::array<std::unique_ptr<PlugInHandler>, kThreads> handlers;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        handlers[t] = CreatePlugInHandler("TestProcessor", static_cast<uint32_t>(t), mFactories, shared, nullptr);
      });
    for (std::thread& thread : threads)
      thread.join();
    ASSERT_NE(shared, nullptr);
    int enabled = 0;
    for (const auto& handler : handlers) {
      auto* multi = dynamic_cast<MultiPlugInHandler*>(handler.get());
      ASSERT_NE(multi, nullptr);
      EXPECT_EQ(multi->GetPreProcessorHandler(), shared.get()) << round;
      enabled += multi->IsPreProcessorEnabled() ? 1 : 0;
    }
    EXPECT_EQ(enabled, 1) << round;
  }
}

TEST_F(MultiPlugInHandlerTest, EnabledSlotInitialisesThePreHandlerAtTheMainCount) {
  Open("WithPre");
  CreateSlots(2);
  ASSERT_TRUE(Slot(0).Initialize(false));
  EXPECT_EQ(mProbe->mInitializeIdBase, 0u);
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"init 100"}));
  EXPECT_EQ(mSharedPre->GetIdOffset(), kMain);
  EXPECT_EQ(mSharedPre->GetPresetLoadingId(), std::optional<uint32_t>(kMain + Pre::kPresetLoading));
  EXPECT_EQ(mSharedPre->GetParameterNameMap().at("Drive"), kMain + Pre::kDrive);
  const ProcessorParamInfoMap& preInfos = Slot(0).GetParameterInfoMap(ProcessorTarget::PreProcessorOnly);
  EXPECT_EQ(&preInfos, &mSharedPre->GetParameterInfoMap(0));
  EXPECT_EQ(preInfos.size(), 5u);
  EXPECT_EQ(preInfos.at(kMain + Pre::kTable).mDataSize, Pre::kTableSize);
  EXPECT_EQ(Slot(0).GetParameterInfoMap(ProcessorTarget::MainProcessor).size(), kMain);
  EXPECT_EQ(Slot(0).GetParameterInfoMap(ProcessorTarget::SharedByPreAndProcessor).size(), kMain);

  // A disabled slot initialises its own processor only.
  ASSERT_TRUE(Slot(1).Initialize(false));
  EXPECT_EQ(PreCalls().size(), 1u);
}

TEST_F(MultiPlugInHandlerTest, InitialiseResultIsTheMainAndThePreResult) {
  struct Case {
    bool main, pre, expected;
  };
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    Open("WithPre");
    mProbe->mInitializeResult = c.main;
    PreRecord().mInitializeResult = c.pre;
    CreateSlots(1);
    EXPECT_EQ(Slot(0).Initialize(false), c.expected) << c.main << c.pre;
    EXPECT_EQ(PreCalls().size(), 1u) << "the pre handler is initialised whatever the main result";
    TearDown();
  }

  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  PlugInFactoryPair pair;
  pair.mProcessorFactory = std::make_unique<NoProcessorFactory>();
  pair.mPreProcessorFactory = std::make_unique<NoProcessorFactory>();
  std::unique_ptr<PrePlugInHandler> shared;
  const std::unique_ptr<PlugInHandler> handler = CreatePlugInHandler("Lumitone", 0, pair, shared, nullptr);
  ASSERT_NE(dynamic_cast<MultiPlugInHandler*>(handler.get()), nullptr);
  EXPECT_FALSE(handler->Initialize(false));
  EXPECT_TRUE(log.Capture().Contains("Processor has not been initialized"));
}

TEST_F(MultiPlugInHandlerTest, IdsFromTheMainCountOnAddressThePreProcessor) {
  ReadySlots(2);
  MultiPlugInHandler& slot = Slot(0);
  mProbe->mParamValues[99] = 0.25f;
  PreRecord().mParamValues[0] = 0.75f;
  float value = 0.0f;
  EXPECT_TRUE(slot.GetParameter(99, &value));
  EXPECT_EQ(value, 0.25f);
  EXPECT_TRUE(slot.GetParameter(100, &value));
  EXPECT_EQ(value, 0.75f);
  EXPECT_FALSE(slot.IsPreProcessorParameter(99));
  EXPECT_TRUE(slot.IsPreProcessorParameter(100));

  struct Case {
    const char* name;
    ParameterDescriptor descriptor;
    bool mainAccepts, preAccepts, expected;
    std::vector<uint32_t> mainIds; // ids the main processor received
    std::vector<std::string> preCalls;
  };
  const std::vector<Case> cases = {
      {"main only", Descriptor(0, 5), true, true, true, {5}, {}},
      {"main only, refused", Descriptor(0, 5), false, true, false, {5}, {}},
      {"both", Descriptor(2, 7, 101), true, true, true, {7}, {"set 1=0.5"}},
      {"both, main refuses", Descriptor(2, 7, 101), false, true, false, {7}, {"set 1=0.5"}},
      {"both, pre refuses", Descriptor(2, 7, 101), true, false, false, {7}, {"set 1=0.5"}},
      {"pre, bound below the offset", Descriptor(1, 5), true, true, false, {}, {}},
      {"pre, shared index", Descriptor(1, 5, 102), true, true, true, {}, {"set 2=0.5"}},
      {"pre, own index", Descriptor(1, 104), true, true, true, {}, {"set 4=0.5"}},
  };
  for (const Case& c : cases) {
    ClearRecords();
    mProbe->mAcceptParameters = c.mainAccepts;
    PreRecord().mAcceptParameters = c.preAccepts;
    EXPECT_EQ(slot.SetParameter(c.descriptor, 0.5f), c.expected) << c.name;
    std::vector<uint32_t> mainIds;
    for (int i = 0; i < mProbe->mNbParamCalls; ++i)
      mainIds.push_back(mProbe->mParamCalls[i].mId);
    EXPECT_EQ(mainIds, c.mainIds) << c.name;
    EXPECT_EQ(PreCalls(), c.preCalls) << c.name;
    if (!c.mainIds.empty() && !c.preCalls.empty()) {
      EXPECT_LT(mProbe->mParamCalls[0].mSequence, PreRecord().mCalls[0].mSequence) << "main first: " << c.name;
    }
  }
  mProbe->mAcceptParameters = PreRecord().mAcceptParameters = true;

  // Packets: a main id answers whether it is watched; watched pre ids are the pre handler's.
  slot.AddWatchedParameter(99);
  slot.AddWatchedParameter(100);
  EXPECT_TRUE(slot.IsWatched(99));
  EXPECT_FALSE(mSharedPre->IsWatched(99));
  EXPECT_TRUE(mSharedPre->IsWatched(100));
  EXPECT_FALSE(slot.IsWatched(100));
  ClearRecords();
  EXPECT_TRUE(slot.SetParameterFromPacket({99, 0, 0.5f}));
  EXPECT_FALSE(slot.SetParameterFromPacket({98, 0, 0.5f}));
  EXPECT_TRUE(slot.SetParameterFromPacket({100, 0, 0.5f}));
  ASSERT_EQ(mProbe->mNbParamCalls, 2);
  EXPECT_EQ(mProbe->mParamCalls[0].mId, 99u);
  EXPECT_EQ(mProbe->mParamCalls[1].mId, 98u);
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"set 0=0.5"}));

  // Properties belong to the pre handler while the slot drives it.
  slot.SetParameterProperty(7, 3);
  Slot(1).SetParameterProperty(8, 4);
  EXPECT_EQ(&slot.GetParameterPropertyMap(), &mSharedPre->GetParameterPropertyMap());
  EXPECT_EQ(mSharedPre->GetParameterPropertyMap().at(7), 3u);
  EXPECT_EQ(mSharedPre->GetParameterPropertyMap().count(8), 0u);
  EXPECT_EQ(Slot(1).GetParameterPropertyMap().at(8), 4u);

  // Without a pre handler the pre-processor's table is empty and nothing can enable it.
  MultiPlugInHandler lone("Lone", 3, mFactories.mProcessorFactory.get(), nullptr);
  EXPECT_TRUE(lone.GetParameterInfoMap(ProcessorTarget::PreProcessorOnly).empty());
  lone.EnablePreProcessor(true);
  EXPECT_FALSE(lone.IsPreProcessorEnabled());
  EXPECT_EQ(lone.GetPreProcessorValueCount(101), 0u);
}

// The process-data manager reuses its buffers after each block, so a kept data block must be a
// copy: the caller overwrites its buffers before the flush here.
TEST_F(MultiPlugInHandlerTest, DisabledSlotKeepsTheLastChangesAndFlushesThemAsOnePresetLoad) {
  ReadySlots(2);
  MultiPlugInHandler& slot = Slot(1);
  const ParameterDescriptor drive = Descriptor(1, kMain + Pre::kDrive);
  EXPECT_TRUE(slot.SetParameter(drive, 0.1f));
  EXPECT_FALSE(slot.SetParameterFromPacket({kMain + Pre::kDrive, 0, 0.2f}));
  EXPECT_TRUE(slot.SetParameter(drive, 0.3f));
  EXPECT_FALSE(slot.SetParameterFromPacket({kMain + Pre::kCharacter, 0, 0.6f}));

  std::array<uint8_t, Pre::kTableSize> table{};
  std::array<uint8_t, Pre::kCurveSize> curve{};
  std::array<uint8_t, Pre::kTableSize> expectedTable{};
  std::array<uint8_t, Pre::kCurveSize> expectedCurve{};
  uint32_t size = Pre::kTableSize;
  table.fill(0x11);
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kTable, table.data(), &size));
  for (uint32_t i = 0; i < Pre::kTableSize; ++i)
    table[i] = expectedTable[i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kTable, table.data(), &size));
  for (uint32_t i = 0; i < Pre::kCurveSize; ++i)
    curve[i] = expectedCurve[i] = static_cast<uint8_t>(0xA0 + i);
  size = Pre::kCurveSize;
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kCurve, curve.data(), &size));
  table.fill(0xEE);
  curve.fill(0xEE);

  EXPECT_EQ(PreRecord().mNbCalls, 0);
  EXPECT_EQ(mProbe->mNbParamCalls, 0);
  EXPECT_EQ(slot.GetPendingValueCount(), 2u);
  EXPECT_EQ(slot.GetPendingDataCount(), 2u);

  SwitchTo(1);
  const std::vector<std::string> calls = PreCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.front(), "set 2=1");
  std::vector<std::string> values(calls.begin() + 1, calls.begin() + 3);
  std::vector<std::string> blocks(calls.begin() + 3, calls.begin() + 5);
  std::sort(values.begin(), values.end());
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(values, (std::vector<std::string>{"set 0=0.3", "set 1=0.6"}));
  EXPECT_EQ(blocks, (std::vector<std::string>{"data 3:16", "data 4:8"}));
  EXPECT_EQ(calls.back(), "set 2=0");
  EXPECT_EQ(slot.GetPendingValueCount(), 0u);
  EXPECT_EQ(slot.GetPendingDataCount(), 0u);

  for (int i = 3; i < 5; ++i) {
    const PreCallRecord& call = PreRecord().mCalls[i];
    if (call.mId == Pre::kTable) {
      EXPECT_EQ(std::memcmp(call.mBytes, expectedTable.data(), Pre::kTableSize), 0);
    } else {
      EXPECT_EQ(std::memcmp(call.mBytes, expectedCurve.data(), Pre::kCurveSize), 0);
    }
  }
  // Now the enabled slot, it reads the block back from the pre-processor.
  std::array<uint8_t, Pre::kTableSize> readBack{};
  size = Pre::kTableSize;
  ASSERT_TRUE(slot.GetParameterData(kMain + Pre::kTable, readBack.data(), &size));
  EXPECT_EQ(readBack, expectedTable);

  // Enabling again with nothing kept sends only the frame.
  PreRecord().mNbCalls = 0;
  SwitchTo(1);
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"set 2=1", "set 2=0"}));
}

TEST_F(MultiPlugInHandlerTest, DataBlockLargerThanItsReservationIsRefused) {
  ReadySlots(2);
  MultiPlugInHandler& slot = Slot(1);
  std::array<uint8_t, 32> bytes{};
  struct Case {
    uint32_t id, size;
    std::string line;
  };
  const std::vector<Case> cases = {
      {kMain + Pre::kCurve, Pre::kCurveSize + 1,
       "Pre-processor data for param id 104 refused: 9 bytes, 8 bytes reserved"},
      {kMain + Pre::kDrive, 4, "Pre-processor data for param id 100 refused: 4 bytes, 0 bytes reserved"},
      {kMain + 7, 4, "Pre-processor data for param id 107 refused: 4 bytes, 0 bytes reserved"},
  };
  for (const Case& c : cases) {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    uint32_t size = c.size;
    EXPECT_FALSE(slot.SetParameterData(c.id, bytes.data(), &size)) << c.id;
    EXPECT_TRUE(log.Capture().Contains(c.line)) << c.line;
  }
  EXPECT_EQ(slot.GetPendingDataCount(), 0u);
  // A block of exactly the declared size is kept.
  uint32_t size = Pre::kCurveSize;
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kCurve, bytes.data(), &size));
  EXPECT_EQ(slot.GetPendingDataCount(), 1u);
}

TEST_F(MultiPlugInHandlerTest, ImmediateParametersReachThePreProcessorWhileDisabled) {
  ReadySlots(2);
  MultiPlugInHandler& slot = Slot(1);
  // A parameter sent during transitions replaces what was kept for its id.
  EXPECT_TRUE(slot.SetParameter(Descriptor(1, kMain + Pre::kDrive), 0.1f));
  EXPECT_TRUE(slot.SetParameter(Descriptor(1, kMain + Pre::kDrive, std::nullopt, true), 0.4f));
  // An immediate id does the same for packets and data blocks.
  EXPECT_FALSE(slot.SetParameterFromPacket({kMain + Pre::kCharacter, 0, 0.2f}));
  std::array<uint8_t, Pre::kTableSize> table{};
  uint32_t size = Pre::kTableSize;
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kTable, table.data(), &size));
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"set 0=0.4"}));
  EXPECT_EQ(slot.GetPendingValueCount(), 1u);
  EXPECT_EQ(slot.GetPendingDataCount(), 1u);

  slot.AddImmediatePreProcessorParameter(kMain + Pre::kCharacter);
  slot.AddImmediatePreProcessorParameter(kMain + Pre::kTable);
  EXPECT_FALSE(slot.SetParameterFromPacket({kMain + Pre::kCharacter, 0, 0.7f})); // not watched
  table.fill(0x5A);
  EXPECT_TRUE(slot.SetParameterData(kMain + Pre::kTable, table.data(), &size));
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"set 0=0.4", "set 1=0.7", "data 3:16"}));
  EXPECT_EQ(PreRecord().mCalls[2].mBytes[0], 0x5A);
  EXPECT_EQ(slot.GetPendingValueCount(), 0u);
  EXPECT_EQ(slot.GetPendingDataCount(), 0u);
  EXPECT_FALSE(slot.IsPreProcessorEnabled());

  PreRecord().mNbCalls = 0;
  SwitchTo(1);
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"set 2=1", "set 2=0"}));
}

// A slot initialised before the shared pre-processor cannot size its room: what it would keep
// is refused with a log line rather than allocated on the processing thread.
TEST_F(MultiPlugInHandlerTest, SlotInitialisedBeforeThePreProcessorKeepsNothing) {
  Open("WithPre");
  CreateSlots(2);
  {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    ASSERT_TRUE(Slot(1).Initialize(false));
    EXPECT_TRUE(log.Capture().Contains(
        "Engine of instrument 1: the pre-processor is not initialized, no room kept for its pending changes"));
  }
  ASSERT_TRUE(Slot(0).Initialize(false));
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_FALSE(Slot(1).SetParameter(Descriptor(1, kMain + Pre::kDrive), 0.5f));
  EXPECT_TRUE(log.Capture().Contains("Pre-processor value for param id 100 dropped: no room left for pending values"));
  EXPECT_EQ(Slot(1).GetPendingValueCount(), 0u);
  // Initialised again once the pre-processor is, it keeps changes.
  ASSERT_TRUE(Slot(1).Initialize(false));
  EXPECT_TRUE(Slot(1).SetParameter(Descriptor(1, kMain + Pre::kDrive), 0.5f));
  EXPECT_EQ(Slot(1).GetPendingValueCount(), 1u);
}

TEST_F(MultiPlugInHandlerTest, TerminateLeavesTheSharedPreProcessorToTheEnabledSlot) {
  struct Case {
    const char* name;
    int slot;
    bool mainTerminates, preTerminates, expected, preTerminateCalled;
  };
  const std::vector<Case> cases = {
      {"disabled slot", 1, true, true, false, false},
      {"enabled slot", 0, true, true, true, true},
      {"enabled slot, main refuses", 0, false, true, false, true},
      {"enabled slot, pre refuses", 0, true, false, false, true},
  };
  for (const Case& c : cases) {
    ReadySlots(2);
    mProbe->mTerminateResult = c.mainTerminates;
    PreRecord().mTerminateResult = c.preTerminates;
    const int32_t before = mProbe->mNbTerminate;
    EXPECT_EQ(Slot(c.slot).Terminate(), c.expected) << c.name;
    EXPECT_EQ(mProbe->mNbTerminate, before + 1) << c.name;
    EXPECT_EQ(Slot(c.slot).IsInitialized(), !c.mainTerminates) << c.name;
    EXPECT_EQ(PreCalls(), c.preTerminateCalled ? std::vector<std::string>{"terminate"} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(mSharedPre->IsInitialized(), !(c.preTerminateCalled && c.preTerminates)) << c.name;
    mProbe->mTerminateResult = PreRecord().mTerminateResult = true;
    TearDown();
  }
}

TEST_F(MultiPlugInHandlerTest, SetUpReachesThePreHandlerFirstAndOnlyFromTheEnabledSlot) {
  ReadySlots(2);
  const float rate = 48000.0f;
  ASSERT_TRUE(Slot(0).SetUpProcessing(&rate));
  ASSERT_EQ(PreCalls(), (std::vector<std::string>{"setup 48000"}));
  EXPECT_LT(PreRecord().mCalls[0].mSequence, mProbe->mSetUpSequence);

  // The result is the slot's own: a refusal of the pre handler does not count...
  PreRecord().mBlockSizeAnswer = 4096;
  EXPECT_TRUE(Slot(0).SetUpProcessing(&rate));
  EXPECT_EQ(mSharedPre->GetRebufferizer().GetEngineBlockSize(), 44u);
  // ...and its own refusal does, although the pre handler took the set-up.
  PreRecord().mBlockSizeAnswer = 64;
  mProbe->mBlockSizeAnswer = 4096;
  EXPECT_FALSE(Slot(0).SetUpProcessing(&rate));
  EXPECT_EQ(mSharedPre->GetRebufferizer().GetEngineBlockSize(), 64u);
  mProbe->mBlockSizeAnswer = 44;

  PreRecord().mNbCalls = 0;
  EXPECT_TRUE(Slot(1).SetUpProcessing(&rate));
  EXPECT_TRUE(PreCalls().empty());

  EXPECT_TRUE(Slot(0).SetFixedHostBlockSize(128u));
  EXPECT_EQ(mSharedPre->GetRebufferizer().GetFixedHostBlockSize(), std::optional<uint32_t>(128u));
  EXPECT_TRUE(Slot(1).SetFixedHostBlockSize(176u));
  EXPECT_EQ(Slot(1).GetRebufferizer().GetFixedHostBlockSize(), std::optional<uint32_t>(176u));
  EXPECT_EQ(mSharedPre->GetRebufferizer().GetFixedHostBlockSize(), std::optional<uint32_t>(128u));
}

TEST_F(MultiPlugInHandlerTest, PreProcessingAndResetOnlyFromTheEnabledSlot) {
  ReadySlots(2);
  for (auto& slot : mSlots)
    ASSERT_TRUE(slot->SetUpProcessing(&kRate));
  PreRecord().mNbCalls = 0;
  HostBlock block;
  EXPECT_FALSE(Slot(1).ProcessPreProcessor(block.Prepare(64)));
  EXPECT_TRUE(PreCalls().empty());
  ASSERT_TRUE(Slot(0).ProcessPreProcessor(block.Prepare(64)));
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"process 44"}));
  ASSERT_TRUE(Slot(0).Process(block.Prepare(64)));
  Rebufferizer& pre = mSharedPre->GetRebufferizer();
  EXPECT_EQ(pre.GetFillPosition(), 20);
  EXPECT_EQ(Slot(0).GetRebufferizer().GetFillPosition(), 20);

  Slot(1).ResetProcessRecords();
  EXPECT_EQ(pre.GetFillPosition(), 20);
  Slot(0).ResetProcessRecords();
  EXPECT_EQ(pre.GetFillPosition(), 0);
  EXPECT_EQ(Slot(0).GetRebufferizer().GetFillPosition(), 0);
}

TEST_F(MultiPlugInHandlerTest, PreHandlerRefusesIdsBelowItsOffset) {
  ReadySlots(2);
  PrePlugInHandler& pre = *mSharedPre;
  float value = 0.0f;
  EXPECT_FALSE(pre.GetParameter(kMain - 1, &value));
  EXPECT_TRUE(pre.GetParameter(kMain + Pre::kDrive, &value));
  std::array<uint8_t, Pre::kTableSize> bytes{};
  uint32_t size = Pre::kTableSize;
  EXPECT_FALSE(pre.SetParameterData(kMain - 1, bytes.data(), &size));
  EXPECT_FALSE(pre.GetParameterData(kMain - 1, bytes.data(), &size));
  EXPECT_TRUE(pre.SetParameterData(kMain + Pre::kTable, bytes.data(), &size));
  EXPECT_TRUE(pre.GetParameterData(kMain + Pre::kTable, bytes.data(), &size));
  EXPECT_FALSE(pre.IsPreProcessorParameter(kMain - 1));
  EXPECT_TRUE(pre.IsPreProcessorParameter(kMain));

  // Its own parameter slot: a main-bound parameter reaches it only through its shared index.
  EXPECT_TRUE(pre.SetParameter(Descriptor(1, kMain + Pre::kCharacter), 0.5f));
  EXPECT_TRUE(pre.SetParameter(Descriptor(2, 5, kMain + Pre::kDrive), 0.25f));
  EXPECT_FALSE(pre.SetParameter(Descriptor(2, 5), 0.25f));
  // Packets below the offset reach nothing but still answer the watched state.
  pre.AddWatchedParameter(kMain - 1);
  EXPECT_TRUE(pre.SetParameterFromPacket({kMain - 1, 0, 0.5f}));
  EXPECT_EQ(PreCalls(), (std::vector<std::string>{"data 3:16", "set 1=0.5", "set 0=0.25"}));
}

TEST_F(MultiPlugInHandlerTest, ValueCountsAndNamesOfThePreProcessor) {
  for (const bool continuousOnly : {false, true}) {
    Open("WithPre");
    PreRecord().mContinuousOnly = continuousOnly;
    CreateSlots(2);
    for (auto& slot : mSlots)
      ASSERT_TRUE(slot->Initialize(false));
    const std::vector<std::pair<uint32_t, uint32_t>> counts = {{kMain + Pre::kDrive, 0},
                                                               {kMain + Pre::kCharacter, 5},
                                                               {kMain + Pre::kPresetLoading, 2},
                                                               {kMain - 1, 0},
                                                               {kMain + 5, 0}};
    for (const auto& [id, count] : counts) {
      const uint32_t expected = continuousOnly ? 0 : count;
      EXPECT_EQ(mSharedPre->GetPreProcessorValueCount(id), expected) << id;
      EXPECT_EQ(Slot(1).GetPreProcessorValueCount(id), expected) << id; // disabled or not
    }
    EXPECT_EQ(mSharedPre->IsContinuousOnly(), continuousOnly);
    TearDown();
  }

  ReadySlots(2);
  EXPECT_EQ(mSharedPre->FindPreProcessorParamId("Curve"), std::optional<uint32_t>(kMain + Pre::kCurve));
  EXPECT_EQ(Slot(0).FindPreProcessorParamId("PresetLoading"), std::optional<uint32_t>(kMain + Pre::kPresetLoading));
  EXPECT_EQ(Slot(0).FindPreProcessorParamId("Gain"), std::nullopt); // the main processor's
  EXPECT_EQ(Slot(1).FindPreProcessorParamId("PresetLoading"), std::nullopt);
}

// Keeping changes and the flush run on the processing thread: they must not allocate.
TEST_F(MultiPlugInHandlerTest, KeepingAndFlushingAllocateNothing) {
  ReadySlots(3);
  const ParameterDescriptor drive = Descriptor(1, kMain + Pre::kDrive);
  std::array<uint8_t, Pre::kTableSize> table{};
  std::array<uint8_t, Pre::kCurveSize> curve{};
  int64_t allocations = 0;
  for (int round = 0; round < 3; ++round) {
    const int target = 1 + round % 2;
    MultiPlugInHandler& slot = Slot(target);
    PreRecord().mNbCalls = 0;
    ::Norvane::Test::AllocationScope scope;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(slot.SetParameter(drive, 0.05f * i));
      slot.SetParameterFromPacket({kMain + Pre::kCharacter, 0, 0.01f * i});
      slot.SetParameterFromPacket({kMain + Pre::kPresetLoading, 0, 0.0f});
      table.fill(static_cast<uint8_t>(i));
      uint32_t size = Pre::kTableSize;
      ASSERT_TRUE(slot.SetParameterData(kMain + Pre::kTable, table.data(), &size));
      size = Pre::kCurveSize;
      ASSERT_TRUE(slot.SetParameterData(kMain + Pre::kCurve, curve.data(), &size));
    }
    ASSERT_TRUE(slot.SetParameter(Descriptor(1, kMain + Pre::kDrive, std::nullopt, true), 0.9f));
    SwitchTo(target);
    allocations += scope.Count();
    EXPECT_EQ(PreCalls().size(), 1u + 1u + 2u + 2u + 1u) << round; // immediate, frame, values, blocks, frame
  }
  EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
