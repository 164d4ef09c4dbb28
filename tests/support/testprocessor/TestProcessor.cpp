// A stand-in for the DSP library for the processor host's tests: two inputs echoed to two
// outputs, engine block 44, four parameters, and a probe that records what it receives and
// every processor object it makes (with an initialisation delay and a destructor that can be
// held or slowed down).
// Variants by compile definition:
//   TEST_PROCESSOR_VERSION=<n>   the interface version it declares (9 otherwise)
//   TEST_PROCESSOR_WITH_PRE      100 parameters, and a pre-processor behind GetPreProcessorFactory
//   TEST_PROCESSOR_DUPLICATE_NAMES, TEST_PROCESSOR_DUPLICATE_IDS
//   TEST_PROCESSOR_NO_EXPORT     no GetProcessorFactory
//   TEST_PROCESSOR_NULL_FACTORY  GetProcessorFactory answers null
//   TEST_PROCESSOR_PER_INSTANCE  four inputs; each instance writes its own "Gain" value to both
//                                outputs and records its inputs and thread (mPerInstance)
#include "processorsdk/IProcessor.h"
#include "tests/support/testprocessor/TestProcessorProbe.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <new>

#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

#ifndef TEST_PROCESSOR_VERSION
#define TEST_PROCESSOR_VERSION 9
#endif

namespace {

using namespace Norvane;
using Test::TestProcessorProbe;

// Static storage: the probe is far too large for a stack.
struct ProbeHolder {
  ProbeHolder() {
    mProbe.mDefaults.mVersion = TEST_PROCESSOR_VERSION;
    mProbe.mConfig = mProbe.mDefaults;
  }
  TestProcessorProbe mProbe;
} gHolder;
TestProcessorProbe& gProbe = gHolder.mProbe;

#ifdef TEST_PROCESSOR_WITH_PRE
constexpr uint32_t kMainParameterCount = TestProcessorProbe::kWithPreParameterCount;
#elif defined(TEST_PROCESSOR_BINDING)
constexpr uint32_t kMainParameterCount = TestProcessorProbe::kParameterCount + 1;
#else
constexpr uint32_t kMainParameterCount = TestProcessorProbe::kParameterCount;
#endif
static_assert(kMainParameterCount <= TestProcessorProbe::kMaxParameterCount);

// The first four parameters; any further ones are continuous and named "Param<id>".
constexpr const char* kNames[TestProcessorProbe::kParameterCount] = {"Gain", "Mode", "Mix", "Shape"};
// Value counts the processor declares: continuous, four values, continuous, three values.
constexpr uint32_t kValueCounts[TestProcessorProbe::kParameterCount] = {0, 4, 0, 3};

Info_V6* NewRecord() {
  auto* info = new Info_V6();
  info->mVersion = gProbe.mConfig.mVersion;
  info->mMinSampleRate = gProbe.mConfig.mMinSampleRate;
  info->mMaxSampleRate = gProbe.mConfig.mMaxSampleRate;
  return info;
}

// The calling thread's name, for the destructor records.
struct ThreadName {
  ThreadName() { pthread_getname_np(pthread_self(), mText, sizeof(mText)); }
  char mText[16] = {};
};

#ifdef TEST_PROCESSOR_PER_INSTANCE
constexpr uint32_t kInputChannels = 4;
#else
constexpr uint32_t kInputChannels = 2;
#endif

ProcessorLayout Layout() {
  return {2, kInputChannels, 0, 44, 0, gProbe.mConfig.mNbMidiInputPorts, gProbe.mConfig.mNbMidiOutputPorts};
}

class TestProcessor : public IProcessor_V9 {
public:
  TestProcessor()
      : IProcessor_V9(NewRecord(), Layout()),
        mInstance(gProbe.mInstances.Register(static_cast<IProcessor*>(this), false)) {}
  ~TestProcessor() override { gProbe.mInstances.Destroy(mInstance, ThreadName().mText); }
  TestProcessor(const TestProcessor&) = delete;
  TestProcessor& operator=(const TestProcessor&) = delete;

  bool Initialize(IProcessorHandler* handler, void* hostContext, uint32_t idBase) override {
    gProbe.mInstances.DelayInitialize();
    gProbe.mInitializeIdBase = idBase;
    gProbe.mInitializeContext = hostContext;
    return IProcessor_V6::Initialize(handler, hostContext, idBase) && gProbe.mInitializeResult;
  }
  bool Terminate() override {
    ++gProbe.mNbTerminate;
    return gProbe.mTerminateResult;
  }
  uint32_t GetParameterCount() override { return kMainParameterCount; }

