#pragma once

// Test-only copies of the vocoder modules as they were before they learned to run sixteen
// bands side by side: one band and one sample at a time, branches per sample, smoother steps
// out of line. The new code must give exactly what these give, and the benchmarks measure it
// against them in the same process. Modules that did not change are used as they are.

#include "tests/lumicore/vocoder/reference/Reference.h"
#include "processor/Preamps.h"
#include "processor/RepeatedModuleContainer.h"
#include "processor/TanhApprox.h"

#include <cstdint>

namespace Norvane::Reference {

using Processor::CarrierPreamp;
using Processor::Preamp;
using Processor::PreampAnalyzer;
using Processor::RepeatedModuleContainer;
using Processor::TanhApprox;

// The one-pole smoother with its step and target setter out of line, as every follower sample
// used to call them.
class SmootherLPF : public dsp::SmootherLPF {
public:
  using dsp::SmootherLPF::SmootherLPF;

  float Next() override;
  void SetTarget(float value) override;
};

} // namespace Norvane::Reference
