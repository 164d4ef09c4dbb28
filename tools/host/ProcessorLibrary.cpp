#include "tools/host/ProcessorLibrary.h"

#include "platform/os/DynamicLoader.h"

namespace Norvane::Tools {

std::unique_ptr<ProcessorLibrary> ProcessorLibrary::Open(const std::string& absolutePath, std::string& error) {
  void* handle = Platform::OpenLibrary(absolutePath, error);
  if (!handle)
    return nullptr;
  auto getFactory = reinterpret_cast<GetProcessorFactoryFn>(Platform::FindSymbol(handle, "GetProcessorFactory"));
  if (!getFactory) {
    error = absolutePath + " exports no GetProcessorFactory";
    Platform::CloseLibrary(handle);
    return nullptr;
  }
  IProcessorFactory* factory = getFactory();
  if (!factory) {
    error = absolutePath + ": GetProcessorFactory returned no factory";
    Platform::CloseLibrary(handle);
    return nullptr;
  }
  return std::unique_ptr<ProcessorLibrary>(new ProcessorLibrary(handle, factory, absolutePath));
}

ProcessorLibrary::~ProcessorLibrary() {
  // The factory's code lives in the library: release it before unloading.
  delete mFactory;
  Platform::CloseLibrary(mHandle);
}

} // namespace Norvane::Tools
