#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace Norvane::JuceNorvaneLib {

// Placeholder rows stand for the maker's other products; a newer generation of a product keeps
// its name and differs by its generation number. Rows 1 and 60 are the two editions of the
// multi-instrument host.
//                name, generation, category, suffix, key word, web name
const std::array<InstrumentEntry, kInstrumentCount> InstrumentCatalogue = {{
    /*   0 */ {"Undefined", 1, 0, "", "undefined", "undefined"},
    /*   1 */ {"Sonvista", 1, 7, "", "sonvista", "sonvista"},
    /*   2 */ {"Instrument Two", 1, 1, "", "instrumenttwo", "instrument-two"},
    /*   3 */ {"Instrument Three", 1, 1, "", "instrumentthree", "instrument-three"},
    /*   4 */ {"Instrument Four", 1, 1, "", "instrumentfour", "instrument-four"},
    /*   5 */ {"Instrument Five", 1, 1, "", "instrumentfive", "instrument-five"},
    /*   6 */ {"Instrument Six", 1, 1, "", "instrumentsix", "instrument-six"},
    /*   7 */ {"Instrument Seven", 1, 1, "", "instrumentseven", "instrument-seven"},
    /*   8 */ {"Instrument Eight", 1, 1, "", "instrumenteight", "instrument-eight"},
    /*   9 */ {"Instrument Nine", 1, 1, "", "instrumentnine", "instrument-nine"},
    /*  10 */ {"Instrument Ten", 1, 1, "", "instrumentten", "instrument-ten"},
    /*  11 */ {"Instrument Eleven", 1, 1, "", "instrumenteleven", "instrument-eleven"},
    /*  12 */ {"Instrument Twelve", 1, 1, "", "instrumenttwelve", "instrument-twelve"},
    /*  13 */ {"Instrument Thirteen", 1, 1, "", "instrumentthirteen", "instrument-thirteen"},
    /*  14 */ {"Instrument Fourteen", 1, 1, "", "instrumentfourteen", "instrument-fourteen"},
    /*  15 */ {"Instrument Fifteen", 2, 1, " II", "instrumentfifteenii", "instrument-fifteen-ii"},
    /*  16 */ {"Instrument Sixteen", 1, 1, "", "instrumentsixteen", "instrument-sixteen"},
    /*  17 */ {"Instrument Seventeen", 1, 1, "", "instrumentseventeen", "instrument-seventeen"},
    /*  18 */ {"Instrument Eighteen", 1, 1, "", "instrumenteighteen", "instrument-eighteen"},
    /*  19 */ {"Instrument Nineteen", 1, 1, "", "instrumentnineteen", "instrument-nineteen"},
    /*  20 */ {"Effect Twenty", 1, 9, "", "effecttwenty", "effect-twenty"},
    /*  21 */ {"Instrument Twenty-One", 1, 1, "", "instrumenttwentyone", "instrument-twenty-one"},
    /*  22 */ {"Instrument Twenty-Two", 2, 1, " II", "instrumenttwentytwoii", "instrument-twenty-two-ii"},
    /*  23 */ {"Instrument Twenty-Three", 1, 1, "", "instrumenttwentythree", "instrument-twenty-three"},
    /*  24 */ {"Effect Twenty-Four", 1, 9, "", "effecttwentyfour", "effect-twenty-four"},
    /*  25 */ {"Instrument Twenty-Five", 1, 1, "", "instrumenttwentyfive", "instrument-twenty-five"},
    /*  26 */ {"Luxmere", 1, 1, "", "luxmere", "luxmere"},
    /*  27 */ {"Instrument Twenty-Seven", 1, 1, "", "instrumenttwentyseven", "instrument-twenty-seven"},
    /*  28 */ {"Instrument Sixteen", 2, 1, "", "instrumentsixteen2", "instrument-sixteen-2"},
    /*  29 */ {"Effect Twenty-Nine", 1, 9, "", "effecttwentynine", "effect-twenty-nine"},
    /*  30 */ {"Effect Thirty", 1, 9, "", "effectthirty", "effect-thirty"},
    /*  31 */ {"Effect Thirty-One", 1, 9, "", "effectthirtyone", "effect-thirty-one"},
    /*  32 */ {"Effect Thirty-Two", 1, 9, "", "effectthirtytwo", "effect-thirty-two"},
    /*  33 */ {"Effect Thirty-Three", 1, 9, "", "effectthirtythree", "effect-thirty-three"},
    /*  34 */ {"Instrument Thirty-Four", 1, 1, "", "instrumentthirtyfour", "instrument-thirty-four"},
    /*  35 */ {"Instrument Thirty-Five", 1, 1, "", "instrumentthirtyfive", "instrument-thirty-five"},
    /*  36 */ {"Instrument Thirty-Six", 1, 1, "", "instrumentthirtysix", "instrument-thirty-six"},
    /*  37 */ {"Instrument Thirty-Seven", 1, 1, "", "instrumentthirtyseven", "instrument-thirty-seven"},
    /*  38 */ {"Instrument Eighteen", 2, 1, "", "instrumenteighteen2", "instrument-eighteen-2"},
    /*  39 */ {"Instrument Thirty-Nine", 1, 1, "", "instrumentthirtynine", "instrument-thirty-nine"},
    /*  40 */ {"Effect Forty", 1, 9, "", "effectforty", "effect-forty"},
    /*  41 */ {"Effect Forty-One", 1, 9, "", "effectfortyone", "effect-forty-one"},
    /*  42 */ {"Effect Forty-Two", 1, 9, "", "effectfortytwo", "effect-forty-two"},
    /*  43 */ {"Effect Forty-Three", 1, 9, "", "effectfortythree", "effect-forty-three"},
    /*  44 */ {"Effect Forty-Four", 1, 9, "", "effectfortyfour", "effect-forty-four"},
    /*  45 */ {"Effect Forty-Five", 1, 9, "", "effectfortyfive", "effect-forty-five"},
    /*  46 */ {"Effect Forty-Six", 1, 9, "", "effectfortysix", "effect-forty-six"},
    /*  47 */ {"Effect Forty-Seven", 1, 9, "", "effectfortyseven", "effect-forty-seven"},
    /*  48 */ {"Instrument Forty-Eight", 2, 1, " II", "instrumentfortyeightii", "instrument-forty-eight-ii"},
    /*  49 */ {"Effect Forty-Nine", 1, 9, "", "effectfortynine", "effect-forty-nine"},
    /*  50 */ {"Instrument Fifty", 1, 7, "", "instrumentfifty", "instrument-fifty"},
    /*  51 */ {"Instrument Fifty-One", 1, 1, "", "instrumentfiftyone", "instrument-fifty-one"},
    /*  52 */ {"Lumitone", 1, 5, "", "lumitone", "lumitone"},
    /*  53 */ {"Instrument Fifty-Three", 1, 1, "", "instrumentfiftythree", "instrument-fifty-three"},
    /*  54 */ {"Effect Fifty-Four", 1, 9, "", "effectfiftyfour", "effect-fifty-four"},
    /*  55 */ {"Effect Fifty-Five", 1, 9, "", "effectfiftyfive", "effect-fifty-five"},
    /*  56 */ {"Effect Fifty-Six", 1, 9, "", "effectfiftysix", "effect-fifty-six"},
    /*  57 */ {"Instrument Fifty-Seven", 1, 1, "", "instrumentfiftyseven", "instrument-fifty-seven"},
    /*  58 */ {"Instrument Seven", 2, 1, "", "instrumentseven2", "instrument-seven-2"},
    /*  59 */ {"Instrument Seventeen", 2, 1, "", "instrumentseventeen2", "instrument-seventeen-2"},
    /*  60 */ {"Sonvista", 2, 7, " II", "sonvistaii", "sonvista-ii"},
    /*  61 */ {"Effect Sixty-One", 1, 9, "", "effectsixtyone", "effect-sixty-one"},
    /*  62 */ {"Instrument Sixty-Two", 1, 1, "", "instrumentsixtytwo", "instrument-sixty-two"},
    /*  63 */ {"Effect Sixty-Three", 1, 9, "", "effectsixtythree", "effect-sixty-three"},
    /*  64 */ {"Effect Sixty-Four", 1, 9, "", "effectsixtyfour", "effect-sixty-four"},
    /*  65 */ {"Instrument Sixty-Five", 1, 1, "", "instrumentsixtyfive", "instrument-sixty-five"},
    /*  66 */ {"Instrument Sixty-Six", 2, 1, " II", "instrumentsixtysixii", "instrument-sixty-six-ii"},
    /*  67 */ {"Instrument Sixty-Seven", 1, 1, "", "instrumentsixtyseven", "instrument-sixty-seven"},
    /*  68 */ {"Instrument Six", 2, 1, "", "instrumentsix2", "instrument-six-2"},
    /*  69 */ {"Instrument Sixty-Nine", 1, 1, "", "instrumentsixtynine", "instrument-sixty-nine"},
    /*  70 */ {"Instrument Seventy", 1, 1, "", "instrumentseventy", "instrument-seventy"},
    /*  71 */ {"Instrument Seventy-One", 2, 1, " II", "instrumentseventyoneii", "instrument-seventy-one-ii"},
    /*  72 */ {"Instrument Four", 2, 1, "", "instrumentfour2", "instrument-four-2"},
    /*  73 */ {"Instrument Sixteen", 3, 1, "", "instrumentsixteen3", "instrument-sixteen-3"},
    /*  74 */ {"Instrument Seventy-Four", 1, 1, "", "instrumentseventyfour", "instrument-seventy-four"},
    /*  75 */ {"Instrument Seventy-Five", 1, 1, "", "instrumentseventyfive", "instrument-seventy-five"},
    /*  76 */ {"Instrument Seventy-Six", 1, 1, "", "instrumentseventysix", "instrument-seventy-six"},
    /*  77 */ {"Instrument Seventy-Seven", 2, 1, " II", "instrumentseventysevenii", "instrument-seventy-seven-ii"},
    /*  78 */ {"Instrument Seventy-Eight", 2, 1, " II", "instrumentseventyeightii", "instrument-seventy-eight-ii"},
    /*  79 */ {"Effect Seventy-Nine", 1, 9, "", "effectseventynine", "effect-seventy-nine"},
    /*  80 */ {"Instrument Eighty", 1, 1, "", "instrumenteighty", "instrument-eighty"},
    /*  81 */ {"Instrument Eighty-One", 1, 1, "", "instrumenteightyone", "instrument-eighty-one"},
    /*  82 */ {"Instrument Eighty-Two", 2, 1, " II", "instrumenteightytwoii", "instrument-eighty-two-ii"},
    /*  83 */ {"Instrument Eighty-Three", 1, 1, "", "instrumenteightythree", "instrument-eighty-three"},
    /*  84 */ {"Instrument Eighty-Four", 2, 1, " II", "instrumenteightyfourii", "instrument-eighty-four-ii"},
    /*  85 */ {"Instrument Eighty-Five", 1, 1, "", "instrumenteightyfive", "instrument-eighty-five"},
    /*  86 */ {"Instrument Eighty-Six", 2, 1, " II", "instrumenteightysixii", "instrument-eighty-six-ii"},
    /*  87 */ {"Instrument Eighty-Seven", 1, 1, "", "instrumenteightyseven", "instrument-eighty-seven"},
    /*  88 */ {"Instrument Nine", 2, 1, "", "instrumentnine2", "instrument-nine-2"},
    /*  89 */ {"Instrument Eighty-Nine", 1, 1, "", "instrumenteightynine", "instrument-eighty-nine"},
    /*  90 */ {"Effect Ninety", 1, 9, "", "effectninety", "effect-ninety"},
    /*  91 */ {"Instrument Ninety-One", 1, 1, "", "instrumentninetyone", "instrument-ninety-one"},
    /*  92 */ {"Instrument Ninety-Two", 1, 1, "", "instrumentninetytwo", "instrument-ninety-two"},
    /*  93 */ {"Instrument Ninety-Three", 1, 1, "", "instrumentninetythree", "instrument-ninety-three"},
    /*  94 */ {"Instrument Three", 2, 1, "", "instrumentthree2", "instrument-three-2"},
    /*  95 */ {"Effect Ninety-Five", 1, 9, "", "effectninetyfive", "effect-ninety-five"},
    /*  96 */ {"Instrument Ninety-Six", 2, 1, " II", "instrumentninetysixii", "instrument-ninety-six-ii"},
    /*  97 */ {"Instrument Ninety-Seven", 1, 1, "", "instrumentninetyseven", "instrument-ninety-seven"},
    /*  98 */ {"Instrument Ninety-Eight", 1, 1, "", "instrumentninetyeight", "instrument-ninety-eight"},
    /*  99 */ {"Effect Ninety-Nine", 1, 9, "", "effectninetynine", "effect-ninety-nine"},
    /* 100 */ {"Effect Hundred", 1, 9, "", "effecthundred", "effect-hundred"},
    /* 101 */ {"Instrument Hundred-One", 2, 1, " II", "instrumenthundredoneii", "instrument-hundred-one-ii"},
    /* 102 */ {"Instrument Hundred-Two", 1, 1, "", "instrumenthundredtwo", "instrument-hundred-two"},
    /* 103 */ {"Instrument Eight", 2, 1, "", "instrumenteight2", "instrument-eight-2"},
    /* 104 */ {"Effect Hundred-Four", 1, 9, "", "effecthundredfour", "effect-hundred-four"},
}};

