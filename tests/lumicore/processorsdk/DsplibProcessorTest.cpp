// The adapter between the processor interface and an engine, over a probe engine that records
// what reaches it.
#include "processor/DsplibProcessor.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvane::NorvaneMIDIPacket;
using Norvane::NorvaneProcessData;
using Norvane::OutputDataPacket;
using Norvane::OutputValuePacket;
using Norvane::ProcessorParamInfo;
namespace dsp = Norvane::dsp;

struct ProbeEngine {
  static constexpr uint32_t kParameterCount = 3;
  struct Data {
    uint64_t mSize;
    const void* mData;
  };

  void Prepare(float rate, uint32_t block) {
    mRate = rate;
    mBlock = block;
    ++mNbPrepare;
  }
  void ClearState() { ++mNbClear; }
  bool SetParameter(uint32_t id, float value) {
    mValues[id] = value;
    return true;
  }
  float GetParameter(uint32_t id) { return mValues[id]; }
  void GetParameterName(uint32_t id, dsp::ParamNameWriter& writer) {
    if (id == 0)
      writer.Append(std::string_view("Gain"));
    else if (id == 1)
      writer.Append(mLongName);
  }
  bool UpdateParameters(dsp::ProcessContext&) { return true; }
  bool Process(dsp::ProcessContext& context) {
    ++mNbProcess;
    mLastContext = context;
    mAuxSum = 0;
    for (uint32_t c = 0; c < context.mNbAuxInputs; ++c)
      for (uint32_t i = 0; i < context.mNbFrames; ++i)
        mAuxSum += std::fabs(context.mAuxInputs[c][i]);
    mMidiSeen = context.mMidiIn->mCount;
    for (uint32_t i = 0; i < context.mNbFrames; ++i)
      context.mOutputs[0][i] = context.mOutputs[1][i] = 0.5f;
    dsp::EngineEvent echo;
    echo.mKind = 1;
    echo.mStatus = 0x90;
    echo.mData1 = 60;
    echo.mData2 = 1;
    context.mMidiOut->Push(echo);
    echo.mKind = 3; // not a short message: never reaches the host
    context.mMidiOut->Push(echo);
    return true;
  }
  void SetParametersChanged(bool) {}
  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) {
    if (id != 2)
      return false;
    mPath.assign(static_cast<const char*>(data), *size);
    return true;
  }
  Data GetParameterData(uint32_t id) { return id == 2 ? Data{mPath.size(), mPath.data()} : Data{0, nullptr}; }
  void GetToolTipText(uint32_t id, uint32_t size, char* text) {
    mToolTipId = id;
    if (size)
      text[0] = '\0';
  }
  uint32_t GetAdditionalLatency() { return 0; }
  const OutputDataPacket* DrainDataPackets(uint32_t& count) {
    count = mNbPackets;
    mNbPackets = 0;
    return count ? &mPacket : nullptr;
  }
  const OutputValuePacket* DrainValuePackets(uint32_t& count) {
    count = 0;
    return nullptr;
  }
  bool HasResourceActivity() { return false; }
  void ServiceResources() {}

  uint32_t mNbInputs = 0;
  uint32_t mNbOutputs = 2;
  bool mFirstBlock = true;
  float mValues[kParameterCount] = {0.25f, -1.f, NAN};
  float mRate = 0;
  uint32_t mBlock = 0;
  int mNbPrepare = 0, mNbClear = 0, mNbProcess = 0;
  uint32_t mMidiSeen = 0;
  double mAuxSum = 0;
  dsp::ProcessContext mLastContext;
  std::string mLongName = "Short";
  std::string mPath;
  uint32_t mToolTipId = 9999;
  OutputDataPacket mPacket{7, 0, 8, nullptr};
  uint32_t mNbPackets = 0;
};

using Adapter = Norvane::Processor::DsplibProcessor<ProbeEngine, 1>;

// The probe with two MIDI output ports: note n goes to port 0, note n + 1 and a long message
// (kind 3, never forwarded) to port 1, n counting blocks.
struct TwoPortEngine : ProbeEngine {
  static constexpr uint32_t kMidiOutputPortCount = 2;
  bool Process(dsp::ProcessContext& context) {
    ProbeEngine::Process(context);
    if (context.mNbMidiOutPorts != 2)
      return true;
    dsp::EngineEvent event;
    event.mKind = 1;
    event.mStatus = 0x91;
    event.mData1 = static_cast<uint8_t>(mNbProcess);
    context.mMidiOutPorts[0].Push(event);
    event.mData1 = static_cast<uint8_t>(mNbProcess + 1);
    context.mMidiOutPorts[1].Push(event);
    event.mKind = 3;
    context.mMidiOutPorts[1].Push(event);
    return true;
  }
};

