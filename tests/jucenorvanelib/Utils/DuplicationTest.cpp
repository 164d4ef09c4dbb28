#include "jucenorvanelib/src/Utils/DuplicationUnit.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include "tests/jucenorvanelib/Utils/FakeShared.h"
#include "tests/jucenorvanelib/Utils/LoopTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

using Test::ErrorOf;
using Test::FakeShared;
using Test::HasMessage;
using Test::ParseXml;

constexpr const char* kGuiLog = "LogInRelease 1\nLogOutputColors 0\ngui debug\n";

std::string Describe(const AliasMap& aliases) {
  std::string text;
  for (const auto& [name, value] : aliases)
    text += (text.empty() ? "" : " ") + name + "=" + value;
  return text;
}

std::string TitleOf(const XmlNode* node) {
  const XmlAttribute* title = node->first_attribute("title");
  return title ? std::string(title->value(), title->value_size()) : std::string(node->name(), node->name_size());
}

class DuplicationTest : public ::testing::Test {
protected:
  std::vector<DuplicationUnit> Expand(const std::string& xml) {
    mHolder = ParseXml(xml);
    return ReplaceNodeGetListOfAliasMap(mHolder->GetRoot(), mShared);
  }
  std::vector<std::string> Aliases(const std::string& xml) {
    std::vector<std::string> described;
    for (const DuplicationUnit& unit : Expand(xml))
      described.push_back(Describe(unit.mAliases));
    return described;
  }
  static size_t CountLines(::Norvane::Test::ScopedConsoleLog& log, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : log.Capture().Lines())
      count += line.find(text) != std::string::npos;
    return count;
  }

  FakeShared mShared;
  std::unique_ptr<XMLDocumentHolder> mHolder;
};

TEST_F(DuplicationTest, ReplaceWithoutItemsGivesOneUnitPerValue) {
  ::Norvane::Test::ScopedConsoleLog log(kGuiLog);
  const std::vector<DuplicationUnit> units = Expand(R"(<array><replace src="N" from="1" to="3"/><knob/></array>)");
  ASSERT_EQ(units.size(), 3u);
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(Describe(units[i].mAliases), "N=" + std::to_string(i + 1));
    EXPECT_EQ(units[i].mNode, mHolder->GetRoot());
  }
  EXPECT_EQ(CountLines(log, "[XML] Array - Duplicate node - No item - Add one duplicate. Src = N Dest = "), 3u);
  EXPECT_TRUE(log.Capture().Contains("No item - Add one duplicate. Src = N Dest = 3"));
  EXPECT_TRUE(log.Capture().Contains("[XML] Array - Duplicate node 3 times."));
  for (const std::string& line : log.Capture().Lines())
    EXPECT_NE(line.find(" gui "), std::string::npos) << line;
}

