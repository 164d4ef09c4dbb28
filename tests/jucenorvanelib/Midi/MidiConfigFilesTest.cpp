#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include "basictools/Resources.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

namespace fs = std::filesystem;
using Norvane::Test::ScopedConsoleLog;
using Norvane::Test::TempDir;

// "internal" above the except level: the channel-less fixture entries log nothing and raise nothing.
const std::string kMidiLog = "LogInRelease 1\nLogOutputColors 0\nmidi debug\ninternal assert\n";

std::string Fixture(const std::string& name) { return std::string(LUMI_FIXTURES_DIR) + "/midi/" + name; }

class CountingListener : public MidiConfigManager::IListener {
public:
  void OnMidiConfigChanged() override { ++mConfigChanges; }
  void OnSelectedParamChanged(int, bool) override {}
  void OnAssignmentChanged(int, int, int, float, float, bool) override {}
  void OnRangeChanged(int, int, float, float, bool) override {}
  void OnRelativeChanged(int, bool) override {}
  void OnFallbackConfigChanged() override {}
  int mConfigChanges = 0;
};

// A resources folder "<temp>/resources" with the user files in "<temp>/tmp".
class MidiConfigFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    mPreviousResources = Resources::GetInstance()->GetResourcesFolder();
    Resources::GetInstance()->SetResourcesFolder(mTemp.MakeDir("resources") + "/");
    mTemp.MakeDir("tmp");
  }
  void TearDown() override { Resources::GetInstance()->SetResourcesFolder(mPreviousResources); }

  // A current user configuration "Mine" with CC 7 on channel 0 for parameter 12, relative.
  void SelectMine(float min = 0.0f) {
    MidiAssignmentConfig config;
    config.SetName("Mine", false);
    config.AddCCAssignment(7, 0, 12, false, false);
    config.SetMinMax(7, 0, min, 1.0f);
    config.SetRelative(7, 0, true);
    manager->AddOrReplaceMIDIConfig({"Mine", false}, config, false);
    manager->SetCurrentMIDIConfig({"Mine", false});
  }

  TempDir mTemp;
  std::string mPreviousResources;
  std::unique_ptr<MidiConfigManager> manager = std::make_unique<MidiConfigManager>();
};

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(MidiConfigFilesTest, UserFileLayout) {
  SelectMine(13.0f / 127.0f);
  MidiAssignmentConfig factory;
  factory.SetName("Generic", true);
  factory.AddCCAssignment(1, 0, 2, false, false);
  manager->AddOrReplaceMIDIConfig({"Generic", true}, factory, false);

  const fs::path path = GetUserMidiConfigPath();
  EXPECT_EQ(path, fs::path(mTemp / "tmp/plugin.prefmidi.xml"));
  ASSERT_TRUE(manager->SaveMIDIConfigs(path, false));
  const std::string text = TempDir::Read(path.string());
  EXPECT_NE(text.find("<rootnode version=\"2\">\n\t<defaultmidiconfig deprecated=\"1\" name=\"\" factory=\"0\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<assignment controller=\"7\" paramid=\"12\" isrelative=\"1\" min=\"0.102362\" channel=\"0\"/>"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Generic"), std::string::npos) << "factory configurations stay out of the user file";
}

TEST_F(MidiConfigFilesTest, UserControllerFileHoldsEditableEntriesOnly) {
  MidiAssignmentConfig controllers;
  controllers.SetName("Tindrel", true);
  controllers.AddCCAssignment(20, 0, -1, false, false);
  controllers.SetEditable(20, 0, true);
  controllers.AddCCAssignment(21, 0, 30, false, false);
  controllers.AddRPNAssignment(9, 1, 31, false, true);
  controllers.SetRPNEditable(9, 1, true, true);
  manager->AddOrReplaceMIDIConfig({"Tindrel", true}, controllers, true);
  manager->SetCurrentFallbackMidiConfigName("Tindrel");

  const fs::path path = GetUserControllersMidiConfigPath();
  ASSERT_TRUE(manager->SaveMIDIConfigs(path, true));
  const std::string text = TempDir::Read(path.string());
  EXPECT_NE(text.find("<assignment controller=\"20\" paramid=\"-1\" channel=\"0\" editable=\"1\"/>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<assignment nrpn=\"9\" paramid=\"31\" channel=\"1\" editable=\"1\"/>"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("controller=\"21\""), std::string::npos);
  EXPECT_EQ(text.find("defaultmidiconfig"), std::string::npos);
}

TEST_F(MidiConfigFilesTest, SaveUserConfigsWritesBothFilesEvenWhenOneFails) {
  SelectMine();
  fs::create_directory(GetUserMidiConfigPath()); // a folder in the way of the first file
  ScopedConsoleLog log(kMidiLog);
  EXPECT_FALSE(manager->SaveUserMIDIConfigs());
  EXPECT_TRUE(fs::is_regular_file(GetUserControllersMidiConfigPath()));
  EXPECT_TRUE(log.Capture().Contains(" Failed to save midi config pref on file " + GetUserMidiConfigPath().string()));
}

TEST_F(MidiConfigFilesTest, WriteReadWriteRoundTrip) {
  SelectMine(0.25f);
  MidiAssignmentConfig* current = manager->GetCurrentMIDIConfig(false);
  current->AddCCAssignment(129, 15, 40, false, false);
  current->SetMinMax(129, 15, 0.1f, 0.9f);
  manager->StoreCurrentMIDIConfig(false);
  const MidiAssignmentConfig stored = *current;
  const fs::path first = mTemp / "first.xml";
  ASSERT_TRUE(manager->ExportCurrentMIDIConfigOnFile(first, "Mine"));

  auto other = std::make_unique<MidiConfigManager>();
  std::string outName;
  ASSERT_TRUE(other->ImportMIDIConfigFromFile(first, outName));
  EXPECT_EQ(outName, "Mine");
  other->SetCurrentMIDIConfig({"Mine", false});
  const fs::path second = mTemp / "second.xml";
  ASSERT_TRUE(other->ExportCurrentMIDIConfigOnFile(second, "Mine"));
  EXPECT_EQ(TempDir::Read(first.string()), TempDir::Read(second.string()));

  const MidiAssignmentConfig& read = *other->GetCurrentMIDIConfig(false);
  ASSERT_EQ(read.mCCAssignments.size(), stored.mCCAssignments.size());
  for (const auto& [key, entry] : stored.mCCAssignments) {
    const MidiCCAssignment& copy = read.mCCAssignments.at(key);
    EXPECT_EQ(copy.mParamId, entry.mParamId);
    EXPECT_EQ(copy.mMin, entry.mMin);
    EXPECT_EQ(copy.mMax, entry.mMax);
    EXPECT_EQ(copy.mRelative, entry.mRelative);
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(MidiConfigFilesTest, FactoryFileRenamesDefaultAndAddsEmpty) {
  ScopedConsoleLog log(kMidiLog);
  ASSERT_TRUE(manager->LoadMIDIConfigs(Fixture("factory.prefmidi.xml"), true));
  EXPECT_EQ(manager->GetMIDIConfigNames(true), (std::vector<std::string>{"Generic", "Pockada 3", "Empty"}));
  const MidiAssignmentConfig* generic = manager->GetMIDIConfig({"Generic", true});
  EXPECT_EQ(generic->GetParamId(7, 0), 3);
  EXPECT_NEAR(generic->GetMin(1, 2), 32.0f / 127.0f, 1e-6);
  EXPECT_NEAR(generic->GetMax(1, 2), 64.0f / 127.0f, 1e-6);
  EXPECT_EQ(manager->GetControllerDefaultConfig(10), "Pockada 3");
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "") << "the factory file's default is not used";
}

TEST_F(MidiConfigFilesTest, UnknownFactoryLayoutEndsTheLoad) {
  ScopedConsoleLog log(kMidiLog);
  EXPECT_FALSE(manager->LoadMIDIConfigs(Fixture("factory-unknown-layout.prefmidi.xml"), true));
  EXPECT_EQ(manager->GetMIDIConfigNames(true), (std::vector<std::string>{"Generic"}));
  EXPECT_EQ(manager->GetControllerDefaultConfig(7), "");
  EXPECT_TRUE(log.Capture().Contains("The factory midi config Studio Layout is not recognized as one of the expected "
                                     "layout"));
  EXPECT_TRUE(log.Capture().Contains("Failed to load factory MIDI Config on file "));
}

TEST_F(MidiConfigFilesTest, UserFileEdgeCases) {
  ScopedConsoleLog log(kMidiLog);
  ASSERT_TRUE(manager->LoadMIDIConfigs(Fixture("user-edge-cases.prefmidi.xml"), false));
  EXPECT_EQ(manager->GetMIDIConfigNames(false), (std::vector<std::string>{"Edges"})) << "\"Empty\" is skipped";
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "Edges");
  EXPECT_FALSE(manager->GetDefaultConfig().mFactory);

  const MidiAssignmentConfig& edges = *manager->GetCurrentMIDIConfig(false);
  EXPECT_FALSE(edges.mReadOnly) << "\"true\" is not an integer above 0";
  EXPECT_FALSE(edges.HasCCEntry(10, 0)) << "unknown takeover word";
  EXPECT_EQ(edges.GetTakeoverMode(11, 0), kTakeoverScale);
  EXPECT_TRUE(edges.GetAssignmentInfo(11, 0).mOnlyIfChanged);
  EXPECT_FALSE(edges.HasCCEntry(5, 0)) << "CC and RPN together";
  EXPECT_TRUE(edges.mRPNAssignments.empty());
  EXPECT_FALSE(edges.HasCCEntry(12, 0)) << "a parameter name without a resolver";
  EXPECT_TRUE(edges.GetCCAssignmentsForParam(7, false).empty()) << "controller 200 would alias CC 70 of channel 1";
  EXPECT_FALSE(edges.HasCCEntry(70, 1));
  int nrpnParam = 0;
  EXPECT_TRUE(edges.FindNRPNParamId(300, 1, nrpnParam));
  EXPECT_EQ(nrpnParam, 8);
  EXPECT_NEAR(edges.GetRPNMax(300, 1, true), 0.5f, 1e-4);
  EXPECT_TRUE(edges.IsNonExclusive(14, 0));
  EXPECT_TRUE(manager->GetControllerAssignment(14, 0, true).mIgnore);

  // The assignment without a channel is kept under an index no incoming controller has.
  EXPECT_EQ(manager->GetAssignmentsForParam(6, false, false), (std::vector<std::pair<int, int>>{{13, -1}}));
  for (int channel = 0; channel < kNbChannels; ++channel)
    EXPECT_FALSE(manager->GetControllerAssignment(13, channel, false).mAssigned);

  for (const char* text : {" Unknown takeover mode : Hook",
                           " Error : We cannot have CC and RPN/NRPN assigned to the same param",
                           "Can't use a param name in that context. Please use paramid instead.",
                           "MidiConfigXml.cpp:"})
    EXPECT_TRUE(log.Capture().Contains(text)) << text;
}

TEST_F(MidiConfigFilesTest, AssignmentWithoutChannelLearntAndRemoved) {
  ASSERT_TRUE(manager->LoadMIDIConfigs(Fixture("user-edge-cases.prefmidi.xml"), false));
  // Removing the parameter's controllers reaches the entry of channel -1 and its takeover reset.
  EXPECT_TRUE(manager->SetMIDICCAssigned(6, -1, 0, false, false));
  EXPECT_TRUE(manager->GetAssignmentsForParam(6, false, false).empty());

  ASSERT_TRUE(manager->LoadMIDIConfigs(Fixture("user-edge-cases.prefmidi.xml"), false));
  // Learning another controller releases the one without a channel.
  EXPECT_TRUE(manager->SetMIDICCAssigned(6, 13, 0, false, false));
  EXPECT_EQ(manager->GetAssignmentsForParam(6, false, false), (std::vector<std::pair<int, int>>{{13, 0}}));
  EXPECT_EQ(manager->GetControllerAssignment(13, 0, false).mParamId, 6);
  EXPECT_TRUE(manager->SetMIDICCAssigned(6, -1, 0, false, false));
  EXPECT_FALSE(manager->GetControllerAssignment(13, 0, false).mAssigned);
}

TEST_F(MidiConfigFilesTest, InvalidBooleanEndsTheLoad) {
  ScopedConsoleLog log(kMidiLog);
  const std::string path = Fixture("bad-onlyifchanged.prefmidi.xml");
  EXPECT_FALSE(manager->LoadMIDIConfigs(path, false));
  EXPECT_EQ(manager->GetMIDIConfigCount(), 0);
  EXPECT_TRUE(log.Capture().Contains("[XML] Error on parse midi config file " + path + " : Invalid argument for "
                                                                                       "attribute onlyifchanged"));
}

TEST_F(MidiConfigFilesTest, MissingOrMalformedFiles) {
  ScopedConsoleLog log(kMidiLog);
  const std::string missing = mTemp / "none.xml";
  EXPECT_FALSE(manager->LoadMIDIConfigs(missing, false));
  EXPECT_TRUE(log.Capture().Contains(" Error on opening XML file : filename_plug_prefmidi = " + missing));
  const std::string malformed = mTemp.Write("bad.xml", "<rootnode><midiconfig name=\"A\"></rootnode>");
  EXPECT_FALSE(manager->LoadMIDIConfigs(malformed, false));
  EXPECT_TRUE(log.Capture().Contains("[XML] Error on parse midi config file " + malformed + " : Failed to parse"));
  std::string outName = "kept";
  EXPECT_FALSE(manager->ImportMIDIConfigFromFile(missing, outName));
  EXPECT_EQ(outName, "kept");
  EXPECT_EQ(manager->GetMIDIConfigCount(), 0);
}

TEST_F(MidiConfigFilesTest, ControllerFilesMergeTheUsersEditableEntries) {
  const std::string factory = mTemp.Write("controllers/controllers.prefmidi.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<defaultmidiconfig name="Tindrel"/>
	<include controllers="more.xml"/>
	<midiconfig name="Tindrel" readonly="1">
		<assignment controller="20" paramid="-1" channel="0" editable="1"/>
		<assignment controller="21" param="Cutoff" channel="0"/>
	</midiconfig>
</rootnode>)");
  mTemp.Write("controllers/more.xml", R"(<rootnode><midiconfig name="Dresvald"/></rootnode>)");
  const std::string user = mTemp.Write("tmp/controllers.prefmidi.xml", R"(<rootnode>
	<midiconfig name="Tindrel"><assignment controller="20" paramid="44" channel="0" editable="1"/></midiconfig>
	<midiconfig name="Unknown"><assignment controller="20" paramid="45" channel="0" editable="1"/></midiconfig>
</rootnode>)");
  const MidiParamNameResolver resolver = [](const std::string& name) { return name == "Cutoff" ? 17 : -1; };

  ASSERT_TRUE(manager->LoadFallbackMIDIConfigs(factory, resolver, false));
  EXPECT_EQ(manager->GetCurrentFallbackMidiConfigName(), "Tindrel");
  EXPECT_TRUE(manager->HasFallbackMIDIConfig("Dresvald"));
  ASSERT_TRUE(manager->LoadFallbackMIDIConfigs(user, resolver, true));
  EXPECT_EQ(manager->GetFallbackConfigs().size(), 2u);
  const MidiAssignmentInfo learnt = manager->GetControllerAssignment(20, 0, true);
  EXPECT_EQ(learnt.mParamId, 44);
  EXPECT_EQ(manager->GetControllerAssignment(21, 0, true).mParamId, 17);
}

// ---------------------------------------------------------------------------------------------
// Import, export and the state text

TEST_F(MidiConfigFilesTest, ImportRenamesAndExportWritesOneConfiguration) {
  SelectMine();
  const fs::path exported = mTemp / "export.xml";
  ASSERT_TRUE(manager->ExportCurrentMIDIConfigOnFile(exported, "Y"));
  const std::string text = TempDir::Read(exported.string());
  EXPECT_NE(text.find("<rootnode>\n\t<midiconfig name=\"Y\" factory=\"0\">"), std::string::npos) << text;
  EXPECT_EQ(text.find("version=\"2\""), std::string::npos);

  const std::string one = mTemp.Write("one.xml", "<rootnode><midiconfig name=\"Mine\"/></rootnode>");
  std::string outName;
  ASSERT_TRUE(manager->ImportMIDIConfigFromFile(one, outName));
  EXPECT_EQ(outName, "Mine_1");
  ASSERT_TRUE(manager->ImportMIDIConfigFromFile(one, outName));
  EXPECT_EQ(outName, "Mine_1_1");

  const std::string two =
      mTemp.Write("two.xml", "<rootnode><midiconfig name=\"A\"/><midiconfig name=\"B\"/></rootnode>");
  ASSERT_TRUE(manager->ImportMIDIConfigFromFile(two, outName));
  EXPECT_EQ(outName, "");
  EXPECT_TRUE(manager->HasMIDIConfig({"A", false}));
  EXPECT_TRUE(manager->HasMIDIConfig({"B", false}));
}

TEST_F(MidiConfigFilesTest, StateTextSelectsOrInstallsTheConfiguration) {
  SelectMine();
  manager->SetCurrentMIDIConfig({"Mine", false});
  const std::string unchanged = manager->GetCurrentMIDIConfigAsString();
  manager->SetMIDICCAssigned(13, 8, 0, false, false);
  const std::string changed = manager->GetCurrentMIDIConfigAsString();

  CountingListener listener;
  manager->AddListener(&listener);
  MidiAssignmentConfig other;
  other.SetName("Other", false);
  manager->AddOrReplaceMIDIConfig({"Other", false}, other, false);
  manager->SetCurrentMIDIConfig({"Other", false});

  ASSERT_TRUE(manager->SetCurrentMIDIConfigFromString(unchanged));
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "Mine");
  EXPECT_FALSE(manager->GetCurrentMIDIConfig(false)->mModified);
  EXPECT_EQ(manager->GetControllerAssignment(8, 0, false).mAssigned, false);

  ASSERT_TRUE(manager->SetCurrentMIDIConfigFromString(changed));
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "Mine");
  EXPECT_TRUE(manager->GetCurrentMIDIConfig(false)->mModified);
  EXPECT_EQ(manager->GetControllerAssignment(8, 0, false).mParamId, 13);
  EXPECT_EQ(listener.mConfigChanges, 2);

  // Malformed or empty text raises and changes nothing.
  EXPECT_THROW(manager->SetCurrentMIDIConfigFromString("<rootnode><midiconfig"), std::exception);
  EXPECT_THROW(manager->SetCurrentMIDIConfigFromString(""), std::out_of_range);
  EXPECT_FALSE(manager->SetCurrentMIDIConfigFromString("<rootnode/>"));
  EXPECT_EQ(manager->GetCurrentMIDIConfigName(), "Mine");
  EXPECT_EQ(manager->GetControllerAssignment(8, 0, false).mParamId, 13);
  EXPECT_EQ(listener.mConfigChanges, 2);
  manager->RemoveListener(&listener);
}

TEST_F(MidiConfigFilesTest, StartUpLoadsFactoryAndUserFiles) {
  fs::copy_file(Fixture("factory.prefmidi.xml"), GetFactoryMidiConfigPath());
  SelectMine();
  ASSERT_TRUE(manager->SaveMIDIConfigs(GetUserMidiConfigPath(), false));

  auto fresh = std::make_unique<MidiConfigManager>();
  ASSERT_TRUE(fresh->InitMIDIConfigs(true));
  EXPECT_EQ(fresh->GetMIDIConfigNames(true), (std::vector<std::string>{"Generic", "Pockada 3", "Empty"}));
  EXPECT_EQ(fresh->GetMIDIConfigNames(false), (std::vector<std::string>{"Mine"}));
  fresh->SetMidiController("Pockada 3");
  EXPECT_EQ(fresh->GetCurrentMIDIConfigName(), "Pockada 3");
  fresh->SetMidiController("Tactrum mk3");
  EXPECT_EQ(fresh->GetCurrentMIDIConfigName(), "Tactrum") << "factory layout; missing, so the first is copied";
  EXPECT_STREQ(fresh->GetCurrentMIDIConfig(false)->mName, "Generic");
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
