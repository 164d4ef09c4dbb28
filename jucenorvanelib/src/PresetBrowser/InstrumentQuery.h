#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The WITH prefix (possibly empty) and the condition on "pi" that select the presets of the
// listed instruments. With the flag, superseded instruments match nothing of their own; the
// multi-only instrument counts in multi mode only. Keys that are no decimal number are left out.
std::pair<std::string, std::string> BuildInstrumentCondition(const std::vector<std::string>& instrumentKeys,
                                                             bool useSupersededTable);

} // namespace Norvane::JuceNorvaneLib