TEST_F(DuplicationTest, RangesAndFurtherSources) {
  struct Case {
    const char* replace;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {R"(src="N" from="1" to="3" src2="L" from2="a")", {"L=a N=1", "L=b N=2", "L=c N=3"}},
      {R"(src="N" from="1" to="3" src2="L" from2="W")", {"L=W N=1", "L=X N=2", "L=Y N=3"}},
      {R"(src="N" from="0" to="3" src2="L" from2="w")", {"L=w N=0", "L=x N=1", "L=y N=2", "L=z N=3"}},
      {R"(src="N" from="1" to="2" src2="M" from2="10" src3="K")", {"K=0 M=10 N=1", "K=1 M=11 N=2"}},
      {R"(src="N" from="1" to="2" src2="M" from2="2*5")", {"M=10 N=1", "M=11 N=2"}},
      {R"(src="N" from="a" to="c")", {"N=a", "N=b", "N=c"}},
      {R"(src="N" from="C" to="a")", {"N=C", "N=B", "N=A"}},
      // Downwards the main value runs from "from" to "to"; further sources still count upwards.
      {R"(src="N" from="3" to="1" src2="M" from2="10")", {"M=8 N=3", "M=9 N=2", "M=10 N=1"}},
      {R"(from="1" to="2")", {"", ""}},
      {R"(src="N")", {"N=0"}},
      {R"(src="N" from="-2147483648" to="-2147483647")", {"N=-2147483648", "N=-2147483647"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.replace);
    EXPECT_EQ(Aliases(std::string("<array><replace ") + test.replace + "/></array>"), test.units);
  }
}

TEST_F(DuplicationTest, RangeErrors) {
  struct Case {
    const char* replace;
    const char* message;
  };
  const Case cases[] = {
      {R"(src="N" from="1" to="4" src2="L" from2="x")", "Can't use letters in array node because it would go after Z."},
      {R"(src="N" from="1" to="4" src2="L" from2="X")", "Can't use letters in array node because it would go after Z."},
      // Downwards, the further letters would fall below a.
      {R"(src="N" from="3" to="1" src2="L" from2="a")",
       "Can't use letters in array node because it would go before A."},
      {R"(src="N" from="3000000000" to="1")", "<replace>: from value 3000000000 does not fit a 32-bit integer."},
      {R"(src="N" from="1" to="2" src2="M" from2="-10000000000")",
       "<replace>: from2 value -10000000000 does not fit a 32-bit integer."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.replace);
    const std::string what = ErrorOf([&] { Expand(std::string("<array><replace ") + test.replace + "/></array>"); });
    EXPECT_TRUE(HasMessage(what, test.message)) << what;
  }
}

TEST_F(DuplicationTest, ItemsGiveOneUnitEachAndSeeEarlierAliases) {
  ::Norvane::Test::ScopedConsoleLog log(kGuiLog);
  mShared.mModernSyntax = true;
  EXPECT_EQ(Aliases(R"(<array><replace src="N" from="1" to="3">
                         <item src="NAME" dest="knob${N}"/>
                         <item src="NAME" dest="fader${N}" src2="LABEL" dest2="${NAME}_label"/>
                       </replace></array>)"),
            (std::vector<std::string>{"N=1 NAME=knob1", "LABEL=fader1_label N=1 NAME=fader1", "N=2 NAME=knob2",
                                      "LABEL=fader2_label N=2 NAME=fader2", "N=3 NAME=knob3",
                                      "LABEL=fader3_label N=3 NAME=fader3"}));
  EXPECT_EQ(CountLines(log, "[XML] Array - Duplicate node - Item - Add one duplicate. Src = NAME Dest = knob${N}"), 3u);
  EXPECT_EQ(CountLines(log, "Item - Add one duplicate. Src = NAME Dest = fader${N}"), 3u);
  EXPECT_TRUE(log.Capture().Contains("[XML] Array - Duplicate node 6 times."));

  // Without dollar syntax alias names are replaced wherever they occur.
  mShared.mModernSyntax = false;
  EXPECT_EQ(Aliases(R"(<array><replace src="IDX" from="1" to="2"><item src="NAME" dest="knobIDX"/></replace></array>)"),
            (std::vector<std::string>{"IDX=1 NAME=knob1", "IDX=2 NAME=knob2"}));
}

TEST_F(DuplicationTest, ItemAttributesAreRequired) {
  EXPECT_TRUE(
      HasMessage(ErrorOf([&] { Expand(R"(<a><replace src="N" from="1" to="1"><item src="X"/></replace></a>)"); }),
                 "Attribute (dest) required not defined"));
  EXPECT_TRUE(
      HasMessage(ErrorOf([&] { Expand(R"(<a><replace src="N" from="1" to="1"><item dest="X"/></replace></a>)"); }),
                 "Attribute (src) required not defined"));
  EXPECT_TRUE(
      HasMessage(ErrorOf([&] {
                   Expand(R"(<a><replace src="N" from="1" to="1"><item src="X" dest="x" src2="Y"/></replace></a>)");
                 }),
                 "Attribute (dest2) required not defined"));
}

TEST_F(DuplicationTest, GroupsComeAfterTheElementsOwnUnit) {
  const std::vector<DuplicationUnit> units = Expand(R"(<array>
      <label title="plain"/>
      <group title="g1"><replace src="N" from="1" to="2"/><knob/></group>
      <group title="g2"><replace src="M" from="a" to="b"/><replace src="P" from="7" to="7"/></group>
      <group title="g3"><knob/></group>
    </array>)");
  std::vector<std::string> described;
  for (const DuplicationUnit& unit : units)
    described.push_back(TitleOf(unit.mNode) + ":" + Describe(unit.mAliases));
  EXPECT_EQ(described, (std::vector<std::string>{"array:", "g1:N=1", "g1:N=2", "g2:M=a", "g2:M=b", "g2:P=7", "g3:"}));
}

TEST_F(DuplicationTest, APlainChildAfterAGroupIsRefused) {
  const std::string what =
      ErrorOf([&] { Expand(R"(<array><group><replace src="N" from="1" to="2"/></group><knob/></array>)"); });
  EXPECT_EQ(what, "Group failed in array: as soon as there is a group, we cant have different children - move it to "
                  "a group wihtout replace(Norvane::JuceNorvaneLib::ReplaceNodeGetListOfAliasMap:" +
                      what.substr(what.rfind(':') + 1));
}

TEST_F(DuplicationTest, ApplyingAliasesNeedsDeclaredConstants) {
  mShared.mModernSyntax = true;
  mShared.mStringConstants = {{"NAME", ""}, {"PREFIX", "big"}, {"X", "old"}};
  XMLUtils::ApplyAliasMap({{"NAME", "${PREFIX}_knob"}, {"X", "new ${NAME}"}}, mShared);
  // Name order: NAME first, so X sees the value NAME was just given.
  EXPECT_EQ(mShared.mStringConstants.at("NAME"), "big_knob");
  EXPECT_EQ(mShared.mStringConstants.at("X"), "new big_knob");

  const std::string what = ErrorOf([&] { XMLUtils::ApplyAliasMap({{"NAME", "a"}, {"UNDECLARED", "b"}}, mShared); });
  EXPECT_TRUE(HasMessage(what, "Constant UNDECLARED has not been defined in string constants")) << what;
}

class ForEachAliasMapTest : public DuplicationTest {
protected:
  std::vector<std::string> Visit(const std::string& xml, std::string_view childName, bool numericConstants) {
    mHolder = ParseXml(xml);
    std::vector<std::string> visits;
    XMLUtils::ForEachAliasMap(
        mHolder->GetRoot(), mShared, childName,
        [&](const XmlNode* child) {
          std::string visit = TitleOf(child) + " N=" + mShared.mStringConstants.at("N");
          if (const auto number = mShared.mDoubleConstants.find("N"); number != mShared.mDoubleConstants.end())
            visit += "/" + std::to_string(static_cast<int>(number->second));
          visits.push_back(visit);
        },
        numericConstants);
    return visits;
  }
};

TEST_F(ForEachAliasMapTest, CallsBackPerUnitAndChild) {
  mShared.mStringConstants = {{"N", ""}};
  const std::string xml = R"(<array>
      <knob title="k"/><replace src="N" from="1" to="2"/><fader title="f"/><knob title="k2"/>
    </array>)";
  EXPECT_EQ(Visit(xml, "knob", false), (std::vector<std::string>{"k N=1", "k2 N=1", "k N=2", "k2 N=2"}));
  EXPECT_EQ(Visit(xml, "", false), (std::vector<std::string>{"k N=1", "f N=1", "k2 N=1", "k N=2", "f N=2", "k2 N=2"}));
  EXPECT_TRUE(mShared.mDoubleConstants.empty());
  EXPECT_EQ(Visit(xml, "fader", true), (std::vector<std::string>{"f N=1/1", "f N=2/2"}));
  // The last unit's values stay.
  EXPECT_EQ(mShared.mStringConstants.at("N"), "2");
  EXPECT_EQ(mShared.mDoubleConstants.at("N"), 2.0);
  EXPECT_TRUE(Visit("<array><replace/></array>", "", false).empty());
}

TEST_F(ForEachAliasMapTest, OnlyWholeNumbersBecomeNumericConstants) {
  mShared.mModernSyntax = true;
  mShared.mStringConstants = {{"N", ""}, {"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}, {"F", ""}};
  const std::string xml = R"(<array><replace src="N" from="1" to="1">
      <item src="A" dest="-2.5"/><item src="B" dest="3px"/><item src="C" dest="1e999"/>
      <item src="D" dest="inf"/><item src="E" dest="1e3"/><item src="F" dest=" 4"/>
    </replace><knob/></array>)";
  EXPECT_EQ(Visit(xml, "knob", true).size(), 6u);
  EXPECT_EQ(mShared.mDoubleConstants, (NumericConstants{{"N", 1.0}, {"A", -2.5}, {"E", 1000.0}}));
  EXPECT_EQ(mShared.mStringConstants.at("B"), "3px");

  mShared.mDoubleConstants.clear();
  Visit(xml, "knob", false);
  EXPECT_TRUE(mShared.mDoubleConstants.empty());
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
