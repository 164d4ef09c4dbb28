#include "basictools/xml/xml_tools.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/XMLReader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace Norvane {
namespace {

using xml_tools::ParseString;

std::string NameOf(const XmlNode* node) { return std::string(node->name(), node->name_size()); }
std::string ValueOf(const XmlAttribute* attribute) { return std::string(attribute->value(), attribute->value_size()); }

using ::Norvane::Test::ErrorOf;
using ::Norvane::Test::StartsWith;

// ---------------------------------------------------------------------------------------------
// Attributes

TEST(XmlToolsAttributes, StringToBoolTakesOnlyFourSpellings) {
  EXPECT_FALSE(xml_tools::StringToBool("0", "n", "a"));
  EXPECT_FALSE(xml_tools::StringToBool("false", "n", "a"));
  EXPECT_TRUE(xml_tools::StringToBool("1", "n", "a"));
  EXPECT_TRUE(xml_tools::StringToBool("true", "n", "a"));
  for (const char* bad : {"TRUE", "yes", " 1", "1 ", "", "2", "False"})
    EXPECT_THROW(xml_tools::StringToBool(bad, "n", "a"), CException) << bad;
  EXPECT_TRUE(StartsWith(ErrorOf([] { xml_tools::StringToBool("yes", "node", "attr"); }),
                         "Invalid argument for attribute attr in node node: required one of 0, false, 1, true "
                         "instead of : yes("));
}

TEST(XmlToolsAttributes, GetBoolValueResolvesAliasesAndRoundedConstants) {
  auto holder = ParseString(R"(<n a="${ON}" b="ON" c="ENABLED" d="FLAG" e="${FLAG}" f="true"/>)", false);
  const XmlNode* node = holder->GetRoot();
  auto attribute = [&](const char* name) { return xml_tools::FindAttribute(node, name).attribute; };
  NumericConstants constants;
  const StringTable aliases = {{"FLAG", "ON"}};

  for (const double on : {1.0, 0.6}) {
    constants["ON"] = on;
    EXPECT_TRUE(xml_tools::GetBoolValue(attribute("a"), "n", constants, aliases, true)) << on;
    EXPECT_TRUE(xml_tools::GetBoolValue(attribute("b"), "n", constants, aliases, false)) << on;
  }
  constants["ON"] = 0.4;
  EXPECT_FALSE(xml_tools::GetBoolValue(attribute("a"), "n", constants, aliases, true));
  constants["ON"] = 2;
  EXPECT_THROW(xml_tools::GetBoolValue(attribute("a"), "n", constants, aliases, true), CException);
  constants["ON"] = 1;
  EXPECT_THROW(xml_tools::GetBoolValue(attribute("c"), "n", constants, aliases, true), CException);
  EXPECT_TRUE(xml_tools::GetBoolValue(attribute("d"), "n", constants, aliases, false)); // whole-value alias
  EXPECT_TRUE(xml_tools::GetBoolValue(attribute("e"), "n", constants, aliases, true));  // ${FLAG} -> ON
  EXPECT_TRUE(xml_tools::GetBoolValue(attribute("f"), "n", constants, aliases, true));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { xml_tools::GetBoolValue(nullptr, "n", constants, aliases, true); }),
                         "Attribute empty for node n("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { xml_tools::GetBoolAttribute(nullptr, "n"); }), "Attribute empty for node n("));
}

TEST(XmlToolsAttributes, IdKindsAndRequiredAttributes) {
  EXPECT_EQ(xml_tools::GetIdAttribute(0), "item");
  EXPECT_EQ(xml_tools::GetIdAttribute(1), "path");
  EXPECT_EQ(xml_tools::GetIdAttribute(2), "id");
  EXPECT_EQ(xml_tools::GetIdAttribute(3), "name");
  EXPECT_TRUE(StartsWith(ErrorOf([] { xml_tools::GetIdAttribute(4); }), "Attribute name not defined for id 4("));

  auto holder = ParseString(R"(<n x="1" y="2" x="3"/>)", false);
  const XmlNode* node = holder->GetRoot();
  EXPECT_EQ(xml_tools::GetRequiredAttribute(node, "y"), "2");
  EXPECT_EQ(xml_tools::GetRequiredAttribute(node, ""), "1");
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { xml_tools::GetRequiredAttribute(node, "z"); }), "Attribute (z) required not defined("));
}

