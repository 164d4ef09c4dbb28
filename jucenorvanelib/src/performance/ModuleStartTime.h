#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib::Performance {

// CTiming::Now() read once while the module's static objects are created: the origin of the
// start-up timings ("First onscreen paint", "First CreateView finished", "Boot first message").
extern const int64_t ModuleStartTime;

// Seconds from ModuleStartTime to CTiming::Now().
float SecondsSinceModuleStart();

} // namespace Norvane::JuceNorvaneLib::Performance
