#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"

#include "basictools/Log.h"
#include "basictools/ParamValue.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/NorvaneProcessor/IAudioMidiOutputQueue.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <cstring>
#include <stdexcept>

namespace Norvane::WrapperLib {

using Steinberg::Vst::Event;
using Steinberg::Vst::ProcessData;

bool ProcessDataManager::TearDownNorvaneProcessData(ProcessDataWithBuffers& record, const ProcessData& host,
                                                    uint32_t slot, PlugInHandler* handler, bool withOutputs) {
  if (slot >= kSlotCount) {
    CLog::Log("process", LogError, "Wrong slot id in TearDownNorvaneProcessData: ", slot);
    return false;
  }
  const uint32_t instrument = handler ? handler->GetInstrumentIndex() : 0;
  if (!FindInstrument(instrument)) {
    CLog::Log("process", LogError, "Wrong InstrumentId in TearDownNorvaneProcessData: ",
              JuceNorvaneLib::GetInstrumentName(instrument));
    return false;
  }
  NorvaneProcessData& data = record.mData;

  if (withOutputs)
    MoveOutputData(data, slot, instrument);
  data.mNbOutData = 0;

  if (withOutputs && !mOutputOverflow[slot].load(std::memory_order_acquire))
    MoveOutputValues(data, slot, instrument, handler);
  data.mNbOutValues = 0;

  ReturnDataChanges(data, slot);

  if (withOutputs)
    WriteFeedbackStreams(data, slot);

  if (host.outputEvents) {
    OnSendMidiToHost(slot, record);
    for (int32_t i = 0; i < data.mNbOutEvents; ++i) {
      Event event{};
      if (NorvaneMIDIPacketToVst3Event(data.mOutEvents[i], event))
        host.outputEvents->addEvent(event);
    }
  }

  const std::optional<uint32_t> slotKeyboard = mSlotKeyboardNoteParamIds[slot];
  if ((withOutputs || slot == 0) && mKeyboardNoteParamId && slotKeyboard) {
    auto& states = mNoteStates[slot];
    for (ParamPacket& state : states)
      state.mId = kNoNote;
    TrackNoteEvents(data.mOutEvents, data.mNbOutEvents, slot);
    TrackNoteEvents(data.mMidiEvents, data.mNbMidiEvents, slot);
    for (uint32_t key = 0; key < kKeyboardNoteCount; ++key) {
      const ParamPacket& state = states[key];
      if (state.mId == kNoNote)
        continue;
      AddParameterPacketOnOutputQueue(state, slot);
      // Slot 0's keyboard shows the notes of every slot.
      if (slot != 0)
        AddParameterPacketOnOutputQueue({key + *mKeyboardNoteParamId, 0, state.mValue}, slot);
    }
  }

  if (mAudioMidiOutput && mAudioMidiOutput->HasAudioPackets())
    mAudioMidiOutput->WakeSendingThread();
  return true;
}

const ParameterDescriptor* ProcessDataManager::FindBoundParameter(int32_t processorId, uint32_t slot,
                                                                  uint32_t instrument, uint32_t& parameterId) {
  const ParameterDescriptor* descriptor = nullptr;
  if (InstrumentParamDesc* set = FindInstrument(instrument)) {
    const auto& bound = set->GetParamIdsByProcessorIndex();
    if (const auto found = bound.find(processorId); found != bound.end()) {
      const uint32_t local = found->second;
      parameterId = (local & kInternalBit) | (slot * kSlotIdRange + (local & ~kInternalBit));
      descriptor = FindDescriptor(parameterId, instrument);
    }
  }
  if (!descriptor)
    CLog::Log("parameters", LogError, "Audio Engine parameter not found on processor (ProcessorParamId =",
              processorId, ")");
  return descriptor;
}

uint8_t* ProcessDataManager::PlaceInArena(SlotQueues& queues, uint64_t size) {
  const uint64_t p = queues.mArenaProducerPosition;
  const uint64_t c = queues.mArenaConsumerPosition.load(std::memory_order_acquire);
  if (p < c) {
    if (p <= kArenaWrapPosition && p + size < c) {
      queues.mArenaProducerPosition = p + size;
      return queues.mOutputArena.data() + p;
    }
    return nullptr;
  }
  if (p <= kArenaWrapPosition) {
    queues.mArenaProducerPosition = p + size;
    return queues.mOutputArena.data() + p;
  }
  if (size < c) {
    queues.mArenaProducerPosition = size;
    return queues.mOutputArena.data();
  }
  return nullptr;
}

void ProcessDataManager::MoveOutputData(NorvaneProcessData& data, uint32_t slot, uint32_t instrument) {
  int32_t count = data.mNbOutData;
  if (count > kMaxOutputDataPerBlock) {
    CLog::Log("process", LogError, "overflow too many output messages");
    count = kMaxOutputDataPerBlock;
  }
  SlotQueues& queues = mQueues[slot];
  for (int32_t i = 0; i < count; ++i) {
    const OutputDataPacket& packet = data.mOutData[i];
    uint32_t parameterId = 0;
    const ParameterDescriptor* descriptor = FindBoundParameter(packet.mId, slot, instrument, parameterId);
    if (!descriptor)
      continue;
    if (queues.mMessageOutputQueue.Size() >= kMessageOutputPlaces)
      continue;
    uint8_t* place = packet.mSize <= kMaxArenaPayload ? PlaceInArena(queues, packet.mSize) : nullptr;
    const bool inArena = place != nullptr;
    if (!place) {
      if (descriptor->mCanLoseMessageFromProcessor)
        continue;
      // The only allocation of the output side: a payload the arena cannot take.
      place = new uint8_t[packet.mSize];
    }
    if (packet.mSize != 0)
      std::memcpy(place, packet.mData, packet.mSize);
    queues.mMessageOutputQueue.Push({parameterId, inArena ? 1u : 0u, packet.mSize, place});
  }
}

void ProcessDataManager::MoveOutputValues(NorvaneProcessData& data, uint32_t slot, uint32_t instrument,
                                          PlugInHandler* handler) {
  PrePlugInHandler* preHandler = mPlugInsManager ? mPlugInsManager->GetPreProcessorHandler() : nullptr;
  for (int32_t i = 0; i < data.mNbOutValues; ++i) {
    const OutputValuePacket& packet = data.mOutValues[i];
    uint32_t parameterId = 0;
    const ParameterDescriptor* descriptor = FindBoundParameter(packet.mId, slot, instrument, parameterId);
    if (!descriptor)
      continue;
    uint32_t valueCount = 0;
    const auto processorId = static_cast<uint32_t>(packet.mId);
    if (descriptor->mProcessorTarget == ProcessorTarget::PreProcessorOnly) {
      if (preHandler)
        valueCount = preHandler->GetPreProcessorValueCount(processorId);
    } else if (!handler->IsContinuousOnly()) {
      const ProcessorParamInfoMap& infos = handler->GetParameterInfoMap(descriptor->mProcessorTarget);
      const auto found = infos.find(processorId);
      if (found != infos.end())
        valueCount = found->second.mScalingKind;
    }
    const float value = PlugInHandler::ScaleIProcessorValueToParam(*descriptor, packet.mValue, valueCount);
    if (!AddParameterPacketOnOutputQueue({parameterId, packet.mZero, value}, slot)) {
      mOutputOverflow[slot].exchange(true);
      break;
    }
    if ((descriptor->mFlags & ParamFlag::RealTimeMidi) && mAudioMidiOutput)
      mAudioMidiOutput->AddParameterPacketOnAudioMidiOutputQueue({parameterId, packet.mZero, value, 0});
  }
}

void ProcessDataManager::ReturnDataChanges(NorvaneProcessData& data, uint32_t slot) {
  auto& queue = mQueues[slot].mDataReturnQueue;
  auto& pending = mPendingReturns[slot];
  // What an earlier block could not return goes first, in order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (kept != 0 || !queue.Push(pending[i]))
      pending[kept++] = pending[i];
  pending.resize(kept);
  for (int32_t i = 0; i < data.mNbDataChanges; ++i) {
    const ProcessorDataChange& change = data.mDataChanges[i];
    const DataMessage message{static_cast<uint32_t>(change.mId), change.mSize,
                              static_cast<uint8_t*>(const_cast<void*>(change.mData))};
    if (pending.empty() && queue.Push(message))
      continue;
    if (pending.size() < pending.capacity())
      pending.push_back(message);
    else
      CLog::Log("process", LogError, "data return list full: a data block is not freed");
  }
  data.mNbDataChanges = 0;
}

void ProcessDataManager::WriteFeedbackStreams(const NorvaneProcessData& data, uint32_t slot) {
  auto& streams = mFeedbackStreams[slot];
  if (data.mNbAuxOutputs <= 0)
    return;
  if (streams.size() < static_cast<std::size_t>(data.mNbAuxOutputs)) {
    CLog::Log("param", LogError, "Too many feedback streams in the engine");
    return;
  }
  const auto frames = static_cast<std::size_t>(data.mNbFrames > 0 ? data.mNbFrames : 0);
  for (int32_t i = 0; i < data.mNbAuxOutputs; ++i) {
    SpscByteFifo* fifo = streams[static_cast<std::size_t>(i)]->GetFifo();
    if (fifo && data.mAuxOutputs && data.mAuxOutputs[i])
      fifo->Write(data.mAuxOutputs[i], frames);
  }
}

void ProcessDataManager::TrackNoteEvents(const NorvaneMIDIPacket* packets, int32_t count, uint32_t slot) {
  if (!packets)
    return;
  auto& states = mNoteStates[slot];
  const uint32_t base = *mSlotKeyboardNoteParamIds[slot];
  for (int32_t i = 0; i < count; ++i) {
    const NorvaneMIDIPacket& packet = packets[i];
    const uint8_t kind = packet.mStatus & 0xF0;
    if (kind != 0x80 && kind != 0x90)
      continue;
    const uint32_t key = packet.mData1 & 0x7F;
    const uint32_t velocity = packet.mData2 & 0x7F;
    const bool off = kind == 0x80 || velocity == 0;
    states[key] = {base + key, 0, off ? 0.0f : static_cast<float>(velocity) * (1.0f / 127.0f)};
  }
}

bool ProcessDataManager::AddParameterPacketOnOutputQueue(const ParamPacket& packet, uint32_t slot) {
  if (slot >= kSlotCount)
    return false;
  if (!mQueues[slot].mParamOutputQueue.Push(packet)) {
    CLog::Log("parameters", LogError, "No more space available in the parameter output queue");
    return false;
  }
  return true;
}

bool ProcessDataManager::NorvaneMIDIPacketToVst3Event(const NorvaneMIDIPacket& packet, Event& event) {
  event = Event{};
  event.busIndex = 0;
  event.sampleOffset = packet.mSampleOffset;
  const auto channel = static_cast<Steinberg::int16>(packet.mStatus & 0x0F);
  const uint8_t kind = packet.mStatus & 0xF0;
  auto legacy = [&](uint8_t control, uint8_t value, uint8_t value2) {
    event.type = Event::kLegacyMIDICCOutEvent;
    event.midiCCOut.controlNumber = control;
    event.midiCCOut.channel = static_cast<Steinberg::int8>(channel);
    event.midiCCOut.value = static_cast<Steinberg::int8>(value);
    event.midiCCOut.value2 = static_cast<Steinberg::int8>(value2);
    return true;
  };
  switch (kind) {
  case 0x90:
  case 0x80:
    if (kind == 0x90 && packet.mData2 != 0) {
      event.type = Event::kNoteOnEvent;
      event.noteOn.channel = channel;
      event.noteOn.pitch = packet.mData1;
      event.noteOn.velocity = static_cast<float>(packet.mData2) / 127.0f;
      event.noteOn.noteId = -1;
    } else {
      event.type = Event::kNoteOffEvent;
      event.noteOff.channel = channel;
      event.noteOff.pitch = packet.mData1;
      event.noteOff.velocity = static_cast<float>(packet.mData2) / 127.0f;
      event.noteOff.noteId = -1;
    }
    return true;
  case 0xB0:
    return legacy(packet.mData1, packet.mData2, 0);
  case 0xD0:
    return legacy(Steinberg::Vst::kAfterTouch, packet.mData1, 0);
  case 0xA0:
    return legacy(Steinberg::Vst::kCtrlPolyPressure, packet.mData1, packet.mData2);
  case 0xE0:
    return legacy(Steinberg::Vst::kPitchBend, packet.mData1, packet.mData2);
  default:
    return false;
  }
}

namespace {

// Where the consumer expects the next in-arena payload.
uint64_t ExpectedArenaOffset(const ProcessDataManager::SlotQueues& queues) {
  const uint64_t c = queues.mArenaConsumerPosition.load(std::memory_order_acquire);
  return c <= ProcessDataManager::kArenaWrapPosition ? c : 0;
}

} // namespace

bool ProcessDataManager::PopOutputMessage(SlotQueues& queues, OutputDataMessage& message) {
  if (!queues.mMessageOutputQueue.Pop(message))
    return false;
  if (message.mInArena && message.mPayload != queues.mOutputArena.data() + ExpectedArenaOffset(queues))
    throw std::logic_error("forgot to free");
  return true;
}

void ProcessDataManager::ReleaseOutputMessage(SlotQueues& queues, OutputDataMessage& message) {
  if (!message.mPayload)
    throw std::logic_error("invalid free");
  if (message.mInArena) {
    const uint64_t expected = ExpectedArenaOffset(queues);
    if (message.mPayload != queues.mOutputArena.data() + expected)
      throw std::logic_error("double free");
    queues.mArenaConsumerPosition.store(expected + message.mSize, std::memory_order_release);
  } else {
    delete[] message.mPayload;
  }
  message = OutputDataMessage{};
}

void ProcessDataManager::DrainSlot(uint32_t slot, IParamManager& edits) {
  SlotQueues& queues = mQueues[slot];
  DataMessage returned;
  for (int32_t freed = 0; freed < kMaxFreesPerTick && queues.mDataReturnQueue.Pop(returned); ++freed)
    delete[] returned.mData;

  int32_t applied = 0;
  OutputDataMessage message;
  while (applied < kMaxMessagesPerTick && PopOutputMessage(queues, message)) {
    if (!mIsSetUp.load()) {
      ReleaseOutputMessage(queues, message);
      break;
    }
    {
      const ParamValue value(message.mPayload, static_cast<std::size_t>(message.mSize));
      ++applied;
      edits.PerformEdit(kChangeSourceEngine, message.mId, value);
    }
    ReleaseOutputMessage(queues, message);
  }
  const int32_t nb_messages_max = kMaxMessagesPerTick - 2 - applied;
  if (nb_messages_max < 0)
    CLog::Log("message", LogError, "Condition failed  => nb_messages_max >= 0 ",
              "too many messages pushed on mMessageOutputQueue by audioengine");

  ParamPacket packet;
  for (int32_t count = 0; count < kMaxMessagesPerTick && queues.mParamOutputQueue.Pop(packet); ++count) {
    if (!mIsSetUp.load())
      break;
    ParamValue value;
    value.SetFloat(packet.mValue);
    edits.PerformEdit(kChangeSourceEngine, packet.mId, value);
  }
  mOutputOverflow[slot].exchange(false);
}

void ProcessDataManager::timerCallback() {
  if (!mIsSetUp.load())
    CLog::Log("message", LogError, "you need to call setup first");
  CLog::Log("message", LogDebug, "run ProcessDataManager::timerCallback");
  IParamManager* edits = mController ? mController->GetParamManager() : nullptr;
  if (edits) {
    for (uint32_t slot = 0; slot < kCacheSlotCount; ++slot) {
      try {
        DrainSlot(slot, *edits);
      } catch (...) {
        CLog::Log("message", LogError, "ProcessDataManager::timerCallback working quit unexpectedly");
      }
    }
  }
  if (mIsSetUp.load() && mController)
    mController->ApplyEngineListenerValues();
}

} // namespace Norvane::WrapperLib
