#pragma once

#include "processorsdk/IProcessor.h"

#include <cstdint>

namespace Norvane::WrapperLib {

class Rebufferizer;

// What one engine block needs: the slot's parameter id offset and the processor.
template <typename Processor>
struct EngineBlockContext {
  uint32_t mIdOffset;
  Processor* mProcessor;
};

// Reads a processor parameter's current value for the re-blocking's interpolation.
struct ProcessorValueGetter {
  IProcessor* mProcessor;
  const Rebufferizer* mRebufferizer;
};

// The processor's value of a plug-in-level id (the slot's offset taken off), 0 when refused.
float ReadProcessorParameter(const ProcessorValueGetter& getter, uint32_t id);

// The host-block steps, one per family of interface versions (2, 3, 4-5, 6-7, 8-9): pass the
// block's data parameters, run the engine blocks through the rebufferizer, then collect output
// data packets and output MIDI into the host record.
bool RunHostBlockV2(Rebufferizer& rebufferizer, NorvaneProcessData& host, IProcessor_V2* processor);
bool RunHostBlockV3(Rebufferizer& rebufferizer, NorvaneProcessData& host, IProcessor_V3* processor);
bool RunHostBlockV4(Rebufferizer& rebufferizer, NorvaneProcessData& host, IProcessor_V4* processor);
bool RunHostBlockV6(Rebufferizer& rebufferizer, NorvaneProcessData& host, IProcessor_V6* processor);
bool RunHostBlockV8(Rebufferizer& rebufferizer, NorvaneProcessData& host, IProcessor_V8* processor);

// The engine-block steps: parameter changes and MIDI of the block, the version's process entry
// and the output value packets, with denormals flushed for the block.
bool RunEngineBlockV2(const EngineBlockContext<IProcessor_V2>& context, NorvaneProcessData& engine);
bool RunEngineBlockV3(const EngineBlockContext<IProcessor_V3>& context, NorvaneProcessData& engine);
bool RunEngineBlockV4(const EngineBlockContext<IProcessor_V4>& context, NorvaneProcessData& engine);
bool RunEngineBlockV6(const EngineBlockContext<IProcessor_V6>& context, NorvaneProcessData& engine);
bool RunEngineBlockV8(const EngineBlockContext<IProcessor_V8>& context, NorvaneProcessData& engine);

} // namespace Norvane::WrapperLib
