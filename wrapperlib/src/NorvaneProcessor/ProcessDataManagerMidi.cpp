#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"

#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <cstring>

namespace Norvane::WrapperLib {

using Steinberg::Vst::Event;
using Steinberg::Vst::IEventList;
using Steinberg::Vst::ProcessData;

namespace {

constexpr const char* kPushName = "ProcessDataManager::PushParamDataToProcessorFromUIThread";

uint8_t VelocityByte(float velocity) { return static_cast<uint8_t>(static_cast<int32_t>(velocity * 127.0f)); }

bool IsNoteOn(const NorvaneMIDIPacket& packet) {
  return (packet.mStatus & 0xF0) == 0x90 && (packet.mData2 & 0x7F) != 0;
}
bool IsNoteOff(const NorvaneMIDIPacket& packet) {
  return (packet.mStatus & 0xF0) == 0x80 || ((packet.mStatus & 0xF0) == 0x90 && (packet.mData2 & 0x7F) == 0);
}

} // namespace

bool ProcessDataManager::HostEventToNorvaneMIDIPacket(const Event& event, NorvaneMIDIPacket& packet) {
  packet.mSampleOffset = event.sampleOffset;
  switch (event.type) {
  case Event::kNoteOnEvent:
    packet.mStatus = static_cast<uint8_t>(0x90 + (event.noteOn.channel & 0xFF));
    packet.mData1 = static_cast<uint8_t>(event.noteOn.pitch & 0xFF);
    packet.mData2 = VelocityByte(event.noteOn.velocity);
    packet.mSize = 3;
    CLog::Log("midi", LogNotice, SourcePlace{__FILE__, __LINE__, __func__}, " send note ON ",
              static_cast<int32_t>(packet.mData1), " vel ", static_cast<int32_t>(packet.mData2));
    return true;
  case Event::kNoteOffEvent:
    packet.mStatus = static_cast<uint8_t>(0x80 + (event.noteOff.channel & 0xFF));
    packet.mData1 = static_cast<uint8_t>(event.noteOff.pitch & 0xFF);
    packet.mData2 = VelocityByte(event.noteOff.velocity);
    packet.mSize = 3;
    CLog::Log("midi", LogNotice, SourcePlace{__FILE__, __LINE__, __func__}, " send note OFF");
    return true;
  case Event::kPolyPressureEvent:
    packet.mStatus = static_cast<uint8_t>(0xA0 + (event.polyPressure.channel & 0xFF));
    packet.mData1 = static_cast<uint8_t>(event.polyPressure.pitch & 0xFF);
    packet.mData2 = VelocityByte(event.polyPressure.pressure);
    packet.mSize = 3;
    CLog::Log("midi", LogNotice, SourcePlace{__FILE__, __LINE__, __func__}, " send PolyPressure ",
              static_cast<int32_t>(packet.mData1), " vel ", static_cast<int32_t>(packet.mData2));
    return true;
  case Event::kDataEvent: {
    const Steinberg::Vst::DataEvent& data = event.data;
    const int32_t first = data.bytes && data.size > 0 ? data.bytes[0] : -1;
    if (data.type == Steinberg::Vst::DataEvent::kMidiSysEx || (first >= 0 && (first & 0xF0) == 0xF0)) {
      packet.mStatus = 0xF0;
      packet.mSize = data.size;
      CLog::Log("midi", LogNotice, "Receive Sysex Data : ignored");
      return false;
    }
    switch (first < 0 ? -1 : first & 0xF0) {
    case 0xA0:
      CLog::Log("midi", LogNotice, "Receive Polyphonic aftertouch event : ignored");
      break;
    case 0xB0:
      CLog::Log("midi", LogNotice, "Receive CC event : ignored");
      break;
    case 0xC0:
      CLog::Log("midi", LogNotice, "Receive Program change event : already processed in processor");
      break;
    case 0xD0:
      CLog::Log("midi", LogNotice, "Receive Channel Aftertouch event : ignored");
      break;
    case 0xE0:
      CLog::Log("midi", LogNotice, "Receive Pitchbend event : ignored");
      break;
    default:
      CLog::Log("midi", LogNotice, SourcePlace{__FILE__, __LINE__, __func__}, "send data event not implemented");
      break;
    }
    return false;
  }
  default:
    CLog::Log("midi", LogInfo, "This case is not handled here, host event type is ", event.type);
    return false;
  }
}

void ProcessDataManager::SetUpMidi(const ProcessData& host, ProcessDataWithBuffers& record, uint32_t slot,
                                   PlugInHandler* handler, int32_t* slotMidiState) {
  if (slot >= kSlotCount || !slotMidiState)
    return;
  SlotQueues& queues = mQueues[slot];
  NorvaneMIDIPacket packet;
  while (*slotMidiState != 2 && queues.mMidiTransferQueue.Pop(packet))
    StoreMidiEvent(slot, handler, record, packet, slotMidiState);
  OnSetUpMidi(slot, handler, host, record, slotMidiState);
  while (*slotMidiState != 2 && queues.mMidiInputQueue.Pop(packet))
    StoreMidiEvent(slot, handler, record, packet, slotMidiState);

  IEventList* events = host.inputEvents;
  if (!events)
    return;
  int32_t count = events->getEventCount();
  const int32_t used = record.mData.mNbMidiEvents;
  const int32_t room =
      used >= ProcessDataWithBuffers::kMaxMidiEvents ? 0 : ProcessDataWithBuffers::kMaxMidiEvents - used;
  if (room < count) {
    CLog::Log("process", LogError, "too many midi messages in input, overflow, some message are ignored");
    count = room;
  }
  for (int32_t i = 0; i < count; ++i) {
    Event event{};
    if (events->getEvent(i, event) != Steinberg::kResultOk) {
      CLog::Log("process", LogError, "error when reading event");
      continue;
    }
    NorvaneMIDIPacket converted{};
    if (!HostEventToNorvaneMIDIPacket(event, converted))
      continue;
    int32_t selected = 0;
    if (mMidiChannelParamId && mController) {
      uint32_t size = 0;
      const void* data = nullptr;
      bool pending = false;
      if (mController->GetParameterRawData(*mMidiChannelParamId, size, data, pending) && size == sizeof(float) &&
          data) {
        float channelValue = 0.0f;
        std::memcpy(&channelValue, data, sizeof(float));
        selected = static_cast<int32_t>(channelValue * 16.0f);
      }
    }
    const int32_t channel = converted.mStatus & 0x0F;
    CLog::Log("midi", LogInfo, "Note on channel ", channel, " - selected channel = ", selected);
    if (selected == 0 || selected - 1 == channel)
      StoreMidiEvent(slot, handler, record, converted, slotMidiState);
  }
}

void ProcessDataManager::StoreMidiEvent(uint32_t slot, PlugInHandler* handler, ProcessDataWithBuffers& record,
                                        const NorvaneMIDIPacket& packet, int32_t* slotMidiState) {
  if (slot >= kSlotCount || !slotMidiState)
    return;
  SlotQueues& queues = mQueues[slot];
  if (*slotMidiState == 2) {
    NorvaneMIDIPacket held = packet;
    held.mSampleOffset = 0;
    queues.mMidiTransferQueue.Push(held);
    return;
  }

  const bool noteOn = IsNoteOn(packet);
  const bool noteOff = !noteOn && IsNoteOff(packet);
  bool rejected = false;
  const uint32_t key = packet.mData1 & 0x7F;
  uint64_t& word = mNotesOn[slot][key / 64];
  const uint64_t bit = uint64_t{1} << (key % 64);
  if (noteOn) {
    if ((word & bit) == 0) {
      word |= bit;
      ++mNbNotesOn[slot];
    }
  } else if (noteOff) {
    if ((word & bit) != 0) {
      word &= ~bit;
      --mNbNotesOn[slot];
    }
  } else {
    const uint32_t firstWord = static_cast<uint32_t>(packet.mStatus) | (static_cast<uint32_t>(packet.mData1) << 8) |
                               (static_cast<uint32_t>(packet.mData2) << 16);
    rejected = !AcceptMidiEvent(slot, handler, record, firstWord, packet.mSampleOffset, false);
  }

  if (slot != 0 && SlotInstrument(slot) == 0 && (!mPlugInsManager || mPlugInsManager->GetPresetTransitionKind() == 0))
    return;
  NorvaneProcessData& data = record.mData;
  if (!rejected && !(noteOn && *slotMidiState == 1) && data.mNbMidiEvents < ProcessDataWithBuffers::kMaxMidiEvents)
    record.MidiEvents()[data.mNbMidiEvents++] = packet;
  if (noteOn && *slotMidiState == 1) {
    NorvaneMIDIPacket held = packet;
    held.mSampleOffset = 0;
    queues.mMidiTransferQueue.Push(held);
    *slotMidiState = 2;
  }
}

bool ProcessDataManager::PushParamDataToProcessorFromUIThread(uint32_t id, const void* data, uint64_t size) {
  if (!mIsSetUp.load())
    CLog::Log("message", LogError, "you need to call setup first to use the base processor ptr");
  const uint32_t slot = SlotOf(id);
  if (slot >= kCacheSlotCount) {
    CLog::Log("internal", LogError, "out of range param id ", id, "\n[LOG] ## ", "slot_id", " = ", slot);
    return false;
  }
  if (!mController)
    return false;
  const uint32_t instrument = mController->GetSlotInstrumentForEdit(slot);
  const ParameterDescriptor* descriptor = FindDescriptor(id, instrument);
  if (!descriptor) {
    CLog::Log("internal", LogError, "message could not be delivered because descriptor does not exist for param ", "");
    return false;
  }
  const std::string& name = descriptor->mName;

  if (descriptor->mProcessorTarget == ProcessorTarget::NotTransmitted) {
    const std::optional<uint32_t> base = mSlotKeyboardNoteParamIds[slot];
    if (base && id >= *base && id < *base + kKeyboardNoteCount) {
      float value = 0.0f;
      if (data && size >= sizeof(float))
        std::memcpy(&value, data, sizeof(float));
      const int32_t k = static_cast<int32_t>(value * 127.0f);
      NorvaneMIDIPacket packet{};
      packet.mStatus = (k & 0xFF) != 0 ? 0x90 : 0x80;
      packet.mData1 = static_cast<uint8_t>((id - *base) & 0x7F);
      packet.mData2 = static_cast<uint8_t>(k & 0x7F);
      packet.mSampleOffset = 0;
      packet.mSize = 3;
      if (slot == 0) {
        for (uint32_t each = 0; each < kSlotCount; ++each)
          mQueues[each].mMidiInputQueue.Push(packet);
      } else {
        mQueues[slot].mMidiInputQueue.Push(packet);
      }
      return true;
    }
    CLog::Log("internal", LogInfo, "this message is not handled yet for param ", name);
    return true;
  }

  if (size > descriptor->mDefaultValue.GetSize() && (descriptor->mFlags & ParamFlag::VariableSize) == 0) {
    CLog::Log("internal", LogError, "message and data size are not coherent for param ", name);
    return false;
  }

  // Before the host processes, the engine is called directly, but only under a hold of the slot
  // (one compare-and-swap from free): when the audio side has it, the change is queued instead.
  const bool direct = !mController->IsProcessStarted();
  auto holdSlot = [&]() -> bool { return mPlugInsManager && mPlugInsManager->TryHoldSlot(slot); };
  auto slotHandler = [&]() -> PlugInHandler* {
    auto& slots = mPlugInsManager->GetSlots();
    return slot < slots.size() ? slots[slot].mHandler.get() : nullptr;
  };

  if (descriptor->mDefaultValue.IsFloat()) {
    float value = 0.0f;
    if (data && size >= sizeof(float))
      std::memcpy(&value, data, sizeof(float));
    if (direct && holdSlot()) {
      PlugInHandler* handler = slotHandler();
      ProcessorParamChange packet{0xFFFFFFFFu, 0, 0.0f};
      const bool built = handler && handler->CreateParameterPacket(*descriptor, value, packet);
      const bool result = built && handler->SetParameter(*descriptor, packet.mValue);
      mPlugInsManager->ReleaseHeldSlot(slot);
      if (!built)
        CLog::Log("message", LogError, kPushName, " CreateParamPacket failed for param ", name);
      return result;
    }
    if (!mQueues[slot].mParamInputQueue.Push({static_cast<int32_t>(instrument), id, value})) {
      CLog::Log("message", LogError, kPushName, " Push failed in mParamInputQueue for param ", name);
      return false;
    }
    return true;
  }

  CLog::Log("parameters", LogInfo, "Controller::pushToProcessQueue Data (", name, ")");
  if (direct && holdSlot()) {
    PlugInHandler* handler = slotHandler();
    bool result = false;
    if (handler) {
      uint32_t dataSize = static_cast<uint32_t>(size);
      result = handler->SetParameterData(static_cast<uint32_t>(descriptor->mProcessorParamIndex), data, &dataSize);
    } else {
      CLog::Log("process", LogError, "invalid processor slot id");
    }
    mPlugInsManager->ReleaseHeldSlot(slot);
    return result;
  }
  auto* block = new uint8_t[size > 0 ? size : 1];
  if (data && size > 0)
    std::memcpy(block, data, size);
  CLog::Log("message", LogDebug, " Push on message queue ", name, " : data ");
  if (!mQueues[slot].mMessageInputQueue.Push({static_cast<uint32_t>(descriptor->mProcessorParamIndex), size, block})) {
    delete[] block;
    CLog::Log("message", LogError, kPushName, " Push failed in mMessageInputQueue for param ", name);
    return false;
  }
  return true;
}

} // namespace Norvane::WrapperLib
