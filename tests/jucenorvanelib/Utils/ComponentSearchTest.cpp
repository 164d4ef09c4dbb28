#include "jucenorvanelib/src/Utils/ComponentSearchResult.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include "basictools/xml/XMLDocumentHolder.h"
#include "tests/jucenorvanelib/Utils/FakeShared.h"
#include "tests/jucenorvanelib/Utils/LoopTestSupport.h"
#include "tests/support/TempDir.h"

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

std::string AttributeOf(const XmlNode* node, const char* name) {
  const XmlAttribute* attribute = node ? node->first_attribute(name) : nullptr;
  return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// A GUI file: the components section holds the given elements.
std::string GuiFile(const std::string& components) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n<components>\n" + components +
         "\n</components>\n</rootnode>\n";
}

std::string Include(const std::string& fileName) { return "<xmlfile_component filename=\"" + fileName + "\"/>"; }

TEST(FindNodeByTitleTest, MatchesTheSubstitutedTitleBeforeTheColon) {
  FakeShared shared;
  shared.mStringConstants = {{"KIND", "Dial"}};
  auto holder = ParseXml(R"(<panel title="Panel">
      <knob id="1" title="Knob:main"/>
      <group><knob id="2" title="KIND:alt"/><knob id="3" title="Knob"/></group>
      <knob id="4" title="Knob:second"/>
    </panel>)");
  XmlNode* root = holder->GetRoot();
  EXPECT_EQ(AttributeOf(XMLUtils::FindNodeByTitle(root, "Knob", shared), "id"), "1");
  EXPECT_EQ(AttributeOf(XMLUtils::FindNodeByTitle(root, "Dial", shared), "id"), "2");
  EXPECT_EQ(XMLUtils::FindNodeByTitle(root, "Panel", shared), root);
  EXPECT_EQ(XMLUtils::FindNodeByTitle(root, "Knob:main", shared), nullptr);
  EXPECT_EQ(XMLUtils::FindNodeByTitle(root, "knob", shared), nullptr);
  EXPECT_EQ(XMLUtils::FindNodeByTitle(nullptr, "Knob", shared), nullptr);

  // With dollar syntax a name that is not defined now stays as written instead of failing.
  shared.mModernSyntax = true;
  auto looped = ParseXml(R"(<panel><knob title="Slot${i}"/><knob title="${KIND}"/></panel>)");
  EXPECT_EQ(XMLUtils::FindNodeByTitle(looped->GetRoot(), "Slot3", shared), nullptr);
  EXPECT_NE(XMLUtils::FindNodeByTitle(looped->GetRoot(), "Dial", shared), nullptr);
}

