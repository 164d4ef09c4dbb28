#include "jucenorvanelib/src/Preset/PresetData.h"

#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/Preset/MappingValue.h"
#include "jucenorvanelib/src/PresetBrowser/FactoryBankNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Norvane::JuceNorvaneLib {
namespace {

using FloatMap = std::map<std::string, float>;

constexpr int kMappingsPerMacro = 36;
constexpr const char* kMappedPrefix = "__Mapped__";

// Version texts of the records: major, then the numbers after the first and the second ".", each
// read as a C decimal conversion. Quiet, unlike Version::Parse.
Version RecordVersion(std::string_view text) {
  Version version;
  version.mMajor = stlutils::AtoiPrefix(text);
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos)
    return version;
  version.mMinor = stlutils::AtoiPrefix(text.substr(first + 1));
  const std::size_t second = text.find('.', first + 1);
  if (second != std::string_view::npos)
    version.mPatch = stlutils::AtoiPrefix(text.substr(second + 1));
  return version;
}

bool RecordVersionAtMost(const std::string& version, std::string_view gate) {
  return RecordVersion(version) <= RecordVersion(gate);
}

bool RecordVersionBelow(const std::string& version, std::string_view gate) {
  return !(RecordVersion(gate) <= RecordVersion(version));
}

bool VersionAtMost(const std::string& version, std::string_view gate) {
  return Version::IsLowerOrEqual(Version::Parse(version), gate);
}

bool VersionAtLeast(const std::string& version, std::string_view gate) {
  return Version::Parse(gate) <= Version::Parse(version);
}

// Normalised value of step k of an n-step list.
float Step(int k, int n) { return n <= 1 ? 0.0f : static_cast<float>(k) / static_cast<float>(n - 1); }

// The step that a normalised value selects in an n-step list.
int StepOf(float value, int n) {
  const float scaled = value * static_cast<float>(n);
  if (!(scaled > 0.0f))
    return 0;
  return scaled >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(scaled);
}

std::string Mapped(const std::string& prefix, const std::string& macro, int i) {
  return prefix + macro + "_Mapped" + std::to_string(i);
}

// ---- factory rules, by instrument; they read and write plain names and create what they read --

void ConvertFilterModulation(FloatMap& v) {
  const float routed = Step(95, 160);
  if (v["IN_FM2_FILTRE1"] == 0.0f) {
    v["IN_FM2_FILTRE1"] = routed;
    v["AMOUNT_FM2_FILTRE1"] = 0.5f;
  } else if (v["IN_FM3_FILTRE1"] == 0.0f) {
    v["IN_FM3_FILTRE1"] = routed;
    v["AMOUNT_FM3_FILTRE1"] = 0.5f;
  } else {
    const auto select = [&v] { return v["SELECT_FILTRE1"]; };
    if (v["IN_FM1_FILTRE1"] == 0.0f && select() != 0.0f && select() != 1.0f) {
      v["IN_FM1_FILTRE1"] = routed;
      v["AMOUNT_FM1_FILTRE1"] = 0.5f;
    } else if (v["IN_RM1_FILTRE1"] == 0.0f && (select() == 0.0f || select() == 1.0f)) {
      v["IN_RM1_FILTRE1"] = routed;
      v["AMOUNT_RES_FILTRE1"] = 0.5f;
    }
  }
  if (v["TRANCHE2U_1"] != 0.5f && v["TRANCHE2U_2"] != 0.5f && v["TRANCHE2U_3"] != 0.5f && v["TRANCHE2U_4"] == 1.0f)
    v["TRANCHE2U_4"] = 0.5f;
}

void ConvertModulationRouting(FloatMap& v) {
  const float input = Step(8, 16);
  const float output = Step(11, 36);
  const float oldInput = Step(12, 16);
  const auto name = [](int m, const char* field) { return "MODULATION0" + std::to_string(m) + field; };
  int last = 0;
  for (int m = 1; m <= 8; ++m) {
    if (v[name(m, "_INPUT")] == input && v[name(m, "_OUTPUT")] == output)
      return;
    if (v[name(m, "_INPUT")] == oldInput)
      last = m;
  }
  if (last == 0)
    return;
  v[name(last, "_INPUT")] = input;
  v[name(last, "_AMOUNT")] = 0.5f;
  v[name(last, "_OUTPUT")] = output;
}

