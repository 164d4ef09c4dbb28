#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane {
class DynamicLibrary;
class IProcessorFactory;
} // namespace Norvane

namespace Norvane::WrapperLib {

class IPerformanceRecorder;
class PlugInHandler;
class PrePlugInHandler;

// The factories a DSP library hands out. They run code of the library: keep the library loaded
// for as long as they live.
struct PlugInFactoryPair {
  std::unique_ptr<IProcessorFactory> mPreProcessorFactory;
  std::unique_ptr<IProcessorFactory> mProcessorFactory;

  PlugInFactoryPair();
  ~PlugInFactoryPair();
  PlugInFactoryPair(PlugInFactoryPair&&) noexcept;
  PlugInFactoryPair& operator=(PlugInFactoryPair&&) noexcept;

  bool IsEmpty() const { return !mProcessorFactory; }
};

// Loads the DSP library at the absolute `path` into `library` (unloading what it held) and
// binds its factories; every failure is logged and gives an empty pair.
PlugInFactoryPair LoadPlugInFactory(DynamicLibrary& library, const std::string& path);

// A handler for one engine over the pair's processor factory, playing the instrument at
// `instrumentIndex` of the catalogue. With a pre-processor factory it is a MultiPlugInHandler:
// the first one creates the pre-processor handler that all engine slots share, keeps it in
// `sharedPreHandler` and drives it; later ones share it disabled. Safe to call from several
// threads with the same `sharedPreHandler`. The caller keeps the shared handler alive for as
// long as any slot's handler lives.
std::unique_ptr<PlugInHandler> CreatePlugInHandler(const std::string& name, uint32_t instrumentIndex,
                                                   PlugInFactoryPair& pair,
                                                   std::unique_ptr<PrePlugInHandler>& sharedPreHandler,
                                                   IPerformanceRecorder* recorder);

} // namespace Norvane::WrapperLib
