// Loading a DSP library, creating a handler and initialising its processor; the processor's
// callbacks into the host.
#include "platform/os/KnownFolders.h"
#include "tests/support/ErrorText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <unistd.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

class PlugInLoadingTest : public TestProcessorFixture {
protected:
  ::Norvane::Test::TempDir mTemp;
};

// Every way a library fails to give a factory: logged, and an empty pair.
TEST_F(PlugInLoadingTest, FailuresGiveAnEmptyPair) {
  const std::string notALibrary = mTemp.Write("NotALibrary.so", "plain text, no ELF header");
  struct Case {
    std::string path;
    std::string message; // the error line's text, with the loader's text appended when `withError`
    bool withError;
  };
  const std::vector<Case> cases = {
      {"/nonexistent/folder/TestProcessorV9.so", "Library not found - Path = /nonexistent/folder/TestProcessorV9.so", false},
      {notALibrary, "Library not loaded - Path = " + notALibrary + " Error : ", true},
      {TestProcessorPath("NoExport"), "Factory Create Error : ", true},
      {TestProcessorPath("NullFactory"), "ERROR : Factory could not be created", false},
  };
  for (const Case& c : cases) {
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    DynamicLibrary library;
    const PlugInFactoryPair pair = LoadPlugInFactory(library, c.path);
    EXPECT_TRUE(pair.IsEmpty()) << c.path;
    EXPECT_EQ(pair.mPreProcessorFactory, nullptr);
    EXPECT_TRUE(log.Capture().Contains("Loading PlugIn " + c.path + "...")) << c.path;
    std::string expected = c.message;
    if (c.withError) {
      EXPECT_FALSE(library.mError.empty()) << c.path;
      expected += library.mError;
    }
    EXPECT_TRUE(log.Capture().Contains(expected)) << expected;
  }
}

TEST_F(PlugInLoadingTest, LoaderAndSymbolErrorsComeFromTheSystem) {
  DynamicLibrary library;
  LoadPlugInFactory(library, TestProcessorPath("NoExport"));
  EXPECT_NE(library.mError.find("GetProcessorFactory"), std::string::npos) << library.mError;
  const std::string notALibrary = mTemp.Write("NotALibrary.so", "text");
  LoadPlugInFactory(library, notALibrary);
  EXPECT_NE(library.mError.find(notALibrary), std::string::npos) << library.mError;
}

// A relative path is never resolved against the current folder, even where the library is.
TEST_F(PlugInLoadingTest, RelativePathIsRefusedLikeAMissingFile) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(LUMI_TEST_PROCESSOR_DIR);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  DynamicLibrary library;
  const PlugInFactoryPair pair = LoadPlugInFactory(library, "TestProcessorV9.so");
  std::filesystem::current_path(before);
  EXPECT_TRUE(pair.IsEmpty());
  EXPECT_EQ(library.mHandle, nullptr);
  EXPECT_TRUE(log.Capture().Contains("Library not found - Path = TestProcessorV9.so"));
}

TEST_F(PlugInLoadingTest, LoadsTheFactoryAndLogsItsTexts) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open();
  EXPECT_EQ(mFactories.mPreProcessorFactory, nullptr);
  for (const char* line : {"Loaded.", "Factory Create Ptr found.", "Factory loaded", " -- Version : 1.0.0.1",
                           " -- Vendor  : Norvane", " -- Name    : TestProcessor"})
    EXPECT_TRUE(log.Capture().Contains(line)) << line;
  const PlugInHandler& handler = CreateHandler();
  EXPECT_EQ(handler.GetName(), "TestProcessor");
  EXPECT_NE(handler.GetProcessor(), nullptr);
}

TEST_F(PlugInLoadingTest, HandlerWithoutProcessorCannotBeInitialised) {
  std::unique_ptr<PrePlugInHandler> shared;
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  PlugInFactoryPair pair;
  const std::unique_ptr<PlugInHandler> handler = CreatePlugInHandler("Lumitone", 1, pair, shared, nullptr);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->GetInstrumentIndex(), 1u);
  EXPECT_FALSE(handler->Initialize(false));
  EXPECT_TRUE(log.Capture().Contains("Processor has not been initialized"));
  EXPECT_EQ(shared, nullptr);
}

