#pragma once

#include "jucenorvanelib/src/PresetBrowser/InstrumentVariationTables.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One product of the maker, at its catalogue index (the index a preset's instrument field holds).
struct InstrumentEntry {
  std::string_view mName;    // catalogue name, without the edition suffix
  int32_t mGeneration = 1;   // 1 for a first generation
  int32_t mCategory = 0;     // kEffectCategory for an audio-effect product
  std::string_view mSuffix;  // edition suffix; name + suffix is the full name
  std::string_view mKeyWord; // lower-case key word
  std::string_view mWebName; // hyphenated web name
};

inline constexpr std::size_t kInstrumentCount = 105;
inline constexpr uint32_t kProductInstrumentIndex = 52;
inline constexpr int32_t kEffectCategory = 9;

extern const std::array<InstrumentEntry, kInstrumentCount> InstrumentCatalogue;

// The tables the catalogue operations read: the catalogue, the variation table and the
// display-name aliases. The built-in constants unless a test injects others.
struct CatalogueTables {
  std::span<const InstrumentEntry> mEntries;
  const std::map<int32_t, ProductVariation>* mVariations = nullptr;
  const std::map<int32_t, std::string>* mDisplayNameAliases = nullptr;
};
const CatalogueTables& GetCatalogueTables();

// Makes the catalogue operations read other tables for its lifetime (tests). The tables must
// outlive the object; overrides nest and end in reverse order.
class ScopedCatalogueTables {
public:
  explicit ScopedCatalogueTables(const CatalogueTables& tables);
  ~ScopedCatalogueTables();
  ScopedCatalogueTables(const ScopedCatalogueTables&) = delete;
  ScopedCatalogueTables& operator=(const ScopedCatalogueTables&) = delete;

private:
  CatalogueTables mTables;
  const CatalogueTables* mPrevious;
};

// Lookups. Indexes outside the catalogue give empty texts or index 0; nothing here fails. All of
// them read constant tables only and may be called from any thread.
std::string GetInstrumentName(uint32_t index);
// The versioned full name: the instrument's folder below the presets root and its key in logs.
std::string GetInstrumentKey(uint32_t index, bool withGeneration);
std::string GetInstrumentDisplayName(uint32_t index);
std::string GetCatalogueNameFromDisplayName(const std::string& displayName);
uint32_t FindInstrumentIndexByName(const std::string& name);
uint32_t FindInstrumentIndexByKey(const std::string& key);
// Decimal texts of the effect entries' indexes, ascending.
std::vector<std::string> GetEffectInstrumentIndices();
std::string GetProductTitle();
// True for a catalogue entry of the effect category; false outside the catalogue.
bool IsEffectInstrument(uint32_t index);

// Instrument lists: index 0 and the listed indexes, ascending and without repeats; an instrument
// whose variations count as entries of their own takes one entry per variation. A text that is no
// number raises std::invalid_argument, one out of int range std::out_of_range.
int32_t CountInstrumentListEntries(const std::vector<std::string>& indexTexts);
// The entry position of the instrument and its name; (0, "") when it is not in the list.
std::pair<int32_t, std::string> GetInstrumentListEntry(const std::vector<std::string>& indexTexts, uint32_t index);

// Parts: (key prefix of the part's values, display name) of part n, and the part count.
std::pair<std::string, std::string> GetSlotDisplayName(uint32_t n, uint32_t instrument);
int32_t GetInstrumentSlotCount(uint32_t instrument);

} // namespace Norvane::JuceNorvaneLib
