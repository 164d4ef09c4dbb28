#include "wrapperlib/src/NorvaneProcessor/ProcessAdapters.h"

#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/DenormalFlushScope.h"
#include "wrapperlib/src/NorvaneProcessor/Rebufferizer.h"

#include <algorithm>

namespace Norvane::WrapperLib {

namespace {

constexpr uint32_t kInvalidId = 0xFFFFFFFFu;
constexpr int32_t kMaxOutputMidiEvents = 1024;

struct EntryV2 {
  using Processor = IProcessor_V2;
  static bool Run(Processor& p, NorvaneProcessData& record) { return p.ProcessV2(&record); }
};
struct EntryV3 {
  using Processor = IProcessor_V3;
  static bool Run(Processor& p, NorvaneProcessData& record) { return p.ProcessV3(&record); }
};
struct EntryV4 {
  using Processor = IProcessor_V4;
  static bool Run(Processor& p, NorvaneProcessData& record) { return p.ProcessV4(&record); }
};
struct EntryV6 {
  using Processor = IProcessor_V6;
  static bool Run(Processor& p, NorvaneProcessData& record) { return p.ProcessV6(&record); }
};
struct EntryV8 {
  using Processor = IProcessor_V8;
  static bool Run(Processor& p, NorvaneProcessData& record) { return p.Process(&record); }
};

template <typename Entry>
bool RunEngineBlock(const EngineBlockContext<typename Entry::Processor>& context, NorvaneProcessData& engine) {
  DenormalFlushScope flush;
  auto& processor = *context.mProcessor;
  const uint32_t offset = context.mIdOffset;

  processor.BeginEvents();
  const int32_t changes = engine.mParamChanges ? std::max(engine.mNbParamChanges, 0) : 0;
  for (int32_t i = 0; i < changes; ++i) {
    const ProcessorParamChange& change = engine.mParamChanges[i];
    if (change.mId == kInvalidId) {
      CLog::Log("process", LogError, "Trying to send param id -1 to engine");
      continue;
    }
    if (change.mId >= offset)
      processor.SetParameter(change.mId - offset, change.mValue);
  }
  processor.EndParameterChanges();
  const int32_t events = engine.mMidiEvents ? std::max(engine.mNbMidiEvents, 0) : 0;
  for (int32_t i = 0; i < events; ++i)
    processor.PushMidiEvent(&engine.mMidiEvents[i]);

  const bool result = Entry::Run(processor, engine);

  const OutputValuePacket* packets = nullptr;
  int32_t count = 0;
  const bool collected = processor.GetOutputValuePackets(&packets, &count);
  engine.mNbOutValues = 0;
  if (collected && engine.mOutValues && packets && count > 0) {
    for (int32_t i = 0; i < count; ++i) {
      if (engine.mNbOutValues >= ProcessDataWithBuffers::kMaxOutputValues) {
        CLog::Log("", LogError, "Failed to push parameters from engine, queue is full. ", count - i, " packets lost.");
        break;
      }
      OutputValuePacket packet = packets[i];
      if (offset != 0)
        packet.mId = static_cast<int32_t>(static_cast<uint32_t>(packet.mId) + offset);
      engine.mOutValues[engine.mNbOutValues++] = packet;
    }
  }
  return result;
}

template <typename Entry>
bool RunHostBlock(Rebufferizer& rebufferizer, NorvaneProcessData& host, typename Entry::Processor* processor) {
  if (!processor)
    return false;
  if (const auto fixed = rebufferizer.GetFixedHostBlockSize();
      fixed && *fixed != static_cast<uint32_t>(host.mNbFrames)) {
    CLog::Log("process", LogError, "Standalone error: called setUpProcessing with a buffer size of ", *fixed,
              ", but called process with a buffer size of ", static_cast<uint32_t>(host.mNbFrames), ".");
    return false;
  }
  const uint32_t offset = rebufferizer.GetIdOffset();

  // Data parameters go once per host block, before the first engine block.
  const int32_t dataChanges = host.mDataChanges ? std::max(host.mNbDataChanges, 0) : 0;
  for (int32_t i = 0; i < dataChanges; ++i) {
    const ProcessorDataChange& change = host.mDataChanges[i];
    const auto id = static_cast<uint32_t>(change.mId);
    if (id < offset)
      continue;
    uint32_t size = static_cast<uint32_t>(change.mSize);
    processor->SetParameterData(id - offset, change.mData, &size);
  }

  // The list is emptied before the re-blocking delivers into it, so that what it delivers is
  // kept next to what the processor hands out below.
  host.mNbOutEvents = 0;

  const EngineBlockContext<typename Entry::Processor> context{offset, processor};
  const ProcessorValueGetter valueGetter{processor, &rebufferizer};
  auto engineBlock = [&context](NorvaneProcessData& engine) { return RunEngineBlock<Entry>(context, engine); };
  auto getter = [&valueGetter](uint32_t id) { return ReadProcessorParameter(valueGetter, id); };
  const bool result = rebufferizer.Process(host, getter, engineBlock);

  const OutputDataPacket* dataPackets = nullptr;
  int32_t dataCount = 0;
  if (processor->GetOutputDataPackets(&dataPackets, &dataCount)) {
    dataCount = dataPackets ? std::max(dataCount, 0) : 0;
    if (offset != 0 && dataCount > 0) {
      // The processor's packets are read-only to us: shifted copies are handed on instead.
      dataCount = std::min(dataCount, Rebufferizer::kMaxOutputDataPackets);
      OutputDataPacket* rebased = rebufferizer.RebasedDataPackets();
      for (int32_t i = 0; i < dataCount; ++i) {
        rebased[i] = dataPackets[i];
        rebased[i].mId = static_cast<int32_t>(static_cast<uint32_t>(rebased[i].mId) + offset);
      }
      dataPackets = rebased;
    }
    host.mOutData = dataPackets;
    host.mNbOutData = dataCount;
  }

  if (rebufferizer.GetInfo().mNbMidiInputPorts == 0) {
    const NorvaneMIDIPacket* events = nullptr;
    int32_t count = 0;
    const bool collected = processor->GetOutputMidiEvents(&events, &count);
    auto* target = const_cast<NorvaneMIDIPacket*>(host.mOutEvents); // host-owned, 1024 events
    if (collected && target && events && count > 0) {
      for (int32_t i = 0; i < count; ++i) {
        if (host.mNbOutEvents >= kMaxOutputMidiEvents) {
          CLog::Log("", LogError, "Failed to push Midi Output from engine, queue is full. ", count - i,
                    " packets lost.");
          break;
        }
        target[host.mNbOutEvents++] = events[i];
      }
    }
  }
  return result;
}

} // namespace

float ReadProcessorParameter(const ProcessorValueGetter& getter, uint32_t id) {
  const uint32_t offset = getter.mRebufferizer ? getter.mRebufferizer->GetIdOffset() : 0;
  if (!getter.mProcessor || id < offset)
    return 0.0f;
  float value = 0.0f;
  return getter.mProcessor->GetParameter(id - offset, &value) ? value : 0.0f;
}

bool RunHostBlockV2(Rebufferizer& r, NorvaneProcessData& host, IProcessor_V2* p) { return RunHostBlock<EntryV2>(r, host, p); }
bool RunHostBlockV3(Rebufferizer& r, NorvaneProcessData& host, IProcessor_V3* p) { return RunHostBlock<EntryV3>(r, host, p); }
bool RunHostBlockV4(Rebufferizer& r, NorvaneProcessData& host, IProcessor_V4* p) { return RunHostBlock<EntryV4>(r, host, p); }
bool RunHostBlockV6(Rebufferizer& r, NorvaneProcessData& host, IProcessor_V6* p) { return RunHostBlock<EntryV6>(r, host, p); }
bool RunHostBlockV8(Rebufferizer& r, NorvaneProcessData& host, IProcessor_V8* p) { return RunHostBlock<EntryV8>(r, host, p); }

bool RunEngineBlockV2(const EngineBlockContext<IProcessor_V2>& c, NorvaneProcessData& e) { return RunEngineBlock<EntryV2>(c, e); }
bool RunEngineBlockV3(const EngineBlockContext<IProcessor_V3>& c, NorvaneProcessData& e) { return RunEngineBlock<EntryV3>(c, e); }
bool RunEngineBlockV4(const EngineBlockContext<IProcessor_V4>& c, NorvaneProcessData& e) { return RunEngineBlock<EntryV4>(c, e); }
bool RunEngineBlockV6(const EngineBlockContext<IProcessor_V6>& c, NorvaneProcessData& e) { return RunEngineBlock<EntryV6>(c, e); }
bool RunEngineBlockV8(const EngineBlockContext<IProcessor_V8>& c, NorvaneProcessData& e) { return RunEngineBlock<EntryV8>(c, e); }

} // namespace Norvane::WrapperLib
