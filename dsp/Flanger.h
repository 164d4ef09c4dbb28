#pragma once

// The chorus retuned for short delays: "MinDelay" and "DepthFlanger" (ms) drive the chorus's
// "Depth" and "Delay", so that the delay sweeps from the minimum delay up to the minimum delay
// plus twice the depth. Ids 0 to 15 are the chorus's, 16 and 17 the flanger's own.

#include "dsp/Chorus.h"
#include "dsp/ModuleContainer.h"

#include <cstdint>

namespace Norvane::dsp {

class Flanger : public ModuleContainer<Chorus> {
public:
  enum OwnParam : uint32_t { kMinDelay = 0, kDepthFlanger };
  static constexpr uint32_t kParamCount = Chorus::kParamCount + 2;

  Flanger();

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  Chorus& GetChorus() { return GetChild<0>(); }

private:
  void DriveChorus();
};

} // namespace Norvane::dsp
