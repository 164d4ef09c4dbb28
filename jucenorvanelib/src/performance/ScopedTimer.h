#pragma once

#include "basictools/CTiming.h"

#include <string>

namespace Norvane::JuceNorvaneLib::Performance {

class IPerformanceManager;

// A timing probe that, besides its log line, stores its milliseconds as a named data point
// (unit "ms") in a performance manager, when it has one.
class ScopedTimer : public CTiming {
public:
  ScopedTimer(const std::string& name, int level, IPerformanceManager* manager);
  ~ScopedTimer() override;

private:
  std::string mName;
  IPerformanceManager* mManager;
  int64_t mStartNs;
};

} // namespace Norvane::JuceNorvaneLib::Performance
