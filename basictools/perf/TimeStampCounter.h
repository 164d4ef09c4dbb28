#pragma once

#include <cstdint>

namespace Norvane {

// The processor's time-stamp counter on x86-64 (one instruction, no system call); elsewhere the
// steady clock in nanoseconds. Only differences of two readings on one machine mean anything.
int64_t ReadTimeStampCounter() noexcept;

// Microseconds per counter tick, measured over a 10 ms sleep against the monotonic clock.
double MeasureMicrosPerTick();

} // namespace Norvane
