#include "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include "tests/jucenorvanelib/DeclarativeUI/DeclarativeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib {
namespace {

using DeclarativeUI::ForEachChildFlags;
using DeclarativeUI::TemplateAttribute;
using DeclarativeUI::TemplateAttributeType;
using Test::ErrorOf;
using Test::HasMessage;
using Test::Strings;

constexpr const char* kArraysForbidden =
    "<array> and <replace> nodes are not supported in this context. Use <for> instead.";

class ControlNodeExpansionTest : public Test::DeclarativeFixture {};

TEST_F(ControlNodeExpansionTest, DispatchesControlNodesInDocumentOrder) {
  const Snapshot before = Take();
  EXPECT_EQ(Walk(R"(<r><a/><attribute/><template:/><message title="m" text="x"/>)"
                 R"(<for src="i" from="1" to="2"><b/></for><c/></r>)"),
            (Strings{"a", "template:", "b", "b", "c"}));
  EXPECT_EQ(Take(), before);
}

TEST_F(ControlNodeExpansionTest, NameFilterStillExpandsControlNodes) {
  EXPECT_EQ(Walk(R"(<r><controller v="1"/><other/><for src="i" from="1" to="2"><controller v="f"/><x/></for>)"
                 R"(<if constant="1"><controller v="if"/><y/></if><controllers/></r>)",
                 ForEachChildFlags::None, "controller"),
            (Strings{"controller:1", "controller:f", "controller:f", "controller:if"}));
}

TEST_F(ControlNodeExpansionTest, LoopBodySeesEachValueInNestedControlNodes) {
  ModernSyntax();
  AddTemplate("T", R"(<template><attribute name="s"/><u v="${s}"/></template>)",
              {{"s", "", TemplateAttributeType::String}});
  const Snapshot before = Take();
  EXPECT_EQ(Walk(R"(<r><for src="i" from="1" to="2"><if constant="${i}"><p v="${i}"/></if>)"
                 R"(<with src="W" string="w${i}"><q v="${W}"/></with><template:T s="t${i}"/></for></r>)"),
            (Strings{"p:1", "q:w1", "u:t1", "q:w2", "u:t2"}));
  EXPECT_EQ(Take(), before);
}

TEST_F(ControlNodeExpansionTest, ReplaceAndGroupTakeTheWholeNode) {
  ModernSyntax();
  mShared.mStringConstants["N"] = "0";
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><group/><for src="i" from="1" to="1"/></r>)"); }),
                         "Can't mix <for> and <replace> inside the same node"));
  // The units' children reach the visitor as they are: an "if" is not expanded.
  EXPECT_EQ(Walk(R"(<r><replace src="N" from="1" to="2"/><k v="${N}"/><if constant="0"/></r>)"),
            (Strings{"k:1", "if", "k:2", "if"}));

  for (const char* xml : {R"(<r><replace src="N" from="1" to="2"/><k/></r>)", R"(<r><group/></r>)",
                          R"(<r><array><replace src="N" from="1" to="2"/><k/></array></r>)"}) {
    SCOPED_TRACE(xml);
    EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(xml, ForEachChildFlags::ForbidArrays); }), kArraysForbidden));
  }
}

TEST_F(ControlNodeExpansionTest, NumericAliasesMakeLoopValuesNumbers) {
  ModernSyntax();
  const std::string xml = R"(<r><for src="i" from="1" to="2"><if constant="i*2-1"><p/></if></for></r>)";
  EXPECT_EQ(Walk(xml, ForEachChildFlags::NumericAliases), (Strings{"p"}));
  EXPECT_TRUE(mShared.mDoubleConstants.empty());
  EXPECT_NE(ErrorOf([&] { Walk(xml); }).find("Unknown"), std::string::npos);
  EXPECT_TRUE(mShared.mStringConstants.empty());
}

TEST_F(ControlNodeExpansionTest, TimeLoopsLogsTitledLoops) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ntiming debug\n");
  mShared.mStringConstants["N"] = "0";
  Walk(R"(<r title="P"><for title="K" src="i" from="1" to="1"><x/></for><for src="j" from="1" to="1"/></r>)",
       ForEachChildFlags::TimeLoops | ForEachChildFlags::NumericAliases);
  Walk(R"(<r><array title="A"><replace src="N" from="1" to="1"/></array></r>)", ForEachChildFlags::TimeLoops);
  const std::string printed = log.Finish();
  EXPECT_NE(printed.find("Build Array K - parent : P : "), std::string::npos) << printed;
  EXPECT_NE(printed.find("Build Array A - parent :  : "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Build Array  "), std::string::npos) << printed; // the untitled loop
  EXPECT_NE(printed.find(" ms"), std::string::npos);
}

TEST_F(ControlNodeExpansionTest, IfConditions) {
  ModernSyntax();
  mShared.mStringConstants["N"] = "0";
  struct Case {
    const char* attributes;
    bool expands;
  };
  const Case cases[] = {
      {R"(constant="1")", true},
      {R"(constant="2")", false},
      {R"(constant="2" positive_or_negative="no")", true},
      {R"(constant="0.9")", false},
      {R"(constant="-1" positive_or_negative="1")", false},
      {R"(constant="${N}+1")", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.attributes);
    EXPECT_EQ(Walk(std::string("<r><if ") + test.attributes + "><p/></if></r>").size(), test.expands ? 1u : 0u);
  }
  const std::pair<const char*, const char*> errors[] = {
      {"", "if: Attribute (constant) required not defined"},
      {R"(constant="1/0")", "if: constant value inf does not fit a 32-bit integer."},
      {R"(constant="3000000000")", "if: constant value 3000000000 does not fit a 32-bit integer."},
  };
  for (const auto& [attributes, message] : errors) {
    SCOPED_TRACE(attributes);
    EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(std::string("<r><if ") + attributes + "><p/></if></r>"); }), message));
  }
}