struct Deleter {
  void operator()(Norvane::IProcessor* p) const { delete p; } // through the interface, as a host does
};

class DsplibProcessorTest : public ::testing::Test {
protected:
  struct Handler : Norvane::IProcessorHandler {
    void Log(const char* text, int32_t level) override { mLines.push_back(std::to_string(level) + ":" + text); }
    void DumpData(const void*, uint64_t) override {}
    std::vector<std::string> mLines;
  };

  DsplibProcessorTest() : mProcessor(Adapter::Create()), mEngine(mProcessor->GetEngine()) {
    mProcessor->Initialize(&mHandler, nullptr, 0);
    for (auto& channel : mOut)
      channel.assign(400, 7.f);
    for (auto& channel : mAux)
      channel.assign(400, 0.f);
  }

  bool SetUp48k() {
    const float setup[4] = {48000.f, 0, 0, 0};
    return mProcessor->SetUpProcessing(setup);
  }

  NorvaneProcessData Record(int32_t frames, int32_t nbOutputs = 2) {
    NorvaneProcessData data{};
    for (size_t c = 0; c < 2; ++c)
      mOutPtrs[c] = mOut[c].data();
    data.mOutputs = mOutPtrs;
    data.mNbOutputs = nbOutputs;
    data.mNbFrames = frames;
    return data;
  }

  Handler mHandler;
  std::unique_ptr<Adapter, Deleter> mProcessor;
  ProbeEngine& mEngine;
  std::vector<float> mOut[2];
  std::vector<float> mAux[2];
  float* mOutPtrs[2] = {};
};

TEST_F(DsplibProcessorTest, BlockSizeIsAQuarterMillisecondInStepsOfFour) {
  const struct {
    float mRate;
    uint32_t mBlock;
  } cases[] = {{22050.f, 44}, {44100.f, 44}, {48000.f, 48}, {96000.f, 96}, {192000.f, 192}, {500000.f, 384}, {NAN, 44}};
  for (const auto& c : cases)
    EXPECT_EQ(mProcessor->GetBlockSize(c.mRate), c.mBlock) << c.mRate;
  EXPECT_EQ(mProcessor->GetParameterCount(), 5u);
  EXPECT_EQ(mProcessor->GetInfoRecord()->mVersion, 9u);
  EXPECT_EQ(mProcessor->GetInfoRecord()->mNbAuxInputChannels, 2u);
}

TEST_F(DsplibProcessorTest, SetUpClampsTheRateAndRefusesNonsense) {
  for (float bad : {NAN, 0.f, -48000.f, INFINITY}) {
    const float setup[4] = {bad, 0, 0, 0};
    EXPECT_FALSE(mProcessor->SetUpProcessing(setup)) << bad;
  }
  EXPECT_EQ(mEngine.mNbPrepare, 0);
  const float low[4] = {22050.f, 0, 0, 0};
  EXPECT_TRUE(mProcessor->SetUpProcessing(low));
  EXPECT_EQ(mEngine.mRate, 44100.f);
  EXPECT_EQ(mEngine.mBlock, 44u);
  EXPECT_TRUE(mProcessor->Terminate());
  EXPECT_EQ(mEngine.mNbClear, 1);
}

TEST_F(DsplibProcessorTest, ProcessGuardsTheEngineAgainstRecordsItCannotTake) {
  NorvaneProcessData before = Record(48);
  EXPECT_TRUE(mProcessor->Process(&before)) << "before set-up: silence, and true";
  EXPECT_EQ(mOut[0][0], 0.f);
  EXPECT_EQ(mEngine.mNbProcess, 0);

  ASSERT_TRUE(SetUp48k());
  const struct {
    const char* mCase;
    int32_t mFrames;
    int32_t mNbOutputs;
  } cases[] = {{"one output", 48, 1}, {"more frames than prepared", 96, 2}, {"not a multiple of 4", 46, 2},
               {"no frames", 0, 2}, {"negative frames", -4, 2}};
  for (const auto& c : cases) {
    mOut[0].assign(400, 7.f);
    NorvaneProcessData data = Record(c.mFrames, c.mNbOutputs);
    EXPECT_FALSE(mProcessor->Process(&data)) << c.mCase;
    const size_t zeroed = c.mFrames > 0 ? static_cast<size_t>(c.mFrames) : 0;
    for (size_t i = 0; i < 400; ++i)
      ASSERT_EQ(mOut[0][i], i < zeroed ? 0.f : 7.f) << c.mCase << " at " << i;
  }
  EXPECT_EQ(mEngine.mNbProcess, 0);

  NorvaneProcessData nullOutput = Record(48);
  mOutPtrs[1] = nullptr;
  EXPECT_FALSE(mProcessor->Process(&nullOutput));
  EXPECT_EQ(mEngine.mNbProcess, 0);
}

