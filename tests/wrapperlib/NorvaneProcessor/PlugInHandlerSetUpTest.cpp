// Handler operations around processing: set-up and block sizes, the per-version process
// entries, host-record checks, parameter slots, output queues, activity timing and denormals.
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PerformanceRecorder.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kFtz = 0x8000;
constexpr unsigned kDaz = 0x0040;

class PlugInHandlerSetUpTest : public TestProcessorFixture {
protected:
  // Opens the library declaring `version` (through the probe) and initialises a handler.
  PlugInHandler& Initialized(uint32_t version, const std::string& variant = "V9") {
    Open(variant);
    mProbe->mConfig.mVersion = version;
    PlugInHandler& handler = CreateHandler();
    EXPECT_TRUE(handler.Initialize(false));
    return handler;
  }
  uint32_t ProcessorRecordBlockSize() const {
    return dynamic_cast<IProcessor_V6*>(mHandler->GetProcessor())->mInfo->mBlockSize;
  }
};

TEST_F(PlugInHandlerSetUpTest, Version12IsInitialisedButNeverProcesses) {
  Open("V12");
  mProbe->mBlockSizeAnswer = 0; // would fail a block-size query: none is made
  PlugInHandler& handler = CreateHandler();
  mProbe->mProcessV1Result = true; // a call of the version-1 entry would make Process succeed
  ASSERT_TRUE(handler.Initialize(false));
  EXPECT_EQ(handler.GetInfo().mVersion, 0u); // read as its first three fields only
  EXPECT_TRUE(handler.SetUpProcessing(&kRate));
  HostBlock block;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(handler.Process(block.Prepare(64)));
  EXPECT_EQ(mProbe->mNbBlocks, 0);
  EXPECT_EQ(mProbe->mNbProcessV1, 0);
}

TEST_F(PlugInHandlerSetUpTest, EngineBlockSizeIsCheckedBeforeItIsUsed) {
  struct Case {
    uint32_t answer;
    bool accepted;
    std::string line;
  };
  const std::vector<Case> cases = {
      {4095, true, "Changed rebufferized buffer size to 4095 samples"},
      {4096, false, "New buffer size (4096) is bigger than max allowed (4096)"},
      {100000, false, "New buffer size (100000) is bigger than max allowed (4096)"},
      {0, false, "New buffer size (0) is smaller than min allowed (1)"},
  };
  for (const Case& c : cases) {
    PlugInHandler& handler = Initialized(9);
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    mProbe->mBlockSizeAnswer = c.answer;
    EXPECT_EQ(handler.SetUpProcessing(&kRate), c.accepted) << c.answer;
    EXPECT_TRUE(log.Capture().Contains(c.line)) << c.line;
    const uint32_t inUse = c.accepted ? c.answer : 44;
    EXPECT_EQ(handler.GetRebufferizer().GetEngineBlockSize(), inUse);
    EXPECT_EQ(ProcessorRecordBlockSize(), inUse) << "a refused size must not reach the processor";
    EXPECT_EQ(handler.GetInfo().mBlockSize, inUse);
    EXPECT_EQ(mProbe->mNbSetUp, c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_TRUE(log.Capture().Contains("SetUpProcessing to audio engine, samplerate=44100"));
    }
    // Processing goes on with the size in use.
    HostBlock block;
    EXPECT_TRUE(handler.Process(block.Prepare(4095)));
    EXPECT_EQ(mProbe->mNbBlocks, static_cast<int32_t>(4095 / inUse));
    log.Finish();
    TearDown();
  }
}

// The processor finds the block size in use in its own description data when its set-up runs;
// versions 2 and 3 have none and keep their description.
TEST_F(PlugInHandlerSetUpTest, NewBlockSizeReachesTheDescriptionBeforeSetUp) {
  struct Case {
    uint32_t version;
    std::string variant;
    uint32_t seenBySetUp;
    uint32_t handlerInfo;
  };
  const std::vector<Case> cases = {
      {5, "V5", 64, 64}, {9, "V9", 64, 64}, {4, "V9", 64, 64}, {7, "V9", 64, 64}, {3, "V9", 44, 44}};
  for (const Case& c : cases) {
    PlugInHandler& handler = Initialized(c.version, c.variant);
    mProbe->mBlockSizeAnswer = 64;
    ASSERT_TRUE(handler.SetUpProcessing(&kRate)) << c.version;
    EXPECT_EQ(mProbe->mSetUpDescriptionBlockSize, c.seenBySetUp) << c.version;
    EXPECT_EQ(handler.GetInfo().mBlockSize, c.handlerInfo) << c.version;
    EXPECT_EQ(handler.GetRebufferizer().GetEngineBlockSize(), 64u) << c.version;
    EXPECT_EQ(mProbe->mSetUpSampleRate, kRate);
    TearDown();
  }
}

