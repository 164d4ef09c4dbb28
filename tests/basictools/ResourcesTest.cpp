#include "basictools/Resources.h"

#include "platform/os/KnownFolders.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace Norvane {
namespace {

using ::Norvane::Test::TempDir;

// A lookup for a module of the test's choosing (the singleton uses the real module path).
class TestResources : public Resources {
public:
  explicit TestResources(const std::string& modulePath) : Resources(modulePath) {}
};

// A module at <tmp>/A/B/C/x.so, the common data folder at <tmp>/pd.
class ResourcesTest : public ::Norvane::Test::TempDirTest {
protected:
  void SetUp() override {
    Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, mTemp / "pd");
    mTemp.MakeDir("A/B/C");
    mResources = std::make_unique<TestResources>(mTemp / "A/B/C/x.so");
  }
  void TearDown() override { Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, std::nullopt); }

  std::unique_ptr<TestResources> mResources;
};

TEST_F(ResourcesTest, SearchListInOrderWithAbsoluteFoldersOnly) {
  const std::string t = mTemp.Path();
  EXPECT_EQ(mResources->GetProductName(), "x");
  std::vector<std::string> expected = {
      t + "/A/B/C/", t + "/A/B/C/resources/", t + "/A/B/resources/", t + "/A/B/",
      t + "/A/data/resources/", t + "/pd/Norvane/x/", t + "/pd/Norvane/x/resources/"};
  EXPECT_EQ(mResources->GetSearchList(), expected);

  mResources->AddNewResourcesPath(t + "/GUI");
  mResources->AddNewResourcesPath(t + "/GUI/");
  auto list = mResources->GetSearchList();
  ASSERT_EQ(list.size(), expected.size() + 1);
  EXPECT_EQ(list.front(), t + "/GUI/");
  EXPECT_EQ(mResources->GetResourcesFolder(), t + "/GUI/");
  mResources->AddNewResourcesPath("");
  EXPECT_EQ(mResources->GetSearchList().size(), expected.size() + 1);
}

TEST_F(ResourcesTest, ProductNameRename) {
  EXPECT_EQ(TestResources(mTemp / "m/Sonvista 3.so").GetProductName(), "Sonvista 4");
  EXPECT_EQ(TestResources(mTemp / "m/Sonvista 30.so").GetProductName(), "Sonvista 30");
}

TEST_F(ResourcesTest, FindFileTriesResourcesFolderThenEntriesAndLogsEveryTriedPath) {
  const std::string t = mTemp.Path();
  mTemp.Write("A/B/C/resources/f.xml", "2");
  mTemp.Write("pd/Norvane/x/f.xml", "7");
  std::string found;
  ASSERT_TRUE(mResources->FindFile("f.xml", found, true));
  EXPECT_EQ(found, t + "/A/B/C/resources/f.xml");

  mTemp.Write("R/f.xml", "r");
  mResources->SetResourcesFolder(t + "/R");
  EXPECT_EQ(mResources->GetResourcesFolder(), t + "/R/");
  ASSERT_TRUE(mResources->FindFile("f.xml", found, true));
  EXPECT_EQ(found, t + "/R/f.xml");

  ASSERT_TRUE(mResources->FindFile(t + "/pd/Norvane/x/f.xml", found, true));
  EXPECT_EQ(found, t + "/pd/Norvane/x/f.xml");

  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ndescription info\n");
  found = "kept";
  EXPECT_FALSE(mResources->FindFile("none.xml", found, true));
  EXPECT_FALSE(mResources->FindFile(t + "/none.xml", found, false));
  log.Finish();
  EXPECT_EQ(found, "");

  auto lines = log.Capture().Lines();
  ASSERT_EQ(lines.size(), 2u);
  std::string tried;
  for (const auto& entry : mResources->GetSearchList())
    tried += entry + "none.xml\n";
  EXPECT_NE(lines[0].find("| warning | [CONF] File not found on " + tried), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("| info    | [CONF] File not found: " + t + "/none.xml"), std::string::npos) << lines[1];
}

