#pragma once

#include "processorsdk/ProcessorRecords.h"

#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

// A process record and the fixed-capacity lists it points to, allocated once so that nothing
// is allocated while processing. The record's list pointers point into this storage; a
// processor may redirect its output-event lists for one block, ClearMidiOutput points them back.
class ProcessDataWithBuffers {
public:
  static constexpr int32_t kMaxDataChanges = 4096;
  static constexpr int32_t kMaxMidiEvents = 1024;
  static constexpr int32_t kMaxMidiOutPorts = 4;
  static constexpr int32_t kMaxParamChanges = 16384;
  static constexpr int32_t kMaxOutputValues = 4096;

  ProcessDataWithBuffers();
  ~ProcessDataWithBuffers();
  ProcessDataWithBuffers(const ProcessDataWithBuffers&) = delete;
  ProcessDataWithBuffers& operator=(const ProcessDataWithBuffers&) = delete;

  // Writable views of the lists (the record itself holds them as const pointers).
  ProcessorParamChange* ParamChanges();
  NorvaneMIDIPacket* MidiEvents();
  NorvaneMIDIPacket* MidiOutEvents();
  OutputValuePacket* OutputValues();
  ProcessorDataChange* DataChanges();
  // The channel pointer arrays (two channels each) that the record's audio fields point into.
  static constexpr int32_t kMaxBusChannels = 2;
  float** InputChannels();
  float** OutputChannels();
  float** AuxInputChannels();

  // Points the record's output-event lists back at this storage and empties them.
  void ClearMidiOutput();

  NorvaneProcessData mData{};

private:
  struct Storage;
  std::unique_ptr<Storage> mStorage;
};

// Room left in a record's parameter-change list.
int32_t FreeParameterChangeRoom(const NorvaneProcessData& record);

// The record's MIDI output port `port` (1024 events), or null after logging an unknown port.
MidiOutPortList* GetMidiOutputPort(const NorvaneProcessData& record, int32_t port);

} // namespace Norvane::WrapperLib
