#pragma once

// The odd soft-saturation curve that keeps the multimode filter's driven states bounded: the
// vocoder core's tanh approximation under the name the effects use.

#include "processor/TanhApprox.h"

namespace Norvane::dsp {

inline float SoftSaturate(float x) { return Processor::TanhApprox(x); }

} // namespace Norvane::dsp