  bool GetParameterInfo(uint32_t id, ProcessorParamInfo* info) override {
    if (id >= kMainParameterCount)
      return false;
    if (id >= TestProcessorProbe::kParameterCount) {
#if defined(TEST_PROCESSOR_WITH_PRE) || defined(TEST_PROCESSOR_BINDING)
      // The engine's loading state, raised by the host around a full send of the values.
      if (id == TestProcessorProbe::kParameterCount) {
        std::snprintf(info->mName, sizeof(info->mName), "PresetLoading");
        return true;
      }
#endif
      std::snprintf(info->mName, sizeof(info->mName), "Param%u", id);
      return true;
    }
    const char* name = kNames[id];
#ifdef TEST_PROCESSOR_DUPLICATE_NAMES
    if (id == 3)
      name = kNames[0];
#endif
    std::snprintf(info->mName, sizeof(info->mName), "%s", name);
    info->mScalingKind = kValueCounts[id];
    return true;
  }
#ifdef TEST_PROCESSOR_DUPLICATE_IDS
  bool GetParameterInfoByIndex(uint32_t index, uint32_t* id, ProcessorParamInfo* info) override {
    if (!IProcessor::GetParameterInfoByIndex(index, id, info))
      return false;
    if (index == 3)
      *id = 1; // "Shape" claims the id of "Mode"
    return true;
  }
#endif

  bool GetParameter(uint32_t id, float* value) override {
    if (id >= kMainParameterCount)
      return false;
    *value = gProbe.mParamValues[id];
    return true;
  }
  bool SetParameter(uint32_t id, float value) override {
#ifdef TEST_PROCESSOR_PER_INSTANCE
    // Instances may run on different threads: nothing of the library-wide record is touched.
    if (id >= kMainParameterCount)
      return false;
    if (id == 0)
      mGain = value;
    if (id == 1)
      mThrow = value >= 1.0f;
    return true;
#endif
    if (gProbe.mNbParamCalls < TestProcessorProbe::kMaxParamCalls)
      gProbe.mParamCalls[gProbe.mNbParamCalls++] = {id, value, ++gProbe.mSequence};
    gProbe.RecordOrdered({Norvane::Test::ProbeCallKind::Value, id, value, 0, 0, 0.0f, 0});
    if (id >= kMainParameterCount || !gProbe.mAcceptParameters)
      return false;
    gProbe.mParamValues[id] = value;
    return true;
  }
  bool SetParameterData(uint32_t id, const void*, uint32_t* size) override {
    gProbe.RecordOrdered({Norvane::Test::ProbeCallKind::Data, id, 0.0f, size ? *size : 0, 0, 0.0f, 0});
    ++gProbe.mNbDataChanges;
    gProbe.mLastDataId = id;
    return true;
  }

  bool SetUpProcessing(const float* setup) override {
    ++gProbe.mNbSetUp;
    gProbe.mSetUpSequence = ++gProbe.mSequence;
    gProbe.mSetUpSampleRate = *setup;
    const uint32_t version = gProbe.mConfig.mVersion;
    gProbe.mSetUpDescriptionBlockSize =
        version == 4 ? mInfo4.mBlockSize : version == 5 ? mInfo5.mBlockSize : mInfo->mBlockSize;
    return true;
  }
  uint32_t GetBlockSize(float) override { return gProbe.mBlockSizeAnswer; }
  bool HasActivity() override { return gProbe.mHasActivity; }

  bool BeginEvents() override {
#ifdef TEST_PROCESSOR_PER_INSTANCE
    return true;
#endif
    gProbe.mOpenParam = gProbe.mNbParamCalls;
    gProbe.mOpenMidi = gProbe.mNbMidi;
    return true;
  }
  bool PushMidiEvent(const NorvaneMIDIPacket* event) override {
#ifdef TEST_PROCESSOR_PER_INSTANCE
    if (mInstance >= 0) {
      ++gProbe.mPerInstance[mInstance].mNbMidi;
      gProbe.mPerInstance[mInstance].mLastMidi = *event;
    }
    return true;
#endif
    if (gProbe.mNbMidi < TestProcessorProbe::kMaxMidi)
      gProbe.mMidi[gProbe.mNbMidi++] = *event;
    return true;
  }