TEST_F(PlugInHandlerSetUpTest, SetUpBeforeInitialisationFails) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open();
  PlugInHandler& handler = CreateHandler();
  EXPECT_FALSE(handler.SetUpProcessing(&kRate));
  EXPECT_TRUE(log.Capture().Contains("PlugInHandler : audio engine not yet initialized"));
  HostBlock block;
  EXPECT_FALSE(handler.Process(block.Prepare(64)));
  ProcessorParamChange packet{0, 0, 0.5f};
  EXPECT_FALSE(handler.SetParameterFromPacket(packet));
  EXPECT_EQ(mProbe->mNbParamCalls, 0);
}

TEST_F(PlugInHandlerSetUpTest, FixedHostBlockSize) {
  PlugInHandler& handler = Ready();
  Rebufferizer& rebufferizer = handler.GetRebufferizer();
  EXPECT_TRUE(handler.SetFixedHostBlockSize(88u));
  EXPECT_EQ(rebufferizer.GetFixedHostBlockSize(), std::optional<uint32_t>(88u));
  EXPECT_FALSE(handler.SetFixedHostBlockSize(4096u));
  EXPECT_EQ(rebufferizer.GetFixedHostBlockSize(), std::nullopt); // the earlier size is gone too
  EXPECT_TRUE(handler.SetFixedHostBlockSize(4095u));
  EXPECT_EQ(rebufferizer.GetFixedHostBlockSize(), std::optional<uint32_t>(4095u));
  EXPECT_FALSE(handler.SetFixedHostBlockSize(0u));
  EXPECT_EQ(rebufferizer.GetFixedHostBlockSize(), std::nullopt);
  EXPECT_TRUE(handler.SetFixedHostBlockSize(std::nullopt));
}

// With a fixed host block size every host block must have it; others reach nothing.
TEST_F(PlugInHandlerSetUpTest, HostBlockOfAnotherSizeThanTheFixedOneIsRefused) {
  PlugInHandler& handler = Ready();
  ASSERT_TRUE(handler.SetFixedHostBlockSize(512u));
  HostBlock block;
  const char data[4] = {};
  const ProcessorDataChange change{1, 0, sizeof(data), data};
  {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    NorvaneProcessData& record = block.Prepare(256);
    record.mDataChanges = &change;
    record.mNbDataChanges = 1;
    EXPECT_FALSE(handler.Process(record));
    const std::vector<std::string> lines = log.Capture().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Standalone error: called setUpProcessing with a buffer size of 512, but called process "
                            "with a buffer size of 256."),
              std::string::npos)
        << lines[0];
  }
  EXPECT_EQ(mProbe->mNbBlocks, 0);
  EXPECT_EQ(mProbe->mNbDataChanges, 0);
  EXPECT_TRUE(handler.Process(block.Prepare(512)));
  EXPECT_GT(mProbe->mNbBlocks, 0);
}

TEST_F(PlugInHandlerSetUpTest, HostRecordMustFitTheChannelLayout) {
  struct Case {
    int32_t inputs, outputs, auxOutputs;
    std::string printed;
  };
  const std::vector<Case> cases = {{3, 2, 0, "Data input (3) bigger than rebufferizer init (2)\n"},
                                   {2, 3, 0, "Data output (3) bigger than rebufferizer init (2)\n"},
                                   {2, 2, 1, "Data feedback (1) not equal to rebufferizer init (0)\n"}};
  PlugInHandler& handler = Ready();
  for (const Case& c : cases) {
    HostBlock block(c.inputs, c.outputs);
    std::vector<float> aux(64);
    float* auxPointer = aux.data();
    NorvaneProcessData& record = block.Prepare(64);
    record.mAuxOutputs = &auxPointer;
    record.mNbAuxOutputs = c.auxOutputs;
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    EXPECT_FALSE(handler.Process(record));
    // Printed on the standard output after the logger's own set-up lines, not logged.
    const std::string printed = log.Finish();
    EXPECT_TRUE(printed.ends_with(c.printed)) << printed;
    EXPECT_FALSE(log.Capture().Contains(c.printed.substr(0, 10)));
  }
  EXPECT_EQ(mProbe->mNbBlocks, 0);
  // Fewer channels than the processor has are fine.
  HostBlock mono(1, 1);
  EXPECT_TRUE(handler.Process(mono.Prepare(64)));
}

