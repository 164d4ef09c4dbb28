#pragma once

#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The element comparisons of PresetData::IsDifferent.

// Same size and, in key order, equal names and values closer than 1e-5 (the difference taken in
// single precision, so a NaN never differs). The first pair that fails is logged at info level in
// "preset"; a size difference is not.
bool AreValueMapsEqual(const std::map<std::string, float>& a, const std::map<std::string, float>& b);
// Same length and equal headers pairwise.
bool AreIdListsEqual(const std::vector<PresetDataId>& a, const std::vector<PresetDataId>& b);
bool AreChildListsEqual(const std::vector<std::vector<PresetDataId>>& a,
                        const std::vector<std::vector<PresetDataId>>& b);

} // namespace Norvane::JuceNorvaneLib