void ConvertModulationSources(FloatMap& v) {
  const auto source = [](int k) { return "Modulation " + std::to_string(k) + " Source"; };
  const auto destination = [](int k) { return "Modulation " + std::to_string(k) + " Destination"; };
  const float target = Step(8, 27);
  for (const char* name : {"VCF Modulation Source", "VCO1 Modulation Source", "VCO2 Modulation Source"})
    if (v[name] == 1.0f)
      return;
  for (int k = 1; k <= 8; ++k)
    if (v[source(k)] == 1.0f)
      return;
  if (v["VCF Modulation Source"] == 0.5f)
    return;
  for (int k = 1; k <= 8; ++k)
    if (v[source(k)] == Step(7, 9) && v[destination(k)] == target)
      return;
  for (int k = 1; k <= 8; ++k) {
    if (v[source(k)] == 0.0f) {
      v[source(k)] = 1.0f;
      v["Modulation " + std::to_string(k) + " Amount"] = 0.5f;
      v[destination(k)] = target;
      return;
    }
  }
}

void ClearWhenOff(FloatMap& v, const char* switchName, std::initializer_list<const char*> names) {
  if (v[switchName] != 0.0f)
    return;
  for (const char* name : names)
    v[name] = 0.0f;
}

void ConvertResonator(FloatMap& v) {
  if (v["Resonator Mode"] != 0.0f)
    return;
  for (const char* cutoff : {"Resonator Cutoff 1", "Resonator Cutoff 2", "Resonator Cutoff 3"})
    v[cutoff] = 0.83f;
  v["Resonator Gain 1"] = 1.0f;
  v["Resonator Gain 2"] = 0.0f;
  v["Resonator Gain 3"] = 0.0f;
}

void ConvertVoiceVibrato(FloatMap& v) {
  if (v["Vibrato_Amp"] == 0.0f && v["Voice1_Osc1_Vibrato"] == 0.0f && v["Voice1_Osc2_Vibrato"] == 0.0f &&
      v["Voice1_Filter_Vibrato"] == 0.0f) {
    v["Voice1_Osc1_Vibrato"] = 1.0f;
    v["Voice1_Osc2_Vibrato"] = 1.0f;
    v["Voice1_Filter_Vibrato"] = 1.0f;
  }
}

void ConvertIndexSustain(FloatMap& v) {
  for (int p = 1; p <= 2; ++p) {
    const std::string sustain = "Index Envelope Sustain " + std::to_string(p);
    if (v["Partial Modulation " + std::to_string(p)] == 0.0f && v[sustain] == 0.0f)
      v[sustain] = 1.0f;
  }
}

void ConvertVoiceVibratoSpeed(FloatMap& v) {
  for (int voice = 1; voice <= 10; ++voice) {
    const std::string base = "Voice" + std::to_string(voice) + "_Luxmere_Voice_Vibrato";
    if (v[base + "ToFilter"] == 0.0f && v[base + "ToLevel"] == 0.0f && v[base + "Speed"] == 0.0f)
      v[base + "Speed"] = 0.62f;
  }
}

void ConvertFunctionGenerator(FloatMap& v) {
  const std::string generator = "ModEnvelope_5_FunctionGenerator";
  if (v[generator + "_Destination"] != 0.0f)
    return;
  float sum = 0.0f;
  for (int e = 1; e <= 5; ++e)
    sum += v["ModEnvelope_" + std::to_string(e) + "_FunctionGenerator_Destination"];
  const std::pair<const char*, float> settings[] = {
      {"_Destination", Step(30, 85)}, {"_Amount", 0.5f},  {"_RateSynced", 0.4f}, {"_RateUnSynced", 0.4f},
      {"_Mode", 1.0f},                {"_PointX1", 0.0f}, {"_PointY1", 0.5f},    {"_PointX2", 0.25f},
      {"_PointY2", 1.0f},             {"_PointX3", 0.75f}, {"_PointY3", 0.0f},   {"_PointX4", 1.0f},
      {"_PointY4", 0.5f},             {"_LastActivePointIndex", 0.2f}};
  for (const auto& [field, value] : settings)
    v[generator + field] = value;
  if (sum == 0.0f)
    v["Virelle_ModEnvelopes_OnOff"] = 1.0f;
}

void ConvertShelves(FloatMap& v) {
  for (const char* shelf : {"Equalizer Low Shelf", "Equalizer High Shelf"}) {
    const std::string active = std::string(shelf) + " Active";
    if (v[active] == 0.0f) {
      v[active] = 1.0f;
      v[std::string(shelf) + " Gain"] = 0.5f;
    }
  }
}

