#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace Norvane::JuceNorvaneLib {
namespace {

namespace fs = std::filesystem;

class PathToUtf8Test : public Test::TempDirTest {
protected:
  void SetUp() override {
    mRoot = fs::canonical(mTemp.Path()).generic_string();
    mTemp.Write("real/a.preset", "x");
    mTemp.Write("real/Ünïcode ü.preset", "x");
    fs::create_directory_symlink(mTemp / "real", mTemp / "link");
    mPrevious = fs::current_path();
    fs::current_path(mTemp / "real");
  }
  void TearDown() override { fs::current_path(mPrevious); }

  std::string mRoot;
  fs::path mPrevious;
};

TEST_F(PathToUtf8Test, NormalisesExistingAndMissingPaths) {
  struct Case {
    std::string input;
    bool strict;
    std::string expected;
  };
  const Case cases[] = {
      {mTemp / "link/../real/a.preset", true, mRoot + "/real/a.preset"},
      {mTemp / "link/a.preset", true, mRoot + "/real/a.preset"},
      {mTemp / "new/../c.preset", false, mRoot + "/c.preset"},
      {mTemp / "link/new/../c.preset", false, mRoot + "/real/c.preset"},
      {mTemp / "real/missing.preset", true, mTemp / "real/missing.preset"},
      {mTemp.Path() + "/real\\odd\\x.preset", true, mTemp / "real/odd/x.preset"},
      {"a.preset", true, mRoot + "/real/a.preset"},
      {"sub/b.preset", true, "sub/b.preset"},
      {"\\\\server\\share\\p", false, "//server/share/p"},
      {"\\\\server\\share\\p", true, "//server/share/p"},
      {"c:\\P\\a", false, "C:/P/a"},
      {"d:/P/a", true, "D:/P/a"},
      {"x:", true, "x:"},
      {mTemp / "real/Ünïcode ü.preset", true, mRoot + "/real/Ünïcode ü.preset"},
      {mTemp / "real/Ünïcode ü.preset", false, mRoot + "/real/Ünïcode ü.preset"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathToUtf8(c.input, c.strict), c.expected) << c.input << (c.strict ? " strict" : "");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