// A plug-in runs inside a host's process: a file or library planted in the current folder is
// never picked up.
TEST_F(ResourcesTest, CurrentFolderIsNeverSearched) {
  mTemp.Write("cwd/planted.xml", "x");
  mTemp.Write("cwd/libx.so", "x");
  mTemp.Write("cwd/x86_64-linux/libx.so", "x");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir((mTemp / "cwd").c_str()), 0);
  std::string found;
  bool foundFile = mResources->FindFile("planted.xml", found, false);
  std::string error;
  try {
    mResources->FindSharedLibraryFolder("libx");
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_FALSE(foundFile);
  EXPECT_EQ(error, "ERROR : unable to find libx folder");
}

TEST_F(ResourcesTest, SharedFolderPrefersTheCheckout) {
  const std::string t = mTemp.Path();
  try {
    mResources->GetSharedFolder();
    FAIL() << "no shared folder exists yet";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERROR : unable to find Shared folder");
  }
  mTemp.MakeDir("pd/Norvane/Shared");
  EXPECT_EQ(mResources->GetSharedFolder(), t + "/pd/Norvane/Shared/");
  mTemp.MakeDir("A/data/Shared");
  EXPECT_EQ(mResources->GetSharedFolder(), t + "/A/data/Shared/");
}

TEST_F(ResourcesTest, SharedLibraryLookupOrder) {
  const std::string t = mTemp.Path();
  mTemp.Write("pd/Norvane/Shared/x86_64-linux/libsndfile.so", "");
  EXPECT_EQ(mResources->FindSharedLibraryFolder("libsndfile"), t + "/pd/Norvane/Shared/x86_64-linux");
  EXPECT_EQ(mResources->GetSharedLibraryPath("libsndfile"), t + "/pd/Norvane/Shared/x86_64-linux/libsndfile.so");
  mTemp.Write("A/Shared/x86_64-linux/libsndfile.so", "");
  EXPECT_EQ(mResources->FindSharedLibraryFolder("libsndfile"), t + "/A/Shared/x86_64-linux");
  mTemp.Write("A/data/Shared/x86_64-linux/libsndfile.so", "");
  EXPECT_EQ(mResources->FindSharedLibraryFolder("libsndfile"), t + "/A/data/Shared/x86_64-linux");
  // With a resources folder, its sibling Shared folder comes first.
  mTemp.Write("R/Shared/x86_64-linux/libsndfile.so", "");
  mTemp.MakeDir("R/res");
  mResources->SetResourcesFolder(t + "/R/res");
  EXPECT_EQ(mResources->FindSharedLibraryFolder("libsndfile"), t + "/R/res/../Shared/x86_64-linux");
}

TEST(PathHelpers, Table) {
  struct Case {
    std::string (*fn)(const std::string&);
    std::string input, expected;
  };
  const Case cases[] = {
      {GetParentFolder, "/a/b//", "/a"},     {GetParentFolder, "/a/b/c.txt", "/a/b"},
      {GetParentFolder, "file.txt", ""},     {GetParentFolder, "///", ""},
      {GetFileName, "/a/b", "b"},            {GetFileName, "b.txt", "b.txt"},
      {RemoveExtension, "/a.b/c", "/a.b/c"}, {RemoveExtension, "/a/c.tar.gz", "/a/c.tar"},
      {GetExtension, "/a.b/c", "/a.b/c"},    {GetExtension, "x.tar.gz", ".gz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.fn(c.input), c.expected) << c.input;

  std::string folder;
  EXPECT_TRUE(Resources::IsWorkingCopyFolder("/src/data/x.xml", folder));
  EXPECT_EQ(folder, "/src");
  EXPECT_FALSE(Resources::IsWorkingCopyFolder("/src/other/x.xml", folder));
  EXPECT_EQ(folder, "/src/other");
}

TEST(ModulePaths, TestExecutableIsItsOwnModuleAndHost) {
  std::string module = GetDyLibFullPath();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.front(), '/');
  EXPECT_EQ(GetFileName(module), "basictools_tests");
  EXPECT_EQ(GetHostFullPath(), module);
  EXPECT_FALSE(Resources::GetInstance()->IsJuceLibTestHost());
}

} // namespace
} // namespace Norvane
