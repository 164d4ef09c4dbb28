#include "wrapperlib/src/NorvaneProcessor/PlugInFactory.h"

#include "basictools/DynamicLibrary.h"
#include "basictools/Log.h"
#include "processorsdk/IProcessor.h"
#include "wrapperlib/src/NorvaneProcessor/MultiPlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include <dlfcn.h>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kProcess = "process";

using FactoryFunction = IProcessorFactory* (*)();

// The export's address, with the loader's error text kept in the library record when absent.
FactoryFunction FindFactoryFunction(DynamicLibrary& library, const char* name) {
  dlerror();
  auto function = reinterpret_cast<FactoryFunction>(library.GetSymbol(name));
  if (!function) {
    const char* error = dlerror();
    library.mError = error ? error : std::string("symbol not found: ") + name;
  }
  return function;
}

bool IsReadableFile(const std::string& path) {
  // Only absolute paths: a library is never looked up relative to the current folder.
  if (path.empty() || path.front() != '/')
    return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  std::fclose(file);
  return true;
}

// A factory text, which the library may have left without its terminating zero.
std::string_view Text(const char (&text)[256]) { return {text, strnlen(text, sizeof(text))}; }

} // namespace

PlugInFactoryPair::PlugInFactoryPair() = default;
PlugInFactoryPair::~PlugInFactoryPair() = default;
PlugInFactoryPair::PlugInFactoryPair(PlugInFactoryPair&&) noexcept = default;
PlugInFactoryPair& PlugInFactoryPair::operator=(PlugInFactoryPair&&) noexcept = default;

PlugInFactoryPair LoadPlugInFactory(DynamicLibrary& library, const std::string& path) {
  PlugInFactoryPair pair;
  try {
    library.Free();
    CLog::Log(kProcess, LogNotice, "Loading PlugIn ", path, "...");
    if (!IsReadableFile(path)) {
      CLog::Log(kProcess, LogError, "Library not found - Path = ", path);
      return {};
    }
    if (!library.LoadLib(path.c_str(), true)) {
      CLog::Log(kProcess, LogError, "Library not loaded - Path = ", path, " Error : ", library.mError);
      return {};
    }
    CLog::Log(kProcess, LogInfo, "Loaded.");
    const FactoryFunction getFactory = FindFactoryFunction(library, "GetProcessorFactory");
    if (!getFactory) {
      CLog::Log(kProcess, LogError, "Factory Create Error : ", library.mError);
      return {};
    }
    dlerror();
    const auto getPreFactory = reinterpret_cast<FactoryFunction>(library.GetSymbol("GetPreProcessorFactory"));
    CLog::Log(kProcess, LogInfo, "Factory Create Ptr found.");
    if (getPreFactory)
      pair.mPreProcessorFactory.reset(getPreFactory());
    pair.mProcessorFactory.reset(getFactory());
    if (!pair.mProcessorFactory) {
      CLog::Log(kProcess, LogError, "ERROR : Factory could not be created");
      return {};
    }
    const IProcessorFactory& factory = *pair.mProcessorFactory;
    CLog::Log(kProcess, LogInfo, "Factory loaded");
    CLog::Log(kProcess, LogInfo, " -- Version : ", Text(factory.mVersion));
    CLog::Log(kProcess, LogInfo, " -- Vendor  : ", Text(factory.mVendor));
    CLog::Log(kProcess, LogInfo, " -- Name    : ", Text(factory.mProduct));
  } catch (...) {
    CLog::Log(kProcess, LogError, "ERROR : exception caught");
    return {};
  }
  return pair;
}

std::unique_ptr<PlugInHandler> CreatePlugInHandler(const std::string& name, uint32_t instrumentIndex,
                                                   PlugInFactoryPair& pair,
                                                   std::unique_ptr<PrePlugInHandler>& sharedPreHandler,
                                                   IPerformanceRecorder* recorder) {
  if (!pair.mPreProcessorFactory)
    return std::make_unique<PlugInHandler>(name, instrumentIndex, pair.mProcessorFactory.get(), recorder);

  auto handler = std::make_unique<MultiPlugInHandler>(name, instrumentIndex, pair.mProcessorFactory.get(), recorder);
  // Engines may be created on several threads at once: exactly one of them makes the shared
  // pre-processor handler and becomes the slot that drives it.
  static std::mutex sharedSlotMutex;
  std::lock_guard<std::mutex> lock(sharedSlotMutex);
  if (!sharedPreHandler) {
    sharedPreHandler =
        std::make_unique<PrePlugInHandler>(name, instrumentIndex, pair.mPreProcessorFactory.get(), recorder);
    handler->SetPreProcessorHandler(sharedPreHandler.get());
    handler->EnablePreProcessor(true);
  } else {
    handler->SetPreProcessorHandler(sharedPreHandler.get());
  }
  return handler;
}

} // namespace Norvane::WrapperLib
