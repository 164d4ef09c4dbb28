#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// How one catalogue instrument comes in variations.
struct ProductVariation {
  // The instrument's parameter whose value selects the variation (empty for index 0).
  std::string VariationParameter;
  // The variation names, in the order of the parameter's value.
  std::vector<std::string> VariationNames;
  // Each variation is listed as an instrument of its own.
  bool VariationsVisibleInBrowser = false;
};

// Catalogue index -> its variations; indexes without a row have none, this product (52) among
// them. The preset model knows it as InstrumentVariationTable.
extern const std::map<int32_t, ProductVariation> ProductVariations;

// Catalogue index of an older instrument -> the index of the one that replaces it; one step
// only, never followed further. The preset model knows it as InstrumentSuccessionMap.
extern const std::map<int32_t, int32_t> SupersededProducts;

// Catalogue index -> the short name shown in place of the catalogue name. No instrument of this
// catalogue has one.
extern const std::map<int32_t, std::string> DisplayNameAliases;

} // namespace Norvane::JuceNorvaneLib