namespace {

// Full names that already say their edition: no generation number is appended.
constexpr std::array<uint32_t, 13> kNoGenerationInKey = {15, 22, 48, 60, 66, 71, 77, 78, 82, 84, 86, 96, 101};

const CatalogueTables kBuiltInTables{InstrumentCatalogue, &ProductVariations, &DisplayNameAliases};
std::atomic<const CatalogueTables*> gTables{&kBuiltInTables};

const InstrumentEntry* FindEntry(uint32_t index) {
  const auto entries = GetCatalogueTables().mEntries;
  return index < entries.size() ? &entries[index] : nullptr;
}

const ProductVariation* FindVariation(int32_t index) {
  const auto* variations = GetCatalogueTables().mVariations;
  if (variations == nullptr)
    return nullptr;
  const auto it = variations->find(index);
  return it != variations->end() ? &it->second : nullptr;
}

// The variation row of an instrument whose variations are listed as entries of their own.
const ProductVariation* FindListedVariation(int32_t index) {
  const ProductVariation* variation = FindVariation(index);
  return variation != nullptr && variation->VariationsVisibleInBrowser ? variation : nullptr;
}

std::set<int32_t> ListIndexes(const std::vector<std::string>& indexTexts) {
  std::set<int32_t> indexes{0};
  for (const std::string& text : indexTexts)
    indexes.insert(std::stoi(text));
  return indexes;
}

int32_t EntryCount(int32_t index) {
  const ProductVariation* variation = FindListedVariation(index);
  return variation != nullptr ? static_cast<int32_t>(variation->VariationNames.size()) : 1;
}

} // namespace

