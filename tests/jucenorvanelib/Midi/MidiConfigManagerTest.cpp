#include "jucenorvanelib/src/Midi/BasicMidiAssignmentManager.h"
#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib {
namespace {

using Norvane::Test::ScopedConsoleLog;

const std::string kMidiLog = "LogInRelease 1\nLogOutputColors 0\nmidi debug\ninternal assert\n";

// Records every notification as one line.
class RecordingListener : public MidiConfigManager::IListener {
public:
  void OnMidiConfigChanged() override { mEvents.push_back("config"); }
  void OnSelectedParamChanged(int paramId, bool) override { mEvents.push_back("selected " + std::to_string(paramId)); }
  void OnAssignmentChanged(int paramId, int cc, int channel, float min, float max, bool) override {
    mEvents.push_back("assign " + std::to_string(paramId) + " " + std::to_string(cc) + " " + std::to_string(channel) +
                      " " + std::to_string(min) + " " + std::to_string(max));
  }
  void OnRangeChanged(int, int, float, float, bool) override { mEvents.push_back("range"); }
  void OnRelativeChanged(int, bool) override { mEvents.push_back("relative"); }
  void OnFallbackConfigChanged() override { mEvents.push_back("fallback"); }
  std::vector<std::string> mEvents;
};

MidiAssignmentConfig MakeConfig(const std::string& name, bool factory) {
  MidiAssignmentConfig config;
  config.SetName(name, factory);
  config.mReadOnly = false;
  return config;
}

class MidiConfigManagerTest : public ::testing::Test {
protected:
  // A current user configuration "Mine".
  void SelectUserConfig(MidiAssignmentConfig config) {
    manager->AddOrReplaceMIDIConfig({config.mName, config.mFactory}, config, false);
    manager->SetCurrentMIDIConfig({config.mName, config.mFactory});
  }
  void SelectFallback(MidiAssignmentConfig config) {
    manager->AddOrReplaceMIDIConfig({config.mName, true}, config, true);
    manager->SetCurrentFallbackMidiConfigName(config.mName);
  }
  std::vector<std::pair<int, int>> Controllers(int paramId) {
    auto list = manager->GetAssignmentsForParam(paramId, false, false);
    std::sort(list.begin(), list.end());
    return list;
  }

