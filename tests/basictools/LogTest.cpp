#include "basictools/Log.h"

#include "platform/os/KnownFolders.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

namespace Norvane {
namespace {

using ::Norvane::Test::TempDir;
namespace fs = std::filesystem;

// Every test starts from a fresh logger and leaves none behind (it redirects standard output).
class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    CSingleton<CLog>::DestroyInstance();
    Platform::SetKnownFolderOverride(Platform::KnownFolder::Desktop, mTemp.Path() + "/Desktop");
    fs::create_directories(mTemp.Path() + "/Desktop");
  }
  void TearDown() override {
    CSingleton<CLog>::DestroyInstance();
    Platform::SetKnownFolderOverride(Platform::KnownFolder::Desktop, std::nullopt);
  }

  // Writes a log.conf and runs Init on it; returns what Init printed on standard output.
  std::string InitWith(const std::string& conf, const std::string& override = "") {
    std::string path = mTemp.Write("conf/log.conf", conf);
    ::testing::internal::CaptureStdout();
    CLog* log = CLog::GetInstance();
    {
      std::lock_guard<std::mutex> lock(log->GetMutex());
      log->Init(path, override, true);
    }
    return ::testing::internal::GetCapturedStdout();
  }

  CLog::Config Parse(const std::string& conf, std::string* printed = nullptr) {
    std::string path = mTemp.Write("parse.conf", conf);
    ::testing::internal::CaptureStdout();
    CLog::Config config = CLog::Config::ParseFile(path);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed)
      *printed = out;
    return config;
  }

  static std::ostringstream Message(const std::string& text) {
    std::ostringstream s;
    s << text;
    return s;
  }

  TempDir mTemp;
};

// ----------------------------------------------------------------------------------------------
// log.conf

TEST_F(LogTest, ConfFileRules) {
  std::string printed;

  auto config = Parse("// comment\n#another\n\n   \t \n", &printed);
  EXPECT_TRUE(config.mCategories.empty());
  EXPECT_TRUE(config.mOutputFile.empty());
  EXPECT_FALSE(config.mLogInRelease);
  EXPECT_EQ(printed, "");

  config = Parse("OutputFile /My Logs/x.txt\n", &printed);
  EXPECT_TRUE(config.mOutputFile.empty());
  EXPECT_EQ(printed, "## WARNING : this line is ignored as not well-formed OutputFile /My Logs/x.txt\n");

  config = Parse("PERF_HISTO a b\nPERF_LOGGER 1\n", &printed);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(config.mCategories.empty());

  // Blanks before '#' make an ordinary line: a category named "#" with an unknown level.
  config = Parse("  # note\n", &printed);
  EXPECT_EQ(config.mCategories.at("#"), LogError);
  EXPECT_EQ(printed, "Log level note not existing.\n");
  Parse("  # two words\n", &printed);
  EXPECT_NE(printed.find("not well-formed"), std::string::npos);

  config = Parse("gui info\ngui debug\n");
  EXPECT_EQ(config.mCategories.at("gui"), LogInfo);

  config = Parse("early error\nDebugAllFlag 1\ngui error\n", &printed);
  EXPECT_EQ(config.mCategories.at("early"), LogError);
  EXPECT_EQ(config.mCategories.at("gui"), LogDebug);
  EXPECT_NE(printed.find("## DebugAllFlag : 1\n"), std::string::npos);
  config = Parse("DebugAllFlag yes\ngui error\n");
  EXPECT_EQ(config.mCategories.at("gui"), LogError);

  EXPECT_FALSE(Parse("LogInRelease true\n").mLogInRelease);
  EXPECT_TRUE(Parse("LogInRelease 1\n").mLogInRelease);
  EXPECT_TRUE(Parse("LogInRelease 1x\n").mLogInRelease);

  config = Parse("ExtendedFilename 1\nLogRotate 3\n");
  EXPECT_FALSE(config.mExtendedFilename);
  config = Parse("LogRotate 3\nExtendedFilename 1\n");
  EXPECT_FALSE(config.mExtendedFilename);
  EXPECT_EQ(config.mLogRotate, 3);

  // CR anywhere is dropped; an overlong line does not stop the reading.
  config = Parse("gui\r info\r\n" + std::string(400, 'x') + "\nmidi notice\n");
  EXPECT_EQ(config.mCategories.at("gui"), LogInfo);
  EXPECT_EQ(config.mCategories.at("midi"), LogNotice);
}