  // Generations 0 and 1 are not supported: the interface's answer (unless a test asks for
  // another), but the call is recorded.
  bool ProcessV1(void* record) override {
    ++gProbe.mNbProcessV1;
    gProbe.mLastV1Record = record;
    if (const auto* v1 = static_cast<const NorvaneProcessDataV1*>(record))
      gProbe.RecordOrdered({Norvane::Test::ProbeCallKind::ProcessV1, 0, v1->mTempo, static_cast<uint32_t>(v1->mNbFrames),
                            v1->mLeading, v1->mSampleRate, v1->mNbOutputs});
    return gProbe.mProcessV1Result;
  }
  bool ProcessV2(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record), 2); }
  bool ProcessV3(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record), 3); }
  bool ProcessV4(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record), 4); }
  bool ProcessV6(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record), 6); }
  bool Process(NorvaneProcessData* record) override { return Run(*record, 8); }
  const Info_V6* GetInfoRecord() override { return mInfo; }
  void Reserved32() override { gProbe.mInstances.CountReserved(mInstance, true); }
  void Reserved33() override { gProbe.mInstances.CountReserved(mInstance, false); }

  bool GetOutputValuePackets(const OutputValuePacket** packets, int32_t* count) override {
    *packets = mValuePackets;
    *count = mNbValuePackets;
    mNbValuePackets = 0;
    return true;
  }
  bool GetOutputDataPackets(const OutputDataPacket** packets, int32_t* count) override {
    const int32_t n = gProbe.mOutputDataPackets < 16 ? gProbe.mOutputDataPackets : 16;
    for (int32_t i = 0; i < n; ++i)
      mDataPackets[i] = {i, 0, sizeof(mDataBytes), mDataBytes};
    *packets = n > 0 ? mDataPackets : nullptr;
    *count = n;
    return n > 0;
  }
  bool GetOutputMidiEvents(const NorvaneMIDIPacket** events, int32_t* count) override {
#ifdef TEST_PROCESSOR_PER_INSTANCE
    *events = mOutputMidi;
    *count = 0;
    return true;
#endif
    ++gProbe.mNbOutputMidiQueries;
    int32_t n = gProbe.mOutputMidiPerHostBlock;
    n = n < TestProcessorProbe::kMaxOutputMidi ? n : TestProcessorProbe::kMaxOutputMidi;
    for (int32_t i = 0; i < n; ++i)
      mOutputMidi[i] = {0x90, static_cast<uint8_t>(i & 0x7F), 100, 0, 0, 3};
    *events = mOutputMidi;
    *count = n;
    return true;
  }

private:
#ifdef TEST_PROCESSOR_PER_INSTANCE
  bool Run(NorvaneProcessData& record, int32_t) {
    const int64_t start = gSequence.fetch_add(1) + 1;
    if (mThrow)
      throw std::runtime_error("engine failure");
    for (int32_t c = 0; c < record.mNbOutputs; ++c)
      for (int32_t i = 0; i < record.mNbFrames; ++i)
        record.mOutputs[c][i] = mGain;
    if (mInstance >= 0) {
      Test::PerInstanceRecord& own = gProbe.mPerInstance[mInstance];
      ++own.mNbProcess;
      own.mThreadId = static_cast<int64_t>(gettid());
      own.mNbInputs = record.mNbInputs;
      for (int32_t c = 0; c < 4; ++c)
        own.mInputs[c] = c < record.mNbInputs && record.mInputs[c] && record.mNbFrames > 0
                             ? record.mInputs[c][record.mNbFrames - 1]
                             : 0.0f;
      own.mOutput = mGain;
      own.mStartSequence = start;
      own.mEndSequence = gSequence.fetch_add(1) + 1;
    }
    mNbValuePackets = 0;
    return true;
  }
  float mGain = 0.0f;
  bool mThrow = false; // "Mode" at 1 or more: the engine block throws
  static inline std::atomic<int64_t> gSequence{0};
