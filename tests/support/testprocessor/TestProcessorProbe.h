#pragma once

// What the test processor library records and how it can be told to behave. One probe per
// library; tests reach it through the library's GetTestProcessorProbe export.

#include "processorsdk/ProcessorRecords.h"

#include <cstdint>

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

  // Taken when a processor is created; mDefaults is what the library was built to declare.
  TestProcessorConfig mDefaults;
  TestProcessorConfig mConfig;

  // Behaviour, changeable at any time.
  uint32_t mBlockSizeAnswer = 44;
  bool mHasActivity = false;
  bool mAcceptParameters = true;
  bool mInitializeResult = true;
  bool mTerminateResult = true;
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
  int32_t mSequence = 0; // counts every recorded call of both processors

  // The pre-processor's own record (TEST_PROCESSOR_WITH_PRE).
  PreProcessorRecord mPre;

  // Back to the library's defaults with empty records (the arrays are only read up to the counts).
  void Reset() {
    mConfig = mDefaults;
    mBlockSizeAnswer = 44;
    mHasActivity = false;
    mAcceptParameters = true;
    mInitializeResult = true;
    mTerminateResult = true;
    mValuePacketsPerBlock = 0;
    mValuePacketId = 0;
    mOutputMidiPerHostBlock = 0;
    mOutputDataPackets = 0;
    mDumpWhileProcessing = false;
    mNbBlocks = mNbParamCalls = mNbMidi = mOpenParam = mOpenMidi = 0;
    mNbProcessV1 = mNbSetUp = mNbTerminate = mNbDataChanges = mNbOutputMidiQueries = 0;
    mSetUpSequence = mSequence = 0;
    mLastV1Record = mInitializeContext = nullptr;
    mSetUpSampleRate = 0.0f;
    mSetUpDescriptionBlockSize = mInitializeIdBase = mLastDataId = 0;
    for (float& value : mParamValues)
      value = 0.0f;
    mPre.Reset();
  }
};

} // namespace Norvane::Test

extern "C" {
typedef Norvane::Test::TestProcessorProbe* (*GetTestProcessorProbeFn)();
}