TEST_F(LogTest, CommentsOnlyLeaveLoggingOff) {
  InitWith("// nothing\n# here\n");
  EXPECT_FALSE(CLog::GetInstance()->IsEnabled("gui", LogAssert));
}

TEST_F(LogTest, UnlistedCategoryPassesWarningAndAbove) {
  InitWith("LogInRelease 1\n");
  CLog* log = CLog::GetInstance();
  for (int level = LogDebug; level <= LogAssert; ++level)
    EXPECT_EQ(log->IsEnabled("unlisted", level), level >= LogWarning) << level;
}

// ----------------------------------------------------------------------------------------------
// Log file names

TEST_F(LogTest, RotatingFileNamesCycleInTheDesktopFolder) {
  const std::string desktop = mTemp.Path() + "/Desktop/";
  for (const char* expected : {"log_0.txt", "log_1.txt", "log_0.txt"}) {
    CSingleton<CLog>::DestroyInstance();
    std::string printed = InitWith("OutputFile log.txt\nLogRotate 2\n");
    EXPECT_EQ(CLog::GetInstance()->GetSettings().outputFile, desktop + expected);
    EXPECT_NE(printed.find("#### Redirect stdout to file " + desktop + expected), std::string::npos);
    CSingleton<CLog>::DestroyInstance();
    EXPECT_EQ(TempDir::Read(desktop + expected).rfind("#### Stdout redirected to file " + desktop + expected, 0), 0u);
  }
  EXPECT_EQ(TempDir::Read(desktop + "log_N.txt"), "0");
}

TEST_F(LogTest, RotationIndexGoesAtTheEndWhenTheFileHasNoExtension) {
  mTemp.MakeDir("my.dir");
  InitWith("OutputFile " + mTemp.Path() + "/my.dir/log\nLogRotate 3\n");
  EXPECT_EQ(CLog::GetInstance()->GetSettings().outputFile, mTemp.Path() + "/my.dir/log_0");
  EXPECT_EQ(TempDir::Read(mTemp.Path() + "/my.dir/log_N"), "0");
}

TEST_F(LogTest, IndexFileWithoutNumberRestartsAtZero) {
  mTemp.Write("logs/run_N.txt", "garbage");
  InitWith("OutputFile " + mTemp.Path() + "/logs/run.txt\nLogRotate 3\n");
  EXPECT_EQ(CLog::GetInstance()->GetSettings().outputFile, mTemp.Path() + "/logs/run_0.txt");
}