TEST(XmlToolsAttributes, FindAttributeStepsThroughRepeatedNames) {
  auto holder = ParseString(R"(<n x="1" y="2" x="3"/>)", false);
  xml_tools::FoundAttribute found = xml_tools::FindAttribute(holder->GetRoot(), "x");
  std::vector<std::string> values;
  for (; found; found.Next())
    values.push_back(ValueOf(found.attribute));
  EXPECT_EQ(values, (std::vector<std::string>{"1", "3"}));

  values.clear();
  for (auto all = xml_tools::FindAttribute(holder->GetRoot(), ""); all; all.Next())
    values.push_back(ValueOf(all.attribute));
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_FALSE(xml_tools::FindAttribute(holder->GetRoot(), "none"));
}

TEST(XmlToolsAttributes, GetVersionReadsThreeNumbers) {
  auto read = [](const std::string& xml) {
    auto holder = ParseString(xml, false);
    int major = -1, minor = -1, patch = -1;
    xml_tools::GetVersion(holder->GetRoot(), major, minor, patch);
    return std::vector<int>{major, minor, patch};
  };
  EXPECT_EQ(read(R"(<n version="1.2.3"/>)"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(read(R"(<n version="10.0.7beta"/>)"), (std::vector<int>{10, 0, 7}));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { read(R"(<n version="1.2"/>)"); }), "Version without 2 . : 1.2("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { read(R"(<n version="1"/>)"); }), "Version without . : 1("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { read(R"(<n/>)"); }), "Attribute (version) required not defined("));
  EXPECT_THROW(read(R"(<n version="a.b.c"/>)"), std::invalid_argument);
}

TEST(XmlToolsAttributes, StyleNames) {
  auto holder = ParseString(R"(<r><predefined-style title="Big" predefined-style="x"/><button predefined-style="Big"/>)"
                            R"(<button/><predefined-style/></r>)",
                            false);
  const XmlNode* style = holder->GetRoot()->first_node();
  EXPECT_EQ(xml_tools::GetStyleName(style), "Big");
  EXPECT_EQ(xml_tools::GetStyleName(style->next_sibling()), "Big");
  EXPECT_EQ(xml_tools::GetStyleName(style->next_sibling()->next_sibling()), "");
  EXPECT_EQ(xml_tools::GetStyleName(holder->GetRoot()->last_node()), "");
  EXPECT_EQ(xml_tools::GetStyleName(nullptr), "");
}

// ---------------------------------------------------------------------------------------------
// Reading files

// Claims `claimed` bytes at seek-to-end but delivers only `content`; optionally fails instead.
class ShortStreamBuf : public std::streambuf {
public:
  ShortStreamBuf(std::string content, std::streamoff claimed, bool failing)
      : mContent(std::move(content)), mClaimed(claimed), mFailing(failing) {}

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (dir == std::ios_base::end)
      mPos = mClaimed + offset;
    else if (dir == std::ios_base::beg)
      mPos = offset;
    if (dir == std::ios_base::beg)
      setg(mContent.data(), mContent.data(), mContent.data() + (mFailing ? 0 : mContent.size()));
    return pos_type(mPos);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
  int_type underflow() override {
    if (mFailing)
      throw std::runtime_error("device error");
    return traits_type::eof();
  }

private:
  std::string mContent;
  std::streamoff mClaimed;
  bool mFailing;
  std::streamoff mPos = 0;
};

using XmlToolsFiles = Norvane::Test::TempDirTest;

// Console logging for the categories of these tools. Standard output is captured while it
// lives, so Finish() it before checking anything.
Norvane::Test::ScopedConsoleLog MakeLog() {
  return Norvane::Test::ScopedConsoleLog("LogInRelease 1\ngui debug\ndescription debug\n");
}

TEST_F(XmlToolsFiles, ReadFileGivesTheWholeContentOrNothing) {
  const std::string content("a\0b<\r\n>\xff", 8);
  EXPECT_EQ(xml_tools::ReadFile(mTemp.Write("data.bin", content)), content);
  EXPECT_EQ(xml_tools::ReadFile(mTemp / "missing.xml"), "");
  EXPECT_EQ(xml_tools::ReadFile(mTemp.MakeDir("folder")), "");
  EXPECT_EQ(xml_tools::ReadFileWide(L"" + std::wstring(mTemp.Path().begin(), mTemp.Path().end()) + L"/data.bin"),
            content);
}

TEST_F(XmlToolsFiles, ShortReadIsLoggedAndGivesNothing) {
  Norvane::Test::ScopedConsoleLog log = MakeLog();
  ShortStreamBuf truncated("<rootnode/>", 4096, false);
  std::istream truncatedStream(&truncated);
  const std::string truncatedText = xml_tools::detail::ReadStream(truncatedStream, "short.xml");
  ShortStreamBuf failing("<rootnode/>", 11, true);
  std::istream failingStream(&failing);
  const std::string failingText = xml_tools::detail::ReadStream(failingStream, "broken.xml");
  log.Finish();

  EXPECT_EQ(truncatedText, "");
  EXPECT_TRUE(log.Capture().Contains("Unexpected end of file while reading: short.xml"));
  EXPECT_EQ(failingText, "");
  EXPECT_TRUE(log.Capture().Contains("Error reading: broken.xml"));
}

