#pragma once

// Before the preset manager's support: its namespace Test would hide Norvane::Test there.
#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include "jucenorvanelib/src/Preset/PresetData.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserController.h"
#include "tests/jucenorvanelib/Preset/PresetManagerTestSupport.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Norvane::JuceNorvaneLib::DatabaseTests {

// A manager that counts the database-updated notifications.
class CountingPresetManager : public Test::TestPresetManager {
public:
  void NotifyDatabaseUpdated() override { ++mDatabaseUpdated; }
  std::atomic<int> mDatabaseUpdated{0};
};

inline PresetData MakePreset(const std::string& name, const std::string& bank, int instrument = 52) {
  PresetData preset;
  preset.mId.mName = name;
  preset.mId.mPack = bank;
  preset.mId.mInstrument = instrument;
  preset.mId.mAuthor = "Designer";
  preset.mId.mType = "Bass";
  preset.mId.mSubtype = "Sub Bass";
  return preset;
}

inline void SetFileTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline uint64_t Now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// A presets root at <tmp>/presets holding db.db3, with the JUCE message loop for the timers.
class ControllerTest : public SqliteTest {
protected:
  void SetUp() override {
    SqliteTest::SetUp();
    juce::MessageManager::getInstance();
    mRoot = mTemp.MakeDir("presets");
    mFile = mRoot + "/db.db3";
  }
  void TearDown() override {
    // The timers' thread is one of JUCE's shut-down singletons.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    SqliteTest::TearDown();
  }

  // A preset file whose header matches its place (name and bank folder), at root/relative.
  std::string WritePreset(const std::string& relative, int instrument = 52) {
    const std::filesystem::path path = std::filesystem::path(mRoot) / relative;
    std::filesystem::create_directories(path.parent_path());
    const PresetData preset = MakePreset(path.filename().string(), path.parent_path().filename().string(), instrument);
    EXPECT_TRUE(PresetData::WritePresetFile(path, preset)) << relative;
    return path.string();
  }
  std::string Status(const std::string& name) {
    return Scalar(mFile, "SELECT value FROM Status WHERE name = '" + name + "'");
  }
  void SetStatusRow(const std::string& name, const std::string& value, uint64_t timestamp) {
    RunSql(mFile, "INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('" + name + "', '" + value + "', '" +
                      std::to_string(timestamp) + "')");
  }
  std::string Names() {
    return Scalar(mFile, "SELECT GROUP_CONCAT(name) FROM (SELECT name FROM Preset_Id ORDER BY name)");
  }
  void Pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

  std::string mRoot;
  std::string mFile;
};

} // namespace Norvane::JuceNorvaneLib::DatabaseTests
