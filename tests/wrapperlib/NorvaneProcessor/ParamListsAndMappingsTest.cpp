#include "tests/wrapperlib/NorvaneProcessor/ParamReaderTestSupport.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Item lists of parameters

TEST_F(ParamReaderTest, DefaultItemSetsDefaultAndResetValues) {
  struct Case {
    std::string attributes;
    float defaultValue;
    float resetValue;
  };
  const Case cases[] = {
      {R"(default_item="2")", 1.f, 1.f},
      {R"(default_item="1")", 0.5f, 0.5f},
      {R"(default_item="N + 1")", 1.f, 1.f},
      {R"(default_item="0.9")", 0.f, 0.f},
      {"", 0.f, 0.5f}, // no default item: default 0, reset untouched
      {R"(default_item="2" defaultvalnorm="0.25")", 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ExpectLoaded(LoadParams(R"(<param name="P" )" + c.attributes +
                                R"(><item text="A"/><item text="B"/><item text="C"/></param>)",
                            "", R"(<constants><double name="N" value="1"/></constants>)"));
    const ParameterDescriptor& p = Param("P");
    EXPECT_TRUE(p.mHasItemList);
    EXPECT_EQ(p.GetItemList(), (Names{"A", "B", "C"}));
    EXPECT_EQ(p.mDefaultValue.GetFloat(), c.defaultValue);
    EXPECT_EQ(p.mResetValue, c.resetValue);
  }
  ExpectLoaded(LoadParams(R"(<param name="One" default_item="0"><item text="Only"/></param>)"));
  EXPECT_EQ(Param("One").mDefaultValue.GetFloat(), 0.f);
}

TEST_F(ParamReaderTest, ItemListFaults) {
  struct Case {
    std::string param;
    std::string error;
  };
  const std::string abc = R"(<item text="A"/><item text="B"/><item text="C"/>)";
  const Case cases[] = {
      {R"(<param name="P" default_item="3">)" + abc + "</param>",
       "P: default_item 3 invalid. Parameter has 3 discrete values."},
      {R"(<param name="P" default_item="-1">)" + abc + "</param>",
       "P: default_item -1 invalid. Parameter has 3 discrete values."},
      {R"(<param name="P" default_item="0/0">)" + abc + "</param>",
       "P: default_item 0/0 invalid. Parameter has 3 discrete values."},
      {R"(<param name="P"><item_list name="V1" version="1.1.0"/><item_list name="V2" version="1.0.0"/></param>)",
       "Versionned item lists must be ordered by version number"},
      {R"(<param name="P"><item_list name="V1" version="1.0.0"/><item text="A"/></param>)",
       "P: can't have versionned item_list and normal items in the same param."},
      {R"(<param name="P"><item_list name="V1" version="1.0.0"/><mapping version="1.0.0" mapping-min="0" mapping-max="1"/></param>)",
       "P: can't have versionned item_list and normal items in the same param."},
      {R"(<param name="P"><item_list name="Nope" version="1.0.0"/></param>)", "Item List Nope not existing"},
      {R"(<param name="P"><item_list version="1.0.0"/></param>)", "Attribute (name) required not defined"},
      // A transmitted list must give every processor value once it gives one.
      {R"(<param name="P"><item text="A" processorvalue="4"/><item text="B"/></param>)",
       "Attribute (processorvalue) required not defined"},
  };
  const std::string lists =
      R"(<item_list name="V1"><item text="a"/></item_list><item_list name="V2"><item text="b"/></item_list>)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ExpectError(LoadParams(c.param, "", lists), c.error);
  }
  // Not transmitted, the same list only logs.
  ExpectLoaded(LoadParams(
      R"(<param name="P" transmittedtoprocessor="0"><item text="A" processorvalue="4"/><item text="B"/></param>)"));
  EXPECT_EQ(Param("P").GetItemValues(), (std::vector<int32_t>{4, 1}));
}