  std::unique_ptr<MidiConfigManager> manager = std::make_unique<MidiConfigManager>();
};

// ---------------------------------------------------------------------------------------------
// Controller index and the assertion

TEST(MidiControllerIndexTest, CornersAndOutOfRangeAssertions) {
  EXPECT_EQ(MidiAssignmentConfig::GetControllerIndex(0, 0), 0);
  EXPECT_EQ(MidiAssignmentConfig::GetControllerIndex(129, 15), 2079);

  auto assertLine = [](const Norvane::Test::LogCapture& capture) {
    for (const std::string& line : capture.Lines())
      if (line.find("assert fail") != std::string::npos)
        return line;
    return std::string();
  };
  {
    ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ninternal error\n");
    EXPECT_THROW(MidiAssignmentConfig::GetControllerIndex(130, 0), std::logic_error);
    const std::string line = assertLine(log.Capture());
    EXPECT_NE(line.find("| internal"), std::string::npos) << line;
    EXPECT_NE(line.find("| error"), std::string::npos) << line;
    EXPECT_NE(line.find("assert fail  => inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel\nat file : "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("MidiAssignmentConfig.cpp:"), std::string::npos) << line;
    EXPECT_NE(line.find("\nout of range CC"), std::string::npos) << line;
  }
  {
    ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\ninternal except\n");
    EXPECT_NO_THROW(MidiAssignmentConfig::GetControllerIndex(5, 3));
    try {
      MidiAssignmentConfig::GetControllerIndex(0, 16);
      FAIL() << "no exception";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "channel < MidiAssignmentConfig::kNbChannels");
    }
    // The line is written at error level, which "except" filters out.
    EXPECT_EQ(assertLine(log.Capture()), "");
  }
  for (const char* conf : {"LogInRelease 1\nLogOutputColors 0\ninternal assert\n", "LogInRelease 0\n"}) {
    ScopedConsoleLog log(conf); // below the except level, or no log at all: the caller continues
    EXPECT_EQ(MidiAssignmentConfig::GetControllerIndex(0, 16), 2080);
    EXPECT_EQ(MidiAssignmentConfig::GetControllerIndex(7, -1), -123);
  }
}

// ---------------------------------------------------------------------------------------------
// Learning, exclusivity, removal

TEST_F(MidiConfigManagerTest, LearningChecksTheControllerNumber) {
  SelectUserConfig(MakeConfig("Mine", false));
  EXPECT_FALSE(manager->SetMIDICCAssigned(12, 130, 0, false, false));
  EXPECT_TRUE(manager->GetCurrentMIDIConfig(false)->mCCAssignments.empty());
  EXPECT_FALSE(manager->GetCurrentMIDIConfig(false)->mModified);

  EXPECT_TRUE(manager->SetMIDICCAssigned(12, 129, 0, false, false));
  EXPECT_EQ(manager->GetCurrentMIDIConfig(false)->GetParamId(129, 0), 12);
  EXPECT_EQ(manager->GetControllerAssignment(129, 0, false).mParamId, 12);
  // Nothing to remove: false.
  EXPECT_FALSE(manager->SetMIDICCAssigned(13, -1, 0, false, false));
}

TEST_F(MidiConfigManagerTest, ExclusiveControllersReplaceEachOther) {
  struct Case {
    bool oldNonExclusive, newNonExclusive;
    std::vector<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      {false, false, {{7, 0}}},
      {true, false, {{1, 0}, {7, 0}}},
      {false, true, {{1, 0}, {7, 0}}},
  };
  for (const Case& c : cases) {
    manager = std::make_unique<MidiConfigManager>();
    MidiAssignmentConfig config = MakeConfig("Mine", false);
    config.AddCCAssignment(1, 0, 5, false, false);
    config.SetNonExclusive(1, 0, c.oldNonExclusive);
    if (c.newNonExclusive) { // a flag-only entry waiting for a parameter
      config.AddCCAssignment(7, 0, -1, false, false);
      config.SetNonExclusive(7, 0, true);
    }
    SelectUserConfig(config);
    EXPECT_TRUE(manager->SetMIDICCAssigned(5, 7, 0, false, false));
    EXPECT_EQ(Controllers(5), c.expected) << c.oldNonExclusive << c.newNonExclusive;
    EXPECT_EQ(manager->GetControllerAssignment(1, 0, false).mAssigned, c.expected.size() == 2);
  }
}

TEST_F(MidiConfigManagerTest, RemovalKeepsNonExclusiveControllers) {
  MidiAssignmentConfig config = MakeConfig("Mine", false);
  config.AddCCAssignment(3, 0, 5, false, false);
  config.AddCCAssignment(4, 2, -1, false, false);
  config.SetNonExclusive(4, 2, true);
  config.AddCCAssignment(4, 2, 5, false, false);
  SelectUserConfig(config);
  ASSERT_EQ(Controllers(5).size(), 2u);

  RecordingListener listener;
  manager->AddListener(&listener);
  EXPECT_TRUE(manager->SetMIDICCAssigned(5, -1, 0, false, false));
  EXPECT_EQ(Controllers(5), (std::vector<std::pair<int, int>>{{4, 2}}));
  EXPECT_EQ(listener.mEvents, (std::vector<std::string>{"assign -1 3 0 0.000000 0.000000"}));
  EXPECT_FALSE(manager->GetControllerAssignment(3, 0, false).mAssigned);

  // Only non-exclusive controllers left: nothing removed, still true.
  listener.mEvents.clear();
  EXPECT_TRUE(manager->SetMIDICCAssigned(5, -1, 0, false, false));
  EXPECT_EQ(Controllers(5).size(), 1u);
  EXPECT_TRUE(listener.mEvents.empty());
  manager->RemoveListener(&listener);
}

TEST_F(MidiConfigManagerTest, EditableAndIgnoredEntriesSurviveRemoval) {
  MidiAssignmentConfig config = MakeConfig("Mine", false);
  config.AddCCAssignment(10, 0, 8, false, false);
  config.SetEditable(10, 0, true);
  config.AddCCAssignment(11, 0, 9, true, false);
  config.RemoveCCAssignment(10, 0);
  config.RemoveCCAssignment(11, 0);
  EXPECT_TRUE(config.HasCCEntry(10, 0));
  EXPECT_EQ(config.GetParamId(10, 0), -1);
  EXPECT_EQ(config.GetParamId(11, 0), 9);
  EXPECT_TRUE(config.GetCCAssignmentsForParam(8, false).empty());
}

TEST_F(MidiConfigManagerTest, LearningOnAnUnmodifiedFactoryConfigurationMakesAUserCopy) {
  for (const bool secondTaken : {false, true}) {
    manager = std::make_unique<MidiConfigManager>();
    MidiAssignmentConfig factory = MakeConfig("Generic", true);
    factory.AddCCAssignment(1, 0, 2, false, false);
    manager->AddOrReplaceMIDIConfig({"Generic", true}, factory, false);
    MidiAssignmentConfig user = MakeConfig("Generic", false);
    manager->AddOrReplaceMIDIConfig({"Generic", false}, user, false);
    if (secondTaken) {
      MidiAssignmentConfig taken = MakeConfig("Generic_1", false);
      manager->AddOrReplaceMIDIConfig({"Generic_1", false}, taken, false);
    }
    manager->SetCurrentMIDIConfig({"Generic", true});

    EXPECT_TRUE(manager->SetMIDICCAssigned(6, 20, 1, false, false));
    const std::string expected = secondTaken ? "Generic_2" : "Generic_1";
    EXPECT_EQ(manager->GetCurrentMIDIConfigName(), expected);
    EXPECT_STREQ(manager->GetCurrentMIDIConfig(false)->mName, expected.c_str());
    EXPECT_FALSE(manager->GetCurrentMIDIConfig(false)->mFactory);
    const MidiAssignmentConfig* listed = manager->GetMIDIConfig({"Generic", true});
    EXPECT_EQ(listed->GetParamId(20, 1), -1);
    EXPECT_EQ(listed->GetParamId(1, 0), 2);
  }
}

TEST_F(MidiConfigManagerTest, DeletingTheCurrentUserConfigurationSelectsEmpty) {
  MidiAssignmentConfig empty = MakeConfig("Empty", true);
  manager->AddOrReplaceMIDIConfig({"Empty", true}, empty, false);
  SelectUserConfig(MakeConfig("Mine", false));
  manager->DeleteMIDIConfig({"Mine", false});
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "Empty");
  EXPECT_FALSE(manager->HasMIDIConfig({"Mine", false}));
}

