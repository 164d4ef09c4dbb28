#include "tests/wrapperlib/NorvaneProcessor/DescriptionTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

std::string Constants(const std::string& content) { return "<constants>" + content + "</constants>"; }

TEST_F(DescriptionTest, ConstantsAreReadInDocumentOrder) {
  const LoadOutcome outcome = Load(Constants(R"(
      <double name="A" value="2"/>
      <double name="B" value="A * 3 + ${A}"/>
      <double name="A" ignore-if-exists="1"/>
      <string name="T" value="1"/>
      <string name="U" value="T_x"/>
      <string name="T" value="2" ignore-if-exists="1"/>
      <!-- a comment is no constant -->)"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(Context().mNumericConstants.size(), 2u);
  EXPECT_EQ(Context().mNumericConstants.at("A"), 2.0); // the skipped one needs no value
  EXPECT_EQ(Context().mNumericConstants.at("B"), 8.0);
  EXPECT_EQ(Context().mStringConstants, (StringTable{{"T", "1"}, {"U", "1_x"}}));
}

TEST_F(DescriptionTest, RootWithoutConstantsReadsWithEmptyTables) {
  ASSERT_EQ(Load(R"(<item_list name="L"><item text="a"/></item_list>)").status, 1);
  EXPECT_TRUE(Context().mNumericConstants.empty());
  EXPECT_TRUE(Context().mStringConstants.empty());
}

TEST_F(DescriptionTest, ConstantFaultsFailTheRead) {
  struct Case {
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {R"(<double name="2X" value="1"/>)", "Constants can't begin with a '-' or a number: 2X"},
      {R"(<double name="" value="1"/>)", "Constants can't begin with a '-' or a number: "},
      {R"(<string name="-S" value="1"/>)", "Constants can't begin with a '-' or a number: -S"},
      {R"(<double value="1"/>)", "Attribute (name) required not defined"},
      {R"(<double name="A"/>)", "Attribute (value) required not defined"},
      {R"(<string name="S"/>)", "Attribute (value) required not defined"},
      {R"(<double name="A" value="1"/><double name="A" value="2"/>)", "Arithmetic constant \"A\" already exists !"},
      {R"(<double name="A" value="1"/><double name="A" value="2" ignore-if-exists="true"/>)",
       "Arithmetic constant \"A\" already exists !"},
      {R"(<double name="A-B" value="1"/>)",
       "Invalid arithmetic constant name \"A-B\": contains reserved characters ( ()*/\\%+-<>=!&|)"},
      {R"(<double name="A B" value="1"/>)",
       "Invalid arithmetic constant name \"A B\": contains reserved characters ( ()*/\\%+-<>=!&|)"},
      {R"(<string name="VOL" value="1"/><string name="VOLUME" value="2"/>)",
       "Conflict in constant names (one is a substring of the other): VOLUME vs VOL "},
      {R"(<string name="GAIN2" value="1"/><string name="GAIN" value="2"/>)",
       "Conflict in constant names (one is a substring of the other): GAIN vs GAIN2 "},
      {R"(<string name="S" value="1"/><string name="S" value="2"/>)",
       "Conflict in constant names (one is a substring of the other): S vs S "},
      {R"(<int name="I" value="1"/>)", "[Param XML] Couldn't parse constants node."},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome =
        LoadText(Document(Constants(c.content)), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.content;
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(DescriptionTest, ReservedNameIsRefusedOnlyAfterItsValue) {
  // The value is evaluated first: a faulty value reports the expression error instead.
  const LoadOutcome outcome = Load(Constants(R"(<double name="A-B" value="LATER"/><double name="LATER" value="1"/>)"));
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.error.rfind("Unknown constant: LATER", 0), 0u) << outcome.error;
}

TEST_F(DescriptionTest, UnsupportedConstantEndsOnlyTheIncludedFilesConstants) {
  const LoadOutcome top = Load(Constants(R"(<double name="A" value="1"/><int name="N" value="3"/>
                                            <double name="B" value="2"/>)"));
  EXPECT_EQ(top.status, 2);
  EXPECT_TRUE(top.Logged("[XML] Constants Node not supported in param xml: int title = N"));
  EXPECT_EQ(top.error, "[Param XML] Couldn't parse constants node.");

  mTemp.Write("inc.xml", R"(<rootnode><constants><double name="IN1" value="1"/><int name="N" value="3"/>
                           <double name="IN2" value="2"/></constants></rootnode>)");
  const LoadOutcome included =
      LoadText(Document(Constants(R"(<xmlfile filename="inc.xml"/><double name="AFTER" value="IN1 + 1"/>)")), true,
               "with-include.xml");
  ASSERT_EQ(included.status, 1) << included.error;
  EXPECT_TRUE(included.Logged("[XML] Constants Node not supported in param xml: int title = N"));
  EXPECT_EQ(Context().mNumericConstants.at("AFTER"), 2.0);
  EXPECT_FALSE(Context().mNumericConstants.contains("IN2"));
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
