#include "basictools/xml/xml_tools.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace Norvane {
namespace {

namespace fs = std::filesystem;
using Test::TempDir;

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class WriteFileReplacing : public Test::TempDirTest {};

// The check sees the new content in a file of its own, before the target changes.
TEST_F(WriteFileReplacing, CheckReadsTheTemporaryFileBeforeTheRename) {
  const std::string path = mTemp.Write("f.txt", "old");
  for (const bool accept : {false, true}) {
    std::string seenPath, seenContent, targetDuringCheck;
    const bool written = xml_tools::WriteFileReplacing(path, "new", [&](const std::string& temporary) {
      seenPath = temporary;
      seenContent = TempDir::Read(temporary);
      targetDuringCheck = TempDir::Read(path);
      return accept;
    });
    EXPECT_EQ(written, accept);
    EXPECT_NE(seenPath, path);
    EXPECT_EQ(fs::path(seenPath).parent_path(), fs::path(path).parent_path());
    EXPECT_EQ(seenContent, "new");
    EXPECT_EQ(targetDuringCheck, "old");
    EXPECT_EQ(TempDir::Read(path), accept ? "new" : "old");
    EXPECT_FALSE(fs::exists(seenPath));
    EXPECT_EQ(EntriesIn(mTemp.Path()), 1u);
  }
}

TEST_F(WriteFileReplacing, FailedWriteKeepsTheFileAndReportsTheCause) {
  const std::string path = mTemp.Write("f.txt", "old");
  bool checked = false;
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool written = xml_tools::WriteFileReplacing(path, std::string(4096, 'x'), [&](const std::string&) {
    checked = true;
    return true;
  });
  const int error = errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(checked);
  EXPECT_EQ(TempDir::Read(path), "old");
  EXPECT_EQ(EntriesIn(mTemp.Path()), 1u);
}

TEST_F(WriteFileReplacing, RefusesAFolder) {
  const std::string folder = mTemp.MakeDir("sub");
  EXPECT_FALSE(xml_tools::WriteFileReplacing(folder, "x"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(fs::is_directory(folder));
}

} // namespace
} // namespace Norvane
