#include "jucenorvanelib/src/Preset/PresetData.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <array>
#include <cctype>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "preset";
constexpr int kMacroCount = 4;
constexpr int kMappingsPerMacro = 36;
constexpr int kEnvelopePoints = 32;
constexpr int kPresetMappings = 20;
constexpr std::array<const char*, kMacroCount> kDefaultMacroNames = {"Brightness", "Timbre", "Time", "Movement"};

std::string MacroPrefix(const std::string& prefix, int macro) { return prefix + "Macro" + std::to_string(macro); }

void ListMacroEntries(const std::string& prefix, int macro, std::vector<std::string>& floats,
                      std::vector<std::string>& strings) {
  const std::string n = std::to_string(macro);
  floats.push_back(prefix + "__Macro" + n);
  strings.push_back(prefix + "__Macro" + n + "_Name");
  const std::string base = MacroPrefix(prefix, macro);
  for (int i = 1; i <= kMappingsPerMacro; ++i) {
    const std::string index = std::to_string(i);
    strings.push_back(base + "_Mapped" + index);
    for (const char* field : {"_Amount", "_MinValue", "_MaxValue", "_BaseValue", "_TotalValue"})
      floats.push_back(base + field + index);
    const std::string envelope = base + "_Env" + index;
    floats.push_back(envelope + "_LastActivePointIndex");
    for (int j = 1; j <= kEnvelopePoints; ++j) {
      floats.push_back(envelope + "_PointX" + std::to_string(j));
      floats.push_back(envelope + "_PointY" + std::to_string(j));
    }
  }
}

// Names are UTF-8: only ASCII letters change case, every byte above 0x7F stays as it is.
char LowerAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 ? static_cast<char>(std::tolower(byte)) : c;
}

char UpperAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 ? static_cast<char>(std::toupper(byte)) : c;
}

} // namespace

bool PresetData::RemoveMacrosParameters(int32_t slot, std::optional<uint64_t> macroIndex) {
  const std::string prefix =
      slot == 0 ? std::string() : GetSlotDisplayName(static_cast<uint32_t>(slot), mId.mInstrument).first;
  if (macroIndex && *macroIndex >= kMacroCount) {
    NV_LOG_AT(kCategory, LogError, "Cannot remove macro at index ", *macroIndex);
    return false;
  }
  std::vector<std::string> floats;
  std::vector<std::string> strings;
  if (macroIndex) {
    ListMacroEntries(prefix, static_cast<int>(*macroIndex) + 1, floats, strings);
  } else {
    for (int macro = 1; macro <= kMacroCount; ++macro)
      ListMacroEntries(prefix, macro, floats, strings);
    for (int k = 0; k < kPresetMappings; ++k) {
      strings.push_back(prefix + "__HW_Mapped__" + std::to_string(k));
      strings.push_back(prefix + "__Mapped__" + std::to_string(k));
    }
  }
  return RemoveParameters(floats, strings);
}

bool PresetData::RemoveParameters(const std::vector<std::string>& floatNames,
                                  const std::vector<std::string>& stringNames) {
  bool erased = false;
  for (const std::string& name : floatNames)
    erased = mValues.erase(name) > 0 || erased;
  for (const std::string& name : stringNames)
    erased = mData.erase(name) > 0 || erased;
  return erased;
}

bool PresetData::SetDefaultMacroNames(std::optional<uint64_t> macroIndex) {
  const std::string prefix = GetSlotDisplayName(GetSingleInstrument().second, mId.mInstrument).first;
  for (int macro = 1; macro <= kMacroCount; ++macro)
    if (!macroIndex || *macroIndex == static_cast<uint64_t>(macro - 1))
      mData.insert_or_assign(prefix + "__Macro" + std::to_string(macro) + "_Name", kDefaultMacroNames[macro - 1]);
  return true;
}

bool PresetData::NormalizeMacroNames() {
  const std::string prefix = GetSlotDisplayName(GetSingleInstrument().second, mId.mInstrument).first;
  for (int macro = 1; macro <= kMacroCount; ++macro) {
    const auto entry = mData.find(prefix + "__Macro" + std::to_string(macro) + "_Name");
    if (entry == mData.end())
      continue;
    std::string name = entry->second;
    for (char& c : name)
      c = LowerAscii(c);
    if (name == "fx")
      name = "FX";
    else if (!name.empty())
      name[0] = UpperAscii(name[0]);
    entry->second = std::move(name);
  }
  return true;
}

bool PresetData::RemoveMacroMappings() {
  bool erased = false;
  for (int macro = 1; macro <= kMacroCount; ++macro)
    for (int i = 1; i <= kMappingsPerMacro; ++i)
      erased = mData.erase(MacroPrefix("", macro) + "_Mapped" + std::to_string(i)) > 0 || erased;
  return erased;
}

} // namespace Norvane::JuceNorvaneLib