void ConvertSequencerModulation(FloatMap& v) {
  const auto amount = [](int source, int column) {
    return "GroupModulations_Src" + std::to_string(source) + "_Out" + std::to_string(column) + "_Amount";
  };
  const auto isMoved = [&v](const std::string& name) {
    const auto entry = v.find(name);
    return entry != v.end() && entry->second != 0.5f;
  };
  bool sequencerAmount = false;
  for (int j = 0; j <= 3; ++j)
    sequencerAmount = sequencerAmount || isMoved(amount(1, j));
  if (sequencerAmount) {
    for (int s = 1; s <= 32; ++s)
      if (v["GroupModulations_StepSeq_StepVal" + std::to_string(s)] != 0.5f)
        return;
    for (int j = 0; j <= 3; ++j)
      if (const auto entry = v.find(amount(1, j)); entry != v.end())
        entry->second = 0.5f;
    return;
  }
  if (v["Sequencer_KeyboardTranspose"] == 1.0f)
    return;
  const float transpose = Step(6, 70);
  const auto destination = [](int column) { return "Param" + std::to_string(column + 1) + "_ModDest"; };
  bool routed = false;
  for (int c = 0; c <= 3; ++c) {
    if (v[destination(c)] == transpose) {
      routed = true;
      v.try_emplace(amount(2, c), 0.501f);
    }
  }
  if (routed)
    return;
  for (int c = 0; c <= 3; ++c) {
    bool used = false;
    for (int s = 1; s <= 6 && !used; ++s)
      used = isMoved(amount(s, c));
    if (!used) {
      v[destination(c)] = transpose;
      v[amount(2, c)] = 0.501f;
      return;
    }
  }
}

void ConvertPedalRig(FloatMap& v) {
  if (v["Preamp Vibrato On"] == 0.0f) {
    v["Preamp Vibrato Intensity"] = 0.0f;
    v["Preamp Vibrato Speed"] = 0.5f;
  }
  const float pan = Step(9, 16);
  const auto pedal = [](int p, const char* field) { return "PedalRig_Pedal" + std::to_string(p) + field; };
  for (int p = 4; p >= 1; --p)
    if (v[pedal(p, "_ModuleType")] == pan)
      return;
  if (v["Keyboard Model"] != 0.0f)
    return;
  for (int p = 4; p >= 1; --p) {
    if (v[pedal(p, "_ModuleType")] == 0.0f) {
      v[pedal(p, "_ModuleType")] = pan;
      v[pedal(p, "_StereoPan_LFO_MidiSync")] = 1.0f;
      v[pedal(p, "_StereoPan_RateSync")] = 0.625f;
      v[pedal(p, "_Wet")] = 0.0f;
      return;
    }
  }
}

void ApplyFactoryRules(FloatMap& v, int32_t instrument, const std::string& pack) {
  switch (instrument) {
  case 2:
    ConvertFilterModulation(v);
    break;
  case 3:
    ConvertModulationRouting(v);
    break;
  case 8:
    ConvertModulationSources(v);
    break;
  case 11:
    ClearWhenOff(v, "Tremolo On/Off", {"Tremolo Depth", "Tremolo Rate"});
    ClearWhenOff(v, "Vibrato On/Off", {"Vibrato Depth", "Vibrato Rate"});
    break;
  case 12:
    ConvertResonator(v);
    break;
  case 13:
    ConvertVoiceVibrato(v);
    break;
  case 14:
    ClearWhenOff(v, "Tremolo On/Off", {"Tremolo Rate", "Tremolo Ratio"});
    ClearWhenOff(v, "AR Env On/Off", {"AR Env Attack", "AR Env Release"});
    break;
  case 15:
    ConvertIndexSustain(v);
    break;
  case 26:
    ConvertVoiceVibratoSpeed(v);
    break;
  case 27:
    ConvertFunctionGenerator(v);
    break;
  case 28:
    ConvertShelves(v);
    break;
  case 36:
    if (pack != FactoryBankName)
      ConvertSequencerModulation(v);
    break;
  case 38:
    ClearWhenOff(v, "Chorus Upper", {"Organ Chorus Type"});
    break;
  case 59:
    ConvertPedalRig(v);
    break;
  default:
    break;
  }
}

struct MappingRebase {
  int32_t mInstrument;
  const char* mGate;
  uint32_t mFirst;
  uint32_t mLast;
};
constexpr MappingRebase kMappingRebases[] = {
    {38, "2.1.1", 369, 386}, {4, "3.5.1", 1004, 1009}, {11, "2.5.1", 108, 132}, {27, "1.5.1", 254, 256}};

