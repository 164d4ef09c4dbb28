#include "basictools/DynamicLibrary.h"

#include "platform/os/DynamicLoader.h"

namespace Norvane {

DynamicLibrary::~DynamicLibrary() { Free(); }

bool DynamicLibrary::LoadLib(const char* path, bool flag) {
  mOption = flag;
  mHandle = Platform::OpenLibrary(path ? path : "", mError);
  return mHandle != nullptr;
}

void* DynamicLibrary::GetSymbol(const char* name) const { return Platform::FindSymbol(mHandle, name); }

void DynamicLibrary::Free() {
  Platform::CloseLibrary(mHandle);
  mHandle = nullptr;
}

} // namespace Norvane