TEST(MidiControllerModelsTest, LayoutsAndIndices) {
  EXPECT_EQ(GetMidiConfigLayoutIndex("Tactrum Vuderidov mk3"), 2);
  EXPECT_EQ(GetMidiConfigLayoutIndex("Pockada 3"), 1);
  EXPECT_EQ(GetMidiConfigLayoutIndex("Pockada mkII"), 0);
  EXPECT_EQ(GetMidiConfigLayoutIndex("Generic 9 Knobs"), 0);
  ScopedConsoleLog log(kMidiLog);
  EXPECT_EQ(GetMidiControllerIndex(""), 0);
  EXPECT_EQ(GetMidiControllerIndex("Dresvald"), 15);
  EXPECT_FALSE(log.Capture().Contains("Unknown midi controller"));
  EXPECT_EQ(GetMidiControllerIndex("Nope"), 0);
  EXPECT_TRUE(log.Capture().Contains("Unknown midi controller name required Nope"));
}

// ---------------------------------------------------------------------------------------------
// Lookup precedence

TEST_F(MidiConfigManagerTest, LookupPrecedence) {
  struct Case {
    const char* what;
    const char* fallbackName;
    bool fallbackReadOnly;
    int fallbackParam; // -2: no entry for CC 7; -1: an unassigned editable entry
    const char* currentName;
    int currentParam; // -1: no entry
    bool currentFirst;
    bool assigned;
    int paramId;
  };
  const Case cases[] = {
      {"generic fallback, named current without it", "Generic 9 Knobs + 9 Faders", false, 40, "Mine", -1, false, false,
       0},
      {"generic fallback, unnamed current", "Generic 9 Knobs + 9 Faders", false, 40, "", -1, false, true, 40},
      {"read-only generic fallback wins", "Generic 9 Knobs + 9 Faders", true, 40, "Mine", 30, false, true, 40},
      {"read-only fallback without the controller", "Tindrel", true, -2, "Mine", 30, false, false, 0},
      {"... unless the current configuration comes first", "Tindrel", true, -2, "Mine", 30, true, true, 30},
      {"writable fallback without the controller", "Tindrel", false, -2, "Mine", 30, false, true, 30},
      {"unassigned editable fallback entry hides the current one", "Tindrel", false, -1, "Mine", 30, false, true, -1},
      {"... unless the current configuration comes first", "Tindrel", false, -1, "Mine", 30, true, true, 30},
      {"no fallback", "", false, -2, "Mine", 30, false, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager = std::make_unique<MidiConfigManager>();
    MidiAssignmentConfig current = MakeConfig(c.currentName, false);
    if (c.currentParam >= 0)
      current.AddCCAssignment(7, 0, c.currentParam, false, false);
    SelectUserConfig(current);
    if (*c.fallbackName) {
      MidiAssignmentConfig fallback = MakeConfig(c.fallbackName, true);
      fallback.mReadOnly = c.fallbackReadOnly;
      if (c.fallbackParam != -2) {
        fallback.AddCCAssignment(7, 0, c.fallbackParam, false, false);
        fallback.SetEditable(7, 0, true);
      }
      SelectFallback(fallback);
    }
    manager->SetCurrentConfigFirst(c.currentFirst);
    const MidiAssignmentInfo info = manager->GetControllerAssignment(7, 0, true);
    EXPECT_EQ(info.mAssigned, c.assigned);
    EXPECT_EQ(info.mParamId, c.paramId);
  }
}

TEST_F(MidiConfigManagerTest, LookupAnswersTheEntryAndTheGlobalMode) {
  MidiAssignmentConfig current = MakeConfig("Mine", false);
  current.AddCCAssignment(21, 3, 14, false, true);
  current.SetMinMax(21, 3, 0.25f, 0.75f);
  current.SetRelative(21, 3, true);
  SelectUserConfig(current);
  manager->SetGlobalTakeoverMode(kTakeoverHook);

  MidiAssignmentInfo info = manager->GetControllerAssignment(21, 3, true);
  EXPECT_TRUE(info.mAssigned);
  EXPECT_EQ(info.mParamId, 14);
  EXPECT_NEAR(info.mMin, 32.0f / 127.0f, 1e-6);
  EXPECT_NEAR(info.mMax, 95.0f / 127.0f, 1e-6);
  EXPECT_TRUE(info.mRelative);
  EXPECT_TRUE(info.mOnlyIfChanged);
  EXPECT_EQ(info.mTakeoverMode, kTakeoverHook);

  // Ignored fallback entries answer not assigned.
  MidiAssignmentConfig fallback = MakeConfig("Tindrel", true);
  fallback.AddCCAssignment(21, 3, 50, true, false);
  fallback.SetTakeoverMode(21, 3, kTakeoverScale);
  SelectFallback(fallback);
  info = manager->GetControllerAssignment(21, 3, true);
  EXPECT_FALSE(info.mAssigned);
  EXPECT_EQ(info.mParamId, 50);
  EXPECT_EQ(info.mTakeoverMode, kTakeoverScale);

  // Out-of-range controllers are not assigned, without touching anything.
  EXPECT_FALSE(manager->GetControllerAssignment(130, 0, true).mAssigned);
  EXPECT_FALSE(manager->GetControllerAssignment(5, -1, true).mAssigned);
}

// ---------------------------------------------------------------------------------------------
// Takeover

TEST_F(MidiConfigManagerTest, HookWaitsForTheControlToReachTheParameter) {
  float param = 0.5f;
  EXPECT_FALSE(manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.2f, param));
  EXPECT_EQ(param, 0.5f);
  EXPECT_TRUE(manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.6f, param));
  EXPECT_EQ(param, 0.6f);
  EXPECT_TRUE(manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.9f, param));
  EXPECT_EQ(param, 0.9f);
  // The parameter moved by other means: the control has to catch it again.
  param = 0.3f;
  EXPECT_FALSE(manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.95f, param));
  EXPECT_EQ(param, 0.3f);
}

