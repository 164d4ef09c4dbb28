#include "jucenorvanelib/src/DeclarativeUI/ComponentTemplate.h"
#include "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include "tests/jucenorvanelib/DeclarativeUI/DeclarativeTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib {
namespace {

using DeclarativeUI::ForEachChildFlags;
using DeclarativeUI::TemplateAttributeType;
using Test::ErrorOf;
using Test::HasMessage;
using Test::Strings;

constexpr auto kDouble = TemplateAttributeType::Double;
constexpr auto kString = TemplateAttributeType::String;
constexpr auto kColor = TemplateAttributeType::Color;
constexpr auto kIndex = TemplateAttributeType::Index;

class ComponentTemplateTest : public Test::DeclarativeFixture {
protected:
  // Walks the snippet and records, at each visited element, the named constant as
  // "name=text/number" (missing parts as "-") and whether a template body was being expanded.
  Strings Observe(const std::string& xml, const std::string& name) {
    Strings seen;
    DeclarativeUI::ForEachChildNode(Parse(xml), mShared, [&](const XmlNode* node) {
      const auto text = mShared.mStringConstants.find(DeclarativeUI::TextConstantKey(name, mShared));
      const auto number = mShared.mDoubleConstants.find(name);
      std::ostringstream entry;
      entry << node->name() << ':' << (text == mShared.mStringConstants.end() ? "-" : text->second) << '/';
      if (number == mShared.mDoubleConstants.end())
        entry << '-';
      else
        entry << number->second;
      entry << (mShared.mInTemplate ? " in" : "");
      seen.push_back(entry.str());
    }, ForEachChildFlags::None);
    return seen;
  }
};

TEST_F(ComponentTemplateTest, InstanceValuesOverrideTheStyleAndChildrenAreIgnored) {
  ModernSyntax();
  mShared.mStyles["S"] = Parse(R"(<style s="style" d="5"/>)");
  AddTemplate("T", R"(<template><t v="${s}"/><n v="${d}"/></template>)",
              {{"s", "", kString}, {"d", "", kString}});
  const Snapshot before = Take();
  EXPECT_EQ(Walk(R"(<r><template:T predefined-style="S" s="own" id="x"><ignored/></template:T></r>)"),
            (Strings{"t:own", "n:5"}));
  EXPECT_EQ(Take(), before);
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:Knob/></r>)"); }),
                         "template: invalid id: 'Knob' not found in the component template map"));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:T s=""/></r>)"); }),
                         "template:: attribute has no value"));
}

TEST_F(ComponentTemplateTest, ParameterKindsAndDefaults) {
  ModernSyntax();
  AddTemplate("S", R"(<template><t/></template>)", {{"w", "", kString}});
  EXPECT_EQ(Observe(R"(<r><template:S/><after/></r>)", "w"), (Strings{"t:/- in", "after:-/-"}));

  AddTemplate("D", R"(<template><t/></template>)", {{"w", "", kDouble}});
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:D/></r>)"); }),
                         "template:: attribute w must be defined or have a default value"));
  mShared.mStringConstants["HALF"] = "0.5";
  AddTemplate("E", R"(<template><t/></template>)", {{"w", "${HALF}*3", kDouble}});
  EXPECT_EQ(Observe(R"(<r><template:E/></r>)", "w"), (Strings{"t:-/1.5 in"}));

  AddTemplate("I", R"(<template><t/></template>)", {{"n", "", kIndex}});
  EXPECT_EQ(Observe(R"(<r><template:I n="2.7"/><template:I n="-2.7"/></r>)", "n"),
            (Strings{"t:2/2 in", "t:-2/-2 in"}));
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:I n="1/0"/></r>)"); }),
                         "template:: attribute n value inf does not fit a 32-bit integer."));

  AddTemplate("C", R"(<template><t/></template>)", {{"c", "", kColor}});
  uint32_t colour = 0;
  DeclarativeUI::ForEachChildNode(Parse(R"(<r><template:C c="#ff8000"/></r>)"), mShared,
                                  [&](const XmlNode*) { colour = mShared.mColourConstants.at("c"); },
                                  ForEachChildFlags::None);
  EXPECT_EQ(colour, 0xFFFF8000u);
  EXPECT_TRUE(mShared.mColourConstants.empty());
}

