#include "tests/support/ErrorText.h"
#include "tests/wrapperlib/NorvaneProcessor/DescriptionTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderNodeTemplates.h"

#include <gtest/gtest.h>

#include <functional>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<int32_t>;

std::string Items(const std::string& name, const std::string& content) {
  return "<item_list name=\"" + name + "\">" + content + "</item_list>";
}

struct Expected {
  Texts texts;
  Values values;
  bool automatic;
};

void ExpectList(const ItemList* list, const Expected& expected) {
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mTexts, expected.texts);
  EXPECT_EQ(list->mProcessorValues, expected.values);
  EXPECT_EQ(list->mAutomatic, expected.automatic);
}

constexpr const char* kNoValueLog = "Node item in L uses item without specifying the value for the processor\n"
                                    "If you prefer to have automatic values use just never set the processor value "
                                    "for any of the items and values will be starting at zero like an enumeration ";

TEST_F(DescriptionTest, ItemsTakeTheirPositionOrTheirOwnValue) {
  struct Case {
    std::string content;
    Expected expected;
    bool logsMissingValue;
  };
  const Case cases[] = {
      {R"(<item text="A"/><item text="B"/>)", {{"A", "B"}, {0, 1}, true}, false},
      {R"(<item text="A" processorvalue="10"/><item text="B" processorvalue="20"/>)",
       {{"A", "B"}, {10, 20}, false},
       false},
      {R"(<item text="A"/><item text="B" processorvalue="5"/>)", {{"A", "B"}, {0, 5}, false}, false},
      {R"(<item text="A" processorvalue="5"/><item text="B"/>)", {{"A", "B"}, {5, 1}, false}, true},
      {R"(<item text="A" processorvalue="2.0"/><item text="B" processorvalue=" -7xyz"/>)",
       {{"A", "B"}, {2, -7}, false},
       false},
      {R"(<item text="A" processorvalue="none"/>)", {{"A"}, {0}, false}, false},
      {R"(<item text="A"/><other text="X"/><item text="B"/>)", {{"A", "B"}, {0, 1}, true}, false},
      {"", {{}, {}, true}, false},
      {"<item text=\"" + std::string(256, 'x') + "\"/>", {{std::string(256, 'x')}, {0}, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const LoadOutcome outcome =
        LoadText(Document(Items("L", c.content)), true, "case" + std::to_string(&c - cases) + ".xml");
    ASSERT_EQ(outcome.status, 1) << outcome.error;
    ExpectList(List("L"), c.expected);
    EXPECT_EQ(outcome.Logged(kNoValueLog), c.logsMissingValue);
  }
}

TEST_F(DescriptionTest, ListsReferToEarlierLists) {
  const LoadOutcome outcome =
      Load(Items("X", R"(<item text="P"/><item text="Q"/>)") + Items("ALIAS", R"(<item_list name="X"/>)") +
           Items("L", R"(<item text="A"/><item_list name="X"/><item text="B"/>)"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(List("ALIAS"), List("X")); // the list itself, not a copy
  ExpectList(List("L"), {{"A", "P", "Q", "B"}, {0, 1, 2, 3}, true});
  ExpectList(List("X"), {{"P", "Q"}, {0, 1}, true});
}

TEST_F(DescriptionTest, ItemListFaultsFailTheRead) {
  const std::string x56 = Items("X", R"(<item text="P" processorvalue="5"/><item text="Q" processorvalue="6"/>)");
  struct Case {
    std::string lists;
    std::string error;
  };
  const Case cases[] = {
      {Items("L", R"(<item text="A" processorvalue="1.5"/>)"),
       "L uses a non int discrete value, the items should be mapped to int values for the processor"},
      {Items("L", R"(<item text="A" processorvalue="16777217"/>)"),
       "L uses a non int discrete value, the items should be mapped to int values for the processor"},
      {Items("L", R"(<item text="A" processorvalue="nan"/>)"),
       "L: attribute 'processorvalue' is not a 32-bit integer: nan"},
      {Items("L", R"(<item text="A" processorvalue="3e9"/>)"),
       "L: attribute 'processorvalue' is not a 32-bit integer: 3e9"},
      {Items("L", R"(<item text="A" processorvalue="-inf"/>)"),
       "L: attribute 'processorvalue' is not a 32-bit integer: -inf"},
      {Items("L", "<item text=\"" + std::string(257, 'x') + "\"/>"), "Item too long " + std::string(257, 'x')},
      {Items("L", R"(<item/>)"), "Attribute (text) required not defined"},
      {x56 + Items("L", R"(<item text="A"/><item_list name="X"/>)"),
       "Can't use item_list with processor_value attributes when it's not the only node."},
      {Items("X", R"(<item text="P"/>)") + Items("L", R"(<item text="A" processorvalue="3"/><item_list name="X"/>)"),
       "Can't use item_list with processor_value attributes when it's not the only node."},
      {Items("L", R"(<item_list name="X"/>)") + Items("X", R"(<item text="P"/>)"), "Item List X not existing"},
      {Items("L", R"(<item text="A"/><item_list name="X"/>)"), "Item List X not existing"},
      {Items("L", R"(<item_list/>)"), "Attribute (name) required not defined"},
      {Items("X", R"(<item text="P"/>)") + Items("X", R"(<item text="Q"/>)"), "Duplicated Item List name X"},
      {Items("X", R"(<item text="P"/>)") + Items("L", R"(<item text="A"/><item_list name="X" version="1"/>)"),
       "L: can't have versionned item_list inside another item_list."},
      {R"(<item_list><item text="P"/></item_list>)", "Attribute (name) required not defined"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome = LoadText(Document(c.lists), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.lists;
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(DescriptionTest, NonIntegerProcessorValueIsLoggedAsWell) {
  const LoadOutcome outcome = Load(Items("L", R"(<item text="A" processorvalue="1.5"/>)"));
  EXPECT_TRUE(outcome.Logged("Node item in L uses a non int discrete value, the items should be mapped to int values "
                             "for the processor"));
}

TEST_F(DescriptionTest, StrictListsNeedEveryValueOnceOneIsGiven) {
  ParsingContext context;
  InstrumentParamDesc set;
  context.mDescriptorSet = &set;
  const Snippet list(R"(<p><item text="A" processorvalue="5"/><item text="B"/></p>)");
  EXPECT_EQ(ContentLoader::ReadUnversionnedItemList(list.Root(), context, "P", false).mProcessorValues, (Values{5, 1}));
  EXPECT_TRUE(::Norvane::Test::StartsWith(
      ::Norvane::Test::ErrorOf([&] { ContentLoader::ReadUnversionnedItemList(list.Root(), context, "P", true); }),
      "Attribute (processorvalue) required not defined("));
  const Snippet valueAfterAutomatic(R"(<p><item text="A"/><item text="B" processorvalue="5"/></p>)");
  EXPECT_EQ(ContentLoader::ReadUnversionnedItemList(valueAfterAutomatic.Root(), context, "P", true).mProcessorValues,
            (Values{0, 5}));
  // Automatic lists are unaffected by strict reading.
  const Snippet automatic(R"(<p><item text="A"/><item text="B"/></p>)");
  EXPECT_EQ(ContentLoader::ReadUnversionnedItemList(automatic.Root(), context, "P", true).mProcessorValues,
            (Values{0, 1}));
}

// ---------------------------------------------------------------------------------------------
// Ranges

TEST_F(DescriptionTest, RangesGenerateTheirItemsUnderACacheKey) {
  struct Case {
    std::string range;
    std::string key;
    Expected expected;
  };
  const Case cases[] = {
      {R"(from="1" to="3" text="Voice ")", "__From1_To3_Voice ", {{"Voice 1", "Voice 2", "Voice 3"}, {0, 1, 2}, true}},
      {R"(from="3" to="1")", "__From3_To1", {{"3", "2", "1"}, {0, 1, 2}, true}},
      {R"(from="1.9" to="-1.9" text="")", "__From1_To-1", {{"1", "0", "-1"}, {0, 1, 2}, true}},
      {R"(from="1" to="3" first-processor-value="10")", "__From1_To3", {{"1", "2", "3"}, {10, 11, 12}, true}},
      {R"(from="0" nb="4" step="0.25")",
       "__From0.000000_Step0.250000_Nb4",
       {{"0", "0.25", "0.5", "0.75"}, {0, 1, 2, 3}, true}},
      {R"(from="0" nb="3")", "__From0_Step1_Nb3", {{"0", "1", "2"}, {0, 1, 2}, true}},
      {R"(from="-2" nb="2" step="-3" text="dB")", "__From-2_Step-3_Nb2_dB", {{"dB-2", "dB-5"}, {0, 1}, true}},
      {R"(from="1000000" nb="2")", "__From1000000_Step1_Nb2", {{"1e+06", "1e+06"}, {0, 1}, true}},
      {R"(from="0.5" nb="2" step="2")", "__From0.500000_Step2.000000_Nb2", {{"0.5", "2.5"}, {0, 1}, true}},
      {R"(from="0" nb="0")", "__From0_Step1_Nb0", {{}, {}, true}},
      {R"(from="0" nb="2.9")", "__From0_Step1_Nb2", {{"0", "1"}, {0, 1}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const LoadOutcome outcome =
        LoadText(Document(Items("L", "<item " + c.range + "/>")), true, "case" + std::to_string(&c - cases) + ".xml");
    ASSERT_EQ(outcome.status, 1) << outcome.error;
    ExpectList(List("L"), c.expected);
    EXPECT_EQ(List(c.key), List("L"));
  }
}

TEST_F(DescriptionTest, RangesAreSharedOrAppendedRebased) {
  const LoadOutcome outcome =
      Load(Items("ONE", R"(<item from="1" to="3"/>)") + Items("TWO", R"(<item from="1" to="3"/>)") +
           Items("LONG", R"(<item text="A"/><item from="1" to="3"/><item text="B"/>)") +
           Items("FRESH", R"(<item text="A"/><item from="7" nb="2"/><item text="B"/>)"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(List("ONE"), List("TWO"));
  ExpectList(List("LONG"), {{"A", "1", "2", "3", "B"}, {0, 1, 2, 3, 4}, true});
  ExpectList(List("ONE"), {{"1", "2", "3"}, {0, 1, 2}, true}); // the shared list is left as it was
  ExpectList(List("FRESH"), {{"A", "7", "8", "B"}, {0, 1, 2, 3}, true});
  EXPECT_EQ(List("__From7_Step1_Nb2"), nullptr); // generated into a longer list: not shared
}

TEST_F(DescriptionTest, RangeFaultsFailTheRead) {
  struct Case {
    std::string range;
    std::string error;
  };
  const Case cases[] = {
      {R"(from="1" to="3" nb="3")", "L: 'to' and 'nb' are mutually exclusive."},
      {R"(from="1" to="3" step="1")", "L: 'to' and 'step' can't be used together. Use 'step' and 'nb' instead."},
      {R"(from="1")", "L: 'from' requires 'to' or 'nb'."},
      {R"(from="0" nb="-1")", "L: attribute 'nb' must not be negative: -1"},
      {R"(from="0" nb="-0.5")", "L: attribute 'nb' must not be negative: -0.5"},
      {R"(from="0" nb="1/0")", "L: attribute 'nb' must evaluate to a finite number: 1/0"},
      {R"(from="0" nb="0/0")", "L: attribute 'nb' must evaluate to a finite number: 0/0"},
      {R"(from="0" nb="100001")", "L: attribute 'nb' exceeds the limit of 100000 items: 100001"},
      {R"(from="0" to="100000")", "L: a range of 100001 items exceeds the limit of 100000 items."},
      {R"(from="-2147483648" to="2147483647")", "L: a range of 4294967296 items exceeds the limit of 100000 items."},
      {R"(from="3000000000" to="1")", "L: attribute 'from' must evaluate to a 32-bit integer: 3000000000"},
      {R"(from="1" to="0/0")", "L: attribute 'to' must evaluate to a 32-bit integer: 0/0"},
      {R"(from="10^39" nb="1")", "L: attribute 'from' is out of the 32-bit float range: 10^39"},
      {R"(from="0" nb="2" step="10^39")", "L: range item 1 is out of the 32-bit float range."},
      {R"(from="0" nb="1" step="1/0")", "L: attribute 'step' must evaluate to a finite number: 1/0"},
      {R"(from="1" to="2" first-processor-value="99999999999")",
       "L: attribute 'first-processor-value' is not a 32-bit integer: 99999999999"},
      {R"(from="1" to="2" first-processor-value="2147483647")",
       "L: processor value 2147483648 exceeds the 32-bit range."},
      {R"(from="UNKNOWN" to="2")", "Unknown constant: UNKNOWN"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome =
        LoadText(Document(Items("L", "<item " + c.range + "/>")), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.range;
    EXPECT_EQ(outcome.error.substr(0, c.error.size()), c.error) << outcome.error;
  }
}

TEST_F(DescriptionTest, ProcessorValuesStayInThe32BitRange) {
  const std::string top = Items("TOP", R"(<item from="1" nb="1" first-processor-value="2147483647"/>)");
  const std::pair<std::string, std::string> cases[] = {
      {Items("L", R"(<item from="1" nb="1" first-processor-value="2147483647"/><item text="A"/>)"),
       "L: processor value 2147483648 exceeds the 32-bit range."},
      {top + Items("L", R"(<item text="A"/><item_list name="TOP"/>)"),
       "Item list processor value 2147483648 exceeds the 32-bit range."},
      {top + Items("L", R"(<item text="A"/><item from="1" nb="1"/>)"),
       "Item list processor value 2147483648 exceeds the 32-bit range."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [lists, error] = cases[i];
    const LoadOutcome outcome = LoadText(Document(lists), true, "case" + std::to_string(i) + ".xml");
    EXPECT_EQ(outcome.status, 2) << lists;
    EXPECT_EQ(outcome.error, error);
  }
}

TEST_F(DescriptionTest, RangeAtTheLengthLimitIsRead) {
  ASSERT_EQ(Load(Items("L", R"(<item from="1" nb="100000"/>)")).status, 1);
  EXPECT_EQ(List("L")->mTexts.back(), "100000");
  EXPECT_EQ(List("L")->mProcessorValues.back(), 99999);
}

TEST_F(DescriptionTest, RangeCounterFollowsExplicitValues) {
  // After a range, counting resumes behind its last value.
  const LoadOutcome outcome = Load(Items(
      "L", R"(<item from="1" to="2" first-processor-value="10"/><item text="A"/><item text="B" processorvalue="3"/>)"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  ExpectList(List("L"), {{"1", "2", "A", "B"}, {10, 11, 12, 3}, false});
}

// ---------------------------------------------------------------------------------------------
// Conditions

TEST_F(DescriptionTest, IfReadsOrSkipsItsChildren) {
  const LoadOutcome outcome = Load(R"(<constants><double name="ON" value="1"/><double name="OFF" value="0"/>
                                      <string name="FLAG" value="ON"/></constants>)" +
                                   Items("L", R"(<item text="A"/>
                                      <if constant="ON"><item text="B"/><if constant="${FLAG} * 1.9"><item text="C"/></if></if>
                                      <if constant="${OFF}"><item text="X"/></if>
                                      <if constant="-0.5"><item text="Y"/></if>
                                      <item text="D"/>)"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  ExpectList(List("L"), {{"A", "B", "C", "D"}, {0, 1, 2, 3}, true});
}

TEST_F(DescriptionTest, IfFaultsFailTheRead) {
  struct Case {
    std::string condition;
    std::string error;
  };
  const Case cases[] = {
      {R"(<if constant="2"/>)", "<if>: constant must evaluate to 0 or 1."},
      {R"(<if constant="-1"/>)", "<if>: constant must evaluate to 0 or 1."},
      {R"(<if constant="0/0"/>)", "<if>: constant must evaluate to 0 or 1."},
      {R"(<if constant="10^300"/>)", "<if>: constant must evaluate to 0 or 1."},
      {R"(<if/>)", "if: Attribute (constant) required not defined"},
      {R"(<if constant="NOPE"/>)", "Unknown constant: NOPE"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome =
        LoadText(Document(Items("L", c.condition)), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.condition;
    EXPECT_EQ(outcome.error.substr(0, c.error.size()), c.error) << outcome.error;
  }
}

TEST_F(DescriptionTest, IfWithAnEmptyReaderRaisesBadFunctionCall) {
  ParsingContext context;
  const Snippet snippet(R"(<if constant="1"/>)");
  std::function<void(const XmlNode*)> empty;
  EXPECT_THROW(ReadIfNode(snippet.Root(), context, empty), std::bad_function_call);
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
