#pragma once

#include <string>

namespace Norvane {

// A shared library loaded at run time, freed when destroyed.
class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads an absolute path; false keeps the system's error text in mError.
  // A library held before the call is not freed by it.
  bool LoadLib(const char* path, bool flag);
  void* GetSymbol(const char* name) const;
  void Free();

  void* mHandle = nullptr;
  bool mOption = true;
  std::string mError;
};

} // namespace Norvane
