#include "tests/lumibridge/ShellTestSupport.h"
#include "tests/support/LogCapture.h"

#include <unistd.h>

namespace Norvane::Test {
namespace {

constexpr const char* kLogConf =
    "LogInRelease 1\nLogOutputColors 0\nfakehost debug\nbundle debug\nprocess debug\nparameters debug\n";

using ModuleSearchTest = ShellTest;

TEST_F(ModuleSearchTest, ResourceModuleWinsAndBundleLinesAreLogged) {
  ScopedConsoleLog log(kLogConf);
  FixtureProbe* resource = Install("Single", ResourceModules());
  FixtureProbe* home = Install("Single", HomeModules());
  FixtureProbe* installed = Install("Single", ProgramFilesModules());
  mParameters = std::make_unique<RecordingParameters>();

  ASSERT_NE(mParameters->GetFakeHost(), nullptr);
  EXPECT_EQ(resource->initializeCalls, 1);
  EXPECT_EQ(home->initializeCalls, 0);
  EXPECT_EQ(installed->initializeCalls, 0);
  EXPECT_EQ(mParameters->GetFakeHost()->GetVersion(), "1.6.5.6366");
  EXPECT_TRUE(log.Capture().Contains("## File extension      : vst3"));
  EXPECT_TRUE(log.Capture().Contains("## AAX Unique ID       : 1282241646"));
  EXPECT_FALSE(log.Capture().Contains("VST file not found on "));

  mParameters.reset();
  EXPECT_TRUE(log.Capture().Contains(" QUIT OK"));
  EXPECT_TRUE(log.Capture().Contains(" DELETE  OK"));
  EXPECT_TRUE(log.Capture().Contains(" NULL  OK"));
  EXPECT_EQ(resource->liveObjects, 0);
}

TEST_F(ModuleSearchTest, FoldersAndDanglingLinksAreSkippedForTheNextCandidate) {
  ScopedConsoleLog log(kLogConf);
  // The resource candidate's binary is a folder, the home one a link to nothing.
  std::filesystem::create_directories(ResourceModules() + "/Lumiplug.vst3/Contents/x86_64-linux/Lumiplug.so");
  std::filesystem::create_directories(HomeModules() + "/Lumiplug.vst3/Contents/x86_64-linux");
  std::filesystem::create_symlink(mTemp / "missing.so",
                                  HomeModules() + "/Lumiplug.vst3/Contents/x86_64-linux/Lumiplug.so");
  FixtureProbe* installed = Install("Single", ProgramFilesModules());

  mParameters = std::make_unique<RecordingParameters>();
  ASSERT_NE(mParameters->GetFakeHost(), nullptr);
  EXPECT_EQ(installed->initializeCalls, 1);
  EXPECT_TRUE(log.Capture().Contains("VST file not found on " + ResourceModules() + "/Lumiplug.vst3"));
  EXPECT_TRUE(log.Capture().Contains("VST file not found on " + HomeModules() + "/Lumiplug.vst3"));
  EXPECT_FALSE(log.Capture().Contains("VST file not found on " + ProgramFilesModules()));
}

TEST_F(ModuleSearchTest, NoCandidateLoadsNothingAndIsRejected) {
  ScopedConsoleLog log(kLogConf);
  mParameters = std::make_unique<RecordingParameters>();
  EXPECT_EQ(mParameters->GetFakeHost(), nullptr);
  EXPECT_TRUE(log.Capture().Contains("Library not found - Path = "));
  EXPECT_TRUE(log.Capture().Contains("Invalid Module "));
  EXPECT_TRUE(log.Capture().Contains("WARNING !!! Plugins not enabled, coming from "));
  EXPECT_FALSE(log.Capture().Contains("Loaded."));
  // The candidates were all named, and none of them is relative.
  for (const auto& candidate : Lumibridge::Lumibridge_Parameters::ModuleCandidates("vst3"))
    EXPECT_EQ(candidate.front(), '/') << candidate;
}

TEST_F(ModuleSearchTest, OnlyTheMakersVendorTextIsAccepted) {
  ScopedConsoleLog log(kLogConf);
  FixtureProbe* probe = Install("OtherVendor", ResourceModules());
  mParameters = std::make_unique<RecordingParameters>();
  EXPECT_EQ(mParameters->GetFakeHost(), nullptr);
  EXPECT_EQ(probe->initializeCalls, 0);
  EXPECT_EQ(probe->liveObjects, 0);
  EXPECT_TRUE(log.Capture().Contains("WARNING !!! Plugins not enabled, coming from norvane audio"));
}

} // namespace
} // namespace Norvane::Test