TEST_F(LogTest, ExtendedFilenameAppendsTheStartTime) {
  const char* oldTz = std::getenv("TZ");
  std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 0;
  start.tm_mday = 2;
  start.tm_hour = 7;
  start.tm_min = 13;
  start.tm_sec = 17;
  CLog::GetInstance()->SetStartTime(static_cast<int64_t>(timegm(&start)) * 10000000);
  InitWith("OutputFile log.txt\n");
  EXPECT_EQ(CLog::GetInstance()->GetSettings().outputFile, mTemp.Path() + "/Desktop/log.txt_2026_Jan__2_07-13-17");
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(LogTest, UnreadableConfigurationKeepsTheOpenFile) {
  InitWith("OutputFile run.txt\nLogRotate 5\ngui info\n");
  const std::string file = CLog::GetInstance()->GetSettings().outputFile;
  CLog::Log("gui", LogInfo, "before");
  ::testing::internal::CaptureStdout();
  {
    std::lock_guard<std::mutex> lock(CLog::GetInstance()->GetMutex());
    CLog::GetInstance()->Init(mTemp.Path() + "/missing.conf", "", true);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // standard output leads into the log file
  CLog::Log("gui", LogInfo, "after");
  EXPECT_EQ(CLog::GetInstance()->GetSettings().outputFile, file);
  CSingleton<CLog>::DestroyInstance();
  std::string content = TempDir::Read(file);
  EXPECT_NE(content.find("before"), std::string::npos);
  EXPECT_NE(content.find("Conf file " + mTemp.Path() + "/missing.conf not found.\n"), std::string::npos);
  EXPECT_NE(content.find("after"), std::string::npos);
  EXPECT_FALSE(fs::exists(mTemp.Path() + "/Desktop/run_1.txt"));
}

// ----------------------------------------------------------------------------------------------
// Line formats and outputs

TEST_F(LogTest, TextLinePadsWithoutCutting) {
  CLog* log = CLog::GetInstance();
  log->SetStartTime(CLog::Now100ns() - 15230000);
  std::string line = log->FormatLine("preset", LogInfo, Message("hello"));
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(line, m, std::regex(R"(\| (\d+ *) \| T(\d+ *) \| (preset {5}) \| (info {3}) \| hello\n)")))
      << line;
  EXPECT_EQ(m[1].length(), 9);
  EXPECT_GE(std::stoll(m[1]), 1523);
  EXPECT_GE(m[2].length(), 5);

  line = log->FormatLine("fifteen_chars__", LogWarning, Message("x"));
  EXPECT_NE(line.find(" | fifteen_chars__ | warning | x\n"), std::string::npos) << line;
}

TEST_F(LogTest, CsvLineDoublesQuotes) {
  std::string line = CLog::GetInstance()->FormatCsvLine("gui", LogError, Message("say \"hi\""));
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d+,\d+,gui,error,"say ""hi"""\n)"))) << line;
}

TEST_F(LogTest, ConsoleColoursOnlyOnTheConsolePath) {
  InitWith("LogInRelease 1\ncat debug\n");
  ::testing::internal::CaptureStdout();
  CLog::Log("cat", LogWarning, "w");
  CLog::Log("cat", LogError, "e");
  CLog::Log("cat", LogExcept, "x");
  std::string out = ::testing::internal::GetCapturedStdout();
  const std::string reset = "\x1b[0m";
  std::regex expected("\x1b\\[1;33m\\|[^\n]*\\| w\n\x1b\\[0m"
                      "\x1b\\[1;31m\\|[^\n]*\\| e\n\x1b\\[0m"
                      "\\|[^\n]*\\| x\n\x1b\\[0m");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;

  // With a file open, lines go only into the file and without colours.
  InitWith("LogInRelease 1\ncat debug\nOutputFile " + mTemp.Path() + "/c.txt\nExtendedFilename 0\n");
  ::testing::internal::CaptureStdout();
  CLog::Log("cat", LogError, "into the file");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  CSingleton<CLog>::DestroyInstance();
  std::string file = TempDir::Read(mTemp.Path() + "/c.txt");
  EXPECT_NE(file.find("| into the file\n"), std::string::npos);
  EXPECT_EQ(file.find('\x1b'), std::string::npos);
}

TEST_F(LogTest, ListenerReceivesEveryWrittenLine) {
  InitWith("LogInRelease 1\nLogOutputColors 0\nCsvFormat 1\n");
  ::Norvane::Test::LogCapture capture;
  ::testing::internal::CaptureStdout();
  CLog::Log("gui", LogError, "a", 1, ' ', 2.5);
  NV_LOG("gui", LogError, "placed ");
  std::string out = ::testing::internal::GetCapturedStdout();
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(",gui,error,\"a1 2.5\"\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("placed LogTest.cpp:"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" [TestBody] \""), std::string::npos) << lines[1];
  EXPECT_EQ(out, lines[0] + lines[1]);
}

// The source place goes before the text; the line number is this call's own.
TEST_F(LogTest, LogWithLocationPutsThePlaceBeforeTheText) {
  InitWith("LogInRelease 1\nLogOutputColors 0\n");
  ::Norvane::Test::LogCapture capture;
  ::testing::internal::CaptureStdout();
  const int line = __LINE__ + 1;
  NV_LOG_AT("gui", LogError, "text ", 7);
  CLog::LogWithLocation("gui", LogInfo, SourcePlace{"a/b\\c.cpp", 3, "ns::Klass::Op"}, "below the threshold");
  ::testing::internal::GetCapturedStdout();
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected = "| LogTest.cpp:" + std::to_string(line) + " [TestBody] text 7\n";
  EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
}