TEST_F(PlugInLoadingTest, Version9DescriptionComesFromItsRecord) {
  Open();
  mProbe->mConfig.mNbMidiInputPorts = 1;
  mProbe->mConfig.mNbMidiOutputPorts = 2;
  PlugInHandler& handler = CreateHandler();
  ASSERT_TRUE(handler.Initialize(false));
  const Info_V6& info = handler.GetInfo();
  EXPECT_EQ(info.mParameterNumber, 4u);
  EXPECT_EQ(info.mNbOutputChannels, 2u);
  EXPECT_EQ(info.mNbInputChannels, 2u);
  EXPECT_EQ(info.mBlockSize, 44u);
  EXPECT_EQ(info.mVersion, 9u);
  EXPECT_EQ(info.mNbMidiInputPorts, 1u);
  EXPECT_EQ(info.mNbMidiOutputPorts, 2u);
  EXPECT_EQ(info.mMinSampleRate, 22050.0f);
  EXPECT_EQ(info.mMaxSampleRate, 192000.0f);
  EXPECT_TRUE(handler.GetRebufferizer().IsSetUp());
  // The processor was given this handler's re-blocking records as its host context, id base 0.
  EXPECT_EQ(mProbe->mInitializeContext, static_cast<const void*>(&handler.GetRebufferizer()));
  EXPECT_EQ(mProbe->mInitializeIdBase, 0u);

  const ProcessorParamNameMap& names = handler.GetParameterNameMap();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names.at("Gain"), 0u);
  EXPECT_EQ(names.at("Shape"), 3u);
  const ProcessorParamInfoMap& infos = handler.GetParameterInfoMap(0);
  EXPECT_EQ(infos.at(1).mScalingKind, 4u);
  EXPECT_FALSE(handler.IsContinuousOnly()); // "Mode" declares a value count
}

TEST_F(PlugInLoadingTest, Version5ReadsEightFieldsAndKeepsTheDefaultRates) {
  Open("V5");
  mProbe->mConfig.mNbMidiInputPorts = 1;
  mProbe->mConfig.mNbMidiOutputPorts = 2;
  PlugInHandler& handler = CreateHandler();
  ASSERT_TRUE(handler.Initialize(false));
  const Info_V6& info = handler.GetInfo();
  EXPECT_EQ(info.mVersion, 5u);
  EXPECT_EQ(info.mBlockSize, 44u);
  EXPECT_EQ(info.mNbMidiInputPorts, 1u);
  EXPECT_EQ(info.mNbMidiOutputPorts, 0u); // the ninth field is not read
  EXPECT_EQ(info.mMinSampleRate, 44100.0f);
  EXPECT_EQ(info.mMaxSampleRate, 384000.0f);
}

// Version 1 (declared, or forced by the caller): three fields, no re-blocking, ProcessV1 gets
// the host's own record.
TEST_F(PlugInLoadingTest, Version1IsDrivenThroughProcessV1) {
  for (const bool forced : {true, false}) {
    Open(forced ? "V9" : "V1");
    PlugInHandler& handler = CreateHandler();
    ASSERT_TRUE(handler.Initialize(forced));
    const Info_V6& info = handler.GetInfo();
    EXPECT_EQ(info.mParameterNumber, 4u);
    EXPECT_EQ(info.mNbInputChannels, 2u);
    EXPECT_EQ(info.mVersion, 0u);
    EXPECT_EQ(info.mBlockSize, 0u);
    EXPECT_FALSE(handler.GetRebufferizer().IsSetUp());
    const float rate = 48000.0f;
    EXPECT_TRUE(handler.SetUpProcessing(&rate));
    HostBlock block;
    NorvaneProcessData& data = block.Prepare(64);
    EXPECT_FALSE(handler.Process(data)); // the processor's answer: it has no version-1 entry
    EXPECT_EQ(mProbe->mNbProcessV1, 1);
    EXPECT_EQ(mProbe->mLastV1Record, static_cast<const void*>(&data));
    EXPECT_EQ(mProbe->mNbBlocks, 0);
    TearDown();
  }
}

TEST_F(PlugInLoadingTest, DuplicateNamesFailTheInitialisation) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open("DuplicateNames");
  PlugInHandler& handler = CreateHandler();
  const std::string error = ::Norvane::Test::ErrorOf([&] { handler.Initialize(false); });
  EXPECT_TRUE(::Norvane::Test::StartsWith(
      error, "[PluginHandler] Duplicate param name found in processor during initialisation"))
      << error;
  EXPECT_TRUE(log.Capture().Contains("Duplicate param name: Gain, idx: 3, paramId:3"));
  EXPECT_FALSE(handler.IsInitialized());
}

TEST_F(PlugInLoadingTest, DuplicateIdsAreLoggedAndTheLaterOneWins) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open("DuplicateIds");
  PlugInHandler& handler = CreateHandler();
  ASSERT_TRUE(handler.Initialize(false));
  EXPECT_TRUE(log.Capture().Contains("Duplicate param id: 1 for param: Shape, idx: 3"));
  const ProcessorParamInfoMap& infos = handler.GetParameterInfoMap(0);
  EXPECT_EQ(infos.size(), 3u);
  EXPECT_STREQ(infos.at(1).mName, "Shape");
  EXPECT_EQ(infos.at(1).mScalingKind, 3u);
  EXPECT_EQ(handler.GetParameterNameMap().at("Mode"), 1u);
}

