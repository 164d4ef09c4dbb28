#include "basictools/xml/xml_tools.h"

#include "basictools/xml/XMLDocumentHolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace Norvane {
namespace {

namespace fs = std::filesystem;

// The printer ends a whole document with one more line break.
const std::string kEmptyDocument = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class XmlWriting : public Norvane::Test::TempDirTest {
protected:
  std::unique_ptr<XmlDocument> mDocument = std::make_unique<XmlDocument>();
};

TEST_F(XmlWriting, NewDocumentSavesDeclarationAndEmptyRoot) {
  XmlNode* root = xml_tools::CreateDocument(mDocument.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(root->name()), "rootnode");
  const std::string path = mTemp / "new.xml";
  EXPECT_TRUE(xml_tools::SaveDocument(path, mDocument.get()));
  const std::string saved = Norvane::Test::TempDir::Read(path);
  EXPECT_EQ(saved, kEmptyDocument);
  EXPECT_EQ(saved.find('\r'), std::string::npos);

  EXPECT_EQ(xml_tools::CreateDocument(nullptr), nullptr);
  EXPECT_FALSE(xml_tools::SaveDocument(mTemp / "null.xml", nullptr));
  EXPECT_FALSE(fs::exists(mTemp / "null.xml"));
}

TEST_F(XmlWriting, BuiltNodesPrintIndentedWithEntitiesAndReadBack) {
  XmlNode* root = xml_tools::CreateDocument(mDocument.get());
  std::string name = "child";
  std::string value = "a<b&'c";
  XmlNode* child = xml_tools::AppendChildNode(*mDocument, name, root);
  xml_tools::AppendAttribute(*mDocument, child, "value", value);
  xml_tools::AppendAttribute(*mDocument, child, "empty", "");
  xml_tools::AppendChildNode(*mDocument, "grandchild", child);
  name.assign("overwritten"); // the document keeps its own copies
  value.assign("overwritten");

  EXPECT_EQ(xml_tools::NodeToString(root), "<rootnode>\n"
                                           "\t<child value=\"a&lt;b&amp;'c\" empty=\"\">\n"
                                           "\t\t<grandchild/>\n"
                                           "\t</child>\n"
                                           "</rootnode>\n");
  EXPECT_EQ(xml_tools::NodeToString(nullptr), "");

  const std::string path = mTemp / "built.xml";
  ASSERT_TRUE(xml_tools::SaveDocument(path, mDocument.get()));
  auto reread = std::make_unique<XmlDocument>();
  std::string text;
  const XmlNode* loaded = xml_tools::LoadRootNode(path, reread.get(), text);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(xml_tools::GetRequiredAttribute(loaded->first_node(), "value"), "a<b&'c");
  // A value holding a double quote is printed between single quotes.
  xml_tools::AppendAttribute(*mDocument, root, "quoted", "say \"hi\"");
  EXPECT_EQ(xml_tools::NodeToString(root).substr(0, 29), "<rootnode quoted='say \"hi\"'>\n");
}

TEST_F(XmlWriting, CopyNodeCopiesAttributesAndElementsDeeply) {
  XmlNode* root = xml_tools::CreateDocument(mDocument.get());
  {
    auto source = xml_tools::ParseString(
        R"(<style title="s" a="1" b="2"><item x="1"><sub/></item>loose text<item y="2"/></style>)", false);
    xml_tools::CopyNode(*mDocument, "copy", root, source->GetRoot());
  } // the source document and its text are gone: the copy must not point into them
  EXPECT_EQ(xml_tools::NodeToString(root->first_node()), "<copy title=\"s\" a=\"1\" b=\"2\">\n"
                                                         "\t<item x=\"1\">\n"
                                                         "\t\t<sub/>\n"
                                                         "\t</item>\n"
                                                         "\t<item y=\"2\"/>\n"
                                                         "</copy>\n");
}

TEST_F(XmlWriting, SaveFailsCleanlyWhereItCannotWrite) {
  xml_tools::CreateDocument(mDocument.get());
  EXPECT_FALSE(xml_tools::SaveDocument(mTemp / "no/such/folder/file.xml", mDocument.get()));
  const std::string folder = mTemp.MakeDir("folder.xml");
  EXPECT_FALSE(xml_tools::SaveDocument(folder, mDocument.get()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(FilesIn(mTemp.Path()), std::vector<std::string>{"folder.xml"});
}

// Runs the write with files limited to `bytes`: a longer write fails (EFBIG) instead of the
// process being killed.
template <class Function> bool WithFileSizeLimit(rlim_t bytes, Function&& write) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool result = write();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  return result;
}

TEST_F(XmlWriting, FailedSaveKeepsTheOldFileIntact) {
  XmlNode* root = xml_tools::CreateDocument(mDocument.get());
  for (int i = 0; i < 200; ++i)
    xml_tools::AppendAttribute(*mDocument, xml_tools::AppendChildNode(*mDocument, "entry", root), "index",
                               std::to_string(i));
  const std::string original = "<?xml version=\"1.0\"?>\n<rootnode keep=\"me\"/>\n";
  const std::string path = mTemp.Write("prefs.xml", original);

  EXPECT_FALSE(WithFileSizeLimit(512, [&] { return xml_tools::SaveDocument(path, mDocument.get()); }));
  EXPECT_EQ(Norvane::Test::TempDir::Read(path), original);
  EXPECT_EQ(FilesIn(mTemp.Path()), std::vector<std::string>{"prefs.xml"}); // no temporary left behind
}

TEST_F(XmlWriting, FailedReplaceKeepsTheOldFileIntact) {
  const std::string original = "<rootnode>\n\t<predefined-style title=\"A\" color=\"red\"/>\n</rootnode>\n";
  const std::string path = mTemp.Write("styles.xml", original);
  auto element =
      xml_tools::ParseString("<predefined-style title=\"A\" color=\"" + std::string(1000, 'f') + "\"/>", false);

  EXPECT_FALSE(WithFileSizeLimit(512, [&] { return xml_tools::ReplaceNodeInFile(path, element->GetRoot()); }));
  EXPECT_EQ(Norvane::Test::TempDir::Read(path), original);
  EXPECT_EQ(FilesIn(mTemp.Path()), std::vector<std::string>{"styles.xml"});
  EXPECT_TRUE(xml_tools::ReplaceNodeInFile(path, element->GetRoot())); // and it works without the limit
}

TEST_F(XmlWriting, SaveKeepsModeAndSymbolicLink) {
  xml_tools::CreateDocument(mDocument.get());
  const std::string target = mTemp.Write("real.xml", "old");
  ::chmod(target.c_str(), 0640);
  const std::string link = mTemp / "link.xml";
  fs::create_symlink(target, link);

  ASSERT_TRUE(xml_tools::SaveDocument(link, mDocument.get()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Norvane::Test::TempDir::Read(target), kEmptyDocument);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

} // namespace
} // namespace Norvane
