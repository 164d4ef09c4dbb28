#pragma once

// A DSP library opened by one of our command-line hosts: the shared object and its factory.

#include "processorsdk/IProcessor.h"

#include <memory>
#include <string>

namespace Norvane::Tools {

class ProcessorLibrary {
public:
  // Opens an absolute path (RTLD_NOW | RTLD_LOCAL) and asks its factory export; null with a
  // readable error text when the path is relative, the library cannot load or has no factory.
  static std::unique_ptr<ProcessorLibrary> Open(const std::string& absolutePath, std::string& error);

  ~ProcessorLibrary();
  ProcessorLibrary(const ProcessorLibrary&) = delete;
  ProcessorLibrary& operator=(const ProcessorLibrary&) = delete;

  IProcessorFactory& Factory() { return *mFactory; }
  const std::string& Path() const { return mPath; }

private:
  ProcessorLibrary(void* handle, IProcessorFactory* factory, std::string path)
      : mHandle(handle), mFactory(factory), mPath(std::move(path)) {}

  void* mHandle;
  IProcessorFactory* mFactory;
  std::string mPath;
};

} // namespace Norvane::Tools