// A failed check writes one error line in "internal": the condition, the place, then the usual
// prefix and the message; a passing check writes nothing and gives true.
TEST_F(LogTest, ConditionCheckWritesTheConditionPlaceAndMessage) {
  InitWith("LogInRelease 1\nLogOutputColors 0\n");
  ::Norvane::Test::LogCapture capture;
  ::testing::internal::CaptureStdout();
  const int value = 3;
  EXPECT_TRUE(NV_CHECK_CONDITION(value == 3, "never written"));
  const int line = __LINE__ + 1;
  EXPECT_FALSE(NV_CHECK_CONDITION(value != 3, "value is ", value));
  ::testing::internal::GetCapturedStdout();
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string place = "LogTest.cpp:" + std::to_string(line);
  const std::string expected =
      "Condition failed  => value != 3\nin file : " + place + "\n" + place + " [TestBody] value is 3\n";
  EXPECT_TRUE(lines[0].ends_with(expected)) << lines[0];
  EXPECT_NE(lines[0].find("internal"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("error"), std::string::npos) << lines[0];
}

struct CountingArgument {
  static inline int sFormatted = 0;
};
std::ostream& operator<<(std::ostream& out, const CountingArgument&) {
  ++CountingArgument::sFormatted;
  return out << "formatted";
}

TEST_F(LogTest, MessageBelowThresholdIsNeverFormattedAndAllocatesNothing) {
  CountingArgument argument;
  CountingArgument::sFormatted = 0;
  std::string longText(200, 'x');
  CLog::GetInstance();
  {
    ::Norvane::Test::AllocationScope scope; // logging off altogether
    CLog::Log("gui", LogAssert, argument, longText);
    EXPECT_EQ(scope.Count(), 0);
  }
  InitWith("LogInRelease 1\ngui error\n");
  {
    ::Norvane::Test::AllocationScope scope; // logging on, below the category's threshold
    for (int i = 0; i < 100; ++i)
      CLog::Log("gui", LogWarning, argument, longText);
    EXPECT_EQ(scope.Count(), 0);
  }
  EXPECT_EQ(CountingArgument::sFormatted, 0);
}

TEST_F(LogTest, SetCategoryLevelAtRunTime) {
  InitWith("LogInRelease 1\n");
  ::testing::internal::CaptureStdout();
  CLog::GetInstance()->SetCategoryLevel("midi", LogDebug);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[LOG] Setting category midi to level debug\n");
  EXPECT_TRUE(CLog::GetInstance()->IsEnabled("midi", LogDebug));
}

// Lines written on other threads while the configuration and the file are swapped stay whole.
TEST_F(LogTest, WritingAndReconfiguringOnOtherThreadsKeepLinesWhole) {
  const std::string file = mTemp.Path() + "/race.txt";
  const std::string conf = "OutputFile " + file + "\nExtendedFilename 0\nrace info\n";
  InitWith(conf);
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      while (!stop.load()) {
        CLog::Log("race", LogInfo, "line from a writer thread that is long enough to tear if unguarded");
        ++written;
      }
    });
  // The writers must be at work during the swaps, and some lines must reach the last file,
  // however the threads are scheduled.
  auto waitForLines = [&](int count) {
    while (written.load() < count)
      std::this_thread::yield();
  };
  waitForLines(4);
  for (int i = 0; i < 20; ++i)
    InitWith(conf);
  waitForLines(written.load() + 8); // each writer has at most one line begun before the last swap
  stop = true;
  for (auto& w : writers)
    w.join();
  CSingleton<CLog>::DestroyInstance();
  std::ifstream in(file);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    if (line.rfind("####", 0) == 0)
      continue;
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\| \d+ +\| T\d+ +\| race +\| info +\| line from .* unguarded)")))
        << line;
    ++count;
  }
  EXPECT_GT(count, 0);
}

} // namespace
} // namespace Norvane
