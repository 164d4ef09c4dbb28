#include "jucenorvanelib/src/performance/ScopedTimer.h"

#include "jucenorvanelib/src/performance/IPerformanceManager.h"

namespace Norvane::JuceNorvaneLib::Performance {

ScopedTimer::ScopedTimer(const std::string& name, int level, IPerformanceManager* manager)
    : CTiming(name, level, "timing"), mName(name), mManager(manager), mStartNs(CTiming::Now()) {}

ScopedTimer::~ScopedTimer() {
  if (mManager == nullptr)
    return;
  const float milliseconds = static_cast<float>(CTiming::Now() - mStartNs) / 1.0e6f;
  try {
    mManager->SetNamedDataPoint(mName, "ms", milliseconds);
  } catch (...) {
    // A lost data point is never worth a terminate from a destructor.
  }
}

} // namespace Norvane::JuceNorvaneLib::Performance
