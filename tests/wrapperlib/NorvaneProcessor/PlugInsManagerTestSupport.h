#pragma once

#include "basictools/DynamicLibrary.h"
#include "tests/support/FakeController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/testprocessor/TestProcessorProbe.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/PluginCache.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <dlfcn.h>

namespace Norvane::WrapperLib::HostTests {

inline constexpr const char* kManagerLogConf =
    "LogInRelease 1\nLogOutputColors 0\nprocess debug\nexternal debug\ninit debug\ntiming debug\n"
    "internal debug\ndescription debug\ncommon debug\nparameters debug\n";

// The probe of a test processor library that is loaded now, without keeping it loaded.
inline ::Norvane::Test::TestProcessorProbe* LoadedProbe(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return nullptr;
  auto probe = reinterpret_cast<GetTestProcessorProbeFn>(dlsym(handle, "GetTestProcessorProbe"));
  ::Norvane::Test::TestProcessorProbe* result = probe ? probe() : nullptr;
  dlclose(handle);
  return result;
}

inline bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle != nullptr;
}

// A plug-ins manager over test processor libraries, with a fake controller and a captured log.
// Every case starts from an empty descriptor store. The members are declared so that the
// manager goes first, then the libraries the test keeps loaded, then the log.
class PlugInsManagerFixture : public ::testing::Test {
protected:
  PlugInsManagerFixture() { ProcessorDescriptors::GetInstance()->Reset(); }
  ~PlugInsManagerFixture() override {
    mManager.reset();
    ProcessorDescriptors::GetInstance()->Reset();
  }

  // Keeps the library loaded for the whole case and resets its probe: the manager then shares
  // this load, and the probe's records start empty.
  ::Norvane::Test::TestProcessorProbe& Library(const std::string& variant) {
    auto& library = mLibraries[variant];
    if (!library) {
      library = std::make_unique<DynamicLibrary>();
      EXPECT_TRUE(library->LoadLib(TestProcessorPath(variant).c_str(), true)) << library->mError;
      auto probe = reinterpret_cast<GetTestProcessorProbeFn>(library->GetSymbol("GetTestProcessorProbe"));
      if (probe)
        probe()->Reset();
    }
    auto probe = reinterpret_cast<GetTestProcessorProbeFn>(library->GetSymbol("GetTestProcessorProbe"));
    return *probe();
  }

  // Appends a descriptor over the variant's library (kept loaded, see Library).
  int32_t AddProcessor(const std::string& variant, const std::string& name, bool main = false) {
    Library(variant);
    EXPECT_TRUE(ProcessorDescriptors::GetInstance()->AddDescriptor(TestProcessorPath(variant), name, main));
    return static_cast<int32_t>(ProcessorDescriptors::GetInstance()->GetCount()) - 1;
  }

  PlugInsManager& Manager() {
    if (!mManager)
      mManager = std::make_unique<PlugInsManager>();
    return *mManager;
  }

  // Init and LoadPlugInsFactories, both expected to succeed.
  PlugInsManager& Loaded() {
    PlugInsManager& manager = Manager();
    EXPECT_TRUE(manager.Init(&mController, nullptr));
    EXPECT_TRUE(manager.LoadPlugInsFactories());
    return manager;
  }

  // A new engine of the processor, in a record of its own.
  PlugInSlot NewEngine(int32_t processorId, uint32_t instrument = 0) {
    PlugInSlot slot;
    EXPECT_TRUE(Manager().InitProcessorInSlot(slot, processorId, instrument, false));
    return slot;
  }

  ::Norvane::Test::LogCapture& Log() { return mLog.Capture(); }
  int CountLines(const std::string& text) {
    int count = 0;
    for (const std::string& line : Log().Lines())
      count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  ::Norvane::Test::ScopedConsoleLog mLog{kManagerLogConf};
  std::map<std::string, std::unique_ptr<DynamicLibrary>> mLibraries;
  ::Norvane::Test::FakeController mController;
  std::unique_ptr<PlugInsManager> mManager;
};

} // namespace Norvane::WrapperLib::HostTests