TEST_F(MidiConfigManagerTest, ScaleMovesTheParameterTowardsTheControl) {
  float param = 0.8f;
  EXPECT_FALSE(manager->ApplyTakeover(0, 7, 0, kTakeoverScale, 0.2f, param)); // no previous value yet
  EXPECT_TRUE(manager->ApplyTakeover(0, 7, 0, kTakeoverScale, 0.3f, param));
  EXPECT_NEAR(param, 0.822857f, 1e-5);
  EXPECT_EQ(manager->GetTakeoverState(0, 7, 0).mHooked, 0);

  param = 0.2f;
  manager->ResetTakeoverState(8, 0);
  EXPECT_FALSE(manager->ApplyTakeover(0, 8, 0, kTakeoverScale, 0.8f, param));
  EXPECT_TRUE(manager->ApplyTakeover(0, 8, 0, kTakeoverScale, 0.9f, param));
  EXPECT_FLOAT_EQ(param, 0.9f);
  EXPECT_EQ(manager->GetTakeoverState(0, 8, 0).mHooked, 1);
}

TEST_F(MidiConfigManagerTest, LegacyRelativeDecodesSignedSteps) {
  const std::pair<float, float> cases[] = {
      {1.0f / 127.0f, 65.0f / 127.0f}, {65.0f / 127.0f, 63.0f / 127.0f}, {1.0f, 1.0f / 127.0f},
      {64.0f / 127.0f, 64.0f / 127.0f}};
  for (const auto& [value, expected] : cases) {
    float param = 0.5f;
    EXPECT_TRUE(manager->ApplyTakeover(1, 7, 0, kTakeoverLegacyRelative, value, param));
    EXPECT_FLOAT_EQ(param, expected) << value;
  }
}