TEST_F(PlugInLoadingTest, TerminateLifecycle) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open();
  PlugInHandler& handler = CreateHandler();
  EXPECT_FALSE(handler.Terminate());
  EXPECT_TRUE(log.Capture().Contains("ERROR : Handler is not initialized, always call initialize first"));

  ASSERT_TRUE(handler.Initialize(false));
  mProbe->mTerminateResult = false; // the processor refuses: the handler stays initialised
  EXPECT_FALSE(handler.Terminate());
  EXPECT_TRUE(handler.IsInitialized());
  mProbe->mTerminateResult = true;
  EXPECT_TRUE(handler.Terminate());
  EXPECT_FALSE(handler.IsInitialized());
  EXPECT_TRUE(handler.GetParameterNameMap().empty());
  EXPECT_TRUE(handler.GetParameterInfoMap(0).empty());

  // Initialised again, then destroyed: the destructor terminates.
  ASSERT_TRUE(handler.Initialize(false));
  const int32_t terminations = mProbe->mNbTerminate;
  mHandler.reset();
  EXPECT_EQ(mProbe->mNbTerminate, terminations + 1);
  EXPECT_TRUE(log.Capture().Contains("Dtor (call terminate) for plugins TestProcessor..."));
}

TEST_F(PlugInLoadingTest, ProcessorLogLinesGoToTheExternalCategory) {
  Open();
  PlugInHandler& handler = CreateHandler();
  const std::vector<std::pair<int32_t, int>> levels = {{0, LogNotice}, {1, LogWarning}, {2, LogError}, {7, LogNotice}};
  for (const auto& [processorLevel, level] : levels) {
    ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\nexternal debug\n");
    handler.Log("engine says hello", processorLevel);
    const std::vector<std::string> lines = log.Capture().Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(std::string(R"(\| external\s+\| )") + CLog::LevelName(level) +
                                                       R"(\s+\| engine says hello)")))
        << lines[0];
  }
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(PlugInLoadingTest, DumpsGoToNewFilesAndNeverOverwrite) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Open();
  PlugInHandler& handler = CreateHandler();
  const std::string folder = mTemp.MakeDir("dumps");
  handler.SetDumpFolder(folder);
  handler.DumpData("first", 5);
  handler.DumpData("second!", 7);
  const std::vector<std::string> files = FilesIn(folder);
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> contents;
  for (const std::string& file : files) {
    EXPECT_TRUE(std::regex_match(std::filesystem::path(file).filename().string(),
                                 std::regex(R"([A-Z][a-z]{2}[A-Z][a-z]{2}\d{1,2}\d\d:\d\d:\d\d\d{4}-\d+\.dumplog)")))
        << file;
    EXPECT_TRUE(log.Capture().Contains("Dump data in file " + file)) << file;
    contents.push_back(::Norvane::Test::TempDir::Read(file));
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second!"}));

  handler.SetDumpFolder(folder + "/missing");
  handler.DumpData("lost", 4);
  EXPECT_TRUE(log.Capture().Contains("File failed to open" + folder + "/missing/"));
}

TEST_F(PlugInLoadingTest, DumpsFollowTheDesktopWhenNoLogFileIsOpen) {
  const std::string desktop = mTemp.MakeDir("desktop");
  Platform::SetKnownFolderOverride(Platform::KnownFolder::Desktop, desktop);
  Open();
  CreateHandler().DumpData("x", 1);
  Platform::SetKnownFolderOverride(Platform::KnownFolder::Desktop, std::nullopt);
  EXPECT_EQ(FilesIn(desktop).size(), 1u);
}

// A dump asked for from the processing thread would be file work on the audio path: refused,
// counted, and reported once the handler terminates.
TEST_F(PlugInLoadingTest, DumpsWhileProcessingAreRefused) {
  PlugInHandler& handler = Ready();
  const std::string folder = mTemp.MakeDir("dumps");
  handler.SetDumpFolder(folder);
  mProbe->mDumpWhileProcessing = true;
  HostBlock block;
  ASSERT_TRUE(handler.Process(block.Prepare(100)));
  EXPECT_TRUE(FilesIn(folder).empty());
  EXPECT_EQ(handler.GetRefusedDumpCount(), 2u);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ASSERT_TRUE(handler.Terminate());
  EXPECT_TRUE(log.Capture().Contains("2 data dumps asked for while processing were not written"));
  // Off the processing thread the same call writes.
  handler.DumpData("now", 3);
  EXPECT_EQ(FilesIn(folder).size(), 1u);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