const CatalogueTables& GetCatalogueTables() { return *gTables.load(std::memory_order_acquire); }

ScopedCatalogueTables::ScopedCatalogueTables(const CatalogueTables& tables)
    : mTables(tables), mPrevious(gTables.exchange(&mTables, std::memory_order_acq_rel)) {}

ScopedCatalogueTables::~ScopedCatalogueTables() { gTables.store(mPrevious, std::memory_order_release); }

std::string GetInstrumentName(uint32_t index) {
  const InstrumentEntry* entry = FindEntry(index);
  return entry != nullptr ? std::string(entry->mName) : std::string();
}

std::string GetInstrumentKey(uint32_t index, bool withGeneration) {
  const InstrumentEntry* entry = FindEntry(index);
  if (index == 0 || entry == nullptr)
    return {};
  std::string key = std::string(entry->mName) + std::string(entry->mSuffix);
  if (withGeneration && entry->mGeneration > 1 &&
      std::find(kNoGenerationInKey.begin(), kNoGenerationInKey.end(), index) == kNoGenerationInKey.end())
    key += std::to_string(entry->mGeneration);
  return key;
}

std::string GetInstrumentDisplayName(uint32_t index) {
  if (const auto* aliases = GetCatalogueTables().mDisplayNameAliases; aliases != nullptr && index <= INT32_MAX) {
    const auto it = aliases->find(static_cast<int32_t>(index));
    if (it != aliases->end())
      return it->second;
  }
  return GetInstrumentName(index);
}

