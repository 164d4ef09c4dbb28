#include "jucenorvanelib/src/Utils/BasicShared.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"
#include "tests/jucenorvanelib/Utils/FakeShared.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {
namespace {

using Test::FakeShared;

using ::Norvane::Test::ErrorOf;
using ::Norvane::Test::StartsWith;

TEST(BasicSharedConstants, SubstringNamesConflictOnlyWithoutDollarSyntax) {
  FakeShared plain;
  XMLUtils::AddStringConstant(plain, "COLOR_DARK", "#000", false);
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::AddStringConstant(plain, "COLOR", "#fff", false); }),
                         "Conflict in constant names (one is a substring of the other): COLOR vs COLOR_DARK ("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::AddStringConstant(plain, "COLOR_DARK_2", "#111", true); }),
                         "Conflict in constant names (one is a substring of the other): COLOR_DARK_2 vs COLOR_DARK ("));
  EXPECT_EQ(plain.mStringConstants, (StringTable{{"COLOR_DARK", "#000"}})); // failures change nothing

  FakeShared dollar;
  dollar.mModernSyntax = true;
  XMLUtils::AddStringConstant(dollar, "COLOR_DARK", "#000", false);
  XMLUtils::AddStringConstant(dollar, "COLOR", "#fff", false);
  EXPECT_EQ(dollar.mStringConstants, (StringTable{{"COLOR", "#fff"}, {"COLOR_DARK", "#000"}}));
}

TEST(BasicSharedConstants, ExistingConstantsKeepTheirFirstValueOrRaise) {
  for (const bool dollar : {false, true}) {
    FakeShared shared;
    shared.mModernSyntax = dollar;
    XMLUtils::AddStringConstant(shared, "S", "first", false);
    XMLUtils::AddStringConstant(shared, "S", "second", true);
    EXPECT_EQ(shared.mStringConstants.at("S"), "first");
    EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::AddStringConstant(shared, "S", "third", false); }),
                           "String constant S already exists !("))
        << dollar;
  }
  FakeShared shared;
  XMLUtils::AddColorConstant(shared, "C", 0xff112233u, false);
  XMLUtils::AddColorConstant(shared, "C", 0xff000000u, true);
  EXPECT_EQ(shared.mColourConstants.at("C"), 0xff112233u);
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::AddColorConstant(shared, "C", 0u, false); }),
                         "Color constant C already exists !("));

  XMLUtils::AddDoubleConstant(shared, "X", 1.5, false);
  XMLUtils::AddDoubleConstant(shared, "X", 2.5, true);
  EXPECT_EQ(shared.mDoubleConstants.at("X"), 1.5);
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::AddDoubleConstant(shared, "X", 3, false); }),
                         "Double constant Xalready exists !("));
}

TEST(BasicSharedConstants, ReplaceConstantsFollowsTheSyntaxMode) {
  FakeShared shared;
  shared.mStringConstants = {{"MARGIN", "4"}, {"WIDTH", "100"}};
  EXPECT_EQ(shared.SubstituteStringConstants("WIDTH-MARGIN"), "100-4");
  EXPECT_EQ(shared.SubstituteStringConstants("${WIDTH}"), "${100}");
  shared.mModernSyntax = true;
  EXPECT_EQ(shared.SubstituteStringConstants("${WIDTH}-MARGIN"), "100-MARGIN");
  EXPECT_THROW(shared.SubstituteStringConstants("${HEIGHT}"), CException);
  EXPECT_EQ(shared.ExpandValueText("${WIDTH}"), "100+extended");
}

TEST(BasicSharedConstants, ConstStringAliasNamesItsSource) {
  FakeShared shared;
  shared.mStringConstants = {{"NAME", "value"}};
  EXPECT_EQ(GetConstStringAlias(shared, "NAME"), "value");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { GetConstStringAlias(shared, "NAM"); }),
                         "String constant is missing : NAM(Norvane::JuceNorvaneLib::GetConstStringAlias:"));
}

TEST(BasicSharedConstants, PlaylistsAreUsedUnlessSwitchedOff) {
  FakeShared shared;
  EXPECT_TRUE(shared.IsUsingPlaylists());
  for (const auto& [value, expected] : {std::pair{0.0, false}, {1.0, true}, {2.0, false}, {0.999, false}}) {
    shared.mDoubleConstants["IS_USING_PLAYLISTS"] = value;
    EXPECT_EQ(shared.IsUsingPlaylists(), expected) << value;
  }
}

