#pragma once

#include "basictools/CSingleton.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane {

// Finds the product's resource files, the shared folder and the shared libraries.
// Every folder searched is absolute: a plug-in runs in someone else's process, so nothing is
// looked up relative to the process's current folder.
class Resources : public CSingleton<Resources> {
  friend class CSingleton<Resources>;

public:
  bool FindFile(const std::string& name, std::string& fullPath, bool warn);
  void AddNewResourcesPath(const std::string& folder);
  void SetResourcesFolder(const std::string& folder);
  std::string GetResourcesFolder() const;

  std::string GetSharedFolder() const;
  std::string FindSharedLibraryFolder(const std::string& name) const;
  std::string GetSharedLibraryPath(const std::string& name) const;
  std::string GetImagePacksFolder() const;

  static bool IsWorkingCopyFolder(const std::string& path, std::string& folder);
  bool IsJuceLibTestHost() const;
  bool IsWrapperLibTestHost() const;

  const std::string& GetCommonDataFolder() const { return mCommonDataFolder; }
  const std::string& GetProductName() const { return mProductName; }
  const std::string& GetModulePath() const { return mModulePath; }
  std::vector<std::string> GetSearchList();

protected:
  // Tests build a lookup for a module path of their choosing; the singleton uses the real one.
  explicit Resources(const std::string& modulePath);

private:
  Resources();

  void BuildSearchList();
  std::string ModuleFolder() const;
  std::string CheckoutRoot() const;

  std::string mCommonDataFolder;
  std::string mProductName;
  std::vector<std::string> mSearchList;
  std::string mResourcesFolder;
  mutable std::mutex mMutex;
  std::atomic<bool> mSearchListBuilt{false};
  std::string mModulePath;
};

// Path helpers. Paths are UTF-8 with "/" as the separator.
std::string GetParentFolder(const std::string& path);
std::string GetFileName(const std::string& path);
std::string RemoveExtension(const std::string& path);
std::string GetExtension(const std::string& path);
// The module that holds this code (the deliverable), and the host executable.
std::string GetDyLibFullPath();
std::string GetHostFullPath();

} // namespace Norvane
