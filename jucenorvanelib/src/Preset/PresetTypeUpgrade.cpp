#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/PresetBrowser/PresetCharacteristicTables.h"
#include "jucenorvanelib/src/PresetBrowser/PresetMigrationTables.h"
#include "jucenorvanelib/src/PresetBrowser/PresetTypeTables.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace Norvane::JuceNorvaneLib {
namespace {

bool Contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

const PresetRenameMap* LegacySubtypeMap(const std::string& legacyType) {
  if (legacyType == "Bass")
    return &BassSubtypeByCharacteristic;
  if (legacyType == "Lead")
    return &LeadSubtypeByCharacteristic;
  if (legacyType == "Pad")
    return &PadSubtypeByCharacteristic;
  if (legacyType == "SFX")
    return &SoundEffectsSubtypeByCharacteristic;
  if (legacyType == "Strings")
    return &StringsSubtypeByCharacteristic;
  return nullptr;
}

// Type and Subtype that an effect product's presets take when they have none.
std::pair<const char*, const char*> EffectTypeOf(int32_t instrument) {
  switch (instrument) {
  case 29:
  case 30:
  case 33:
    return {"EQ", "Classic EQ"};
  case 24:
  case 31:
  case 32:
    return {"Filter", "Sequenced Filter"};
  case 40:
  case 41:
  case 42:
    return {"Dynamics", "Compressor"};
  case 43:
    return {"Reverb", "Room"};
  case 44:
    return {"Delay", "Tape Delay"};
  case 45:
    return {"Delay", "Digital Delay"};
  case 46:
    return {"Delay", "Analog Delay"};
  case 47:
    return {"Reverb", "Spring"};
  case 49:
    return {"Reverb", "Plate"};
  case 54:
  case 61:
    return {"Modulation", "Chorus"};
  case 55:
    return {"Modulation", "Flanger"};
  case 56:
    return {"Modulation", "Phaser"};
  default:
    return {nullptr, nullptr};
  }
}

// Products whose brass and wind presets keep the renamed subtype; the others are synthesizers.
bool KeepsBrassAndWindsSubtype(int32_t instrument) {
  switch (instrument) {
  case 22:
  case 26:
  case 35:
  case 53:
  case 69:
  case 71:
  case 77:
  case 78:
  case 82:
  case 84:
    return true;
  default:
    return instrument >= 86;
  }
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x80)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint32_t CatalogueIndex(int32_t instrument) { return static_cast<uint32_t>(instrument); }

} // namespace