TEST_F(ComponentTemplateTest, StringKeyFollowsTheSyntax) {
  AddTemplate("L", R"(<template><t v="${label}"/></template>)", {{"label", "", kString}});
  std::vector<bool> keys;
  const auto record = [&](const XmlNode*) {
    keys.push_back(mShared.mStringConstants.contains("${label}"));
    keys.push_back(mShared.mStringConstants.contains("label"));
  };
  DeclarativeUI::ForEachChildNode(Parse(R"(<r><template:L label="x"/></r>)"), mShared, record,
                                  ForEachChildFlags::None);
  ModernSyntax();
  DeclarativeUI::ForEachChildNode(Parse(R"(<r><template:L label="x"/></r>)"), mShared, record,
                                  ForEachChildFlags::None);
  EXPECT_EQ(keys, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(Walk(R"(<r><template:L label="x"/></r>)"), (Strings{"t:x"}));
  EXPECT_TRUE(mShared.mStringConstants.empty());
}

TEST_F(ComponentTemplateTest, ExistingNamesFailAtTopLevelAndAreRestoredInsideABody) {
  ModernSyntax();
  mShared.mDoubleConstants["X"] = 1.0;
  AddTemplate("Inner", R"(<template><in/></template>)", {{"X", "", kDouble}});
  const std::string clash =
      "template:: attribute X is already defined in the map, probably declared twice in the definition node";
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:Inner X="2"/></r>)"); }), clash));
  EXPECT_EQ(mShared.mDoubleConstants.at("X"), 1.0);

  mShared.mDoubleConstants.clear();
  AddTemplate("Outer", R"(<template><before/><template:Inner X="2"/><after/></template>)", {{"X", "1", kDouble}});
  EXPECT_EQ(Observe(R"(<r><template:Outer/><end/></r>)", "X"),
            (Strings{"before:-/1 in", "in:-/2 in", "after:-/1 in", "end:-/-"}));

  // Declared twice: an error at top level; inside a body the second hides the first, and the
  // outer value comes back once the instance is done.
  AddTemplate("Twice", R"(<template><twice/></template>)", {{"X", "5", kDouble}, {"X", "6", kDouble}});
  EXPECT_TRUE(HasMessage(ErrorOf([&] { Walk(R"(<r><template:Twice/></r>)"); }), clash));
  AddTemplate("Host", R"(<template><template:Twice/><after/></template>)", {{"X", "1", kDouble}});
  EXPECT_EQ(Observe(R"(<r><template:Host/></r>)", "X"), (Strings{"twice:-/6 in", "after:-/1 in"}));
  EXPECT_TRUE(mShared.mDoubleConstants.empty());
}

TEST_F(ComponentTemplateTest, RecursiveTemplatesAreRefused) {
  ModernSyntax();
  AddTemplate("A", R"(<template><a/><template:B/></template>)", {{"x", "1", kDouble}});
  AddTemplate("B", R"(<template><b/><template:A/></template>)", {{"y", "t", kString}});
  const Snapshot before = Take();
  const std::string what = ErrorOf([&] { Walk(R"(<r><template:A/></r>)"); });
  EXPECT_TRUE(HasMessage(what, "template: recursive use of 'A' inside its own body (A -> B -> A)")) << what;
  EXPECT_EQ(Take(), before);
  // The refusal left nothing behind: the same templates expand again side by side.
  AddTemplate("C", R"(<template><c/></template>)", {});
  EXPECT_EQ(Walk(R"(<r><template:C/><template:C/></r>)"), (Strings{"c", "c"}));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
