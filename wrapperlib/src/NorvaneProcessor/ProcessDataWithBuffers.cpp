#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"

#include "basictools/Log.h"

namespace Norvane::WrapperLib {

struct ProcessDataWithBuffers::Storage {
  ProcessorDataChange mDataChanges[kMaxDataChanges];
  NorvaneMIDIPacket mMidiEvents[kMaxMidiEvents];
  NorvaneMIDIPacket mMidiOutEvents[kMaxMidiEvents];
  NorvaneMIDIPacket mPortEvents[kMaxMidiOutPorts][kMaxMidiEvents];
  MidiOutPortList mPortLists[kMaxMidiOutPorts];
  MidiOutPortList* mPortPointers[kMaxMidiOutPorts];
  ProcessorParamChange mParamChanges[kMaxParamChanges];
  OutputValuePacket mOutputValues[kMaxOutputValues];
  float* mInputChannels[kMaxBusChannels] = {};
  float* mOutputChannels[kMaxBusChannels] = {};
  float* mAuxInputChannels[kMaxBusChannels] = {};
};

ProcessDataWithBuffers::ProcessDataWithBuffers() : mStorage(new Storage()) {
  Storage& s = *mStorage;
  for (ProcessorDataChange& change : s.mDataChanges)
    change.mId = -1;
  for (ProcessorParamChange& change : s.mParamChanges)
    change.mId = 0xFFFFFFFFu;
  for (OutputValuePacket& packet : s.mOutputValues)
    packet.mId = -1;

  mData.mOldTransport.mSampleRate = 44100.0f;
  mData.mOldTransport.mTempo = 120.0f;
  mData.mSampleRate = 44100.0f;
  mData.mTempo = 120.0f;
  mData.mDataChanges = s.mDataChanges;
  mData.mMidiEvents = s.mMidiEvents;
  mData.mParamChanges = s.mParamChanges;
  mData.mOutValues = s.mOutputValues;
  ClearMidiOutput();
}

ProcessDataWithBuffers::~ProcessDataWithBuffers() = default;

ProcessorParamChange* ProcessDataWithBuffers::ParamChanges() { return mStorage->mParamChanges; }
NorvaneMIDIPacket* ProcessDataWithBuffers::MidiEvents() { return mStorage->mMidiEvents; }
NorvaneMIDIPacket* ProcessDataWithBuffers::MidiOutEvents() { return mStorage->mMidiOutEvents; }
OutputValuePacket* ProcessDataWithBuffers::OutputValues() { return mStorage->mOutputValues; }
ProcessorDataChange* ProcessDataWithBuffers::DataChanges() { return mStorage->mDataChanges; }
float** ProcessDataWithBuffers::InputChannels() { return mStorage->mInputChannels; }
float** ProcessDataWithBuffers::OutputChannels() { return mStorage->mOutputChannels; }
float** ProcessDataWithBuffers::AuxInputChannels() { return mStorage->mAuxInputChannels; }

void ProcessDataWithBuffers::ClearMidiOutput() {
  mData.mOutEvents = mStorage->mMidiOutEvents;
  mData.mNbOutEvents = 0;
  mData.mMidiOutPorts = mStorage->mPortPointers;
  for (int32_t port = 0; port < kMaxMidiOutPorts; ++port) {
    mStorage->mPortPointers[port] = &mStorage->mPortLists[port];
    mStorage->mPortLists[port].mEvents = mStorage->mPortEvents[port];
    mStorage->mPortLists[port].mNbEvents = 0;
  }
}

int32_t FreeParameterChangeRoom(const NorvaneProcessData& record) {
  const int32_t used = record.mNbParamChanges < 0 ? 0 : record.mNbParamChanges;
  return used >= ProcessDataWithBuffers::kMaxParamChanges ? 0 : ProcessDataWithBuffers::kMaxParamChanges - used;
}

MidiOutPortList* GetMidiOutputPort(const NorvaneProcessData& record, int32_t port) {
  if (port < 0 || port >= record.mNbMidiOutPorts || port >= ProcessDataWithBuffers::kMaxMidiOutPorts ||
      !record.mMidiOutPorts || !record.mMidiOutPorts[port]) {
    CLog::Log("midi", LogError, "Trying to access a midi output buffer for an unknown slot");
    return nullptr;
  }
  return record.mMidiOutPorts[port];
}

} // namespace Norvane::WrapperLib
