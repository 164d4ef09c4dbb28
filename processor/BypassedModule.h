#pragma once

// The pass-through type of an effect slot: copies the stereo input to the output. Its single
// parameter only reserves an entry in the slot's id space; nothing reads it.

#include "dsp/UnitModule.h"

#include <cstdint>

namespace Norvane::Processor {

class BypassedModule : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 1;

  BypassedModule();

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  bool Process(dsp::ProcessContext& context) override;
};

} // namespace Norvane::Processor
