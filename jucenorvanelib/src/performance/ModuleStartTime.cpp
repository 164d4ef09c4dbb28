#include "jucenorvanelib/src/performance/ModuleStartTime.h"

#include "basictools/CTiming.h"

namespace Norvane::JuceNorvaneLib::Performance {

const int64_t ModuleStartTime = CTiming::Now();

float SecondsSinceModuleStart() {
  return static_cast<float>(static_cast<double>(CTiming::Now() - ModuleStartTime) * 1e-9);
}

} // namespace Norvane::JuceNorvaneLib::Performance
