#pragma once

// fst-dev's VST2 ABI header: compile with -Wno-cpp and FST_DONT_DEPRECATE_UNKNOWN.
#include <pluginterfaces/fst/aeffect.h>

#include <cstdint>

namespace Norvane::WrapperLib {

// What the NKS channel needs of the VST2 effect object when the plug-in runs through its VST2
// entry point.
class IVst2Effect {
public:
  virtual ~IVst2Effect() = default;

  virtual bool HasEditor() const = 0;
  // The VST2 record: the first argument of every host callback call.
  virtual AEffect* GetEffectRecord() = 0;
  // The host's answer to the capability query (opcode 37) about `capability`: 1 for any
  // non-zero reply, 0 otherwise or without a host callback.
  virtual int32_t CanHostDo(const char* capability) = 0;
};

// The capability query through a host callback, as effect objects answer CanHostDo.
int32_t QueryHostCapability(audioMasterCallback hostCallback, AEffect* effect, const char* capability);

} // namespace Norvane::WrapperLib