std::string GetCatalogueNameFromDisplayName(const std::string& displayName) {
  if (const auto* aliases = GetCatalogueTables().mDisplayNameAliases; aliases != nullptr)
    for (const auto& [index, alias] : *aliases)
      if (alias == displayName)
        return GetInstrumentName(static_cast<uint32_t>(index));
  return displayName;
}

uint32_t FindInstrumentIndexByName(const std::string& name) {
  const auto entries = GetCatalogueTables().mEntries;
  for (uint32_t index = 0; index < entries.size(); ++index)
    if (entries[index].mName == name)
      return index;
  return 0;
}

uint32_t FindInstrumentIndexByKey(const std::string& key) {
  const auto count = static_cast<uint32_t>(GetCatalogueTables().mEntries.size());
  for (uint32_t index = 0; index < count; ++index)
    if (GetInstrumentKey(index, true) == key)
      return index;
  return 0;
}

std::vector<std::string> GetEffectInstrumentIndices() {
  std::vector<std::string> indexes;
  const auto entries = GetCatalogueTables().mEntries;
  for (uint32_t index = 0; index < entries.size(); ++index)
    if (entries[index].mCategory == kEffectCategory)
      indexes.push_back(std::to_string(index));
  return indexes;
}

std::string GetProductTitle() { return "Lumitone"; }

