#include "wrapperlib/src/NorvaneProcessor/PerformanceRecorderAdapter.h"

#include "jucenorvanelib/src/performance/IPerformanceManager.h"

namespace Norvane::WrapperLib {

PerformanceRecorderAdapter::PerformanceRecorderAdapter(JuceNorvaneLib::Performance::IPerformanceManager* manager)
    : mManager(manager) {}

void PerformanceRecorderAdapter::RecordValue(const std::string& name, float value, const std::string& unit) {
  if (mManager != nullptr)
    mManager->SetNamedDataPoint(name, unit, value);
}

} // namespace Norvane::WrapperLib
