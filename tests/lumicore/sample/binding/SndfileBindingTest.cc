// The run-time binding of libsndfile from a clean process: where it is looked up, the error of
// a missing library, and a later load once the library is in place.

#include "sndfile_wrapper/SndfileLibrary.h"
#include "sndfile_wrapper/SndfileWrapper.h"

#include "basictools/Resources.h"
#include "engine/SampleManager.h"
#include "platform/os/KnownFolders.h"
#include "tests/lumicore/sample/SampleFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Norvane {
namespace {

std::string LoadError(const std::string& path) {
  SndfileWrapper reader;
  try {
    reader.open(path.c_str());
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "open did not throw";
  return {};
}

// The file of the system's libsndfile that this test links for writing its fixtures.
std::string SystemLibraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&sf_version_string), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::canonical(info.dli_fname).string();
}

TEST(SndfileBinding, LoadsFromTheSharedFolderOnceTheLibraryIsThere) {
  ::Norvane::Test::TempDir temp;
  // Every shared-folder candidate lies in the temporary folder or in the build tree.
  Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, temp / "common");
  Resources::GetInstance()->SetResourcesFolder(temp.MakeDir("resources"));
  const std::string fixture = ::Norvane::Test::WriteFloatWav(temp / "a.wav", 2, 300, 44100);
  const std::string sharedFolder = temp.MakeDir("Shared/x86_64-linux");
  const std::string placed = temp.Path() + "/resources/../Shared/x86_64-linux/libsndfile-2.so";

  // No library anywhere and no system fallback: the folder lookup's own error.
  SndfileLibrary::SetSystemLibraryName("");
  EXPECT_EQ(LoadError(fixture), "ERROR : unable to find libsndfile-2 folder");

  // A fallback soname that the system does not have.
  SndfileLibrary::SetSystemLibraryName("libsndfile-absent.so.1");
  std::string error = LoadError(fixture);
  EXPECT_EQ(error.rfind("ERROR : unable to load libsndfile at libsndfile-absent.so.1: libsndfile-absent.so.1: ", 0), 0u)
      << error;
  EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;

  // A sample manager whose worker meets the missing library fails the load and lives on.
  engine::SampleManager<dsp::SampleData, 12, 0> manager;
  auto settle = [&] {
    return ::Norvane::Test::WaitFor([&] {
      manager.RunCompletions();
      manager.DispatchRequests();
      return !manager.IsBusy();
    });
  };
  {
    ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\naudio_engine debug\n");
    manager.SetSamplePath(0, fixture);
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.GetSample(0), nullptr);
    EXPECT_FALSE(manager.IsLoading(0));
    EXPECT_TRUE(
        log.Capture().Contains("Sample load failed (ERROR : unable to load libsndfile at libsndfile-absent.so.1"));
  }

  // Something that is no library where the library belongs.
  ::Norvane::Test::WriteRandomBytes(sharedFolder + "/libsndfile-2.so", 2000, 9);
  error = LoadError(fixture);
  EXPECT_EQ(error.rfind("ERROR : unable to load libsndfile at " + placed + ": " + placed + ": ", 0), 0u) << error;

  // The library put in place: a later open loads it without restarting the process.
  const std::string system = SystemLibraryFile();
  ASSERT_FALSE(system.empty());
  std::filesystem::copy_file(system, sharedFolder + "/libsndfile-2.so",
                             std::filesystem::copy_options::overwrite_existing);
  SndfileWrapper reader;
  ASSERT_TRUE(reader.open(fixture.c_str()));
  EXPECT_EQ(reader.GetInfo().frames, 300);
  EXPECT_EQ(reader.GetInfo().channels, 2);
  SndfileLibrary& library = SndfileLibrary::Get();
  EXPECT_EQ(library.GetLoadedFrom(), placed);
  EXPECT_FALSE(library.mWcharOpen);
  SF_INFO info{};
  EXPECT_THROW(library.mWcharOpen(L"a.wav", SFM_READ, &info), std::bad_function_call);
  reader.close();

  // The same worker loads once the library is there.
  manager.SetSamplePath(1, fixture);
  ASSERT_TRUE(settle());
  ASSERT_NE(manager.GetSample(1), nullptr);
  EXPECT_EQ(manager.GetSample(1)->GetFrameCount(), 300u);
  Platform::SetKnownFolderOverride(Platform::KnownFolder::CommonData, std::nullopt);
}

} // namespace
} // namespace Norvane
