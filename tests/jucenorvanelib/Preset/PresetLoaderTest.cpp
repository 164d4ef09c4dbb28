#include "PresetManagerTestSupport.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>

namespace Norvane::JuceNorvaneLib::Test {
namespace {

constexpr const char* kConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ntiming error\n";

PresetData Plain(const std::string& version, int32_t instrument = 52) {
  PresetDataId id;
  id.mName = "Lead";
  id.mPack = "Bank";
  id.mInstrument = instrument;
  id.mInstrumentVersion = version;
  PresetData preset(id);
  preset.mValues["Cutoff"] = 0.5f;
  return preset;
}

class PresetLoaderTest : public ::testing::Test {
protected:
  PresetLoaderTest() {
    mEntries = InstrumentCatalogue;
    mEntries[52].mGeneration = 2;
    const CatalogueTables& builtIn = GetCatalogueTables();
    mScope = std::make_unique<ScopedCatalogueTables>(
        CatalogueTables{mEntries, builtIn.mVariations, builtIn.mDisplayNameAliases});
  }
  std::string Write(const PresetData& preset) {
    const std::string path = mDir / ("p" + std::to_string(mCount++) + ".preset");
    EXPECT_TRUE(PresetData::WritePresetFile(path, preset));
    return path;
  }
  PresetToLoad Request(const std::string& path, uint32_t slot = 0, int32_t instrument = 52) {
    PresetToLoad request;
    request.mPath = path;
    request.mSlot = slot;
    request.mInstrument = instrument;
    request.mReadFlags = 0;
    return request;
  }

  ~PresetLoaderTest() override { juce::MessageManager::deleteInstance(); }

