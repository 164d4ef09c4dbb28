#pragma once

#include "jucenorvanelib/src/performance/PerformanceTypes.h"

#include <string>

namespace Norvane::JuceNorvaneLib::Performance {

// The process's resident set (VmRSS) and its peak (VmHWM) from a status file in the form of
// /proc/self/status, in bytes. False, both zero, when the file cannot be read or lacks either.
bool ReadMemoryUsage(const std::string& statusPath, MemoryUsage& usage);

} // namespace Norvane::JuceNorvaneLib::Performance