TEST_F(DsplibProcessorTest, BlockRunsWithSideChainSilenceOfItsOwnAndConvertsMidiOut) {
  ASSERT_TRUE(SetUp48k());
  mAux[0].assign(400, 0.5f);
  float* auxPtrs[2] = {mAux[0].data(), nullptr};
  const struct {
    const char* mCase;
    float** mAux;
    int32_t mNbAux;
    double mSum;
  } cases[] = {{"no array", nullptr, 2, 0.0}, {"count 0", auxPtrs, 0, 0.0}, {"null second", auxPtrs, 2, 24.0}};
  for (const auto& c : cases) {
    mProcessor->BeginEvents();
    NorvaneProcessData data = Record(48);
    data.mAuxInputs = c.mAux;
    data.mNbAuxInputs = c.mNbAux;
    ASSERT_TRUE(mProcessor->Process(&data)) << c.mCase;
    EXPECT_EQ(mEngine.mLastContext.mNbAuxInputs, 2u) << c.mCase;
    EXPECT_EQ(mEngine.mAuxSum, c.mSum) << c.mCase;
    EXPECT_EQ(mOut[1][47], 0.5f);
    ASSERT_EQ(data.mNbOutEvents, 1) << c.mCase;
    EXPECT_EQ(data.mOutEvents[0].mStatus, 0x90);
    EXPECT_EQ(data.mOutEvents[0].mSize, 3u);
  }
  EXPECT_FALSE(mEngine.mFirstBlock);
}

TEST_F(DsplibProcessorTest, MidiQueueHolds256EventsPerBlock) {
  ASSERT_TRUE(SetUp48k());
  NorvaneMIDIPacket packet{};
  packet.mStatus = 0x90;
  packet.mSampleOffset = 17;
  for (int i = 0; i < 257; ++i)
    EXPECT_TRUE(mProcessor->PushMidiEvent(&packet));
  NorvaneProcessData data = Record(48);
  ::Norvane::Test::AllocationScope scope;
  mProcessor->Process(&data);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(mEngine.mMidiSeen, 256u);
  EXPECT_EQ(mEngine.mLastContext.mMidiIn->mEvents[0].mSampleOffset, 0);
  mProcessor->BeginEvents();
  mProcessor->Process(&data);
  EXPECT_EQ(mEngine.mMidiSeen, 0u);
}

// Each MIDI output port gets its own list and its own block of packets; the engine's main
// output stays on the record's main list, and every list starts empty with the next events.
TEST(DsplibProcessorPorts, EachOutputPortCarriesItsOwnEvents) {
  using TwoPortAdapter = Norvane::Processor::DsplibProcessor<TwoPortEngine, 1>;
  std::unique_ptr<TwoPortAdapter, Deleter> processor(TwoPortAdapter::Create());
  ASSERT_TRUE(processor);
  EXPECT_EQ(processor->GetInfoRecord()->mNbMidiOutputPorts, 2u);
  const std::unique_ptr<Adapter, Deleter> plain(Adapter::Create());
  EXPECT_EQ(plain->GetInfoRecord()->mNbMidiOutputPorts, 0u);
  processor->Initialize(nullptr, nullptr, 0);
  const float setup[4] = {48000.f, 0, 0, 0};
  ASSERT_TRUE(processor->SetUpProcessing(setup));

  std::vector<float> out[2] = {std::vector<float>(48), std::vector<float>(48)};
  float* outPtrs[2] = {out[0].data(), out[1].data()};
  Norvane::MidiOutPortList lists[2] = {{-1, 0, nullptr}, {-1, 0, nullptr}};
  Norvane::MidiOutPortList* ports[2] = {&lists[0], &lists[1]};
  auto run = [&](int32_t nbPorts) {
    processor->BeginEvents();
    NorvaneProcessData data{};
    data.mOutputs = outPtrs;
    data.mNbOutputs = 2;
    data.mNbFrames = 48;
    data.mMidiOutPorts = ports;
    data.mNbMidiOutPorts = nbPorts;
    ::Norvane::Test::AllocationScope scope;
    EXPECT_TRUE(processor->Process(&data));
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_EQ(data.mNbOutEvents, 1);
    return data;
  };
  for (uint8_t block = 1; block <= 2; ++block) {
    run(2);
    ASSERT_EQ(lists[0].mNbEvents, 1) << int(block);
    ASSERT_EQ(lists[1].mNbEvents, 1) << int(block);
    EXPECT_EQ(lists[0].mEvents[0].mStatus, 0x91);
    EXPECT_EQ(lists[0].mEvents[0].mData1, block);
    EXPECT_EQ(lists[0].mEvents[0].mSize, 3u);
    EXPECT_EQ(lists[1].mEvents[0].mData1, block + 1);
    EXPECT_NE(lists[0].mEvents, lists[1].mEvents);
  }
  // A host asking for one port gets only that one filled.
  lists[1] = {-1, 0, nullptr};
  run(1);
  EXPECT_EQ(lists[0].mNbEvents, 1);
  EXPECT_EQ(lists[1].mNbEvents, -1);
}