TEST_F(PlugInHandlerSetUpTest, EachVersionRunsItsOwnProcessEntry) {
  const std::vector<std::pair<uint32_t, int32_t>> cases = {{2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 6},
                                                           {7, 6}, {8, 8}, {9, 8}};
  for (const auto& [version, entry] : cases) {
    PlugInHandler& handler = Initialized(version, version == 5 ? "V5" : "V9");
    ASSERT_TRUE(handler.SetUpProcessing(&kRate));
    HostBlock block;
    NorvaneProcessData& record = block.Prepare(44);
    record.mOldTransport.mTempo = 90.0f; // the transport below version 3
    record.mTempo = 140.0f;
    ASSERT_TRUE(handler.Process(record)) << version;
    ASSERT_EQ(mProbe->mNbBlocks, 1) << version;
    EXPECT_EQ(mProbe->mBlocks[0].mEntry, entry) << version;
    EXPECT_EQ(mProbe->mBlocks[0].mTempo, version >= 3 ? 140.0f : 90.0f) << version;
    TearDown();
  }
}

// Slot 17 reports whether the id triggers a transition, whatever the processor answered.
TEST_F(PlugInHandlerSetUpTest, PacketSlotReportsWatchedIds) {
  PlugInHandler& handler = Ready();
  handler.AddWatchedParameter(1);
  mProbe->mAcceptParameters = false;
  EXPECT_TRUE(handler.SetParameterFromPacket({1, 0, 0.25f}));
  EXPECT_FALSE(handler.SetParameterFromPacket({2, 0, 0.25f}));
  ASSERT_EQ(mProbe->mNbParamCalls, 2);
  EXPECT_EQ(mProbe->mParamCalls[0].mId, 1u);
  EXPECT_EQ(mProbe->mParamCalls[0].mValue, 0.25f);
  EXPECT_TRUE(handler.IsWatched(1));
  EXPECT_FALSE(handler.IsWatched(2));

  handler.SetParameterProperty(7, 1);
  handler.SetParameterProperty(7, 3);
  EXPECT_EQ(handler.GetParameterPropertyMap().at(7), 3u);
}

TEST_F(PlugInHandlerSetUpTest, ParameterSlotsReachTheProcessor) {
  PlugInHandler& handler = Ready();
  ParameterDescriptor descriptor;
  descriptor.mProcessorParamIndex = 2;
  EXPECT_TRUE(handler.SetParameter(descriptor, 0.6f));
  float value = 0.0f;
  EXPECT_TRUE(handler.GetParameter(2, &value));
  EXPECT_EQ(value, 0.6f);
  uint32_t size = 4;
  EXPECT_TRUE(handler.SetParameterData(3, "abcd", &size));
  EXPECT_EQ(mProbe->mLastDataId, 3u);
  descriptor.mProcessorParamIndex = 9; // no such parameter: the processor's refusal is passed on
  EXPECT_FALSE(handler.SetParameter(descriptor, 0.6f));
}

class RecordingRecorder : public IPerformanceRecorder {
public:
  void RecordValue(const std::string& name, float value, const std::string& unit) override {
    mRecords.push_back(name + "=" + std::to_string(static_cast<int>(value)) + unit);
  }
  std::vector<std::string> mRecords;
};

TEST_F(PlugInHandlerSetUpTest, AsyncLoadDurationIsLoggedOncePerLoad) {
  Open();
  RecordingRecorder recorder;
  mHandler = std::make_unique<PlugInHandler>("Engine", 0, mFactories.mProcessorFactory.get(), &recorder);
  PlugInHandler& handler = *mHandler;
  ASSERT_TRUE(handler.Initialize(false));
  int64_t now = 5'000'000'000;
  handler.SetClock([&now] { return now; });

  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  // (activity, time advanced before the poll in ms)
  const std::vector<std::pair<bool, int64_t>> polls = {{false, 0}, {true, 10}, {true, 100}, {false, 150},
                                                       {false, 10}, {true, 5},  {false, 42}};
  std::vector<bool> answers;
  for (const auto& [active, advance] : polls) {
    now += advance * 1'000'000;
    mProbe->mHasActivity = active;
    answers.push_back(handler.PollResourceActivity());
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true, false, false, true, false}));
  std::vector<std::string> durations;
  for (const std::string& line : log.Capture().Lines())
    if (line.find("async load duration") != std::string::npos)
      durations.push_back(line.substr(line.find("Engine: ")));
  EXPECT_EQ(durations, (std::vector<std::string>{"Engine: async load duration: 250 ms.\n",
                                                 "Engine: async load duration: 42 ms.\n"}));
  EXPECT_EQ(recorder.mRecords,
            (std::vector<std::string>{"Engine: async load duration=250ms", "Engine: async load duration=42ms"}));
}