TEST_F(XmlToolsFiles, LoadDocumentOfEmptyFileIsFalse) {
  auto document = std::make_unique<XmlDocument>();
  std::string text;
  const XmlNode* root =
      xml_tools::LoadRootNode(mTemp.Write("first.xml", "<rootnode name=\"first\"/>"), document.get(), text);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(xml_tools::LoadDocument(mTemp.Write("empty.xml", ""), document.get(), text));
  EXPECT_FALSE(xml_tools::LoadDocument(mTemp / "missing.xml", document.get(), text));
  EXPECT_EQ(xml_tools::LoadRootNode(mTemp / "missing.xml", document.get(), text), nullptr);
  // A failed load leaves the earlier document and its text usable.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(xml_tools::GetRequiredAttribute(root, "name"), "first");
}

TEST_F(XmlToolsFiles, LoadRootNodeFindsRootnodeAfterByteOrderMark) {
  auto document = std::make_unique<XmlDocument>();
  std::string text;
  const std::string path = mTemp.Write("bom.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<rootnode a=\"1\"/>\n");
  const XmlNode* root = xml_tools::LoadRootNode(path, document.get(), text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(NameOf(root), "rootnode");
  EXPECT_EQ(xml_tools::LoadRootNode(mTemp.Write("other.xml", "<other/>"), document.get(), text), nullptr);
}

TEST_F(XmlToolsFiles, ParseErrorsShowFileMessageAndBoundedLocation) {
  auto errorOf = [&](const std::string& name, const std::string& content) {
    const std::string path = mTemp.Write(name, content);
    return ErrorOf([&] {
      auto document = std::make_unique<XmlDocument>();
      std::string text;
      xml_tools::LoadDocument(path, document.get(), text);
    });
  };
  const std::string unclosed = errorOf("unclosed.xml", "<rootnode>");
  EXPECT_TRUE(StartsWith(unclosed, "Failed to parse file: " + (mTemp / "unclosed.xml") +
                                       "\nwith message: \"unexpected end of data\"\nat location: ("))
      << unclosed;

  const std::string longLine = errorOf("long.xml", "<rootnode><a b=" + std::string(150, 'z') + "/></rootnode>");
  EXPECT_NE(longLine.find("\"\nat location: " + std::string(100, 'z') + "("), std::string::npos) << longLine;

  const std::string beforeTag = errorOf("tag.xml", "<rootnode>\n<a x=\"1\" !<b/> more text\n</rootnode>");
  EXPECT_NE(beforeTag.find("\nat location: !<b/>("), std::string::npos) << beforeTag;

  const std::string lineBreak = errorOf("break.xml", "<rootnode><a b=zz\nyy/></rootnode>");
  EXPECT_NE(lineBreak.find("\nat location: zz("), std::string::npos) << lineBreak;
}

// The parser recurses once per level: a deep document is refused with a parse error, from a
// string and from a file alike, instead of exhausting the stack. Comments, CDATA, quoted '>'
// and self-closing tags do not count as levels.
TEST_F(XmlToolsFiles, DocumentsNestedTooDeeplyAreRefused) {
  auto nested = [](std::size_t levels, const std::string& inner = "") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
      text += "<a>";
    text += inner;
    for (std::size_t i = 0; i < levels; ++i)
      text += "</a>";
    return text;
  };
  const std::string deep = nested(100000);
  const std::string fromString = ErrorOf([&] { ParseString(deep, false); });
  EXPECT_TRUE(StartsWith(fromString, "Failed to parse file: <string>\nwith message: \"elements nested deeper than 256"))
      << fromString.substr(0, 200);
  const std::string path = mTemp.Write("deep.xml", deep);
  const std::string fromFile = ErrorOf([&] {
    auto document = std::make_unique<XmlDocument>();
    std::string text;
    xml_tools::LoadDocument(path, document.get(), text);
  });
  EXPECT_TRUE(StartsWith(fromFile, "Failed to parse file: " + path + "\nwith message: ")) << fromFile.substr(0, 200);

  const std::string inner = R"(<b x="c>d" y='>'/><!-- <d> --><![CDATA[<e>]]><?pi <f>?>)";
  auto atLimit = ParseString(nested(xml_tools::kMaxNestingDepth, inner), false);
  EXPECT_NE(atLimit->GetRoot(), nullptr);
  EXPECT_THROW(ParseString(nested(xml_tools::kMaxNestingDepth + 1), true), Norvane::CException);
}