bool IsEffectInstrument(uint32_t index) {
  const InstrumentEntry* entry = FindEntry(index);
  return entry != nullptr && entry->mCategory == kEffectCategory;
}

int32_t CountInstrumentListEntries(const std::vector<std::string>& indexTexts) {
  int32_t count = 0;
  for (const int32_t index : ListIndexes(indexTexts))
    count += EntryCount(index);
  return count;
}

std::pair<int32_t, std::string> GetInstrumentListEntry(const std::vector<std::string>& indexTexts, uint32_t index) {
  int32_t position = 0;
  for (const int32_t listed : ListIndexes(indexTexts)) {
    if (listed >= 0 && static_cast<uint32_t>(listed) == index) {
      const ProductVariation* variation = FindListedVariation(listed);
      if (variation != nullptr && !variation->VariationNames.empty())
        return {position, variation->VariationNames.front()};
      return {position, GetInstrumentName(index)};
    }
    position += EntryCount(listed);
  }
  return {0, {}};
}

std::pair<std::string, std::string> GetSlotDisplayName(uint32_t n, uint32_t instrument) {
  const std::string number = std::to_string(n);
  const std::string next = std::to_string(static_cast<uint64_t>(n) + 1);
  switch (instrument) {
  case 1:
  case 50:
  case 60:
    if (n == 0)
      return {};
    return {"_Slot" + number + "_", "Part " + number};
  case 4:
    return {"Patch" + number + "_", "Patch " + next};
  case 7:
    return {"PROG" + number + "_", n == 0 ? "Upper" : "Lower"};
  case 13:
  case 26:
    return {"Voice" + number + "_", "Voice " + next};
  default:
    return {};
  }
}

int32_t GetInstrumentSlotCount(uint32_t instrument) {
  switch (instrument) {
  case 1:
  case 7:
  case 50:
  case 60:
    return 2;
  case 13:
    return 12;
  case 26:
    return 10;
  default:
    return 0;
  }
}

} // namespace Norvane::JuceNorvaneLib