TEST_F(MidiConfigManagerTest, BanksAreIndependentAndResetOnSelection) {
  float param0 = 0.5f, param1 = 0.5f;
  manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.2f, param0);
  EXPECT_EQ(manager->GetTakeoverState(1, 7, 0).mLastMidiValue, -1.0f);
  manager->ApplyTakeover(1, 7, 0, kTakeoverHook, 0.9f, param1);
  EXPECT_EQ(manager->GetTakeoverState(0, 7, 0).mLastMidiValue, 0.2f);
  EXPECT_EQ(manager->GetTakeoverState(1, 7, 0).mLastMidiValue, 0.9f);
  // Bank 0 saw 0.2 then 0.6: crossed, hooked; bank 1 saw 0.9 then 0.95: still above the parameter.
  EXPECT_TRUE(manager->ApplyTakeover(0, 7, 0, kTakeoverHook, 0.6f, param0));
  EXPECT_FALSE(manager->ApplyTakeover(1, 7, 0, kTakeoverHook, 0.95f, param1));

  SelectUserConfig(MakeConfig("Other", false));
  for (int bank : {0, 1}) {
    const MidiTakeoverState state = manager->GetTakeoverState(bank, 7, 0);
    EXPECT_EQ(state.mLastMidiValue, -1.0f);
    EXPECT_EQ(state.mLastParamValue, -1.0f);
    EXPECT_EQ(state.mHooked, 0);
  }
}