#else
  bool Run(NorvaneProcessData& record, int32_t entry) {
    for (int32_t c = 0; c < record.mNbOutputs; ++c) {
      float* out = record.mOutputs[c];
      const float* in = c < record.mNbInputs ? record.mInputs[c] : nullptr;
      for (int32_t i = 0; i < record.mNbFrames; ++i)
        out[i] = in ? in[i] : 0.0f;
    }
    const int32_t index = gProbe.mNbBlocks;
    if (index < TestProcessorProbe::kMaxBlocks) {
      gProbe.mBlocks[index] = {gProbe.mOpenParam,
                               gProbe.mNbParamCalls - gProbe.mOpenParam,
                               gProbe.mOpenMidi,
                               gProbe.mNbMidi - gProbe.mOpenMidi,
                               record.mNbFrames,
                               entry,
                               _mm_getcsr(),
                               entry >= 3 ? record.mTempo : record.mOldTransport.mTempo,
                               record.mPosition,
                               entry >= 3 ? record.mIsPlaying : record.mOldTransport.mIsPlaying,
                               record.mReserved1,
                               record.mReserved2};
      gProbe.mNbBlocks = index + 1;
    }
    gProbe.mOpenParam = gProbe.mNbParamCalls;
    gProbe.mOpenMidi = gProbe.mNbMidi;

    const int32_t packets = gProbe.mValuePacketsPerBlock < TestProcessorProbe::kMaxValuePackets
                                ? gProbe.mValuePacketsPerBlock
                                : TestProcessorProbe::kMaxValuePackets;
    for (int32_t i = 0; i < packets; ++i)
      mValuePackets[i] = {gProbe.mValuePacketId, 0, static_cast<float>(index)};
    mNbValuePackets = packets;

    if (gProbe.mDumpWhileProcessing && mHandler)
      mHandler->DumpData("block", 5);
    return true;
  }
#endif

  int32_t mInstance;
  OutputValuePacket mValuePackets[TestProcessorProbe::kMaxValuePackets] = {};
  int32_t mNbValuePackets = 0;
  OutputDataPacket mDataPackets[16] = {};
  char mDataBytes[8] = {};
  NorvaneMIDIPacket mOutputMidi[TestProcessorProbe::kMaxOutputMidi] = {};
};

#ifdef TEST_PROCESSOR_WITH_PRE
using Test::PreCall;
using Test::PreProcessorRecord;

PreProcessorRecord& gPre = gProbe.mPre;

void RecordPre(PreCall kind, uint32_t id = 0, float value = 0.0f, uint32_t size = 0, const void* bytes = nullptr) {
  if (gPre.mNbCalls >= PreProcessorRecord::kMaxCalls)
    return;
  Test::PreCallRecord& call = gPre.mCalls[gPre.mNbCalls++];
  call = {kind, ++gProbe.mSequence, id, value, size, {}};
  if (bytes)
    std::memcpy(call.mBytes, bytes, size < sizeof(call.mBytes) ? size : sizeof(call.mBytes));
}

// The data block a data parameter keeps (null for the others), and its size.
uint8_t* DataOf(uint32_t id, uint32_t& size) {
  size = id == PreProcessorRecord::kTable   ? PreProcessorRecord::kTableSize
         : id == PreProcessorRecord::kCurve ? PreProcessorRecord::kCurveSize
                                            : 0;
  return id == PreProcessorRecord::kTable ? gPre.mTable : id == PreProcessorRecord::kCurve ? gPre.mCurve : nullptr;
}

// The pre-processor: echoes its inputs and records every call in gProbe.mPre.
class TestPreProcessor : public IProcessor_V9 {
public:
  TestPreProcessor()
      : IProcessor_V9(NewPreRecord(), {2, 2, 0, 44, 0, 0, 0}),
        mInstance(gProbe.mInstances.Register(static_cast<IProcessor*>(this), true)) {}
  ~TestPreProcessor() override { gProbe.mInstances.Destroy(mInstance, ThreadName().mText); }
  TestPreProcessor(const TestPreProcessor&) = delete;
  TestPreProcessor& operator=(const TestPreProcessor&) = delete;

  bool Initialize(IProcessorHandler* handler, void* hostContext, uint32_t idBase) override {
    gProbe.mInstances.DelayInitialize();
    RecordPre(PreCall::Initialize, idBase);
    return IProcessor_V6::Initialize(handler, hostContext, idBase) && gPre.mInitializeResult;
  }
  bool Terminate() override {
    RecordPre(PreCall::Terminate);
    return gPre.mTerminateResult;
  }
  uint32_t GetParameterCount() override { return PreProcessorRecord::kParameterCount; }

