#pragma once

// What the test processor library records and how it can be told to behave. One probe per
// library; tests reach it through the library's GetTestProcessorProbe export. Most records are
// of the library as a whole; mInstances keeps one record per processor object.

#include "processorsdk/ProcessorRecords.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Norvane::Test {

struct ProbeParamCall {
  uint32_t mId;
  float mValue;
  int32_t mSequence; // place among every call the library recorded (mSequence below)
};

// One engine block as the processor saw it.
struct ProbeBlock {
  int32_t mFirstParam; // index into mParamCalls
  int32_t mNbParams;
  int32_t mFirstMidi; // index into mMidi
  int32_t mNbMidi;
  int32_t mFrames;
  int32_t mEntry; // 2, 3, 4, 6 or 8: the process entry that ran it
  uint32_t mCsr;  // the floating-point control word while it ran
  float mTempo;
  float mPosition;
  uint8_t mPlaying;
  int32_t mAnchorFrame;
  float mAnchorPosition;
};

// One call of the main processor, in the order the calls came (values, data and the priming
// version-1 process call).
enum class ProbeCallKind : int32_t { Value, Data, ProcessV1 };
struct ProbeOrderedCall {
  ProbeCallKind mKind;
  uint32_t mId;       // parameter id
  float mValue;       // value; the tempo for ProcessV1
  uint32_t mSize;     // data size; the frame count for ProcessV1
  int32_t mLeading;   // ProcessV1: the record's leading field
  float mSampleRate;  // ProcessV1
  int32_t mChannels;  // ProcessV1: the output channel count
};

struct TestProcessorConfig {
  uint32_t mVersion = 9;
  uint32_t mNbMidiInputPorts = 0;
  uint32_t mNbMidiOutputPorts = 0;
  float mMinSampleRate = 22050.0f;
  float mMaxSampleRate = 192000.0f;
};

// What the pre-processor of the TEST_PROCESSOR_WITH_PRE variant records: every call it gets,
// in order, with the bytes of data blocks.
enum class PreCall : int32_t { Initialize, SetUpProcessing, SetParameter, SetParameterData, Process, Terminate };

struct PreCallRecord {
  PreCall mKind;
  int32_t mSequence;
  uint32_t mId;   // parameter id; the id base for Initialize
  float mValue;   // parameter value; the sample rate for SetUpProcessing
  uint32_t mSize; // data size; the frame count for Process
  uint8_t mBytes[32];
};

struct PreProcessorRecord {
  static constexpr int32_t kParameterCount = 5;
  // Its parameters: continuous, five values, two values, and two data blocks.
  static constexpr uint32_t kDrive = 0;
  static constexpr uint32_t kCharacter = 1;
  static constexpr uint32_t kPresetLoading = 2;
  static constexpr uint32_t kTable = 3;
  static constexpr uint32_t kCurve = 4;
  static constexpr uint32_t kTableSize = 16;
  static constexpr uint32_t kCurveSize = 8;
  static constexpr int32_t kMaxCalls = 8192;

  // Behaviour.
  bool mAcceptParameters = true;
  bool mInitializeResult = true;
  bool mTerminateResult = true;
  bool mContinuousOnly = false; // declare no value counts (read at initialisation)
  uint32_t mBlockSizeAnswer = 44;

  // Records.
  int32_t mNbCalls = 0;
  PreCallRecord mCalls[kMaxCalls];
  float mParamValues[kParameterCount] = {};
  uint8_t mTable[kTableSize] = {};
  uint8_t mCurve[kCurveSize] = {};

  void Reset() {
    mAcceptParameters = mInitializeResult = mTerminateResult = true;
    mContinuousOnly = false;
    mBlockSizeAnswer = 44;
    mNbCalls = 0;
    for (float& value : mParamValues)
      value = 0.0f;
    for (uint8_t& byte : mTable)
      byte = 0;
    for (uint8_t& byte : mCurve)
      byte = 0;
  }
};

// One processor object of the library (main or pre-processor), from construction to destruction.
struct InstanceRecord {
  const void* mAddress = nullptr; // the object as the host sees it (its IProcessor)
  bool mIsPreProcessor = false;
  bool mDestructorStarted = false;
  bool mDestroyed = false;
  char mDestructorThread[16] = {}; // the destroying thread's name
  int32_t mNbReserved32 = 0;       // entries into the host's engine cache
  int32_t mNbReserved33 = 0;       // exits from it
};

// Called at the end of every processor destructor, on the destroying thread, while the library
// is still loaded; `index` is the instance's place in InstanceProbe::mRecords.
using InstanceHook = void (*)(void* context, int32_t index, const InstanceRecord& record);

// Per-instance records and behaviour. Instances are created and destroyed on several threads at
// once (the engine cache's pool, its collector), so everything here is read and written under
// mMutex; tests use the member functions.
struct InstanceProbe {
  static constexpr int32_t kMaxInstances = 64;

