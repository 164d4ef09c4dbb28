#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/Threads.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace Norvane {
namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : mName(name) {
    if (const char* old = std::getenv(name))
      mOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (mOld)
      setenv(mName, mOld->c_str(), 1);
    else
      unsetenv(mName);
  }

private:
  const char* mName;
  std::optional<std::string> mOld;
};

TEST(KnownFolders, FollowTheXdgRules) {
  using Platform::KnownFolder;
  ::Norvane::Test::TempDir temp;
  ScopedEnv home("HOME", temp.Path());
  ScopedEnv config("XDG_CONFIG_HOME", temp / "cfg");
  ScopedEnv data("XDG_DATA_HOME", temp / "data");
  temp.Write("cfg/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");

  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::Desktop), temp / "Schreibtisch");
  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::Downloads), temp / "Downloads");
  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::Documents), temp / "Documents");
  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::UserProfile), temp.Path());
  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::CommonData), temp / "data");
  {
    ScopedEnv relative("XDG_DATA_HOME", "relative/data"); // not absolute: ignored
    EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::CommonData), temp / ".local/share");
  }
  Platform::SetKnownFolderOverride(KnownFolder::Desktop, std::string("/elsewhere"));
  EXPECT_EQ(Platform::GetKnownFolder(KnownFolder::Desktop), "/elsewhere");
  Platform::SetKnownFolderOverride(KnownFolder::Desktop, std::nullopt);
}

TEST(Threads, NamesAreCutToWholeCharacters) {
  std::string named, cutUtf8;
  std::thread([&] {
    SetCurrentThreadName("Resource worker thread");
    named = Platform::GetCurrentThreadName();
    SetCurrentThreadName("abcdefghijklmn\xc3\xa9");
    cutUtf8 = Platform::GetCurrentThreadName();
  }).join();
  EXPECT_EQ(named, "Resource worker");
  EXPECT_EQ(cutUtf8, "abcdefghijklmn");
  EXPECT_NE(Platform::CurrentThreadId(), 0);
}

// The logger lives from the first controller's start to the last one's end, then starts afresh.
TEST(InitLogFromResources, CountsItsUsers) {
  ::Norvane::Test::TempDir temp;
  temp.Write("res/log.conf", "LogInRelease 1\n");
  CSingleton<CLog>::DestroyInstance();
  Resources::GetInstance()->AddNewResourcesPath(temp / "res");
  ::testing::internal::CaptureStdout();
  InitLogFromResources();
  InitLogFromResources();
  EXPECT_TRUE(CLog::GetInstance()->IsEnabled("x", LogError));
  const int64_t firstStart = CLog::GetInstance()->GetStartTime();
  ReleaseLogFromResources();
  EXPECT_TRUE(CSingleton<CLog>::HasInstance());
  ReleaseLogFromResources();
  EXPECT_FALSE(CSingleton<CLog>::HasInstance());
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  InitLogFromResources();
  EXPECT_GT(CLog::GetInstance()->GetStartTime(), firstStart);
  EXPECT_TRUE(CLog::GetInstance()->IsEnabled("x", LogError));
  ReleaseLogFromResources();
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(CSingleton<CLog>::HasInstance());
}

} // namespace
} // namespace Norvane