bool PresetDataId::UpgradeTypeAndCharacteristics() {
  if (mType.empty())
    mType = mLegacyType;
  const bool isEffect = IsEffectInstrument(CatalogueIndex(mInstrument));

  if (mSubtype.empty() && mName != "Default") {
    if (mInstrument == 16 || mInstrument == 28) {
      mType = "Piano";
      const auto* variations = GetCatalogueTables().mVariations;
      const auto row = variations ? variations->find(mInstrument) : std::map<int32_t, ProductVariation>::const_iterator();
      if (variations && row != variations->end() && mVariationIndex != -1) {
        const std::vector<std::string>& names = row->second.VariationNames;
        // The index comes from the file: one outside the name list leaves the Subtype empty.
        if (mVariationIndex >= 0 && static_cast<std::size_t>(mVariationIndex) < names.size()) {
          const std::string& variation = names[static_cast<std::size_t>(mVariationIndex)];
          if (variation == "Piano Upright")
            mSubtype = "Acoustic Upright";
          else if (variation == "Piano Grand")
            mSubtype = "Acoustic Grand";
        }
      }
    } else if (mInstrument == 9 || mInstrument == 17) {
      mType = "Electric Piano";
      mSubtype = "Classic EP";
    } else if (mInstrument == 23) {
      mType = "Electric Piano";
      mSubtype = "Clavinet";
    } else if (mInstrument == 18 || mInstrument == 38) {
      mType = "Organ";
      mSubtype = "Tonewheel Organ";
    } else if (mInstrument == 11 || mInstrument == 14) {
      mType = "Organ";
      mSubtype = "Combo Organ";
    } else if (isEffect) {
      const auto [type, subtype] = EffectTypeOf(mInstrument);
      if (type != nullptr) {
        mType = type;
        mSubtype = subtype;
      }
    } else if (!mLegacyTags.empty()) {
      if (const PresetRenameMap* map = LegacySubtypeMap(mLegacyType)) {
        if (mLegacyType == "SFX")
          mType = "Sound Effects";
        for (const std::string& tag : mLegacyTags) {
          const auto match = map->find(tag);
          if (match != map->end()) {
            mSubtype = match->second;
            break;
          }
        }
      } else if (mLegacyType == "Brass") {
        mType = "Brass & Winds";
        mSubtype = "Synth Brass";
      } else if (mLegacyType == "Keys") {
        mSubtype = Contains(mLegacyTags, "Funky") ? "Plucked Keys" : "Classic Synth Keys";
      } else if (mLegacyType == "Organ") {
        mSubtype = "Synth Organ";
      } else if (mLegacyType == "Sequence") {
        if (Lowered(mName).find("arp") != std::string::npos)
          mSubtype = "Arpeggio";
        else if (Contains(mLegacyTags, "Noise"))
          mSubtype = "Noise Sequence";
      }
    }
    // A Type that the taxonomy does not know becomes the Subtype under the fallback type.
    if (mType != mLegacyType && !GetPresetTypeTable(CatalogueIndex(mInstrument)).contains(mType) &&
        !TypeRenames.contains(mType)) {
      mSubtype = mType;
      mType = mLegacyCategory;
    }
  }

  if (const auto rename = TypeRenames.find(mType); rename != TypeRenames.end())
    mType = rename->second;

  if (mFactory) {
    if (const auto renames = SubtypeRenames.find(mType); renames != SubtypeRenames.end()) {
      if (const auto rename = renames->second.find(mSubtype); rename != renames->second.end()) {
        if (mType == "Brass & Winds" && !KeepsBrassAndWindsSubtype(mInstrument))
          mSubtype = rename->second.find("Brass") != std::string::npos ? "Brass Synth" : "Winds Synth";
        else
          mSubtype = rename->second;
      }
    }
    std::set<std::string> renamed;
    for (const std::string& tag : mLegacyTags) {
      const auto rename = CharacteristicRenames.find(tag);
      if (rename == CharacteristicRenames.end())
        renamed.insert(tag);
      else if (!rename->second.empty())
        renamed.insert(rename->second);
    }
    mLegacyTags.assign(renamed.begin(), renamed.end());
    if (mSubtype == "Ambient Pad")
      mSubtype = Contains(mLegacyTags, "Soundtrack") ? "Atmosphere" : "Classic Synth Pad";
  }

  if (mCharacteristics.empty()) {
    const PresetCharacteristicTable& groups = GetPresetCharacteristicTable(CatalogueIndex(mInstrument));
    for (const std::string& tag : mLegacyTags) {
      const auto group = std::find_if(groups.begin(), groups.end(),
                                      [&tag](const auto& entry) { return Contains(entry.second, tag); });
      mCharacteristics[group == groups.end() ? "Characteristics" : group->first].push_back(tag);
    }
  }

  if (mFactory && !isEffect) {
    if (const auto group = mCharacteristics.find("Characteristics"); group != mCharacteristics.end()) {
      std::vector<std::string>& values = group->second;
      if (const auto vintage = std::find(values.begin(), values.end(), "Vintage Factory"); vintage != values.end())
        values.erase(vintage);
      if (const auto release = std::find(values.begin(), values.end(), "Long Release"); release != values.end())
        *release = "Long";
    }
  }
  return true;
}

bool PresetDataId::FilterCharacteristics() {
  const PresetCharacteristicTable& groups = GetPresetCharacteristicTable(CatalogueIndex(mInstrument));
  for (auto& [group, values] : mCharacteristics) {
    const auto allowed = groups.find(group);
    if (allowed != groups.end())
      std::erase_if(values, [&allowed](const std::string& value) { return !Contains(allowed->second, value); });
  }
  return true;
}

bool PresetDataId::FixTypeFromSubtype() {
  for (const auto& [type, subtypes] : GetPresetTypeTable(CatalogueIndex(mInstrument))) {
    if (type != mType && Contains(subtypes, mSubtype)) {
      mType = type;
      return true;
    }
  }
  return false;
}

} // namespace Norvane::JuceNorvaneLib
