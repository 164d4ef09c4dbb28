#pragma once

#include "wrapperlib/src/NorvaneProcessor/PerformanceRecorder.h"

namespace Norvane::JuceNorvaneLib::Performance {
class IPerformanceManager;
}

namespace Norvane::WrapperLib {

// The processor host's durations stored as named data points of the plug-in's performance
// manager. The manager is not owned and may be null (then nothing is stored).
class PerformanceRecorderAdapter : public IPerformanceRecorder {
public:
  explicit PerformanceRecorderAdapter(JuceNorvaneLib::Performance::IPerformanceManager* manager);
  void RecordValue(const std::string& name, float value, const std::string& unit) override;

private:
  JuceNorvaneLib::Performance::IPerformanceManager* mManager;
};

} // namespace Norvane::WrapperLib
