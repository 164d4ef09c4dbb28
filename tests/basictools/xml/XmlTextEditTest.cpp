#include "basictools/xml/xml_tools.h"

#include "basictools/xml/XMLDocumentHolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane {
namespace {

TEST(XmlTextSearch, FirstSpellingFoundAnywhereWins) {
  const std::string text = R"(<a name = "first" other="x" name="second"/>)";
  const auto position = xml_tools::FindAttributeText(text, "name");
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(*position, text.find("name=\"second\""));
  EXPECT_EQ(xml_tools::GetAttributeTextValue(text, "name", false), "second");
  // Without the first spelling, the later spellings are tried in order.
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a name ="one" name = "two"/>)", "name", false), "one");
  // A plain substring search: a longer name ending in the same text matches.
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a subname="tail"/>)", "name", false), "tail");
  EXPECT_FALSE(xml_tools::FindAttributeText(text, "missing").has_value());
}

TEST(XmlTextSearch, AttributeTextValueEdges) {
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="a:b"/>)", "v", true), "a");
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="a:b"/>)", "v", false), "a:b");
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="ab"/> c:d)", "v", true), "ab");
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="open)", "v", false), "open");
  EXPECT_EQ(xml_tools::GetAttributeTextValue("", "v", false), "");
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="x"/>)", "", false), "");
  EXPECT_EQ(xml_tools::GetAttributeTextValue(R"(<a v="x"/>)", "w", false), "");
}

const std::string kStyles = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<rootnode>\n"
                            "  <!-- styles, hand-formatted -->\n"
                            "\t<predefined-style subtitle=\"B\" color=\"decoy\"/>\n"
                            "\t<predefined-style title=\"A\" color=\"red\"/>\n"
                            "\t<predefined-style   title=\"B\" color=\"blue\" >\n"
                            "\t\t<state title=\"B.on\" alpha=\"1\"/>\n"
                            "\t\t<state title=\"B.off\" alpha='0.5>'/>\n"
                            "\t</predefined-style>\n"
                            "\t<predefined-style title=\"C\" color=\"green\"/>\n"
                            "</rootnode>\n";

class XmlReplaceNode : public Norvane::Test::TempDirTest {
protected:
  // An element built from XML text, as the style editor would hold it.
  const XmlNode* Element(const std::string& xml) {
    mHolder = xml_tools::ParseString(xml, false);
    return mHolder->GetRoot();
  }
  std::unique_ptr<XMLDocumentHolder> mHolder;
};

TEST_F(XmlReplaceNode, ReplacesOnlyTheTitledElement) {
  const std::string path = mTemp.Write("styles.xml", kStyles);
  const XmlNode* element = Element(R"(<predefined-style title="B" color="yellow"><state title="B.on"/>)"
                                   R"(<state title="B.off" alpha="0"/></predefined-style>)");
  ASSERT_TRUE(xml_tools::ReplaceNodeInFile(path, element));

  const std::size_t begin = kStyles.find("<predefined-style   title=\"B\"");
  const std::size_t end = kStyles.find("</predefined-style>\n") + std::string("</predefined-style>\n").size();
  const std::string expected = kStyles.substr(0, begin) + xml_tools::NodeToString(element) + kStyles.substr(end);
  EXPECT_EQ(Norvane::Test::TempDir::Read(path), expected);
}

TEST_F(XmlReplaceNode, LeafSpanEndsAtItsSelfClosingTag) {
  const XmlNode* element = Element(R"(<predefined-style title="A" color="pink"/>)");
  std::size_t begin = 0, end = 0;
  ASSERT_TRUE(xml_tools::FindElementSpan(kStyles, element, 0, begin, end));
  EXPECT_EQ(kStyles.substr(begin, end - begin), "<predefined-style title=\"A\" color=\"red\"/>");

  const std::string path = mTemp.Write("styles.xml", kStyles);
  ASSERT_TRUE(xml_tools::ReplaceNodeInFile(path, element));
  std::string expected = kStyles;
  expected.replace(begin, end - begin + 1, "<predefined-style title=\"A\" color=\"pink\"/>\n");
  EXPECT_EQ(Norvane::Test::TempDir::Read(path), expected);
}

TEST_F(XmlReplaceNode, UnlocatableElementsLeaveTheFileUnchanged) {
  struct Case {
    const char* why;
    std::string file;
    std::string element;
  };
  const std::vector<Case> cases = {
      {"no title", kStyles, R"(<predefined-style color="x"/>)"},
      {"title not in file", kStyles, R"(<predefined-style title="Z"/>)"},
      {"child title not in file", kStyles, R"(<predefined-style title="B"><state title="B.mid"/></predefined-style>)"},
      {"child without title", kStyles, R"(<predefined-style title="B"><state/></predefined-style>)"},
      {"leaf not self-closing", "<rootnode>\n<predefined-style title=\"A\"></predefined-style>\n</rootnode>\n",
       R"(<predefined-style title="A" color="x"/>)"},
      {"missing >", "<rootnode>\n<predefined-style title=\"A\" color=\"red\"", R"(<predefined-style title="A"/>)"},
      {"self-closing in the file but with children here",
       "<r>\n<predefined-style title=\"B\"/>\n<predefined-style title=\"C\">\n<state title=\"x\"/>\n"
       "</predefined-style>\n</r>\n",
       R"(<predefined-style title="B"><state title="x"/></predefined-style>)"},
      {"last child not closed by its parent",
       "<r>\n<predefined-style title=\"B\">\n<state title=\"x\"/>\n<!-- c -->\n</predefined-style>\n</r>\n",
       R"(<predefined-style title="B"><state title="x"/></predefined-style>)"},
  };
  for (const Case& c : cases) {
    const std::string path = mTemp.Write("case.xml", c.file);
    EXPECT_FALSE(xml_tools::ReplaceNodeInFile(path, Element(c.element))) << c.why;
    EXPECT_EQ(Norvane::Test::TempDir::Read(path), c.file) << c.why;
  }
  EXPECT_FALSE(xml_tools::ReplaceNodeInFile(mTemp.Write("styles.xml", kStyles), nullptr));
  EXPECT_FALSE(xml_tools::ReplaceNodeInFile(mTemp.Write("empty.xml", ""), Element(R"(<p title="A"/>)")));
  EXPECT_FALSE(xml_tools::ReplaceNodeInFile(mTemp / "missing.xml", Element(R"(<p title="A"/>)")));
}

} // namespace
} // namespace Norvane