TEST_F(ParamReaderTest, VersionedItemListsKeepEveryVersion) {
  ExpectLoaded(LoadParams(
      R"(<param name="Wave" default_item="2"><item_list name="Old" version="1.0.0"/>)"
      R"(<item_list name="New" version="V"/></param>)"
      R"(<param name="Twice"><item_list name="Old" version="2.0"/><item_list name="New" version="2.0.0"/></param>)"
      R"(<param name="Shared"><item_list name="New"/></param>)",
      "",
      R"(<constants><string name="V" value="1.1.0"/></constants>)"
      R"(<item_list name="Old"><item text="Sine"/><item text="Saw"/></item_list>)"
      R"(<item_list name="New"><item text="Sine"/><item text="Saw"/><item text="Pulse"/></item_list>)"));
  const ParameterDescriptor& wave = Param("Wave");
  ASSERT_EQ(wave.mVersionedMappings.size(), 2u);
  EXPECT_EQ(wave.mVersionedMappings[0].mVersion, (Version{1, 0, 0}));
  EXPECT_EQ(wave.mVersionedMappings[1].mVersion, (Version{1, 1, 0}));
  EXPECT_EQ(wave.mVersionedMappings[0].mItemList, Context().mItemLists.at("Old"));
  EXPECT_EQ(wave.mItemList, Context().mItemLists.at("New"));
  EXPECT_EQ(wave.mDefaultValue.GetFloat(), 1.f); // the default item of the newest list
  EXPECT_FLOAT_EQ(wave.mVersionedMappings[0].mMapping.GetMax(), 1.f);
  EXPECT_EQ(Param("Twice").mItemList, Context().mItemLists.at("New"));
  EXPECT_EQ(Param("Shared").mItemList, Context().mItemLists.at("New"));
  EXPECT_TRUE(Param("Shared").mVersionedMappings.empty());
  const auto& versioned = Set().GetVersionedParams();
  EXPECT_EQ(versioned.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Value mappings

TEST_F(ParamReaderTest, MappingAttributes) {
  ExpectLoaded(LoadParams(
      R"(<param name="Range" mapping-min="LOW" mapping-max="LOW * 10" mapping-precision="2"/>)"
      R"x(<param name="Exp" mapping="Exp(3)" mapping-min="0" mapping-max="100" mapping-precision="x")x"
      R"(       mapping-precision-finetune="3" mapping-flipped="1"/>)"
      R"(<param name="Pitch" mapping="StToFreq" mapping-min="nonsense" mapping-max="ignored"/>)"
      R"(<param name="Table" mapping-table="T" mapping-precision="1" mapping-precision-finetune="-1"/>)"
      R"(<param name="FineAlone" mapping-precision-finetune="4"/>)"
      R"(<param name="Plain"/>)",
      "", R"(<constants><double name="LOW" value="2"/></constants><mapping-table name="T" values="10,20,40"/>)"));
  const auto& range = Param("Range").mMapping;
  EXPECT_EQ(range.GetMin(), 2.f);
  EXPECT_EQ(range.GetMax(), 20.f);
  EXPECT_FLOAT_EQ(range.NormalizedToValue(0.5f), 11.f);
  EXPECT_EQ(range.GetPrecision(), 2);
  EXPECT_EQ(range.GetFinePrecision(), 2);
  const auto& exp = Param("Exp").mMapping;
  EXPECT_FLOAT_EQ(exp.NormalizedToValue(0.f), 100.f); // flipped
  EXPECT_LT(exp.NormalizedToValue(0.5f), 50.f);       // an exponential curve, not a line
  EXPECT_EQ(exp.GetPrecision(), 0);                   // unreadable text reads as 0
  EXPECT_EQ(exp.GetFinePrecision(), 3);
  EXPECT_TRUE(exp.IsReversed());
  const auto& pitch = Param("Pitch").mMapping;
  EXPECT_TRUE(pitch.HasPlainOutput());
  EXPECT_EQ(pitch.GetMin(), 0.f);
  EXPECT_EQ(pitch.GetMax(), 1.f);
  const auto& table = Param("Table").mMapping;
  EXPECT_EQ(table.GetMin(), 10.f);
  EXPECT_EQ(table.GetMax(), 40.f);
  EXPECT_FLOAT_EQ(table.NormalizedToValue(0.75f), 30.f);
  EXPECT_EQ(table.GetCurrent(), &Set().GetCustomMappings().at("T"));
  EXPECT_EQ(table.GetFinePrecision(), 1);
  for (const char* name : {"FineAlone", "Plain"}) {
    EXPECT_EQ(Param(name).mMapping.GetPrecision(), -1) << name;
    EXPECT_EQ(Param(name).mMapping.GetFinePrecision(), -1) << name;
    EXPECT_EQ(Param(name).mMapping.GetMax(), 1.f) << name;
  }
}

TEST_F(ParamReaderTest, VersionedMappings) {
  ExpectLoaded(LoadParams(R"(<param name="Cut"><mapping version="1.0.0" mapping-min="0" mapping-max="10"/>)"
                          R"x(<mapping version="V" mapping="Exp(2)" mapping-min="20" mapping-max="20000"/></param>)x"
                          R"(<param name="Same"><mapping version="1.0.0" mapping-max="5"  mapping-min="1"/>)"
                          R"(<mapping version="1.0.0" mapping-min="0" mapping-max="7"/></param>)",
                          "", R"(<constants><string name="V" value="1.2.0"/></constants>)"));
  const ParameterDescriptor& cut = Param("Cut");
  ASSERT_EQ(cut.mVersionedMappings.size(), 2u);
  EXPECT_EQ(cut.mVersionedMappings[0].mMapping.GetMax(), 10.f);
  EXPECT_EQ(cut.mVersionedMappings[1].mVersion, (Version{1, 2, 0}));
  EXPECT_EQ(cut.mVersionedMappings[1].mItemList, nullptr);
  EXPECT_EQ(cut.mMapping.GetMax(), 20000.f); // the last one is the current mapping
  EXPECT_EQ(Param("Same").mMapping.GetMax(), 7.f);
}

TEST_F(ParamReaderTest, MappingFaults) {
  struct Case {
    std::string param;
    std::string error;
  };
  const Case cases[] = {
      {R"x(<param name="P" mapping="Exp(2)"/>)x", "P: Attribute (mapping-min) required not defined"},
      {R"x(<param name="P" mapping="Exp(2)" mapping-min="1"/>)x", "P: Attribute (mapping-max) required not defined"},
      {R"(<param name="P" mapping-table="T" mapping-max="3"/>)",
       "mapping-table is not compatible with mapping, mapping-min, and mapping-max."},
      {R"(<param name="P" mapping-table="Nope"/>)", "mapping-table 'Nope' not found."},
      {R"(<param name="P" mapping="Nope" mapping-min="0" mapping-max="1"/>)", "Potard Mapping not found Nope"},
      {R"(<param name="P" mapping-min="0" mapping-max="1/0"/>)",
       "P: mapping-max must evaluate to a finite 32-bit float: 1/0"},
      {R"(<param name="P" mapping-min="0" mapping-max="1" mapping-flipped="maybe"/>)",
       "Invalid argument for attribute mapping-flipped in node param: required one of 0, false, 1, true instead of : "
       "maybe"},
      {R"(<param name="P"><mapping version="1.2.0" mapping-min="0" mapping-max="1"/>)"
       R"(<mapping version="1.1.5" mapping-min="0" mapping-max="1"/></param>)",
       "Versionned mappings must be ordered by version number"},
      {R"(<param name="P" mapping-min="0" mapping-max="1"><mapping version="1.0.0" mapping-min="0" mapping-max="1"/></param>)",
       "P: can't have <mapping> child node if the param already has mapping attributes"},
      {R"(<param name="P"><mapping version="1.0.0"/></param>)", "P: missing mapping info in <mapping> child node."},
      {R"(<param name="P"><mapping mapping-min="0" mapping-max="1"/></param>)",
       "P: Attribute (version) required not defined"},
      {R"(<param name="P"><mapping version="1.0.0" mapping-min="0"/></param>)",
       "P: Attribute (mapping-max) required not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ExpectError(LoadParams(c.param, "", R"(<mapping-table name="T" values="0,1"/>)"), c.error);
  }
}

// A product adds mapping names of its own through the record factory.
class ProductLoader : public ContentLoader {
public:
  using ContentLoader::ContentLoader;
  MappingTools::ParamMappingInfo CreateMappingRecord(const std::string& name) override {
    return ContentLoader::CreateMappingRecord(name == "Octaves" ? "StToFreq" : name);
  }
};

TEST(MappingRecordTest, ProductMappingNamesAndReadersWithoutALoader) {
  const Snippet element(R"(<mapping mapping="Octaves" mapping-precision="3"/>)");
  ProductLoader loader(NextInstrument(), false, {});
  const auto product = ContentLoader::ReadMappingFromElement(element.Root(), "P", loader.GetParsingContext());
  ASSERT_TRUE(product);
  EXPECT_TRUE(product->HasPlainOutput());
  EXPECT_EQ(product->GetPrecision(), 3);

  ParsingContext bare;
  EXPECT_THROW(ContentLoader::ReadMappingFromElement(element.Root(), "P", bare), CException);
  const Snippet none(R"(<mapping version="1.0.0"/>)");
  EXPECT_FALSE(ContentLoader::ReadMappingFromElement(none.Root(), "P", bare));
  const Snippet linear(R"(<mapping mapping-min="-1" mapping-max="1"/>)");
  const auto plain = ContentLoader::ReadMappingFromElement(linear.Root(), "", bare);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetMin(), -1.f);
  const Snippet missing(R"(<mapping mapping="linear"/>)");
  try {
    ContentLoader::ReadMappingFromElement(missing.Root(), "", bare);
    ADD_FAILURE();
  } catch (const CException& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Attribute (mapping-min) required not defined("));
  }
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