TEST_F(MidiConfigManagerTest, OutOfRangeControllersNeverReachTheTakeoverTable) {
  float param = 0.5f;
  EXPECT_FALSE(manager->ApplyTakeover(1, 130, 15, kTakeoverHook, 0.6f, param));
  EXPECT_FALSE(manager->ApplyTakeover(1, 0, 16, kTakeoverScale, 0.6f, param));
  EXPECT_FALSE(manager->ApplyTakeover(2, 0, 0, kTakeoverHook, 0.6f, param));
  EXPECT_FALSE(manager->ApplyTakeover(0, 7, -1, kTakeoverHook, 0.6f, param));
  EXPECT_EQ(param, 0.5f);
  EXPECT_TRUE(manager->ApplyTakeover(0, 7, -1, kTakeoverNone, 0.6f, param));
  EXPECT_EQ(param, 0.6f);
  manager->ResetTakeoverState(-1, 0);
  manager->ResetTakeoverState(7, -1);
  manager->ResetTakeoverState(0, 16);
  EXPECT_EQ(manager->GetTakeoverState(0, 0, 0).mLastMidiValue, -1.0f);
}

// ---------------------------------------------------------------------------------------------
// The processing path

TEST_F(MidiConfigManagerTest, LookupAndTakeoverAllocateNothing) {
  MidiAssignmentConfig current = MakeConfig("Mine", false);
  current.AddCCAssignment(7, 0, 3, false, false);
  SelectUserConfig(current);
  MidiAssignmentConfig fallback = MakeConfig("Tindrel", true);
  fallback.AddCCAssignment(8, 0, 4, false, false);
  SelectFallback(fallback);

  Norvane::Test::AllocationScope scope;
  float param = 0.5f;
  int found = 0;
  for (int mode = 0; mode <= kTakeoverGlobal; ++mode) {
    for (int cc = 0; cc < kNbControllersPerChannel; ++cc) {
      found += manager->GetControllerAssignment(cc, 0, true).mAssigned ? 1 : 0;
      manager->ApplyTakeover(1, cc, 0, mode, static_cast<float>(cc) / 130.0f, param);
    }
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_EQ(found, 12);
}

// Learning and removing on one thread while another looks the controllers up: every answer is a
// whole entry (run under ThreadSanitizer to see the absence of races).
TEST_F(MidiConfigManagerTest, LookupsDuringLearningSeeWholeEntries) {
  SelectUserConfig(MakeConfig("Mine", false));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    float param = 0.5f;
    while (!done.load()) {
      for (int cc = 0; cc < 8; ++cc) {
        const MidiAssignmentInfo info = manager->GetControllerAssignment(cc, 0, true);
        if (info.mAssigned && info.mParamId != 100 + cc)
          torn.fetch_add(1);
        manager->ApplyTakeover(1, cc, 0, kTakeoverHook, 0.3f, param);
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    for (int cc = 0; cc < 8; ++cc)
      manager->SetMIDICCAssigned(100 + cc, cc, 0, false, false);
    for (int cc = 0; cc < 8; ++cc)
      manager->SetMIDICCAssigned(100 + cc, -1, 0, false, false);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(BasicMidiAssignmentManagerTest, AnswersConstants) {
  BasicMidiAssignmentManager& basic = *BasicMidiAssignmentManager::GetInstance();
  EXPECT_FALSE(basic.IsPitchBendCC(kPitchBendController));
  EXPECT_TRUE(basic.IsControllerGridSupported(16, 130));
  EXPECT_EQ(basic.GetParamIdSelectedForMidiAssignment(), -1);
  EXPECT_EQ(basic.GetMidiAssignmentChangedParamId(), -1);
  EXPECT_EQ(basic.GetParamName(3), "");
  EXPECT_EQ(basic.GetMIDIConfigCount(), 0);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
