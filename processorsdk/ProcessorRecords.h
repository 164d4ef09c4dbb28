#pragma once

// Plain records that cross the boundary between the plug-in module and the DSP library.
// Their layout is a binary contract: sizes and offsets are checked below.

#include <cstddef>
#include <cstdint>

namespace Norvane {

struct NorvaneMIDIPacket {
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
  uint8_t mPadding = 0;
  int32_t mSampleOffset = 0;
  uint64_t mSize = 0;
};

struct ProcessorParamInfo {
  char mName[256];
  float mMin;
  float mMax;
  uint32_t mScalingKind;
  uint32_t mReserved;
  uint32_t mIsValue;
  uint32_t mPadding;
  uint64_t mDataSize;
};

struct ProcessorParamChange {
  uint32_t mId;
  int32_t mSampleOffset;
  float mValue;
};

struct ProcessorDataChange {
  int32_t mId;
  uint32_t mPadding;
  uint64_t mSize;
  const void* mData;
};

struct OutputValuePacket {
  int32_t mId;
  int32_t mZero;
  float mValue;
};

struct OutputDataPacket {
  int32_t mId;
  uint32_t mPadding;
  uint64_t mSize;
  const void* mData;
};

struct MidiOutPortList {
  int32_t mNbEvents;
  uint32_t mPadding;
  NorvaneMIDIPacket* mEvents;
};

// Transport block of processors below generation 3.
struct OldTransport {
  int32_t mOffline;
  float mSampleRate;
  float mTempo;
  uint8_t mIsPlaying;
  uint8_t mPadding[3];
};

// The version-1 process record: the host's priming call after the parameters were sent.
struct NorvaneProcessDataV1 {
  int32_t mLeading;
  float mSampleRate;
  float mTempo;
  uint32_t mPadding12;
  float** mOutputs;
  int32_t mNbOutputs;
  uint32_t mPadding28;
  float** mInputs;
  int32_t mNbInputs;
  uint32_t mPadding44;
  float** mAuxOutputs;
  int32_t mNbAuxOutputs;
  int32_t mNbFrames;
};

// The process record of generations 8 and 9. The host owns it and every array it points to.
struct NorvaneProcessData {
  OldTransport mOldTransport;
  float** mOutputs;
  float** mInputs;
  int32_t mNbInputs;
  int32_t mNbOutputs;
  int32_t mNbFrames;
  uint32_t mPadding44;
  int32_t mNbMidiEvents;
  const NorvaneMIDIPacket* mMidiEvents;
  int32_t mNbParamChanges;
  const ProcessorParamChange* mParamChanges;
  int32_t mNbDataChanges;
  const ProcessorDataChange* mDataChanges;
  int32_t mNbOutValues;
  OutputValuePacket* mOutValues;
  int32_t mNbOutData;
  const OutputDataPacket* mOutData;
  int32_t mNbOutEvents;
  const NorvaneMIDIPacket* mOutEvents;
  float** mAuxOutputs;
  int32_t mNbAuxOutputs;
  uint32_t mPadding156;
  int32_t mOffline;
  float mSampleRate;
  float mTempo;
  uint8_t mIsPlaying;
  uint8_t mPadding173[3];
  float mPosition;
  float** mAuxInputs;
  int32_t mNbAuxInputs;
  MidiOutPortList** mMidiOutPorts;
  int32_t mNbMidiOutPorts;
  uint32_t mPadding212;
  int32_t mReserved1;
  float mReserved2;
};

// The description blocks that the processor base part holds without a table pointer.
struct InfoBlockV3 {
  uint32_t mParameterNumber;
  uint32_t mNbOutputChannels;
  uint32_t mNbInputChannels;
  uint32_t mNbAuxOutputChannels;
  uint32_t mBlockSize;
  uint32_t mVersion;
};
struct InfoBlockV4 {
  uint32_t mParameterNumber;
  uint32_t mNbOutputChannels;
  uint32_t mNbInputChannels;
  uint32_t mNbAuxOutputChannels;
  uint32_t mBlockSize;
  uint32_t mVersion;
  uint32_t mNbAuxInputChannels;
};
struct InfoBlockV5 {
  uint32_t mParameterNumber;
  uint32_t mNbOutputChannels;
  uint32_t mNbInputChannels;
  uint32_t mNbAuxOutputChannels;
  uint32_t mBlockSize;
  uint32_t mVersion;
  uint32_t mNbAuxInputChannels;
  uint32_t mNbMidiInputPorts;
};

static_assert(sizeof(NorvaneMIDIPacket) == 16 && offsetof(NorvaneMIDIPacket, mSampleOffset) == 4 &&
              offsetof(NorvaneMIDIPacket, mSize) == 8);
static_assert(sizeof(ProcessorParamInfo) == 288 && offsetof(ProcessorParamInfo, mMin) == 256 &&
              offsetof(ProcessorParamInfo, mScalingKind) == 264 && offsetof(ProcessorParamInfo, mIsValue) == 272 &&
              offsetof(ProcessorParamInfo, mDataSize) == 280);
static_assert(sizeof(ProcessorParamChange) == 12 && offsetof(ProcessorParamChange, mValue) == 8);
static_assert(sizeof(ProcessorDataChange) == 24 && offsetof(ProcessorDataChange, mSize) == 8 &&
              offsetof(ProcessorDataChange, mData) == 16);
static_assert(sizeof(OutputValuePacket) == 12 && offsetof(OutputValuePacket, mValue) == 8);
static_assert(sizeof(OutputDataPacket) == 24 && offsetof(OutputDataPacket, mSize) == 8 &&
              offsetof(OutputDataPacket, mData) == 16);
static_assert(sizeof(MidiOutPortList) == 16 && offsetof(MidiOutPortList, mEvents) == 8);
static_assert(sizeof(OldTransport) == 16);
static_assert(sizeof(NorvaneProcessData) == 224);
static_assert(offsetof(NorvaneProcessData, mOutputs) == 16 && offsetof(NorvaneProcessData, mInputs) == 24 &&
              offsetof(NorvaneProcessData, mNbInputs) == 32 && offsetof(NorvaneProcessData, mNbOutputs) == 36 &&
              offsetof(NorvaneProcessData, mNbFrames) == 40 && offsetof(NorvaneProcessData, mNbMidiEvents) == 48 &&
              offsetof(NorvaneProcessData, mMidiEvents) == 56 && offsetof(NorvaneProcessData, mNbParamChanges) == 64 &&
              offsetof(NorvaneProcessData, mParamChanges) == 72 && offsetof(NorvaneProcessData, mNbDataChanges) == 80 &&
              offsetof(NorvaneProcessData, mDataChanges) == 88 && offsetof(NorvaneProcessData, mNbOutValues) == 96 &&
              offsetof(NorvaneProcessData, mOutValues) == 104 && offsetof(NorvaneProcessData, mNbOutData) == 112 &&
              offsetof(NorvaneProcessData, mOutData) == 120 && offsetof(NorvaneProcessData, mNbOutEvents) == 128 &&
              offsetof(NorvaneProcessData, mOutEvents) == 136 && offsetof(NorvaneProcessData, mAuxOutputs) == 144 &&
              offsetof(NorvaneProcessData, mNbAuxOutputs) == 152 && offsetof(NorvaneProcessData, mOffline) == 160 &&
              offsetof(NorvaneProcessData, mSampleRate) == 164 && offsetof(NorvaneProcessData, mTempo) == 168 &&
              offsetof(NorvaneProcessData, mIsPlaying) == 172 && offsetof(NorvaneProcessData, mPosition) == 176 &&
              offsetof(NorvaneProcessData, mAuxInputs) == 184 && offsetof(NorvaneProcessData, mNbAuxInputs) == 192 &&
              offsetof(NorvaneProcessData, mMidiOutPorts) == 200 &&
              offsetof(NorvaneProcessData, mNbMidiOutPorts) == 208 && offsetof(NorvaneProcessData, mReserved1) == 216 &&
              offsetof(NorvaneProcessData, mReserved2) == 220);
static_assert(sizeof(InfoBlockV3) == 24 && sizeof(InfoBlockV4) == 28 && sizeof(InfoBlockV5) == 32);

} // namespace Norvane
