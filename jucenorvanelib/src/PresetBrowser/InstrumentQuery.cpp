#include "jucenorvanelib/src/PresetBrowser/InstrumentQuery.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/PresetBrowser/InstrumentVariationTables.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"

namespace Norvane::JuceNorvaneLib {
namespace {

// Presets of this instrument are listed only as multis.
constexpr int kMultiOnlyInstrument = 26;

bool IsSuperseded(int key) { return SupersededProducts.count(key) != 0; }

void AppendKey(std::string& list, const std::string& key) { list += (list.empty() ? "" : "),(") + key; }

} // namespace

std::pair<std::string, std::string> BuildInstrumentCondition(const std::vector<std::string>& instrumentKeys,
                                                             bool useSupersededTable) {
  std::vector<std::string> keys;
  for (const std::string& key : instrumentKeys) {
    if (IsDecimalKey(key) && key[0] != '-' && key.size() <= 9)
      keys.push_back(std::to_string(std::stoi(key)));
    else
      CLog::Log("database", LogError, "Instrument key is not a decimal number: ", key);
  }
  if (keys.empty())
    return {"", "(0=0)"};
  if (keys.size() == 1) {
    const int n = std::stoi(keys[0]);
    if (useSupersededTable && IsSuperseded(n))
      return {"", "(0=0)"};
    if (n == kMultiOnlyInstrument)
      return {"", "(pi.mode=1 AND pi.instrument_key=" + keys[0] + ")"};
    return {"", "(pi.instrument_key=" + keys[0] + ")"};
  }
  std::string superseded;
  std::string multiOnly;
  std::string any;
  for (const std::string& key : keys) {
    const int n = std::stoi(key);
    if (useSupersededTable && IsSuperseded(n))
      AppendKey(superseded, key);
    else if (n == kMultiOnlyInstrument)
      AppendKey(multiOnly, key);
    else
      AppendKey(any, key);
  }
  if (multiOnly.empty() && any.empty())
    return {"", "(0=0)"};
  std::string prefix;
  std::string condition = "((";
  if (!any.empty()) {
    prefix = "WITH insts_any AS (VALUES (" + any + ")) ";
    condition += " (pi.instrument_key IN insts_any) ";
  }
  if (!multiOnly.empty()) {
    prefix += (prefix.empty() ? "WITH " : ", ") + std::string("insts_multi AS (VALUES (") + multiOnly + ")) ";
    if (condition.size() > 2)
      condition += "OR";
    condition += " (pi.mode=1 AND pi.instrument_key IN insts_multi) ";
  }
  condition += "))";
  return {prefix, condition};
}

} // namespace Norvane::JuceNorvaneLib