TEST_F(XmlToolsFiles, ReaderLoadsOnlyFilesWithRootnode) {
  Norvane::Test::ScopedConsoleLog log = MakeLog();
  const std::string good = mTemp.Write("good.xml", "<?xml version=\"1.0\"?>\n<rootnode><child/></rootnode>\n");
  XMLReader reader(good);
  const std::string other = mTemp.Write("other.xml", "<other/>");
  XMLReader wrongRoot(other);
  XMLReader empty(mTemp.Write("empty.xml", ""));
  XMLReader missing(mTemp / "missing.xml");
  log.Finish();

  EXPECT_TRUE(reader.IsLoaded());
  ASSERT_NE(reader.GetRootNode(), nullptr);
  EXPECT_EQ(NameOf(reader.GetRootNode()->first_node()), "child");

  EXPECT_FALSE(wrongRoot.IsLoaded());
  EXPECT_EQ(wrongRoot.GetRootNode(), nullptr);
  EXPECT_TRUE(log.Capture().Contains(" Error on opening XML file : " + other));
  EXPECT_FALSE(empty.IsLoaded());
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_TRUE(log.Capture().Contains(" File not found : " + (mTemp / "missing.xml")));

  const std::string broken = mTemp.Write("broken.xml", "<rootnode><a></rootnode");
  EXPECT_THROW(XMLReader{broken}, CException);
}

// ---------------------------------------------------------------------------------------------
// Self-contained documents

TEST(XmlToolsParseString, RootSkipsTheDeclarationInBothModes) {
  const std::string xml = "<?xml version=\"1.0\"?>\n<root a=\"1\"><!-- note --><child/></root>";
  auto full = ParseString(xml, true);
  ASSERT_NE(full->GetRoot(), nullptr);
  EXPECT_EQ(NameOf(full->GetRoot()), "root");
  EXPECT_EQ(full->GetDocument().first_node()->type(), rapidxml::node_declaration);
  EXPECT_EQ(full->GetRoot()->first_node()->type(), rapidxml::node_comment);

  auto plain = ParseString(xml, false);
  EXPECT_EQ(NameOf(plain->GetRoot()), "root");
  EXPECT_EQ(plain->GetDocument().first_node(), plain->GetRoot());
  EXPECT_EQ(NameOf(plain->GetRoot()->first_node()), "child");
}

TEST(XmlToolsParseString, ShortTextSurvivesInTheHolder) {
  auto holder = ParseString("<a b=\"c\"/>", false); // short enough for a small-string buffer
  EXPECT_EQ(ValueOf(holder->GetRoot()->first_attribute()), "c");
}

TEST(XmlToolsParseString, ErrorsNameTheString) {
  EXPECT_TRUE(StartsWith(ErrorOf([] { ParseString("<a", false); }), "Failed to parse file: <string>\nwith message: "));
  // Full mode checks closing tags.
  EXPECT_THROW(ParseString("<a></b>", true), CException);
}

TEST_F(XmlToolsFiles, LoadXMLDocumentReplacesOnlyOnSuccess) {
  XMLDocumentHolder holder("<old/>", false, "<string>");
  const std::wstring folder(mTemp.Path().begin(), mTemp.Path().end());
  mTemp.Write("empty.xml", "");
  EXPECT_FALSE(LoadXMLDocument(folder + L"/empty.xml", holder));
  EXPECT_EQ(NameOf(holder.GetRoot()), "old");

  mTemp.Write("bad.xml", "<new><unclosed></new");
  EXPECT_THROW(LoadXMLDocument(folder + L"/bad.xml", holder), CException);
  EXPECT_EQ(NameOf(holder.GetRoot()), "old");

  mTemp.Write("\xc3\xa9t\xc3\xa9.xml", "<?xml version=\"1.0\"?><new/>");
  EXPECT_TRUE(LoadXMLDocument(folder + L"/\u00e9t\u00e9.xml", holder));
  EXPECT_EQ(NameOf(holder.GetRoot()), "new");
}

TEST(XmlToolsText, ToUtf8EncodesCodePoints) {
  EXPECT_EQ(xml_tools::ToUtf8(L"a\u00e9\u20ac\U0001F600"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  const std::wstring invalid = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(xml_tools::ToUtf8(invalid), "x\xef\xbf\xbd\xef\xbf\xbd");
}

} // namespace
} // namespace Norvane
