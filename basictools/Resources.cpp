#include "basictools/Resources.h"

#include "basictools/Log.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/ModulePath.h"

#include <cstdio>
#include <sys/stat.h>

namespace Norvane {
namespace {

constexpr const char* kCategory = "description";

bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::string TrimTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Path helpers

std::string GetParentFolder(const std::string& path) {
  std::string trimmed = TrimTrailingSeparators(path);
  std::size_t slash = trimmed.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  return trimmed.substr(0, slash);
}

std::string GetFileName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RemoveExtension(const std::string& path) {
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path;
  return path.substr(0, dot);
}

std::string GetExtension(const std::string& path) {
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path;
  return path.substr(dot);
}

std::string GetDyLibFullPath() {
  return Platform::ModulePathOfAddress(reinterpret_cast<const void*>(&GetDyLibFullPath));
}

std::string GetHostFullPath() {
  std::string path = Platform::ExecutablePath();
  if (path.empty())
    std::fputs("GetHostFullPath failed\n", stderr);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Resources

Resources::Resources() : Resources(GetDyLibFullPath()) {}

Resources::Resources(const std::string& modulePath) : mModulePath(modulePath) {
  auto common = Platform::GetKnownFolder(Platform::KnownFolder::CommonData);
  std::string d = common.value_or("");
  CLog::Log(kCategory, LogInfo, "[CONF] ProgramData Path : ", d);
  if (!common)
    CLog::Log(kCategory, LogError, "[CONF] ProgramData not found - Path : ", d);
  mCommonDataFolder = TrimTrailingSeparators(d);

  CLog::Log(kCategory, LogNotice, "[CONF] GetDyLibFullPath filename:", mModulePath);
  if (!mModulePath.empty()) {
    mProductName = RemoveExtension(GetFileName(mModulePath));
    if (mProductName == "Sonvista 3")
      mProductName = "Sonvista 4";
    CLog::Log(kCategory, LogNotice, "[CONF] productname:", mProductName);
  } else {
    CLog::Log(kCategory, LogNotice, "[CONF] DyLibFullPath not found - Path : ");
  }
}

std::string Resources::ModuleFolder() const { return GetParentFolder(mModulePath); }

std::string Resources::CheckoutRoot() const { return GetParentFolder(GetParentFolder(ModuleFolder())); }

// Only absolute folders are searched; a folder whose base is unknown is left out rather than
// turned into a path relative to the process's current folder.
void Resources::BuildSearchList() {
  if (mSearchListBuilt.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(mMutex);
  if (mSearchListBuilt.load(std::memory_order_relaxed))
    return;
  const std::string m = ModuleFolder();
  const std::string parent = GetParentFolder(m);
  const std::string c = CheckoutRoot();
  const std::string& d = mCommonDataFolder;

  std::vector<std::string> list;
  if (!m.empty()) {
    CLog::Log(kCategory, LogNotice, "[CONF] Get Current Binary Folder absolute path:", m + "/");
    list.push_back(m + "/");
    list.push_back(m + "/resources/");
  }
  if (!parent.empty()) {
    list.push_back(parent + "/resources/");
    list.push_back(parent + "/");
  }
  if (!c.empty()) {
    CLog::Log(kCategory, LogNotice, "[CONF] Get Working copy resources folder:", c + "/data/resources/");
    list.push_back(c + "/data/resources/");
  }
  if (!d.empty()) {
    std::string product = d + "/Norvane/" + mProductName + "/";
    CLog::Log(kCategory, LogNotice, "[CONF] Get Program Data Product Absolute path:", product);
    list.push_back(product);
    list.push_back(product + "resources/");
  }
  // Folders added before the list was built stay in front.
  for (auto& entry : list) {
    bool present = false;
    for (const auto& existing : mSearchList)
      present |= existing == entry;
    if (!present)
      mSearchList.push_back(std::move(entry));
  }
  mSearchListBuilt.store(true, std::memory_order_release);
}

std::vector<std::string> Resources::GetSearchList() {
  BuildSearchList();
  std::lock_guard<std::mutex> lock(mMutex);
  return mSearchList;
}

bool Resources::FindFile(const std::string& name, std::string& fullPath, bool warn) {
  BuildSearchList();
  const int missLevel = warn ? LogWarning : LogInfo;
  if (!name.empty() && name.front() == '/') {
    fullPath.clear();
    if (Exists(name)) {
      fullPath = name;
      return true;
    }
    CLog::Log(kCategory, missLevel, "[CONF] File not found: ", name);
    return false;
  }

  std::vector<std::string> list;
  std::string r;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    list = mSearchList;
    r = mResourcesFolder;
  }
  if (!r.empty() && Exists(r + name)) {
    fullPath = r + name;
    CLog::Log(kCategory, LogInfo, "[CONF] File found on ", fullPath);
    return true;
  }
  std::string tried;
  for (const auto& entry : list) {
    std::string candidate = entry + name;
    if (Exists(candidate)) {
      fullPath = candidate;
      CLog::Log(kCategory, LogInfo, "[CONF] File found on ", candidate);
      return true;
    }
    tried += candidate + "\n";
  }
  CLog::Log(kCategory, missLevel, "[CONF] File not found on ", tried);
  return false;
}

void Resources::AddNewResourcesPath(const std::string& folder) {
  CLog::Log(kCategory, LogInfo, "AddNewResourcesPath : ", folder);
  BuildSearchList();
  if (folder.empty())
    return;
  std::string entry = folder;
  if (entry.back() != '/')
    entry += '/';
  std::lock_guard<std::mutex> lock(mMutex);
  for (auto it = mSearchList.begin(); it != mSearchList.end(); ++it) {
    if (*it == entry) {
      mSearchList.erase(it);
      break;
    }
  }
  mSearchList.insert(mSearchList.begin(), entry);
  mResourcesFolder = entry;
}

void Resources::SetResourcesFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mMutex);
  mResourcesFolder = folder;
  if (!mResourcesFolder.empty() && mResourcesFolder.back() != '/')
    mResourcesFolder += '/';
}

std::string Resources::GetResourcesFolder() const {
  std::string r;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    r = mResourcesFolder;
  }
  if (r.empty())
    CLog::Log(kCategory, LogError, "Resources Folder not yet defined");
  return r;
}