TEST(CollectNodesByNameTest, WalksInDocumentOrderFromTheNodeItself) {
  auto holder = ParseXml(R"(<for id="0"><a/><for id="1"><for id="2"/></for>text<b><for id="3"/></b></for>)");
  std::vector<std::string> ids;
  for (const XmlNode* node : XMLUtils::CollectNodesByName(holder->GetRoot(), "for"))
    ids.push_back(AttributeOf(node, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_TRUE(XMLUtils::CollectNodesByName(holder->GetRoot(), "c").empty());
  EXPECT_TRUE(XMLUtils::CollectNodesByName(nullptr, "for").empty());
}

class ComponentSearchTest : public ::Norvane::Test::TempDirTest {
protected:
  ComponentSearchTest() { mShared.mExtension.clear(); }

  ComponentSearchResult Find(const std::string& fileName, const std::string& title,
                             const std::string& section = "components") {
    return XMLUtils::FindComponentInXMLFile(mTemp.Path(), fileName, title, section, mHolder, mShared, false, true);
  }

  FakeShared mShared;
  XMLDocumentHolder mHolder;
};

TEST_F(ComponentSearchTest, FindsAComponentInTheFileItself) {
  mTemp.Write("main.xml", GuiFile(R"(<knob title="Knob:main" id="k"/>)"));
  const ComponentSearchResult result = Find("main.xml", "Knob");
  ASSERT_TRUE(result.IsFound());
  EXPECT_EQ(AttributeOf(result.mNode, "id"), "k");
  EXPECT_EQ(result.mFileName, "main.xml");
  EXPECT_TRUE(result.mAliases.empty());
  EXPECT_FALSE(Find("main.xml", "Fader").IsFound());
}

TEST_F(ComponentSearchTest, FindsATitleThatOnlyALoopValueBuilds) {
  mShared.mModernSyntax = true;
  mTemp.Write("main.xml", GuiFile(R"(<knob title="Other"/>
      <for src="i" from="1" to="4" index="n"><knob title="Slot${i}" id="slot"/></for>
      <for src="i" in="a,b"><knob title="Row${i}"/></for>)"));
  for (int round = 0; round < 2; ++round) { // the names are free again for the next search
    const ComponentSearchResult result = Find("main.xml", "Slot3");
    ASSERT_TRUE(result.IsFound());
    EXPECT_EQ(AttributeOf(result.mNode, "id"), "slot");
    EXPECT_EQ(result.mAliases, (AliasMap{{"i", "3"}, {"n", "3"}}));
    EXPECT_TRUE(mShared.mStringConstants.empty());
    EXPECT_TRUE(mShared.mDoubleConstants.empty());
  }
  EXPECT_EQ(Find("main.xml", "Rowb").mAliases, (AliasMap{{"i", "b"}}));
  EXPECT_FALSE(Find("main.xml", "Slot5").IsFound());
  EXPECT_TRUE(mShared.mStringConstants.empty());

  // A loop error reaches the caller, with the constants as they were.
  mTemp.Write("bad.xml", GuiFile(R"(<for src="i" from="1"><knob title="X${i}"/></for>)"));
  const std::string what = ErrorOf([&] { Find("bad.xml", "X1"); });
  EXPECT_TRUE(HasMessage(what, "<for>: src needs 'from' and 'to', or 'in'.")) << what;
}

TEST_F(ComponentSearchTest, SearchesIncludedFilesLevelByLevel) {
  // Reading broken.xml would throw a parse error: it is two levels down and must not be read
  // while a directly included file still holds the title.
  mTemp.Write("main.xml", GuiFile(Include("first.xml") + "<xmlfile_component/>" + Include("second.xml")));
  mTemp.Write("first.xml", GuiFile(Include("broken.xml") + R"(<knob title="Elsewhere"/>)"));
  mTemp.Write("second.xml", GuiFile(R"(<knob title="Target" id="direct"/>)"));
  mTemp.Write("broken.xml", "<rootnode><components><knob title=\"Target\"></rootnode>");
  const ComponentSearchResult direct = Find("main.xml", "Target");
  ASSERT_TRUE(direct.IsFound());
  EXPECT_EQ(direct.mFileName, "second.xml");
  EXPECT_EQ(AttributeOf(direct.mNode, "id"), "direct");
  EXPECT_EQ(mHolder.GetName(), mTemp / "second.xml");

  mTemp.Write("top.xml", GuiFile(Include("missing.xml") + Include("middle.xml")));
  mTemp.Write("middle.xml", GuiFile(Include("deep.xml")));
  mTemp.Write("deep.xml", GuiFile(R"(<group><knob title="Deep:x" id="deep"/></group>)"));
  const ComponentSearchResult deep = Find("top.xml", "Deep");
  ASSERT_TRUE(deep.IsFound());
  EXPECT_EQ(deep.mFileName, "deep.xml");
  EXPECT_EQ(AttributeOf(deep.mNode, "id"), "deep");
  EXPECT_EQ(mHolder.GetName(), mTemp / "deep.xml");

  // Without searchIncludes only the file itself counts.
  EXPECT_FALSE(
      XMLUtils::FindComponentInXMLFile(mTemp.Path(), "top.xml", "Deep", "components", mHolder, mShared, false, false)
          .IsFound());
}

TEST_F(ComponentSearchTest, FilesThatIncludeThemselvesEndTheSearch) {
  mTemp.Write("a.xml", GuiFile(Include("b.xml")));
  mTemp.Write("b.xml", GuiFile(Include("a.xml") + Include("./b.xml")));
  mTemp.Write("self.xml", GuiFile(Include("self.xml")));
  EXPECT_FALSE(Find("a.xml", "Nowhere").IsFound());
  EXPECT_FALSE(Find("self.xml", "Nowhere").IsFound());

  // A cycle does not hide a file further down another branch.
  mTemp.Write("c.xml", GuiFile(Include("a.xml") + Include("d.xml")));
  mTemp.Write("d.xml", GuiFile(Include("e.xml")));
  mTemp.Write("e.xml", GuiFile(R"(<knob title="Found"/>)"));
  EXPECT_EQ(Find("c.xml", "Found").mFileName, "e.xml");
}

TEST_F(ComponentSearchTest, MissingFilesAndSectionsGiveAnEmptyResult) {
  mTemp.Write("empty.xml", "");
  mTemp.Write("noroot.xml", R"(<?xml version="1.0"?><gui><components><knob title="Knob"/></components></gui>)");
  for (const char* file : {"missing.xml", "empty.xml", "noroot.xml"}) {
    SCOPED_TRACE(file);
    ComponentSearchResult result;
    EXPECT_NO_THROW(result = Find(file, "Knob"));
    EXPECT_FALSE(result.IsFound());
    EXPECT_TRUE(result.mFileName.empty());
  }
}

TEST_F(ComponentSearchTest, TheSectionNarrowsTheSearch) {
  mTemp.Write("main.xml", R"(<rootnode><styles><style title="Look"/></styles>
      <components><knob title="Knob"/></components></rootnode>)");
  EXPECT_TRUE(Find("main.xml", "Look", "styles").IsFound());
  EXPECT_FALSE(Find("main.xml", "Knob", "styles").IsFound());
  EXPECT_TRUE(Find("main.xml", "Look", "").IsFound());            // the first section
  EXPECT_TRUE(Find("main.xml", "Knob", "nonexistent").IsFound()); // all of rootnode
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