TEST_F(ControlNodeExpansionTest, WithDefinesConstantsOnlyInsideItsBody) {
  ModernSyntax();
  double number = 0;
  std::string text;
  uint32_t colour = 0;
  const XmlNode* root = Parse(R"(<r><with src="W" double="7.9" src2="C" color2="#ff8000"><p/></with></r>)");
  DeclarativeUI::ForEachChildNode(root, mShared, [&](const XmlNode*) {
    number = mShared.mDoubleConstants.at("W");
    text = mShared.mStringConstants.at("W");
    colour = mShared.mColourConstants.at("C");
  }, ForEachChildFlags::None);
  EXPECT_DOUBLE_EQ(number, 7.9);
  EXPECT_EQ(text, "7");
  EXPECT_EQ(colour, 0xFFFF8000u);
  EXPECT_EQ(Take(), Snapshot{});

  // Reading stops at the first missing src: src3 without src2 is not read.
  const DeclarativeUI::WithConstants constants =
      DeclarativeUI::ParseWithNode(Parse(R"(<with src="A" string="a" src3="C" string3="c"/>)"), mShared);
  EXPECT_EQ(constants.mStrings, (std::vector<std::pair<std::string, std::string>>{{"A", "a"}}));
  EXPECT_TRUE(constants.mDoubles.empty());
}

TEST_F(ControlNodeExpansionTest, WithErrorsLeaveTheTablesAsTheyWere) {
  ModernSyntax();
  mShared.mStringConstants["W"] = "outside";
  const Snapshot before = Take();
  const std::pair<const char*, const char*> cases[] = {
      {R"(<with src="W" string="x"/>)", "String constant W already exists !"},
      // The number is defined before its text clashes: it goes again.
      {R"(<with src="W" double="1"/>)", "String constant W already exists !"},
      {R"(<with src="A" string="x" double="1"/>)", "<with>: src can't have both string and double."},
      {R"(<with src="A" string="x" color="red"/>)", "<with>: src can't have both string and color."},
      {R"(<with src="A" double="1" color="red"/>)", "<with>: src can't have both double and color."},
      {R"(<with src="A" string="x" src2="B"/>)", "<with>: src2 needs string2 or double2 or color2."},
      {R"(<with src="A" double="1/0"/>)", "<with>: A value inf does not fit a 32-bit integer."},
      {R"(<with src="A" string="a" src2="B" double2="2"><if/></with>)",
       "if: Attribute (constant) required not defined"},
  };
  for (const auto& [xml, message] : cases) {
    SCOPED_TRACE(xml);
    const std::string what = ErrorOf([&] { Walk(std::string("<r>") + xml + "</r>"); });
    EXPECT_TRUE(HasMessage(what, message)) << what;
    EXPECT_EQ(Take(), before);
  }
}

TEST_F(ControlNodeExpansionTest, MessageLogsAtNoticeOnly) {
  ModernSyntax();
  mShared.mStringConstants["N"] = "3";
  {
    ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ngui notice\n");
    Walk(R"(<r><message title="T" text="${N}*2" eval="1"/><message title="U" text="plain"/></r>)");
    EXPECT_TRUE(log.Capture().Contains("[XML][DEBUG] Message node T: 3*2. Evaluated to: 6"));
    EXPECT_TRUE(log.Capture().Contains("[XML][DEBUG] Message node U: plain"));
    EXPECT_FALSE(log.Capture().Contains("plain. Evaluated"));
    EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><message title="T"/></r>)"); }),
                           "message: Attribute (text) required not defined"));
    EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><message text="x"/></r>)"); }),
                           "message: Attribute (title) required not defined"));
  }
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ngui warning\n");
  EXPECT_TRUE(Walk(R"(<r><message title="T" text="(((" eval="1"/><message/></r>)").empty());
  const std::string printed = log.Finish();
  EXPECT_EQ(printed.find("Message node"), std::string::npos) << printed;
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
