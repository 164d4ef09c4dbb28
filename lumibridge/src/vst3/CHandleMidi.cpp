#include "lumibridge/src/vst3/CHandleMidi.h"

#include "basictools/Log.h"
#include "lumibridge/src/vst3/CFakeHostVST3.h"
#include "lumibridge/src/vst3/CVST3Loader.h"
#include "platform/aax/AAX_IMIDINode.h"

#include <pluginterfaces/vst/ivstevents.h>

namespace Norvane::Lumibridge {

using namespace Steinberg;

namespace {

constexpr const char* kCategory = "midi";
constexpr int32_t kAftertouchSlot = 128;
constexpr int32_t kPitchBendSlot = 129;

// Never makes the logger on the render thread: no logger means nothing is logged.
bool Logs(int level) {
  return CSingleton<CLog>::HasInstance() && CLog::GetInstance()->IsEnabled(kCategory, level);
}

Vst::Event NewEvent(const AAX_CMidiPacket& packet, uint16 type) {
  Vst::Event event{};
  event.busIndex = 0;
  event.sampleOffset = static_cast<int32>(packet.mTimestamp);
  event.ppqPosition = 0.0;
  event.flags = packet.mIsImmediate ? static_cast<uint16>(Vst::Event::kIsLive) : uint16{0};
  event.type = type;
  return event;
}

void AddPoint(ParameterChanges* changes, int32_t id, double value, const AAX_CMidiPacket& packet) {
  if (!changes)
    return;
  int32 index = 0;
  if (Vst::IParamValueQueue* queue = changes->addParameterData(static_cast<Vst::ParamID>(id), index)) {
    if (Logs(LogDebug))
      CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kController AddPoint index ", index,
                " - value ", value, " timestamp ", packet.mTimestamp);
    int32 point = 0;
    queue->addPoint(static_cast<int32>(packet.mTimestamp), value, point);
  }
}

// A mapped continuous message: a point for the processor and the ring for the controller.
void MappedChange(CFakeHostVST3* host, ParameterChanges* changes, int32_t id, double value,
                  const AAX_CMidiPacket& packet) {
  AddPoint(changes, id, value, packet);
  host->PushMidiChange(static_cast<uint32_t>(id), value);
}

} // namespace

void CHandleMidi::PushInputMidiEvents(CFakeHostVST3* host, AAX_IMIDINode* node, EventList* events,
                                      ParameterChanges* changes) {
  if (!host || !node)
    return;
  const AAX_CMidiStream* stream = node->GetNodeBuffer();
  if (!stream || !stream->mBuffer || stream->mBufferSize == 0)
    return;
  CVST3Loader* loader = host->Loader();
  const CVST3Loader::MidiTables* tables = loader ? loader->GetMidiTables() : nullptr;
  const bool debug = Logs(LogDebug);

  for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
    const AAX_CMidiPacket& packet = stream->mBuffer[i];
    const uint8_t status = packet.mData[0];
    const uint8_t d1 = packet.mData[1];
    const uint8_t d2 = packet.mData[2];
    const int16 channel = static_cast<int16>(status & 0x0F);
    const auto& table = [&]() -> const std::array<int32_t, CVST3Loader::kMidiControllers>& {
      return (*tables)[static_cast<std::size_t>(channel)];
    };

    switch (status & 0xF0) {
    case 0x80: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kNoteOff - pitch:", static_cast<int>(d1));
      if (!events)
        break;
      Vst::Event event = NewEvent(packet, Vst::Event::kNoteOffEvent);
      event.noteOff = {channel, static_cast<int16>(d1), static_cast<float>(d2) * (1.0f / 127.0f), -1, 0.0f};
      events->addEvent(event);
      break;
    }
    case 0x90: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kNoteOn - pitch:", static_cast<int>(d1));
      if (!events)
        break;
      Vst::Event event = NewEvent(packet, Vst::Event::kNoteOnEvent);
      event.noteOn = {channel, static_cast<int16>(d1), 0.0f, static_cast<float>(d2) * (1.0f / 127.0f), 0, -1};
      events->addEvent(event);
      break;
    }
    case 0xA0: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kPolyPressure");
      if (!events)
        break;
      Vst::Event event = NewEvent(packet, Vst::Event::kPolyPressureEvent);
      event.polyPressure = {channel, static_cast<int16>(d1 & 0x7F), static_cast<float>(d2 & 0x7F) * (1.0f / 127.0f),
                            -1};
      events->addEvent(event);
      break;
    }
    case 0xB0: {
      if (!tables) {
        if (Logs(LogError))
          CLog::Log(kCategory, LogError, "CHandleMidi::PushInputMidiEvents Input Controller Event - channel empty");
        break;
      }
      // Controller numbers end at 127; the table's last two slots are not controllers.
      if (d1 > 127)
        break;
      const int32_t id = table()[d1];
      if (id == -1) {
        if (Logs(LogWarning))
          CLog::Log(kCategory, LogWarning, "CHandleMidi::PushInputMidiEvents Param not define");
        break;
      }
      MappedChange(host, changes, id, static_cast<double>(d2) / 127.0, packet);
      break;
    }
    case 0xE0: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kPitchBendStatus");
      if (!tables || table()[kPitchBendSlot] == -1)
        break;
      const double value = static_cast<double>(((d2 & 0x7F) << 7) | (d1 & 0x7F)) / 16383.0;
      MappedChange(host, changes, table()[kPitchBendSlot], value, packet);
      break;
    }
    case 0xD0: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kAfterTouchStatus");
      if (!tables || table()[kAftertouchSlot] == -1)
        break;
      MappedChange(host, changes, table()[kAftertouchSlot], static_cast<double>(d1 & 0x7F) / 127.0, packet);
      break;
    }
    case 0xC0: {
      if (debug)
        CLog::Log(kCategory, LogDebug, "CHandleMidi::PushInputMidiEvents kProgramChangeStatus");
      const int32_t parameter = loader ? loader->GetProgramChangeParameter(channel) : -1;
      Vst::IEditController* controller = loader ? loader->Controller() : nullptr;
      if (parameter == -1 || !controller)
        break;
      Vst::ParameterInfo info{};
      if (controller->getParameterInfo(parameter, info) != kResultOk || info.stepCount <= 0 || d1 > info.stepCount)
        break;
      // Same block: the point goes with this block's MIDI rather than through the transfer,
      // whose writers are on other threads.
      AddPoint(changes, parameter, static_cast<double>(d1) / static_cast<double>(info.stepCount), packet);
      break;
    }
    default:
      break;
    }
  }
}

} // namespace Norvane::Lumibridge
