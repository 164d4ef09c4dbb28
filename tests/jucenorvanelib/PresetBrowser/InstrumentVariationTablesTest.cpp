// Variations and successions of catalogue instruments.
#include "jucenorvanelib/src/PresetBrowser/InstrumentVariationTables.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib {
namespace {

TEST(InstrumentVariationTables, ProductVariations) {
  EXPECT_EQ(ProductVariations.size(), 24u);
  EXPECT_FALSE(ProductVariations.contains(static_cast<int32_t>(kProductInstrumentIndex)));
  EXPECT_EQ(ProductVariations.at(79).VariationParameter, "Variations");
  EXPECT_EQ(ProductVariations.at(79).VariationNames, (std::vector<std::string>{"Stereo", "MonoToStereo", "Mono"}));
  EXPECT_EQ(ProductVariations.at(0).VariationParameter, "");
  EXPECT_EQ(ProductVariations.at(0).VariationNames, (std::vector<std::string>{"Undefined"}));
  EXPECT_EQ(ProductVariations.at(26).VariationParameter, "Voice1_Luxmere_Voice_EditMode");
  EXPECT_EQ(ProductVariations.at(26).VariationNames.size(), 3u);
  EXPECT_EQ(ProductVariations.at(104).VariationNames, (std::vector<std::string>{"Stereo", "MonoToStereo"}));
  for (const auto& [index, variation] : ProductVariations) {
    EXPECT_FALSE(variation.VariationsVisibleInBrowser) << index;
    // Stereo and mono forms belong to effects.
    if (variation.VariationNames.front() == "Stereo") {
      EXPECT_TRUE(IsEffectInstrument(static_cast<uint32_t>(index))) << index;
    }
  }
}

TEST(InstrumentVariationTables, SupersededProductsGiveOneStep) {
  EXPECT_EQ(
      SupersededProducts,
      (std::map<int32_t, int32_t>{
          {1, 60}, {3, 94}, {4, 72}, {6, 68}, {7, 58}, {8, 103}, {9, 88}, {16, 28}, {17, 59}, {18, 38}, {28, 73}}));
  // A successor is a later generation of the same product.
  for (const auto& [older, newer] : SupersededProducts) {
    EXPECT_EQ(GetInstrumentName(static_cast<uint32_t>(older)), GetInstrumentName(static_cast<uint32_t>(newer)));
    EXPECT_NE(GetInstrumentKey(static_cast<uint32_t>(older), true),
              GetInstrumentKey(static_cast<uint32_t>(newer), true));
  }
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
