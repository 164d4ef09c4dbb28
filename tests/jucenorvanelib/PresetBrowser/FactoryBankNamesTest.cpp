#include "jucenorvanelib/src/PresetBrowser/FactoryBankNames.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <gtest/gtest.h>

#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr uint32_t kEffectIndex = 20; // a catalogue entry of the effect category

TEST(FactoryBankNames, WhichBanksAreFactoryBanks) {
  ASSERT_EQ(InstrumentCatalogue[kEffectIndex].mCategory, kEffectCategory);
  ASSERT_NE(InstrumentCatalogue[kProductInstrumentIndex].mCategory, kEffectCategory);

  const std::map<uint32_t, std::vector<std::string_view>> own = {{7, {"Factory", "Factory V2", "Legacy Disk"}}};
  const ScopedFactoryBankTables tables({&own, nullptr});

  struct Case {
    uint32_t mIndex;
    std::string_view mBank;
    bool mFactory;
  };
  const Case cases[] = {
      {kProductInstrumentIndex, "Factory", true},
      {kProductInstrumentIndex, "Vintage Factory", true},
      {kProductInstrumentIndex, "Stereo", false},
      {kProductInstrumentIndex, "Mono", false},
      {kProductInstrumentIndex, "factory", false},
      {kProductInstrumentIndex, "Factory ", false},
      {kEffectIndex, "Factory", true},
      {kEffectIndex, "Stereo", true},
      {kEffectIndex, "Mono", true},
      {kEffectIndex, "MonoToStereo", true},
      {kEffectIndex, "Vintage Factory", false},
      {kEffectIndex, "factory", false},
      {kEffectIndex, "stereo", false},
      // Past the catalogue: no category, so the instrument list.
      {105, "Vintage Factory", true},
      {105, "Stereo", false},
      // An instrument with a list of its own takes only that list.
      {7, "Factory V2", true},
      {7, "Legacy Disk", true},
      {7, "Vintage Factory", false},
      {7, "factory", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFactoryBank(c.mIndex, c.mBank), c.mFactory) << c.mIndex << " " << c.mBank;

  for (uint32_t index : {kProductInstrumentIndex, kEffectIndex, 105u, 7u})
    EXPECT_EQ(GetFactoryBanks(index).front(), FactoryBankName) << index;
}

TEST(FactoryBankNames, ProductShipsNoOwnListsAndNoRenames) {
  EXPECT_EQ(GetFactoryBankTables().mOwnFactoryBanks, nullptr);
  EXPECT_EQ(GetRenamedInstrumentName("Old Name"), "");
  EXPECT_EQ(GetFactoryBanks(7).size(), InstrumentFactoryBanks.size());

  const std::map<std::string, std::string> renamed = {{"Old Name", "New Name"}};
  {
    const ScopedFactoryBankTables tables({nullptr, &renamed});
    EXPECT_EQ(GetRenamedInstrumentName("Old Name"), "New Name");
    EXPECT_EQ(GetRenamedInstrumentName("old name"), "");
  }
  EXPECT_EQ(GetRenamedInstrumentName("Old Name"), "");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