  bool GetParameterInfo(uint32_t id, ProcessorParamInfo* info) override {
    static constexpr const char* kPreNames[] = {"Drive", "Character", "PresetLoading", "Table", "Curve"};
    static constexpr uint32_t kPreValueCounts[] = {0, 5, 2, 0, 0};
    if (id >= PreProcessorRecord::kParameterCount)
      return false;
    std::snprintf(info->mName, sizeof(info->mName), "%s", kPreNames[id]);
    info->mScalingKind = gPre.mContinuousOnly ? 0 : kPreValueCounts[id];
    uint32_t size = 0;
    DataOf(id, size);
    info->mDataSize = size;
    return true;
  }

  bool GetParameter(uint32_t id, float* value) override {
    if (id >= PreProcessorRecord::kParameterCount)
      return false;
    *value = gPre.mParamValues[id];
    return true;
  }
  bool SetParameter(uint32_t id, float value) override {
    RecordPre(PreCall::SetParameter, id, value);
    if (id >= PreProcessorRecord::kParameterCount || !gPre.mAcceptParameters)
      return false;
    gPre.mParamValues[id] = value;
    return true;
  }
  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) override {
    const uint32_t given = size ? *size : 0;
    RecordPre(PreCall::SetParameterData, id, 0.0f, given, data);
    uint32_t room = 0;
    uint8_t* target = DataOf(id, room);
    if (!target || !data || given > room || !gPre.mAcceptParameters)
      return false;
    std::memcpy(target, data, given);
    return true;
  }
  bool GetParameterData(uint32_t id, void* dst, uint32_t* size) override {
    uint32_t room = 0;
    const uint8_t* source = DataOf(id, room);
    if (!source || !dst || !size || *size < room)
      return false;
    std::memcpy(dst, source, room);
    *size = room;
    return true;
  }

  bool SetUpProcessing(const float* setup) override {
    RecordPre(PreCall::SetUpProcessing, 0, *setup);
    return true;
  }
  uint32_t GetBlockSize(float) override { return gPre.mBlockSizeAnswer; }

  bool ProcessV2(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record)); }
  bool ProcessV3(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record)); }
  bool ProcessV4(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record)); }
  bool ProcessV6(void* record) override { return Run(*static_cast<NorvaneProcessData*>(record)); }
  bool Process(NorvaneProcessData* record) override { return Run(*record); }
  const Info_V6* GetInfoRecord() override { return mInfo; }

private:
  int32_t mInstance;

  static Info_V6* NewPreRecord() {
    auto* info = new Info_V6();
    info->mVersion = 9;
    return info;
  }

  bool Run(NorvaneProcessData& record) {
    for (int32_t c = 0; c < record.mNbOutputs; ++c) {
      float* out = record.mOutputs[c];
      const float* in = c < record.mNbInputs ? record.mInputs[c] : nullptr;
      for (int32_t i = 0; i < record.mNbFrames; ++i)
        out[i] = in ? in[i] : 0.0f;
    }
    RecordPre(PreCall::Process, 0, 0.0f, static_cast<uint32_t>(record.mNbFrames));
    return true;
  }
};

class TestPreFactory : public IProcessorFactory {
public:
  TestPreFactory() : IProcessorFactory("1.0.0.1", "Norvane", "TestPreProcessor") {}
  int32_t GetVersion() override { return 9; }
  IProcessor* CreateProcessor() override { return new (std::nothrow) TestPreProcessor(); }
};
#endif

class TestFactory : public IProcessorFactory {
public:
  TestFactory() : IProcessorFactory("1.0.0.1", "Norvane", "TestProcessor") {}
  int32_t GetVersion() override { return static_cast<int32_t>(gProbe.mConfig.mVersion); }
  IProcessor* CreateProcessor() override { return new (std::nothrow) TestProcessor(); }
};

} // namespace

extern "C" NORVANE_PROCESSOR_API Norvane::Test::TestProcessorProbe* GetTestProcessorProbe() { return &gProbe; }

#ifdef TEST_PROCESSOR_WITH_PRE
extern "C" NORVANE_PROCESSOR_API Norvane::IProcessorFactory* GetPreProcessorFactory() {
  return new (std::nothrow) TestPreFactory();
}
#endif

#ifndef TEST_PROCESSOR_NO_EXPORT
extern "C" Norvane::IProcessorFactory* GetProcessorFactory() {
#ifdef TEST_PROCESSOR_NULL_FACTORY
  return nullptr;
#else
  return new (std::nothrow) TestFactory();
#endif
}
#endif