TEST_F(DsplibProcessorTest, ToolTipsComeBeforeEnginePacketsAndIgnoreNonIds) {
  const OutputDataPacket* packets = nullptr;
  int32_t count = -1;
  for (float notAnId : {5.f, 1000.f, -1.f, NAN}) {
    EXPECT_TRUE(mProcessor->SetParameter(3, notAnId));
    EXPECT_FALSE(mProcessor->GetOutputDataPackets(&packets, &count)) << notAnId;
  }
  mEngine.mNbPackets = 1;
  EXPECT_TRUE(mProcessor->SetParameter(3, 2.f));
  EXPECT_EQ(mEngine.mToolTipId, 2u);
  ASSERT_TRUE(mProcessor->GetOutputDataPackets(&packets, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(packets[0].mId, 4);
  EXPECT_EQ(packets[0].mSize, 256u);
  EXPECT_STREQ(static_cast<const char*>(packets[0].mData), "");
  ASSERT_TRUE(mProcessor->GetOutputDataPackets(&packets, &count));
  EXPECT_EQ(packets[0].mId, 7) << "the engine's packet follows on the next call";
  EXPECT_FALSE(mProcessor->GetOutputDataPackets(&packets, &count));
  EXPECT_EQ(packets, nullptr);
}

TEST_F(DsplibProcessorTest, ParameterReadsNamesAndData) {
  float value = 3.f;
  EXPECT_TRUE(mProcessor->GetParameter(0, &value));
  EXPECT_EQ(value, 0.25f);
  EXPECT_FALSE(mProcessor->GetParameter(1, &value)) << "-1 reads as a failure";
  EXPECT_FALSE(mProcessor->GetParameter(2, &value)) << "NaN reads as a failure";
  value = 0.75f;
  EXPECT_TRUE(mProcessor->GetParameter(3, &value));
  EXPECT_TRUE(mProcessor->GetParameter(99, &value));
  EXPECT_EQ(value, 0.75f);
  EXPECT_FALSE(mProcessor->SetParameter(4, 0.5f));

  ProcessorParamInfo info{};
  uint32_t id = 0;
  EXPECT_FALSE(mProcessor->GetParameterInfoByIndex(5, &id, &info));
  ASSERT_TRUE(mProcessor->GetParameterInfoByIndex(4, &id, &info));
  EXPECT_STREQ(info.mName, "ToolTipText");
  EXPECT_EQ(info.mDataSize, 256u);
  EXPECT_FALSE(mProcessor->GetParameterInfo(2, &info)) << "a parameter without a name";

  // Names of 255 characters fit, 256 are reported with the total and the cut name.
  mEngine.mLongName = std::string(255, 'a');
  info = {};
  EXPECT_TRUE(mProcessor->GetParameterInfo(1, &info));
  mEngine.mLongName = std::string(256, 'b');
  info = {};
  EXPECT_FALSE(mProcessor->GetParameterInfo(1, &info));
  ASSERT_EQ(mHandler.mLines.size(), 1u);
  EXPECT_EQ(mHandler.mLines[0], "2:Param name too long: (257 chars instead of 256) : " + std::string(255, 'b'));

  char buffer[64];
  uint32_t size = sizeof(buffer);
  EXPECT_FALSE(mProcessor->GetParameterData(2, buffer, &size));
  EXPECT_EQ(size, 0u);
  uint32_t pathSize = 9;
  ASSERT_TRUE(mProcessor->SetParameterData(2, "/a/b.wav\0", &pathSize));
  info = {};
  size = 4;
  EXPECT_FALSE(mProcessor->GetParameterData(2, buffer, &size)) << "too small a buffer";
  EXPECT_EQ(size, 9u);
  size = sizeof(buffer);
  ASSERT_TRUE(mProcessor->GetParameterData(2, buffer, &size));
  EXPECT_STREQ(buffer, "/a/b.wav");
  EXPECT_TRUE(mProcessor->SetParameterData(4, buffer, &size));
  EXPECT_FALSE(mProcessor->SetParameterData(3, buffer, &size));
}

} // namespace
