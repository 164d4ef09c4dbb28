#include "wrapperlib/src/Params/Preferences.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/Params/ParamKeys.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <locale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane::WrapperLib {
namespace {

namespace fs = std::filesystem;
using ::Norvane::Test::TempDir;

// CSV lines carry the category unpadded, so the trailing blank of "Preferences " shows.
constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\nCsvFormat 1\ngui debug\n";

std::string CsvLine(const std::string& category, const std::string& level, const std::string& message) {
  return "," + category + "," + level + ",\"" + message;
}

using Floats = std::vector<std::pair<std::string, float>>;
using Datas = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
using GuiValues = std::vector<std::pair<std::string, float>>;
using GuiStrings = std::vector<std::pair<std::string, std::string>>;

Floats FloatsOf(const Preferences& p) {
  Floats result;
  for (const auto& entry : p.GetFloatValues())
    result.emplace_back(entry.mName, entry.mValue);
  return result;
}

Datas DatasOf(const Preferences& p) {
  Datas result;
  for (const auto& entry : p.GetDataValues())
    result.emplace_back(entry.mName, entry.mBytes);
  return result;
}

GuiValues GuiValuesOf(const Preferences& p) { return GuiValues(p.GetGuiValues().begin(), p.GetGuiValues().end()); }
GuiStrings GuiStringsOf(const Preferences& p) { return GuiStrings(p.GetGuiStrings().begin(), p.GetGuiStrings().end()); }

std::string Fixture(const std::string& name) { return TempDir::Read(std::string(LUMI_FIXTURES_DIR) + "/" + name); }

// Runs `body` in a forked child; its exit code, or -1 when it did not exit normally.
int RunInChild(const std::function<int()>& body) {
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 98;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PreferencesTest : public ::testing::Test {
protected:
  // The preferences of a resources folder given with its trailing '/': the file lies in its
  // "tmp" folder.
  Preferences Make(const std::string& folderName = "resources") {
    Preferences prefs;
    prefs.SetFolder(mTemp / folderName + "/");
    return prefs;
  }
  std::string FilePath(const std::string& folderName = "resources") {
    return mTemp / folderName + std::string(ParamKeys::PrefFileName);
  }
  // The small case of the golden file.
  static void FillSmall(Preferences& prefs) {
    prefs.SetFloat("Volume", 0.5f);
    prefs.SetFloat("Tiny", 1e-7f);
    prefs.SetData("Blob", std::vector<uint8_t>{1, 2, 3, 4});
    prefs.SetGuiValue("Zoom", 1.25f);
    prefs.SetGuiString("Skin", "dark & <\"bold\">");
    prefs.SetFloat("Negative", -12.25f);
    prefs.SetGuiValue("Alpha", 2.f);
    prefs.SetData("Empty", {});
    prefs.SetGuiString("MidiController", "None");
  }

  TempDir mTemp;
};

TEST_F(PreferencesTest, SetFolderAppendsTheFileNameToTheDirectoryPart) {
  const std::string name(ParamKeys::PrefFileName);
  const std::pair<std::string, std::string> cases[] = {
      {"/data/product/resources", "/data/product" + name},
      {"/data/product/resources/", "/data/product/resources" + name},
      {"/resources", name},
      {"resources", name},
      {"C:\\Data\\resources", name}, // no backslash folding: not a separator here
  };
  for (const auto& [folder, path] : cases) {
    Preferences prefs;
    prefs.SetFolder(folder);
    EXPECT_EQ(prefs.GetFilePath(), path) << folder;
  }
}

TEST_F(PreferencesTest, SavesTheGoldenLayoutAndReadsItBack) {
  Preferences prefs = Make();
  FillSmall(prefs);
  mTemp.MakeDir("resources/tmp");
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(TempDir::Read(FilePath()), Fixture("preferences/small.pref.xml"));

  Preferences loaded = Make();
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(FloatsOf(loaded), (Floats{{"Volume", 0.5f}, {"Tiny", 0.f}, {"Negative", -12.25f}}));
  EXPECT_EQ(DatasOf(loaded), (Datas{{"Blob", {1, 2, 3, 4}}, {"Empty", {}}}));
  EXPECT_EQ(GuiValuesOf(loaded), (GuiValues{{"Alpha", 2.f}, {"Zoom", 1.25f}}));
  EXPECT_EQ(GuiStringsOf(loaded), (GuiStrings{{"MidiController", "None"}, {"Skin", "dark & <\"bold\">"}}));
  EXPECT_EQ(loaded.FindFloat("Negative"), -12.25f);
  EXPECT_EQ(loaded.FindGuiValue("Zoom"), 1.25f);
  ASSERT_NE(loaded.FindGuiString("Skin"), nullptr);
  EXPECT_EQ(*loaded.FindGuiString("Skin"), "dark & <\"bold\">");
  EXPECT_EQ(loaded.FindFloat("Blob"), std::nullopt);
  EXPECT_EQ(loaded.FindData("Volume"), nullptr);
}

TEST_F(PreferencesTest, RoundTripKeepsBytesNamesAndSixDecimals) {
  std::vector<uint8_t> everyByte(256);
  for (std::size_t i = 0; i < everyByte.size(); ++i)
    everyByte[i] = static_cast<uint8_t>(255 - i);
  Preferences prefs = Make();
  prefs.SetFloat("p/1 \"q\" & 'r'", 3.1415926f);
  prefs.SetFloat("big", 123456.75f);
  prefs.SetData("everyByte", everyByte);
  prefs.SetData("one", std::vector<uint8_t>{0xFF});
  prefs.SetData("two", std::vector<uint8_t>{0xFB, 0xEF});
  prefs.SetGuiString("utf8", "Größe \xE2\x86\x92 \xF0\x9F\x8E\xB9");
  mTemp.MakeDir("resources/tmp");
  ASSERT_TRUE(prefs.Save());

  Preferences loaded = Make();
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(FloatsOf(loaded), (Floats{{"p/1 \"q\" & 'r'", 3.141593f}, {"big", 123456.75f}}));
  EXPECT_EQ(DatasOf(loaded), (Datas{{"everyByte", everyByte}, {"one", {0xFF}}, {"two", {0xFB, 0xEF}}}));
  EXPECT_EQ(GuiStringsOf(loaded), (GuiStrings{{"utf8", "Größe \xE2\x86\x92 \xF0\x9F\x8E\xB9"}}));
  const std::string text = TempDir::Read(FilePath());
  EXPECT_NE(text.find("value=\"3.141593\""), std::string::npos) << text;
  EXPECT_NE(text.find("data=\"/w==\""), std::string::npos) << text;
  EXPECT_NE(text.find("data=\"++8=\""), std::string::npos) << text;
}

TEST_F(PreferencesTest, NumbersIgnoreACommaLocale) {
  ::Norvane::Test::CommaLocale comma;
  RecordProperty("c_locale", comma.CLocaleName().empty() ? "none installed" : comma.CLocaleName());
  Preferences prefs = Make();
  prefs.SetFloat("half", 0.5f);
  prefs.SetFloat("tiny", 1e-7f);
  prefs.SetGuiValue("zoom", 1.75f);
  mTemp.MakeDir("resources/tmp");
  ASSERT_TRUE(prefs.Save());
  const std::string text = TempDir::Read(FilePath());
  for (const char* written : {"value=\"0.500000\"", "value=\"0.000000\"", "value=\"1.750000\""})
    EXPECT_NE(text.find(written), std::string::npos) << written << "\n" << text;

  Preferences loaded = Make();
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(FloatsOf(loaded), (Floats{{"half", 0.5f}, {"tiny", 0.f}}));
  EXPECT_EQ(loaded.FindGuiValue("zoom"), 1.75f);
}

TEST_F(PreferencesTest, EmptyListsGiveTheDeclarationAndAnEmptyRoot) {
  Preferences prefs = Make();
  mTemp.MakeDir("resources/tmp");
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(TempDir::Read(FilePath()), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n");
  Preferences loaded = Make();
  loaded.SetFloat("stale", 1.f);
  EXPECT_TRUE(loaded.Load());
  EXPECT_TRUE(loaded.GetFloatValues().empty());
}

TEST_F(PreferencesTest, SettersUpdateTheFirstEntryOfANameOrAppend) {
  mTemp.Write("resources/tmp/plugin.pref.xml", "<rootnode>"
                                               "<param name=\"a\" value=\"1\"/>"
                                               "<param name=\"b\" value=\"2\"/>"
                                               "<param name=\"a\" value=\"3\"/>"
                                               "<param name=\"d\" data=\"AQ==\"/>"
                                               "<param name=\"d\" data=\"Ag==\"/>"
                                               "</rootnode>");
  Preferences prefs = Make();
  ASSERT_TRUE(prefs.Load());
  prefs.SetFloat("a", 10.f);
  prefs.SetFloat("c", 4.f);
  prefs.SetData("d", std::vector<uint8_t>{9, 9});
  prefs.SetData("e", std::vector<uint8_t>{5});
  EXPECT_EQ(FloatsOf(prefs), (Floats{{"a", 10.f}, {"b", 2.f}, {"a", 3.f}, {"c", 4.f}}));
  EXPECT_EQ(DatasOf(prefs), (Datas{{"d", {9, 9}}, {"d", {2}}, {"e", {5}}}));
  EXPECT_EQ(prefs.FindFloat("a"), 10.f);
}

TEST_F(PreferencesTest, LoadCases) {
  struct Case {
    const char* what;
    std::optional<std::string> content; // none: no file
    bool loads;
    std::vector<std::string> logLines; // the path is appended to lines ending in " : "
    Floats floats;
    Datas datas;
    GuiValues guiValues;
    GuiStrings guiStrings;
  };
  const std::string notFound = CsvLine("gui", "notice", " xml pref file not found : ");
  const std::string opening = CsvLine("gui", "error", " Error on opening preferences XML file : ");
  const std::string parse = CsvLine("gui", "error", "[XML] Error on parse preferences file ");
  const std::string badData =
      CsvLine("Preferences ", "error", " Error while reading preference (bad data for data pref ");
  const Case cases[] = {
      {"missing file", std::nullopt, false, {notFound}, {}, {}, {}, {}},
      {"empty file", "", false, {opening}, {}, {}, {}, {}},
      {"broken XML",
       "<rootnode><param name=\"a\" value=\"1\"",
       false,
       {opening, "Failed to parse file: "},
       {},
       {},
       {},
       {}},
      {"no rootnode",
       "<?xml version=\"1.0\"?><prefs><param name=\"a\" value=\"1\"/></prefs>",
       false,
       {opening},
       {},
       {},
       {},
       {}},
      {"param without value and data",
       "<rootnode><param name=\"a\" value=\"1\"/><gui name=\"g\" value=\"2\"/><param name=\"b\"/>"
       "<param name=\"c\" value=\"3\"/></rootnode>",
       false,
       {parse + "%PATH% : Attribute (value) required not defined"},
       {{"a", 1.f}},
       {},
       {{"g", 2.f}},
       {}},
      {"element without name",
       "<rootnode><param name=\"a\" value=\"1\"/><gui value=\"2\"/></rootnode>",
       false,
       {parse + "%PATH% : Attribute (name) required not defined"},
       {{"a", 1.f}},
       {},
       {},
       {}},
      {"data outside the alphabet",
       "<rootnode><param name=\"blob\" data=\"AQID*A==\"/><param name=\"after\" value=\"1\"/></rootnode>",
       true,
       {badData + "blob)"},
       {{"after", 1.f}},
       {{"blob", {1, 2, 3}}},
       {},
       {}},
      {"two params of one name",
       "<rootnode><param name=\"a\" value=\"1\"/><param name=\"a\" value=\"2\"/></rootnode>",
       true,
       {},
       {{"a", 1.f}, {"a", 2.f}},
       {},
       {},
       {}},
      {"data wins over element and value",
       "<rootnode><gui name=\"g\" data=\"AQ==\"/><param name=\"p\" value=\"5\" data=\"Ag==\"/>"
       "<guiStr name=\"s\" data=\"Aw==\"/></rootnode>",
       true,
       {},
       {},
       {{"g", {1}}, {"p", {2}}, {"s", {3}}},
       {},
       {}},
      {"values that are not numbers",
       "<rootnode><param name=\"a\" value=\"abc\"/><gui name=\"g\" value=\"\"/><param name=\"b\" value=\" 2.5x\"/>"
       "<guiStr name=\"s\" value=\"abc\"/><other name=\"o\" value=\"1\"/>text</rootnode>",
       true,
       {},
       {{"a", 0.f}, {"b", 2.5f}},
       {},
       {{"g", 0.f}},
       {{"s", "abc"}}},
      {"later editor values replace earlier ones",
       "<rootnode><gui name=\"g\" value=\"1\"/><gui name=\"g\" value=\"2\"/>"
       "<guiStr name=\"s\" value=\"x\"/><guiStr name=\"s\" value=\"y\"/></rootnode>",
       true,
       {},
       {},
       {},
       {{"g", 2.f}},
       {{"s", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    Preferences prefs;
    prefs.SetFolder(temp / "resources/");
    const std::string path = temp / "resources/tmp/plugin.pref.xml";
    if (c.content)
      temp.Write("resources/tmp/plugin.pref.xml", *c.content);
    prefs.SetFloat("stale", 1.f);
    prefs.SetData("stale", std::vector<uint8_t>{1});
    prefs.SetGuiValue("stale", 1.f);
    prefs.SetGuiString("stale", "x");

    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    EXPECT_EQ(prefs.Load(), c.loads);
    for (std::string line : c.logLines) {
      if (const std::size_t at = line.find("%PATH%"); at != std::string::npos)
        line.replace(at, 6, path);
      else if (line.ends_with(" : "))
        line += path + "\"";
      EXPECT_TRUE(log.Capture().Contains(line)) << line;
    }
    if (c.logLines.empty()) {
      EXPECT_TRUE(log.Capture().Lines().empty()) << log.Capture().Lines().front();
    }
    EXPECT_EQ(FloatsOf(prefs), c.floats);
    EXPECT_EQ(DatasOf(prefs), c.datas);
    EXPECT_EQ(GuiValuesOf(prefs), c.guiValues);
    EXPECT_EQ(GuiStringsOf(prefs), c.guiStrings);
  }
}

class PreferencesSaveFailureTest : public PreferencesTest {
protected:
  void SetUp() override {
    mTemp.MakeDir("resources/tmp");
    Preferences old = Make();
    old.SetFloat("kept", 0.25f);
    old.SetGuiString("skin", "light");
    ASSERT_TRUE(old.Save());
    mOldBytes = TempDir::Read(FilePath());
  }
  // Preferences far larger than the old file.
  Preferences MakeLarge() {
    Preferences prefs = Make();
    for (int i = 0; i < 500; ++i)
      prefs.SetFloat("parameter number " + std::to_string(i), static_cast<float>(i));
    return prefs;
  }
  // Saves in the child; 0 when the save failed and said so in the log.
  int SaveExpectingFailure(Preferences& prefs) {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    const bool saved = prefs.Save();
    const bool logged =
        log.Capture().Contains(CsvLine("gui", "error", " Failed to save preferences on file " + FilePath() + "\""));
    return saved ? 1 : logged ? 0 : 2;
  }
  void ExpectOldFileIntact() {
    EXPECT_EQ(TempDir::Read(FilePath()), mOldBytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mTemp / "resources/tmp"))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"plugin.pref.xml"}); // no temporary file left behind
  }

  std::string mOldBytes;
};

TEST_F(PreferencesSaveFailureTest, AWriteCutShortKeepsTheOldFile) {
  Preferences prefs = MakeLarge();
  const int code = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of killing the process
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 3;
    return SaveExpectingFailure(prefs);
  });
  EXPECT_EQ(code, 0);
  ExpectOldFileIntact();
}

TEST_F(PreferencesSaveFailureTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  // The file itself stays writable by the saving user: only the folder refuses. Root writes into
  // any folder, so the child gives up root for an ordinary user, who then owns the file.
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotDropRoot = 77;
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(mTemp.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((mTemp / "resources").c_str(), 0755), 0);
  ASSERT_EQ(chmod(FilePath().c_str(), 0644), 0);
  if (root) {
    ASSERT_EQ(chown(FilePath().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod((mTemp / "resources/tmp").c_str(), 0555), 0);
  Preferences prefs = MakeLarge();
  const int code = RunInChild([&] {
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return kCannotDropRoot;
    return SaveExpectingFailure(prefs);
  });
  chmod((mTemp / "resources/tmp").c_str(), 0755);
  if (code == kCannotDropRoot)
    GTEST_SKIP() << "running as root without the right to change user";
  EXPECT_EQ(code, 0);
  ExpectOldFileIntact();
}

TEST_F(PreferencesTest, SaveIntoAMissingFolderFailsAndSaysSo) {
  Preferences prefs = Make("absent");
  prefs.SetFloat("a", 1.f);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(log.Capture().Contains(
      CsvLine("gui", "error", " Failed to save preferences on file " + FilePath("absent") + "\"")));
  EXPECT_FALSE(fs::exists(mTemp / "absent"));
}

} // namespace
} // namespace Norvane::WrapperLib
