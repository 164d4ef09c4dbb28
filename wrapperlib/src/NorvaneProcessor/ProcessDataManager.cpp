#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"

#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <cstring>
#include <stdexcept>

namespace Norvane::WrapperLib {

using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::ProcessData;

ProcessDataManager::ProcessDataManager() : mQueues(new SlotQueues[kSlotCount]()) {
  mScratchBaseValues.reserve(100);
  mScratchDestinations.reserve(100);
  mScratchOffsets.reserve(100);
  mScratchMap.reserve(100);
  for (auto& pending : mPendingReturns)
    pending.reserve(kDataReturnPlaces);
  for (auto& states : mNoteStates)
    for (ParamPacket& state : states)
      state = {kNoNote, 0, 0.0f};
  startTimer(kTimerIntervalMs);
}

ProcessDataManager::~ProcessDataManager() {
  CLog::Log("exit", LogDebug, "In : ", __FILE__, " ", __func__, " ", __LINE__);
  // The timer goes first: no callback may see the queues while they are emptied.
  stopTimer();
  for (uint32_t slot = 0; slot < kSlotCount; ++slot)
    ClearSlotQueues(slot, true);
  CLog::Log("exit", LogDebug, "Out : ", __FILE__, " ", __func__, " ", __LINE__);
}

void ProcessDataManager::SetUp(IParametersModifier* controller, PlugInsManager* plugInsManager) {
  if (!controller)
    return;
  if (mController)
    CLog::Log("internal", LogError, "second call to this function processDataManager::SetUp should not happen");
  mController = controller;
  mOutputMidiManager = controller->GetOutputMidiManager();
  mAudioMidiOutput = controller->GetAudioMidiOutputQueue();
  mMidiChannelParamId = controller->GetReservedParamId(IParametersModifier::ReservedTable::Internal,
                                                       IParametersModifier::kMidiChannelReservedIndex, 0);
  if (!mMidiChannelParamId)
    CLog::Log("internal", LogError, "Couldn't find \"MIDI Channel\" reserved param.");
  mKeyboardNoteParamId = controller->GetReservedParamId(IParametersModifier::ReservedTable::HostVisible,
                                                        IParametersModifier::kKeyboardNoteReservedIndex, 0);
  mPlugInsManager = plugInsManager;
  // Raised last, so that a processing thread that sees it also sees the bindings.
  mIsSetUp.exchange(true);
}

void ProcessDataManager::SetUpSlot(uint32_t slot) {
  if (!mController || slot >= kSlotCount)
    return;
  const uint32_t instrument = mController->GetSlotInstrument(slot);
  if (instrument == 0)
    return;
  if (slot < kCacheSlotCount) {
    SlotValueCache& cache = mParamValueCache[slot];
    const auto signedInstrument = static_cast<int32_t>(instrument);
    cache.mVst.resize(GetVstParamCount(signedInstrument));
    cache.mInternal.resize(GetInternalParamCount(signedInstrument));
    const SlotContext context{instrument, static_cast<int32_t>(slot)};
    for (uint32_t i = 0; i < cache.mVst.size(); ++i)
      cache.mVst[i] = mController->GetParameterValue(slot * kSlotIdRange + i, context).value_or(-1.0f);
    for (uint32_t i = 0; i < cache.mInternal.size(); ++i) {
      uint32_t size = 0;
      const void* data = nullptr;
      bool pending = false;
      if (mController->GetParameterRawData((slot * kSlotIdRange + i) | kInternalBit, size, data, pending) &&
          size == sizeof(float) && data)
        std::memcpy(&cache.mInternal[i], data, sizeof(float));
    }
  }
  mAllSoundsOffParamId = GetParamIdFromNameOfInstrument(kOwnInstrument, "VST3_CtrlAllSoundsOff");
  mAllNotesOffParamId = GetParamIdFromNameOfInstrument(kOwnInstrument, "VST3_CtrlAllNotesOff");
  mSlotKeyboardNoteParamIds[slot] = mController->GetReservedParamId(
      IParametersModifier::ReservedTable::HostVisible, IParametersModifier::kKeyboardNoteReservedIndex, slot);
}

bool ProcessDataManager::SetUpNorvaneProcessData(const ProcessData& host, ProcessDataWithBuffers& record, uint32_t slot,
                                                 PlugInHandler* handler, bool withParameters) {
  // Without a controller or with a slot beyond the queue block there is nothing safe to fill:
  // the mixer skips the slot.
  if (!mIsSetUp.load(std::memory_order_acquire)) {
    CLog::Log("message", LogError, "you need to call setup first");
    return false;
  }
  if (slot >= kSlotCount) {
    CLog::Log("process", LogError,
              "This function be called from the audio thread, OR the audio thread ID is wrong which means another "
              "functions has been called from the wrong thread");
    return false;
  }
  NorvaneProcessData& data = record.mData;
  data.mNbMidiEvents = 0;
  data.mNbOutEvents = 0;
  data.mNbParamChanges = 0;
  data.mNbOutValues = 0;
  data.mNbOutData = 0;
  data.mNbDataChanges = 0;
  SetUpAudio(host, record, handler);
  bool result = true;
  if (withParameters)
    result = SetUpParams(host.inputParameterChanges, record, slot, handler);
  record.ClearMidiOutput();
  return result;
}

namespace {

// Binds up to two channels of a bus into `target`; the number bound (0 when the bus has no
// channel array or a null first channel).
int32_t BindChannels(const AudioBusBuffers& bus, int32_t count, float** target) {
  if (bus.numChannels < count || !bus.channelBuffers32 || !bus.channelBuffers32[0])
    return 0;
  target[0] = bus.channelBuffers32[0];
  if (count == 2) {
    if (!bus.channelBuffers32[1])
      return 0;
    target[1] = bus.channelBuffers32[1];
  }
  return count;
}

} // namespace

void ProcessDataManager::SetUpAudio(const ProcessData& host, ProcessDataWithBuffers& record, PlugInHandler* handler) {
  NorvaneProcessData& data = record.mData;
  // The processor's declared counts: from its description when there is a handler, else what
  // the mixer left in the record.
  const int32_t declaredMain = handler ? static_cast<int32_t>(handler->GetInfo().mNbInputChannels) : data.mNbInputs;
  const int32_t declaredAux =
      handler ? static_cast<int32_t>(handler->GetInfo().mNbAuxInputChannels) : data.mNbAuxInputs;
  const bool firstBusToAux = declaredAux > 0 && declaredMain == 0;
  const bool hasInput = host.numInputs > 0 && host.inputs;
  const bool hasOutput = host.numOutputs > 0 && host.outputs;

  data.mNbFrames = host.numSamples;
  const int32_t nbOutputs = hasOutput ? host.outputs[0].numChannels : 0;
  int32_t nbInputs = 0;
  int32_t nbAux = 0;
  if (hasInput) {
    if (firstBusToAux) {
      nbAux = host.inputs[0].numChannels;
    } else if (handler && handler->GetInfo().mVersion != 0) {
      nbInputs = host.inputs[0].numChannels;
      nbAux = host.numInputs >= 2 ? host.inputs[1].numChannels : 0;
    }
  }

  // Counts follow what is actually bound: a processor never sees a channel pointer of an
  // earlier block.
  data.mInputs = nullptr;
  data.mNbInputs = 0;
  data.mOutputs = nullptr;
  data.mNbOutputs = 0;
  data.mAuxInputs = nullptr;
  data.mNbAuxInputs = 0;

  if (!hasOutput) {
    CLog::Log("process", LogInfo, "no output bus ...");
  } else {
    if (nbInputs == 1 || nbInputs == 2) {
      if (BindChannels(host.inputs[0], nbInputs, record.InputChannels()) == nbInputs) {
        data.mInputs = record.InputChannels();
        data.mNbInputs = nbInputs;
      }
    } else if (nbInputs >= 3) {
      CLog::Log("process", LogInfo, "nb of channels not supported: ", nbInputs);
    }

    if ((nbOutputs == 1 || nbOutputs == 2) &&
        BindChannels(host.outputs[0], nbOutputs, record.OutputChannels()) == nbOutputs) {
      data.mOutputs = record.OutputChannels();
      data.mNbOutputs = nbOutputs;
    } else if (nbOutputs != 1 && nbOutputs != 2) {
      CLog::Log("process", LogInfo, "nb of channels not supported: ", nbOutputs);
    }

    if (nbAux == 1 || nbAux == 2) {
      const AudioBusBuffers& bus = firstBusToAux ? host.inputs[0] : host.inputs[1];
      if (BindChannels(bus, nbAux, record.AuxInputChannels()) == nbAux) {
        data.mAuxInputs = record.AuxInputChannels();
        data.mNbAuxInputs = nbAux;
      }
    } else if (nbAux >= 3) {
      CLog::Log("process", LogInfo, "nb of aux channels not supported: ", nbAux);
    }
  }

  data.mNbAuxOutputs = 0;
  data.mAuxOutputs = nullptr;
  if (handler && handler->GetInfo().mNbAuxOutputChannels != 0 && handler->GetAuxOutputBuffers()) {
    data.mNbAuxOutputs = static_cast<int32_t>(handler->GetAuxOutputBufferCount());
    data.mAuxOutputs = handler->GetAuxOutputBuffers();
  }
}

void ProcessDataManager::ClearSlotQueues(uint32_t slot, bool withMidi) {
  if (slot >= kSlotCount)
    return;
  SlotQueues& queues = mQueues[slot];
  DataMessage message;
  while (queues.mMessageInputQueue.Pop(message))
    delete[] message.mData;
  while (queues.mDataReturnQueue.Pop(message))
    delete[] message.mData;
  queues.mParamInputQueue.Clear();
  queues.mSlotParamQueue.Clear();
  if (withMidi) {
    queues.mMidiInputQueue.Clear();
    queues.mMidiTransferQueue.Clear();
  }
  for (DataMessage& pending : mPendingReturns[slot])
    delete[] pending.mData;
  mPendingReturns[slot].clear();
  OutputDataMessage output;
  try {
    while (PopOutputMessage(queues, output))
      ReleaseOutputMessage(queues, output);
  } catch (const std::logic_error& error) {
    CLog::Log("message", LogError, "ClearSlotQueues: ", error.what());
    // Heap payloads still queued are freed; the slot is not processed now, so the arena can
    // start again from an empty, consistent state.
    while (queues.mMessageOutputQueue.Pop(output))
      if (!output.mInArena)
        delete[] output.mPayload;
    queues.mArenaProducerPosition = 0;
    queues.mArenaConsumerPosition.store(0, std::memory_order_release);
  }
  queues.mParamOutputQueue.Clear();
}

void ProcessDataManager::SetUpFeedbackStreams(uint32_t slot, uint32_t count, float sampleRate) {
  if (slot >= kSlotCount)
    return;
  auto& streams = mFeedbackStreams[slot];
  if (streams.size() > count)
    streams.resize(count);
  while (streams.size() < count)
    streams.push_back(std::make_unique<LoadMeterHistory>());
  for (auto& stream : streams)
    stream->SetRate(sampleRate);
}

void ProcessDataManager::OnSetUpMidi(uint32_t, PlugInHandler*, const ProcessData&, ProcessDataWithBuffers&, int32_t*) {}

void ProcessDataManager::OnSendMidiToHost(uint32_t, ProcessDataWithBuffers&) {}

bool ProcessDataManager::AcceptMidiEvent(uint32_t, PlugInHandler*, ProcessDataWithBuffers&, uint32_t, int32_t, bool) {
  return true;
}

InstrumentParamDesc* ProcessDataManager::FindInstrument(uint32_t instrument) {
  if (instrument >= kInstrumentLookupSize)
    return FindInstrumentParamDesc(static_cast<int32_t>(instrument));
  InstrumentParamDesc* set = mInstruments[instrument].load(std::memory_order_acquire);
  if (!set) {
    set = FindInstrumentParamDesc(static_cast<int32_t>(instrument));
    mInstruments[instrument].store(set, std::memory_order_release);
  }
  return set;
}

const ParameterDescriptor* ProcessDataManager::FindDescriptor(uint32_t id, uint32_t instrument) {
  InstrumentParamDesc* set = FindInstrument(instrument);
  if (!set)
    return nullptr;
  const uint32_t local = (id & ~kInternalBit) % kSlotIdRange;
  const auto& list = (id & kInternalBit) ? set->GetInternalParamDescriptors() : set->GetVstParamDescriptors();
  if (local >= list.size())
    return nullptr;
  const ParameterDescriptor& descriptor = list[local];
  return descriptor.mName.empty() ? nullptr : &descriptor;
}

uint32_t ProcessDataManager::SlotInstrument(uint32_t slot) const {
  return mController ? mController->GetSlotInstrument(slot) : 0;
}

float* ProcessDataManager::FindCacheEntry(uint32_t id) {
  const uint32_t slot = SlotOf(id);
  if (slot >= kCacheSlotCount)
    return nullptr;
  const uint32_t local = (id & ~kInternalBit) % kSlotIdRange;
  std::vector<float>& list = (id & kInternalBit) ? mParamValueCache[slot].mInternal : mParamValueCache[slot].mVst;
  return local < list.size() ? &list[local] : nullptr;
}

} // namespace Norvane::WrapperLib