std::vector<uint32_t> ProductMacro4Ids() {
  std::vector<uint32_t> ids{10444};
  for (uint32_t k = 0; k <= 10; ++k)
    for (uint32_t id : {10445u, 10446u, 10453u})
      ids.push_back(id + 9 * k);
  ids.push_back(10544);
  ids.push_back(10545);
  return ids;
}

} // namespace

bool PresetData::ApplyCompatibilityConversions() {
  mId.UpgradeTypeAndCharacteristics();
  ConvertParametersForCompatibility(0);
  for (PresetDataId& slot : mSlots)
    slot.UpgradeTypeAndCharacteristics();
  if (mId.mInstrument == 58 && mId.mMode == 0) {
    mChildren.clear();
    mSlots.clear();
  } else if (mId.mInstrument == 60 && mId.mMode == 1 && mSlots.size() >= 2 && mChildren.size() >= 2) {
    for (std::size_t slot = 0; slot < 2; ++slot)
      if (mSlots[slot].mInstrument == 58)
        mChildren[slot].clear();
  }
  for (std::size_t index = 1; index <= mSlots.size(); ++index)
    ConvertParametersForCompatibility(static_cast<int32_t>(index));
  return true;
}

bool PresetData::ConvertParametersForCompatibility(int32_t index) {
  int32_t instrument = mId.mInstrument;
  std::string version = mId.mInstrumentVersion;
  std::string prefix;
  if (index != 0) {
    const PresetDataId& slot = mSlots.at(static_cast<std::size_t>(index) - 1);
    if (slot.mInstrument == 0)
      return true;
    instrument = slot.mInstrument;
    version = slot.mInstrumentVersion;
    prefix = "_Slot" + std::to_string(index) + "_";
  }
  const std::string& recordVersion = mId.mInstrumentVersion;

  if (instrument == 25) {
    // Missing on purpose raises std::out_of_range: such a record cannot be played.
    float& algorithm = mValues.at(prefix + "Algorithm");
    const float stored = algorithm;
    const float on32 = stored * 32.0f;
    if (on32 == std::trunc(on32))
      algorithm = on32 * (1.0f / 31.0f);
    const float on31 = stored * 31.0f;
    if (on31 == std::trunc(on31))
      algorithm = on31 * (1.0f / 31.0f);
  }

  if (instrument == 51) {
    if (RecordVersionAtMost(recordVersion, "0.90.1.B"))
      for (const char* gain : {"FX1_Compressor_InputGain", "FX2_Compressor_InputGain", "FX3_Compressor_InputGain"})
        mValues[gain] = std::clamp(2.0f * mValues[gain] - 0.5f, 0.0f, 1.0f);
    if (RecordVersionAtMost(recordVersion, "0.90.5.B")) {
      float& depth = mValues["Vibrato_Depth"];
      const float m = depth;
      const float d = m > 0.5f ? (std::exp((2.0f * m - 1.0f) * -3.5f) - 1.0f) * 342.41077f
                               : (std::exp((1.0f - 2.0f * m) * -3.5f) - 1.0f) * -342.41077f;
      depth = std::log(332.07083f - d + 1.0f) * 2.0f / 13.0f;
    }
  }

  if ((mId.mInstrument == 60 || mId.mInstrument == 1) && RecordVersionBelow(recordVersion, "4.90.0")) {
    for (int n = 1; n <= 4; ++n) {
      const std::string macro = "Macro" + std::to_string(n);
      if (const auto value = mValues.find(macro); value != mValues.end()) {
        const float stored = value->second;
        mValues.erase(value);
        mValues["__" + macro] = stored;
      }
      if (const auto name = mData.find(macro + "_Name"); name != mData.end()) {
        std::string text = std::move(name->second);
        mData.erase(name);
        mData["__" + macro + "_Name"] = std::move(text);
      }
    }
  }

  if (mId.mInstrument == 60 && index == 0 && mId.mMode == 1 && !IsSonvistaMultiWithBothParts()) {
    CLog::Log("common", LogNotice, "Remove macros on slot 0 on sonvista single preset");
    RemoveMacroMappings();
  }

  if (mId.mFactory)
    ApplyFactoryRules(mValues, instrument, mId.mPack);

  if (!mId.mFactory) {
    for (const MappingRebase& rebase : kMappingRebases)
      if (mId.mInstrument == rebase.mInstrument && VersionAtMost(recordVersion, rebase.mGate))
        RebaseMappedParameterIds(rebase.mFirst, rebase.mLast);
  }

  switch (instrument) {
  case 15:
    if (VersionAtMost(version, "2.8.0"))
      RemapMacroMappedIds("Macro3", {10514}, 0, prefix);
    break;
  case 25:
    if (VersionAtMost(version, "1.8.0"))
      RemapMacroMappedIds("Macro1", {11390}, 0, prefix);
    break;
  case 35:
    if (VersionAtMost(version, "1.4.0")) {
      std::vector<uint32_t> ids;
      for (uint32_t k = 0; k <= 23; ++k)
        ids.push_back(10448 + 18 * k);
      RemapMacroMappedIds("Macro3", ids, 6, prefix);
    }
    break;
  case 36:
    if (VersionAtMost(version, "1.4.0"))
      RemapMacroMappedIds("Macro4", {11030, 11031, 11032, 11033}, 20, prefix);
    break;
  case 52:
    if (VersionAtMost(version, "1.1.1")) {
      RemapMacroMappedIds("Macro1", {10566, 10567, 10579}, 0, prefix);
      RemapMacroMappedIds("Macro4", ProductMacro4Ids(), 22, prefix);
    }
    break;
  case 68:
    if (VersionAtMost(version, "0.90.0.B"))
      for (const char* macro : {"Macro1", "Macro2", "Macro3", "Macro4"})
        ShiftMacroMappedIds(macro, {92, 136, 269, 402}, {2, 1, 1, 1}, prefix);
    break;
  case 75:
    if (VersionAtMost(version, "0.90.1.2234"))
      for (const char* macro : {"Macro1", "Macro2", "Macro3", "Macro4"})
        ShiftMacroMappedIds(macro, {91}, {5}, prefix);
    break;
  default:
    break;
  }

  if (mId.mInstrument == 60 && mId.mMode == 1 && VersionAtLeast(version, "5.4.1") &&
      VersionAtMost(version, "5.4.3.B")) {
    for (const auto& [selectorName, mixName] : {std::pair{"FX1_SELECTOR", "FX1_Dry_Wet"},
                                                std::pair{"FX2_SELECTOR", "FX2_Dry_Wet"}}) {
      const auto selector = mValues.find(selectorName);
      const auto mix = mValues.find(mixName);
      if (selector != mValues.end() && mix != mValues.end() && StepOf(selector->second, 13) == 9)
        mix->second = std::min(2.0f * mix->second, 1.0f);
    }
  }
  return true;
}

