// Version comparisons, the host version stamps, the identity's debug text, the presets root folder
// and the default preset file.
#include "basictools/Resources.h"
#include "jucenorvanelib/src/Preset/PresetDataId.h"
#include "jucenorvanelib/src/Preset/PresetPaths.h"
#include "jucenorvanelib/src/Preset/PresetVersions.h"
#include "platform/os/KnownFolders.h"
#include "tests/jucenorvanelib/Preset/PresetLogLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace Norvane::JuceNorvaneLib {
namespace {

namespace fs = std::filesystem;
using namespace PresetTests;
using Test::ScopedConsoleLog;

const std::string kLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ndescription debug\ncommon debug\n";

TEST(PresetVersions, Comparisons) {
  struct Case {
    const char* function;
    std::function<bool(const std::string&, const std::string&)> compare;
    std::string a, b;
    bool result;
    std::string warning; // "" when nothing is logged
  };
  const auto greater = [](const std::string& a, const std::string& b) {
    return VersionAStrictlyGreaterThanVersionB(a, b);
  };
  const auto less = [](const std::string& a, const std::string& b) { return VersionLess(a, b); };
  const auto lessOrEqual = [](const std::string& a, const std::string& b) { return VersionLessOrEqual(a, b); };
  const Case cases[] = {
      {"greater", greater, "2.10", "2.9", true, ""},
      {"greater", greater, "1.2.3", "1.2.9", false, ""},
      {"greater", greater, "1.3.0", "1.2.9", true, ""},
      {"greater", greater, "3", "2.0", false, ""},
      {"greater", greater, "0.0", "0.1", false, "Invalid version string : 0.0"},
      {"greater", greater, "2.x", "1.0", true, ""},
      {"greater", greater, "99999999999.1", "1.0", false, ""}, // out of range reads as 0
      {"less", less, "1.6.5", "1.6.10", true, ""},
      {"less", less, "1.6.10", "1.6.5", false, ""},
      {"less", less, "2", "1.9.9", false, ""},
      {"less", less, "1.6.5.1", "1.6.5.9", false, ""}, // the fourth number is ignored
      {"less or equal", lessOrEqual, "2.0", "2.0.0", true, ""},
      {"less or equal", lessOrEqual, "2.0.1", "2.0", false, ""},
      {"less or equal", lessOrEqual, " 1.2", "1.2.0", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.a + " " + c.b);
    ScopedConsoleLog log(kLogConf);
    EXPECT_EQ(c.compare(c.a, c.b), c.result);
    const auto messages = Messages(log.Capture());
    if (c.warning.empty()) {
      EXPECT_TRUE(messages.empty()) << AllMessages(log.Capture());
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.warning});
    }
  }
}

TEST(PresetVersions, StampSonvistaVersions) {
  struct Case {
    const char* what;
    int32_t instrument;
    bool factory;
    std::string first;
    bool stampLast;
    std::string expectedFirst, expectedLast;
  };
  const Case cases[] = {
      {"factory preset without a first version", 60, true, "", false, "1.6.5.6366", ""},
      {"factory preset keeps its first version", 60, true, "1.0", true, "1.0", "1.6.5.6366"},
      {"user preset, no last stamp", 60, false, "", false, "", ""},
      {"user preset, last stamp", 60, false, "", true, "", "1.6.5.6366"},
      {"other instrument", 52, true, "", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PresetDataId id;
    id.mFactory = c.factory;
    id.mSVVersionFirst = c.first;
    const PresetDataId before = id;
    StampSonvistaVersions(c.instrument, id, c.stampLast);
    EXPECT_EQ(id.mSVVersionFirst, c.expectedFirst);
    EXPECT_EQ(id.mSVVersionLast, c.expectedLast);
    EXPECT_EQ(id, before);
  }
}

TEST(PresetDataId, ToDebugString) {
  PresetDataId id("User", "Init", "", "");
  id.mInstrument = 52;
  id.mType = "Bass";
  id.mCharacteristics = {{"Mood", {"Dark", "Warm"}}};
  EXPECT_EQ(id.ToDebugString(),
            "p : Init sd :  pk : User i : Lumitone -1 t : Bass st :  m : Single c : [ [Mood, Dark, Warm] ] (User)");

  PresetDataId other("Pads", "Wide", "", "Someone");
  other.mInstrument = 500; // outside the catalogue: no name
  other.mVariationIndex = 2;
  other.mSubtype = "Soft";
  other.mMode = 1;
  other.mFactory = true;
  other.mCharacteristics = {{"B", {}}, {"A", {"x"}}};
  EXPECT_EQ(other.ToDebugString(),
            "p : Wide sd : Someone pk : Pads i :  2 t :  st : Soft m : Multi c : [ [A, x]  [B, ] ] (Factory)");
}

// A lookup whose resources folder is <tmp>/install/res and whose common data folder is <tmp>/pd.
class TestResources : public Resources {
public:
  explicit TestResources(const std::string& modulePath) : Resources(modulePath) {}
};

class PresetFolders : public Test::TempDirTest {
protected:
  void SetUp() override {
    Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, mTemp / "pd");
    mTemp.MakeDir("install/bin");
    mResources = std::make_unique<TestResources>(mTemp / "install/bin/x.so");
    mResources->SetResourcesFolder(mTemp / "install/res");
  }
  void TearDown() override { Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, std::nullopt); }

  std::unique_ptr<TestResources> mResources;
};

TEST_F(PresetFolders, PresetsRootCandidates) {
  const std::string first = mTemp / "install/preset";
  const std::string second = mTemp / "pd/Norvane/Presets";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string root;
    std::function<void()> verify;
  };
  const Case cases[] = {
      {"neither: the first is created", [] {}, first, [&] { EXPECT_TRUE(fs::is_directory(first)); }},
      {"both: the first", [&] { fs::create_directories(second); }, first, [] {}},
      {"only the second", [&] { fs::remove_all(first); }, second, [&] { EXPECT_FALSE(fs::exists(first)); }},
      {"the first cannot be made: the second is",
       [&] {
         fs::remove_all(second);
         // A file where the first candidate's parent should be a folder.
         fs::rename(mTemp / "install", mTemp / "install.moved");
         mTemp.Write("install", "not a folder");
       },
       second, [&] { EXPECT_TRUE(fs::is_directory(second)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ScopedConsoleLog log(kLogConf);
    EXPECT_EQ(GetPresetsRootFolder(*mResources), c.root);
    EXPECT_TRUE(HasMessage(log.Capture(), "[CONF] Presets located on " + c.root)) << AllMessages(log.Capture());
    c.verify();
  }
}

TEST_F(PresetFolders, DefaultPresetFileIgnoresTheVariationName) {
  EXPECT_EQ(GetDefaultPresetFilePath(*mResources, "Mono"), mTemp / "install/tmp/defaultpreset.pref");
  EXPECT_EQ(GetDefaultPresetFilePath(*mResources, ""), mTemp / "install/tmp/defaultpreset.pref");
}

// Before the resources folder is known neither path may fall back to the file system's root.
TEST_F(PresetFolders, UnknownResourcesFolder) {
  TestResources unknown(mTemp / "install/bin/x.so");
  EXPECT_EQ(GetDefaultPresetFilePath(unknown, "Mono"), "");
  EXPECT_EQ(GetPresetsRootFolder(unknown), mTemp / "pd/Norvane/Presets");
  EXPECT_TRUE(fs::is_directory(mTemp / "pd/Norvane/Presets"));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