TEST_F(PlugInHandlerSetUpTest, ActivityIsNotPolledBelowVersion7) {
  PlugInHandler& handler = Initialized(6);
  mProbe->mHasActivity = true;
  EXPECT_FALSE(handler.PollResourceActivity());
}

TEST_F(PlugInHandlerSetUpTest, OutputValueQueueOverflowIsReported) {
  for (const int32_t packets : {4096, 4097}) {
    PlugInHandler& handler = Ready();
    mProbe->mValuePacketsPerBlock = packets;
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    HostBlock block;
    ASSERT_TRUE(handler.Process(block.Prepare(44)));
    int lines = 0;
    for (const std::string& line : log.Capture().Lines())
      lines += line.find("Failed to push parameters from engine, queue is full. 1 packets lost.") != std::string::npos;
    EXPECT_EQ(lines, packets == 4097 ? 1 : 0) << packets;
    // The next host block delivers what was kept.
    ASSERT_TRUE(handler.Process(block.Prepare(44)));
    EXPECT_EQ(block.mData.mNbOutValues, 4096);
    log.Finish();
    TearDown();
  }
}

// Output MIDI is asked for only when the processor declares no MIDI input port.
TEST_F(PlugInHandlerSetUpTest, OutputMidiIsCollectedUpToTheQueueSize) {
  {
    PlugInHandler& handler = Ready();
    mProbe->mOutputMidiPerHostBlock = 1030;
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    HostBlock block;
    ASSERT_TRUE(handler.Process(block.Prepare(64)));
    EXPECT_EQ(block.mData.mNbOutEvents, 1024);
    EXPECT_EQ(block.mOutEvents[1023].mData1, 1023 & 0x7F);
    EXPECT_TRUE(log.Capture().Contains("Failed to push Midi Output from engine, queue is full. 6 packets lost."));
    log.Finish();
    TearDown();
  }
  Open();
  mProbe->mConfig.mNbMidiInputPorts = 1;
  mProbe->mOutputMidiPerHostBlock = 3;
  PlugInHandler& handler = CreateHandler();
  ASSERT_TRUE(handler.Initialize(false));
  ASSERT_TRUE(handler.SetUpProcessing(&kRate));
  HostBlock block;
  ASSERT_TRUE(handler.Process(block.Prepare(64)));
  EXPECT_EQ(mProbe->mNbOutputMidiQueries, 0);
  EXPECT_EQ(block.mData.mNbOutEvents, 0);
}

// Denormals are flushed inside each engine block, and the caller's own setting is back after.
TEST_F(PlugInHandlerSetUpTest, CallersDenormalSettingSurvivesProcess) {
  PlugInHandler& handler = Ready();
  const unsigned saved = _mm_getcsr();
  for (const unsigned callerBits : {0u, kFtz, kFtz | kDaz}) {
    _mm_setcsr((saved & ~(kFtz | kDaz)) | callerBits);
    HostBlock block;
    const int32_t before = mProbe->mNbBlocks;
    const bool processed = handler.Process(block.Prepare(100));
    const unsigned after = _mm_getcsr() & (kFtz | kDaz);
    _mm_setcsr(saved);
    ASSERT_TRUE(processed);
    EXPECT_EQ(after, callerBits);
    ASSERT_GT(mProbe->mNbBlocks, before);
    for (int32_t b = before; b < mProbe->mNbBlocks; ++b)
      EXPECT_EQ(mProbe->mBlocks[b].mCsr & (kFtz | kDaz), kFtz | kDaz) << b;
  }
}

TEST_F(PlugInHandlerSetUpTest, ProcessAllocatesNothingWithEveryKindOfTraffic) {
  PlugInHandler& handler = Ready();
  mProbe->mValuePacketsPerBlock = 3;
  mProbe->mOutputMidiPerHostBlock = 5;
  mProbe->mOutputDataPackets = 2;
  HostBlock block;
  int64_t allocations = 0;
  for (int i = 0; i < 50; ++i) {
    const int32_t frames = i % 2 ? 17 : 300;
    block.mMidi = {{0x90, 60, 100, 0, 3, 3}, {0x80, 60, 0, 0, frames - 1, 3}};
    block.mParams = {{0, 0, 0.1f * (i % 10)}, {0, frames - 1, 0.5f}, {1, 2, 0.25f}};
    NorvaneProcessData& record = block.Prepare(frames);
    ::Norvane::Test::AllocationScope scope;
    ASSERT_TRUE(handler.Process(record));
    ASSERT_FALSE(handler.SetParameterFromPacket({2, 0, 0.3f}));
    handler.PollResourceActivity();
    allocations += scope.Count();
  }
  EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
