#pragma once

#include <string>

namespace Norvane::WrapperLib {

// Where the processor host reports measured durations (the performance manager of the tools).
class IPerformanceRecorder {
public:
  virtual void RecordValue(const std::string& name, float value, const std::string& unit) = 0;
  virtual ~IPerformanceRecorder() = default;
};

} // namespace Norvane::WrapperLib