  // The manager's message listener needs the message thread: made before the manager.
  juce::MessageManager* mMessageManager = juce::MessageManager::getInstance();
  std::array<InstrumentEntry, kInstrumentCount> mEntries;
  std::unique_ptr<ScopedCatalogueTables> mScope;
  Norvane::Test::TempDir mDir;
  int mCount = 0;
  TestPresetManager mManager;
  PresetLoader& mLoader = mManager.GetPresetLoader();
};

TEST_F(PresetLoaderTest, MissingFileForTheWholePresetLeavesItUntouched) {
  Norvane::Test::ScopedConsoleLog log(kConf);
  PresetData preset = Plain("1.0");
  EXPECT_EQ(mLoader.InitPresetToLoad(Request(mDir / "none.preset"), preset, true), PresetLoader::kMissingFile);
  EXPECT_EQ(preset.mValues.at("Cutoff"), 0.5f);
  EXPECT_EQ(mManager.mLoadStarting, std::vector<int32_t>{0});
  EXPECT_TRUE(log.Capture().Contains("PresetLoader.cpp:"));
  EXPECT_TRUE(log.Capture().Contains("[InitPresetToLoad] Error preset file does not exist at path: \"" + mDir.Path()));
}

TEST_F(PresetLoaderTest, MissingFileForAPartEmptiesThatPart) {
  PresetData current;
  current.mId.mInstrument = 60;
  current.mId.mPack = "Bank";
  current.mSlots = {Plain("1.0").mId, Plain("1.0").mId};
  mManager.mCurrentPreset = current;
  RecordingListener listener;
  mManager.AddListener(&listener);
  PresetData preset;
  EXPECT_EQ(mLoader.InitPresetToLoad(Request(mDir / "none.preset", 2), preset, false), PresetLoader::kPrepared);
  EXPECT_EQ(preset.mId.mName, "Tmp");
  EXPECT_EQ(preset.mId.mMode, 1);
  EXPECT_TRUE(mManager.mModified);
  EXPECT_EQ(listener.mParts, (std::vector<RecordingListener::Part>{{"", 2, -1}}));
}

TEST_F(PresetLoaderTest, VersionCheckAgainstTheCatalogue) {
  struct Case {
    std::string version;
    int32_t instrument;
    int result;
    std::string line;
  };
  const Case cases[] = {
      {"3.0.1", 52, PresetLoader::kUnusable, "Error instrument preset version mismatch: 3 > 2"},
      {"2.9", 52, PresetLoader::kPrepared, ""},
      {"7", 52, PresetLoader::kPrepared, ""},
      {".5", 52, PresetLoader::kUnusable,
       "Error while checking if the current plugin's version is compatible with the preset's versionstoi"},
      {"1.0", 110, PresetLoader::kUnusable, "Error instrument preset version mismatch: 1 > 0"},
  };
  for (const Case& c : cases) {
    Norvane::Test::ScopedConsoleLog log(kConf);
    PresetData preset;
    EXPECT_EQ(mLoader.InitPresetToLoad(Request(Write(Plain(c.version, c.instrument))), preset, false), c.result)
        << c.version;
    if (c.result == PresetLoader::kUnusable) {
      EXPECT_TRUE(preset.mValues.empty()) << c.version;
      EXPECT_TRUE(log.Capture().Contains("[InitPresetToLoad] " + c.line)) << c.version;
    } else {
      EXPECT_EQ(preset.mValues.at("Cutoff"), 0.5f) << c.version;
    }
  }
}

TEST_F(PresetLoaderTest, PlainPresetForAMultiTargetBecomesItsFirstPart) {
  for (int32_t target : {1, 50, 60}) {
    PresetData preset;
    ASSERT_EQ(mLoader.InitPresetToLoad(Request(Write(Plain("1.0")), 0, target), preset, false), PresetLoader::kPrepared);
    ASSERT_EQ(preset.mSlots.size(), 2u) << target;
    EXPECT_EQ(preset.mSlots[0].mInstrument, 52) << target;
    EXPECT_TRUE(preset.mValues.count("_Slot1_Cutoff")) << target;
    // The effect selectors of the first part's instrument.
    EXPECT_FLOAT_EQ(preset.mValues.at("FX1_SELECTOR"), 5.0f / 12.0f) << target;
    EXPECT_FLOAT_EQ(preset.mValues.at("FX2_SELECTOR"), 7.0f / 12.0f) << target;
  }
}

TEST_F(PresetLoaderTest, ForbiddenInstrumentIsRefused) {
  Norvane::Test::ScopedConsoleLog log(kConf);
  const std::string path = Write(Plain("1.0"));
  PresetData preset;
  EXPECT_EQ(mLoader.InitPresetToLoad(Request(path), preset, false), PresetLoader::kPrepared);
  mLoader.mForbiddenInstruments.insert(52);
  EXPECT_EQ(mLoader.InitPresetToLoad(Request(path), preset, false), PresetLoader::kUnusable);
  EXPECT_TRUE(log.Capture().Contains("Error preset includes forbidden instrument: " + GetInstrumentName(52)));
}

TEST_F(PresetLoaderTest, SynchronousRequestLoadsAndTellsTheBrowser) {
  auto browser = std::make_unique<FakeBrowserController>();
  FakeBrowserController& seen = *browser;
  mManager.SetBrowserController(std::move(browser));
  const std::string path = Write(Plain("1.0"));
  PresetToLoad request = Request(path);
  request.mMarkModified = true;
  mManager.RequestPresetLoad(request);
  ASSERT_EQ(mManager.mLoaded.size(), 1u);
  EXPECT_EQ(mManager.mLoaded[0].first.mId.mName, "Lead");
  EXPECT_EQ(seen.mOpened, std::vector<std::string>{path});
  EXPECT_EQ(seen.mLoadedParts, std::vector<bool>{false});
  EXPECT_EQ(mLoader.mLastLoadedPath, path);
  EXPECT_FALSE(mLoader.mIsLoading.load());
  EXPECT_TRUE(mManager.mModified);
}

TEST_F(PresetLoaderTest, ApplyStepRefusesUnnamedPresetsAndLoadsWithoutABrowser) {
  PresetData unnamed;
  EXPECT_FALSE(mLoader.LoadPresetData(Request("/x"), unnamed));
  PresetData preset = Plain("1.0");
  EXPECT_FALSE(mLoader.LoadPresetData(Request(""), preset));
  // No browser yet (no editor): the load stands, nobody is told.
  EXPECT_EQ(mLoader.LoadPresetData(Request("/x"), preset), mManager.mLoadResult);
  EXPECT_EQ(mManager.mLoaded.size(), 1u);
  PresetToLoad async = Request("/x");
  async.mAsync = 1;
  EXPECT_TRUE(mLoader.LoadPresetData(async, preset));
}

TEST_F(PresetLoaderTest, StaticLoadSelectsFirstAndRefusesAPresetWithoutBank) {
  Norvane::Test::ScopedConsoleLog log(kConf);
  RecordingParamWrapper bridge(mManager);
  PresetData preset = Plain("1.0");
  EXPECT_TRUE(PresetLoader::LoadPreset(preset, 0, bridge, false, 0));
  // The load's own selection reaches every value it applies.
  EXPECT_EQ(bridge.mAppliedMasks, (std::vector<uint32_t>{2, 2}));
  preset.mId.mPack.clear();
  EXPECT_FALSE(PresetLoader::LoadPreset(preset, 0, bridge, true, 0));
  EXPECT_EQ(bridge.mSelections, (std::vector<std::string>{"load", "host"}));
  EXPECT_TRUE(log.Capture().Contains("[LoadPreset] can not load a preset that has no bank nor preset name : p : Lead"));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Test
