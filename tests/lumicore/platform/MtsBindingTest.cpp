#include "platform/mts/MtsLibrary.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace Norvane::Platform {
namespace {

namespace fs = std::filesystem;

// Copies a fake library into a fresh folder as libMTS.so and binds from that folder.
class MtsBindingTest : public ::Norvane::Test::TempDirTest {
protected:
  std::string Install(const char* library, const std::string& folder) {
    std::string target = mTemp.MakeDir(folder);
    fs::copy_file(library, target + "/libMTS.so");
    return target;
  }
};

TEST_F(MtsBindingTest, BindsEntryPointsAndFetchesTheTables) {
  std::string folder = Install(LUMI_FAKE_MTS, "full");
  Mts::Binding binding = Mts::Bind({mTemp / "empty", "relative/folder", folder});
  ASSERT_TRUE(binding.IsLoaded());
  EXPECT_NE(binding.mRegisterClient, nullptr);
  EXPECT_NE(binding.mDeregisterClient, nullptr);
  EXPECT_NE(binding.mHasMaster, nullptr);
  EXPECT_NE(binding.mShouldFilterNote, nullptr);
  EXPECT_NE(binding.mShouldFilterNoteMultiChannel, nullptr);
  EXPECT_NE(binding.mUseMultiChannelTuning, nullptr);
  EXPECT_NE(binding.mGetScaleName, nullptr);
  ASSERT_NE(binding.mTuningTable, nullptr);
  EXPECT_EQ(binding.mTuningTable[69], 445.0);
  for (int channel = 0; channel < Mts::kChannels; ++channel) {
    if (channel % 2 == 0) {
      ASSERT_NE(binding.mChannelTables[channel], nullptr) << channel;
      EXPECT_EQ(binding.mChannelTables[channel][0], 100.0 + channel);
    } else {
      EXPECT_EQ(binding.mChannelTables[channel], nullptr) << channel;
    }
  }
  EXPECT_TRUE(binding.mShouldFilterNote(1, 0));
  EXPECT_TRUE(binding.mUseMultiChannelTuning(2));

  // The master table is asked for once, and its pointer kept.
  void* handle = dlopen((folder + "/libMTS.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto calls = reinterpret_cast<int (*)()>(dlsym(handle, "FakeMts_TuningTableCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 1);
  dlclose(handle);
}

TEST_F(MtsBindingTest, MissingLibraryOrFunctionsLeaveNullsSilently) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nDebugAllFlag 1\n");
  Mts::Binding none = Mts::Bind({mTemp / "nothing-here"});
  EXPECT_FALSE(none.IsLoaded());
  EXPECT_EQ(none.mHasMaster, nullptr);
  EXPECT_EQ(none.mTuningTable, nullptr);

  std::string folder = Install(LUMI_FAKE_MTS_MINIMAL, "minimal");
  Mts::Binding minimal = Mts::Bind({folder});
  ASSERT_TRUE(minimal.IsLoaded());
  EXPECT_NE(minimal.mHasMaster, nullptr);
  EXPECT_EQ(minimal.mGetTuningTable, nullptr);
  EXPECT_EQ(minimal.mShouldFilterNoteMultiChannel, nullptr);
  EXPECT_EQ(minimal.mTuningTable, nullptr);
  for (const double* table : minimal.mChannelTables)
    EXPECT_EQ(table, nullptr);

  // A file that is no library: refused, nothing bound.
  mTemp.Write("broken/libMTS.so", "not an ELF file");
  EXPECT_FALSE(Mts::Bind({mTemp / "broken"}).IsLoaded());

  log.Finish();
  EXPECT_TRUE(log.Capture().Lines().empty());
}

} // namespace
} // namespace Norvane::Platform