std::string Resources::GetSharedFolder() const {
  const std::string c = CheckoutRoot();
  if (!c.empty() && Exists(c + "/data/Shared/"))
    return c + "/data/Shared/";
  if (!mCommonDataFolder.empty() && Exists(mCommonDataFolder + "/Norvane/Shared/"))
    return mCommonDataFolder + "/Norvane/Shared/";
  throw std::runtime_error("ERROR : unable to find Shared folder");
}

std::string Resources::FindSharedLibraryFolder(const std::string& name) const {
  const std::string x = "x86_64-linux/" + name + ".so";
  const std::string c = CheckoutRoot();
  std::string r;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    r = mResourcesFolder;
  }
  std::vector<std::string> candidates;
  if (!r.empty())
    candidates.push_back(r + "../Shared/" + x);
  else if (!c.empty())
    candidates.push_back(c + "/data/Shared/" + x);
  if (!c.empty()) {
    candidates.push_back(c + "/Shared/" + x);
    candidates.push_back(c + "/../../Shared/" + x);
  }
  if (!r.empty())
    candidates.push_back(r + "../../Shared/" + x);
  if (!mCommonDataFolder.empty())
    candidates.push_back(mCommonDataFolder + "/Norvane/Shared/" + x);
  for (const auto& candidate : candidates)
    if (Exists(candidate))
      return GetParentFolder(candidate);
  throw std::runtime_error("ERROR : unable to find " + name + " folder");
}

std::string Resources::GetSharedLibraryPath(const std::string& name) const {
  return FindSharedLibraryFolder(name) + "/" + name + ".so";
}

std::string Resources::GetImagePacksFolder() const { return GetSharedFolder() + "/images/zq8_images/packs"; }

bool Resources::IsWorkingCopyFolder(const std::string& path, std::string& folder) {
  std::string parent = GetParentFolder(path);
  if (GetFileName(parent) == "data") {
    folder = GetParentFolder(parent);
    return true;
  }
  folder = parent;
  return false;
}

bool Resources::IsJuceLibTestHost() const {
  std::string name = RemoveExtension(GetFileName(mModulePath));
  return name == "jucenorvanelibtests" || name == "libjucenorvanelibtests";
}

bool Resources::IsWrapperLibTestHost() const {
  std::string name = RemoveExtension(GetFileName(mModulePath));
  return name == "wrapperlibtests" || name == "libwrapperlibtests";
}

} // namespace Norvane