void PresetData::RebaseMappedParameterIds(uint32_t first, uint32_t last) {
  for (auto entry = mData.lower_bound(kMappedPrefix);
       entry != mData.end() && entry->first.compare(0, std::strlen(kMappedPrefix), kMappedPrefix) == 0; ++entry) {
    const std::optional<uint32_t> id = ReadMappingValue(entry->second);
    if (id && *id != kEmptyMapping && *id >= first && *id <= last)
      entry->second = MappingValueBytes((*id - first) | kMappedIdFlag);
  }
}

void PresetData::RemapMacroMappedIds(const std::string& macro, const std::vector<uint32_t>& ids, int32_t base,
                                     const std::string& prefix) {
  if (ids.empty())
    return;
  for (int i = 1; i <= kMappingsPerMacro; ++i) {
    const auto entry = mData.find(Mapped(prefix, macro, i));
    if (entry == mData.end())
      continue;
    const std::optional<uint32_t> stored = ReadMappingValue(entry->second);
    if (!stored || *stored == kEmptyMapping)
      continue;
    const auto match = std::find_if(ids.begin(), ids.end(), [&](uint32_t id) { return *stored == (id | kMappedIdFlag); });
    if (match != ids.end())
      entry->second = MappingValueBytes((static_cast<uint32_t>(base) + (*match - ids.front())) | kMappedIdFlag);
  }
}

void PresetData::ShiftMacroMappedIds(const std::string& macro, const std::vector<uint32_t>& thresholds,
                                     const std::vector<int32_t>& shifts, const std::string& prefix) {
  if (thresholds.size() != shifts.size())
    return;
  for (int i = 1; i <= kMappingsPerMacro; ++i) {
    const auto entry = mData.find(Mapped(prefix, macro, i));
    if (entry == mData.end())
      continue;
    const std::optional<uint32_t> stored = ReadMappingValue(entry->second);
    if (!stored || *stored == kEmptyMapping)
      continue;
    uint32_t shifted = *stored;
    for (std::size_t j = 0; j < thresholds.size(); ++j)
      if (shifted >= thresholds[j])
        shifted += static_cast<uint32_t>(shifts[j]);
    if (shifted != *stored && shifted != kEmptyMapping)
      entry->second = MappingValueBytes(shifted);
  }
}

} // namespace Norvane::JuceNorvaneLib
