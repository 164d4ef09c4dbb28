#include "jucenorvanelib/src/Preset/PresetComparison.h"

#include "basictools/CLocaleNumbers.h"
#include "basictools/Log.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

bool AreValueMapsEqual(const std::map<std::string, float>& a, const std::map<std::string, float>& b) {
  if (a.size() != b.size())
    return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    const float difference = std::fabs(left->second - right->second);
    if (left->first == right->first && !(static_cast<double>(difference) >= 1e-5))
      continue;
    CLog::Log("preset", LogInfo, "Preset are different ", left->first, " : ", CLocaleNumbers::FormatFloat(left->second),
              " =/= ", right->first, " : ", CLocaleNumbers::FormatFloat(right->second));
    return false;
  }
  return true;
}

bool AreIdListsEqual(const std::vector<PresetDataId>& a, const std::vector<PresetDataId>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool AreChildListsEqual(const std::vector<std::vector<PresetDataId>>& a,
                        const std::vector<std::vector<PresetDataId>>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), AreIdListsEqual);
}

} // namespace Norvane::JuceNorvaneLib