  // Creation: registers an instance and waits the initialisation delay at Initialize.
  int32_t Register(const void* address, bool isPreProcessor) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mNbInstances >= kMaxInstances)
      return -1;
    mRecords[mNbInstances] = InstanceRecord{};
    mRecords[mNbInstances].mAddress = address;
    mRecords[mNbInstances].mIsPreProcessor = isPreProcessor;
    return mNbInstances++;
  }
  void DelayInitialize() {
    int32_t delay = 0;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      delay = mInitializeDelayMs;
    }
    if (delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  void CountReserved(int32_t index, bool entering) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (index >= 0)
      ++(entering ? mRecords[index].mNbReserved32 : mRecords[index].mNbReserved33);
  }

  // Destruction, in the processor's destructor: waits while destructors are held and for the
  // destructor delay, then records the thread and calls the hook.
  void Destroy(int32_t index, const char* threadName) {
    if (index < 0)
      return;
    InstanceHook hook = nullptr;
    void* context = nullptr;
    int32_t delay = 0;
    InstanceRecord record;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mRecords[index].mDestructorStarted = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return !mHoldDestructors; });
      delay = mDestructorDelayMs;
    }
    if (delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
      std::lock_guard<std::mutex> lock(mMutex);
      InstanceRecord& target = mRecords[index];
      std::snprintf(target.mDestructorThread, sizeof(target.mDestructorThread), "%s", threadName);
      target.mDestroyed = true;
      record = target;
      hook = mHook;
      context = mHookContext;
      mChanged.notify_all();
    }
    if (hook)
      hook(context, index, record);
  }

  // Test side.
  void SetInitializeDelay(int32_t ms) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInitializeDelayMs = ms;
  }
  void SetDestructorDelay(int32_t ms) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDestructorDelayMs = ms;
  }
  void SetHook(InstanceHook hook, void* context) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHook = hook;
    mHookContext = context;
  }
  // While held, every destructor waits in Destroy until ReleaseDestructors.
  void HoldDestructors() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldDestructors = true;
  }
  void ReleaseDestructors() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldDestructors = false;
    mChanged.notify_all();
  }
  int32_t Count() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mNbInstances;
  }
  InstanceRecord Record(int32_t index) {
    std::lock_guard<std::mutex> lock(mMutex);
    return index >= 0 && index < mNbInstances ? mRecords[index] : InstanceRecord{};
  }
  // The index of the instance at that address, -1 when there is none.
  int32_t Find(const void* address) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (int32_t i = mNbInstances - 1; i >= 0; --i)
      if (mRecords[i].mAddress == address)
        return i;
    return -1;
  }
  int32_t CountDestroyed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return CountDestroyedLocked();
  }
  // Waits until at least `count` instances are destroyed; false after the timeout.
  bool WaitDestroyedCount(int32_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, timeout, [&] { return CountDestroyedLocked() >= count; });
  }
  // Waits until `predicate(record)` holds for the instance; false after the timeout.
  template <typename Predicate>
  bool WaitFor(int32_t index, Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mMutex);
    return index >= 0 && index < mNbInstances &&
           mChanged.wait_for(lock, timeout, [&] { return predicate(mRecords[index]); });
  }
  bool WaitDestroyed(int32_t index) {
    return WaitFor(index, [](const InstanceRecord& record) { return record.mDestroyed; });
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mNbInstances = 0;
    mInitializeDelayMs = mDestructorDelayMs = 0;
    mHoldDestructors = false;
    mHook = nullptr;
    mHookContext = nullptr;
    mChanged.notify_all();
  }

private:
  int32_t CountDestroyedLocked() const {
    int32_t count = 0;
    for (int32_t i = 0; i < mNbInstances; ++i)
      count += mRecords[i].mDestroyed ? 1 : 0;
    return count;
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  int32_t mNbInstances = 0;
  InstanceRecord mRecords[kMaxInstances];
  int32_t mInitializeDelayMs = 0;
  int32_t mDestructorDelayMs = 0;
  bool mHoldDestructors = false;
  InstanceHook mHook = nullptr;
  void* mHookContext = nullptr;
};

// What one processor object of the TEST_PROCESSOR_PER_INSTANCE variant saw in its last engine
// block. Written by the thread that runs the engine; read by the test once processing is done.
struct PerInstanceRecord {
  int32_t mNbProcess = 0;  // engine blocks run
  int64_t mThreadId = 0;   // gettid() of the last process call
  int32_t mNbInputs = 0;   // main inputs of the last engine block
  float mInputs[4] = {};   // the last sample of each main input (0 for an absent one)
  float mOutput = 0.0f;    // the constant it writes: the value of its "Gain" parameter
  int32_t mNbMidi = 0;     // MIDI events received
  NorvaneMIDIPacket mLastMidi{};
  // Places of the last engine block's start and end among every block start and end of the
  // library's instances (one counter for all).
  int64_t mStartSequence = 0;
  int64_t mEndSequence = 0;
};

