#pragma once

#include <string>

namespace Norvane::Platform {

// dlopen with RTLD_NOW | RTLD_LOCAL. Relative paths are refused: a library is never looked up
// in the process's current folder or the system search path by accident.
void* OpenLibrary(const std::string& absolutePath, std::string& error);
void* FindSymbol(void* handle, const char* name);
void CloseLibrary(void* handle);

} // namespace Norvane::Platform