TEST(BasicSharedAttributes, RequiredAttributeIsSubstitutedWithoutTheExtension) {
  FakeShared shared;
  shared.mStringConstants = {{"WIDE", "300"}};
  auto holder = xml_tools::ParseString(R"(<r><n w="WIDE"/><style h="WIDE/2"/></r>)", false);
  const XmlNode* node = holder->GetRoot()->first_node();
  const XmlNode* style = node->next_sibling();
  EXPECT_EQ(shared.GetRequiredAttribute("w", node, style, "ctx"), "300");
  EXPECT_EQ(shared.GetRequiredAttribute("h", node, style, "ctx"), "300/2");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { shared.GetRequiredAttribute("x", node, style, "ctx"); }),
                         "ctx: Attribute (x) required not defined("));
}

// ---------------------------------------------------------------------------------------------
// Connectors

class Connectors : public ::testing::Test {
protected:
  const XmlNode* Connection(const std::string& xml) {
    mHolder = xml_tools::ParseString(xml, false);
    return mHolder->GetRoot();
  }
  FakeShared mShared;
  std::unique_ptr<XMLDocumentHolder> mHolder;
  std::string mFirst;
  std::string mSecond;
};

TEST_F(Connectors, NoSignalNoSlotMeansNoConnection) {
  const XmlNode* node = Connection(R"(<connect other="1"/>)");
  EXPECT_EQ(XMLUtils::CheckSignalConnectorAttributes(mShared, node, mFirst, mSecond), nullptr);
  EXPECT_EQ(XMLUtils::CheckSlotConnectorAttributes(mShared, node, mFirst, mSecond), nullptr);
  EXPECT_TRUE(mShared.mRequests.empty());
}

TEST_F(Connectors, HalfDeclaredConnectionsRaise) {
  struct Case {
    const char* xml;
    bool signal;
    const char* message;
  };
  const Case cases[] = {
      {R"(<connect signal="clicked"/>)", true, "connect: can't have attribute signal without attribute src.("},
      {R"(<connect src="button"/>)", true, "connect: can't have attribute src without attribute signal.("},
      {R"(<connect slot="show"/>)", false, "connect: can't have attribute slot without attribute dest.("},
      {R"(<connect dest="panel"/>)", false, "connect: can't have attribute dest without attribute slot.("},
  };
  for (const Case& c : cases) {
    const XmlNode* node = Connection(c.xml);
    const std::string error = ErrorOf([&] {
      if (c.signal)
        XMLUtils::CheckSignalConnectorAttributes(mShared, node, mFirst, mSecond);
      else
        XMLUtils::CheckSlotConnectorAttributes(mShared, node, mFirst, mSecond);
    });
    EXPECT_TRUE(StartsWith(error, c.message)) << error;
  }
  EXPECT_TRUE(mShared.mRequests.empty());
}

TEST_F(Connectors, FullConnectionsResolveTheSubstitutedNames) {
  mShared.Register("button1");
  mShared.Register("panel1");
  mShared.mStringConstants = {{"IDX", "1"}, {"SIG", "clicked"}};
  const XmlNode* node = Connection(R"(<connect signal="SIG" src="buttonIDX" slot="show" dest="panelIDX"/>)");

  EXPECT_EQ(XMLUtils::CheckSignalConnectorAttributes(mShared, node, mFirst, mSecond), mShared.AsSignals("button1"));
  EXPECT_EQ(mFirst, "clicked");
  EXPECT_EQ(mSecond, "button1"); // base substitution only: no "+extended"
  EXPECT_EQ(XMLUtils::CheckSlotConnectorAttributes(mShared, node, mFirst, mSecond), mShared.AsSlots("panel1"));
  EXPECT_EQ(mFirst, "show");
  EXPECT_EQ(mSecond, "panel1");
  EXPECT_EQ(mShared.mRequests, (std::vector<std::string>{"signals:button1", "slots:panel1"}));

  const XmlNode* unknown = Connection(R"(<connect signal="x" src="ghost"/>)");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::CheckSignalConnectorAttributes(mShared, unknown, mFirst, mSecond); }),
                         "'ghost' not found in components and actions.("));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
