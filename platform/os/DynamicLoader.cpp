#include "platform/os/DynamicLoader.h"

#include <dlfcn.h>

namespace Norvane::Platform {

void* OpenLibrary(const std::string& absolutePath, std::string& error) {
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error = "refused to load a library from a relative path: " + absolutePath;
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* text = dlerror();
    error = text ? text : "dlopen failed";
  }
  return handle;
}

void* FindSymbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

void CloseLibrary(void* handle) {
  if (handle)
    dlclose(handle);
}

} // namespace Norvane::Platform