struct TestProcessorProbe {
  static constexpr int32_t kParameterCount = 4;
  // The main processor's parameter count in the TEST_PROCESSOR_WITH_PRE variant.
  static constexpr int32_t kWithPreParameterCount = 100;
  static constexpr int32_t kMaxParameterCount = 128;
  static constexpr int32_t kMaxBlocks = 8192;
  static constexpr int32_t kMaxParamCalls = 65536;
  static constexpr int32_t kMaxMidi = 65536;
  static constexpr int32_t kMaxValuePackets = 8192;
  static constexpr int32_t kMaxOutputMidi = 2048;
  static constexpr int32_t kMaxOrderedCalls = 65536;

  // Taken when a processor is created; mDefaults is what the library was built to declare.
  TestProcessorConfig mDefaults;
  TestProcessorConfig mConfig;

  // Behaviour, changeable at any time.
  uint32_t mBlockSizeAnswer = 44;
  bool mHasActivity = false;
  bool mAcceptParameters = true;
  bool mInitializeResult = true;
  bool mTerminateResult = true;
  bool mProcessV1Result = false; // what ProcessV1 answers
  int32_t mValuePacketsPerBlock = 0; // value packets emitted at offset 0, valued by block index
  int32_t mValuePacketId = 0;
  int32_t mOutputMidiPerHostBlock = 0;
  int32_t mOutputDataPackets = 0;
  bool mDumpWhileProcessing = false;

  // Records.
  int32_t mNbBlocks = 0;
  ProbeBlock mBlocks[kMaxBlocks];
  int32_t mNbParamCalls = 0;
  ProbeParamCall mParamCalls[kMaxParamCalls];
  int32_t mNbMidi = 0;
  NorvaneMIDIPacket mMidi[kMaxMidi];
  int32_t mOpenParam = 0;
  int32_t mOpenMidi = 0;
  int32_t mNbProcessV1 = 0;
  const void* mLastV1Record = nullptr;
  int32_t mNbSetUp = 0;
  int32_t mSetUpSequence = 0;
  float mSetUpSampleRate = 0.0f;
  uint32_t mSetUpDescriptionBlockSize = 0; // what the description data held at SetUpProcessing
  uint32_t mInitializeIdBase = 0;
  const void* mInitializeContext = nullptr;
  int32_t mNbTerminate = 0;
  int32_t mNbDataChanges = 0;
  uint32_t mLastDataId = 0;
  int32_t mNbOutputMidiQueries = 0;
  float mParamValues[kMaxParameterCount] = {};
  int32_t mNbOrdered = 0;
  ProbeOrderedCall mOrdered[kMaxOrderedCalls];
  int32_t mSequence = 0; // counts every recorded call of both processors

  // The pre-processor's own record (TEST_PROCESSOR_WITH_PRE).
  PreProcessorRecord mPre;

  // Every processor object the library made, and how they are made and destroyed.
  InstanceProbe mInstances;
  // TEST_PROCESSOR_PER_INSTANCE: one record per instance, indexed as mInstances.
  PerInstanceRecord mPerInstance[InstanceProbe::kMaxInstances];

  void RecordOrdered(const ProbeOrderedCall& call) {
    if (mNbOrdered < kMaxOrderedCalls)
      mOrdered[mNbOrdered++] = call;
  }

  // Back to the library's defaults with empty records (the arrays are only read up to the counts).
  void Reset() {
    mConfig = mDefaults;
    mBlockSizeAnswer = 44;
    mHasActivity = false;
    mAcceptParameters = true;
    mInitializeResult = true;
    mTerminateResult = true;
    mProcessV1Result = false;
    mValuePacketsPerBlock = 0;
    mValuePacketId = 0;
    mOutputMidiPerHostBlock = 0;
    mOutputDataPackets = 0;
    mDumpWhileProcessing = false;
    mNbBlocks = mNbParamCalls = mNbMidi = mOpenParam = mOpenMidi = 0;
    mNbProcessV1 = mNbSetUp = mNbTerminate = mNbDataChanges = mNbOutputMidiQueries = 0;
    mSetUpSequence = mSequence = mNbOrdered = 0;
    mLastV1Record = mInitializeContext = nullptr;
    mSetUpSampleRate = 0.0f;
    mSetUpDescriptionBlockSize = mInitializeIdBase = mLastDataId = 0;
    for (float& value : mParamValues)
      value = 0.0f;
    mPre.Reset();
    mInstances.Reset();
    for (PerInstanceRecord& record : mPerInstance)
      record = PerInstanceRecord{};
  }
};

} // namespace Norvane::Test

extern "C" {
typedef Norvane::Test::TestProcessorProbe* (*GetTestProcessorProbeFn)();
}
