#include "lumibridge/src/Lumibridge_Parameters.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "lumibridge/src/Lumibridge_Defs.h"
#include "lumibridge/src/vst3/CFakeHostVST3.h"
#include "platform/os/KnownFolders.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::Lumibridge {

namespace {

constexpr const char* kCategory = "fakehost";

// The binary inside a candidate: the bundle's Linux binary for "vst3", the file itself otherwise.
std::string ModuleFile(const std::string& candidate, const std::string& extension) {
  if (extension == "vst3")
    return candidate + "/Contents/x86_64-linux/" + MODULE_BASE_NAME + ".so";
  return candidate;
}

// Absolute, resolved, a regular file: never a folder, a dangling link or the current folder.
std::string Resolve(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return {};
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer))
    return {};
  struct stat info {};
  if (stat(buffer, &info) != 0 || !S_ISREG(info.st_mode) || access(buffer, R_OK) != 0)
    return {};
  return buffer;
}

bool Absolute(const std::string& folder) { return !folder.empty() && folder.front() == '/'; }

} // namespace

AAX_CEffectParameters* Lumibridge_Parameters::Create() {
  CLog::Log("parameters", LogError, "Lumibridge_Parameters::Create");
  return new Lumibridge_Parameters();
}

std::vector<std::string> Lumibridge_Parameters::ModuleCandidates(const std::string& extension) {
  const std::string fileName = std::string(MODULE_BASE_NAME) + "." + extension;
  std::vector<std::string> candidates;
  std::string found;
  if (Resources::GetInstance()->FindFile(std::string("x86_64-linux/") + fileName, found, false) && Absolute(found))
    candidates.push_back(found);
  if (extension == "vst3") {
    if (auto home = Platform::GetKnownFolder(Platform::KnownFolder::UserProfile); home && Absolute(*home))
      candidates.push_back(*home + "/.vst3/" + fileName);
  }
  for (const std::string& folder : Platform::CommonProgramFilesFolders()) {
    if (Absolute(folder))
      candidates.push_back(folder + (extension == "vst3" ? "/vst3/" : "/vst/") + fileName);
  }
  return candidates;
}

std::string Lumibridge_Parameters::ChooseModule(const std::vector<std::string>& candidates,
                                                const std::string& extension) {
  for (const std::string& candidate : candidates) {
    std::string file = Resolve(ModuleFile(candidate, extension));
    if (!file.empty())
      return file;
    CLog::Log(kCategory, LogWarning, "VST file not found on ", candidate);
  }
  return {};
}

Lumibridge_Parameters::Lumibridge_Parameters() {
  std::string config;
  if (Resources::GetInstance()->FindFile("log.conf", config, false)) {
    CLog* log = CLog::GetInstance();
    {
      std::lock_guard<std::mutex> lock(log->GetMutex());
      log->Init(config, "", true);
    }
    CLog::Log(kCategory, LogInfo, "Config file : ", config);
  }

  std::string extension = file_extension;
  if (extension == "vst")
    extension = "dll";

  CLog::Log(kCategory, LogNotice, "########################################");
  CLog::Log(kCategory, LogNotice, "###########   Bundle Info   ############");
  CLog::Log(kCategory, LogNotice, "########################################");
  CLog::Log(kCategory, LogNotice, "## Bundle id           : ", AAX_BUNDLE_ID);
  CLog::Log(kCategory, LogNotice, "## AAX Wrapper Version : ", WRAPPER_VERSION);
  CLog::Log(kCategory, LogNotice, "## VST Plugin          : ", VST_PLUGIN_NAME);
  CLog::Log(kCategory, LogNotice, "## File extension      : ", extension);
  CLog::Log(kCategory, LogNotice, "## AAX Unique ID       : ", static_cast<unsigned long>(cWrapper_ProductID));
  CLog::Log(kCategory, LogNotice, "## Git Revision        : ", GIT_REVISION);
  CLog::Log(kCategory, LogNotice, "########################################");

  const std::string modulePath = ChooseModule(ModuleCandidates(extension), extension);

  if (std::string(file_extension) == "vst3") {
    mFakeHost = std::make_unique<CFakeHostVST3>(this, modulePath);
  } else {
    CLog::Log(kCategory, LogError, "Extension not well defined ", "\n[LOG] ## ", "VST_PLUGIN_NAME", " = ",
              VST_PLUGIN_NAME, "\n[LOG] ## ", "file_extension", " = ", extension);
  }
  if (!mFakeHost) {
    CLog::Log(kCategory, LogError, "Fakehost null.");
    return;
  }

  const std::string vendor = mFakeHost->GetVendor();
  const std::string version = mFakeHost->GetVersion();
  const int32_t uniqueID = mFakeHost->GetUniqueID();
  CLog::Log(kCategory, LogNotice, "###########   Plugins Info   ###########");
  CLog::Log(kCategory, LogNotice, "## Vendor   : ", vendor);
  CLog::Log(kCategory, LogNotice, "## Version  : ", version);
  CLog::Log(kCategory, LogNotice, "## Unique ID: ", static_cast<long>(uniqueID));
  CLog::Log(kCategory, LogNotice, "########################################");

  std::string lower = vendor;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  if (lower != "norvane") {
    CLog::Log(kCategory, LogError, "WARNING !!! Plugins not enabled, coming from ", lower);
    mFakeHost.reset();
    return;
  }
  if (uniqueID != 0 && static_cast<uint32_t>(uniqueID) != cWrapper_ProductID) {
    CLog::Log(kCategory, LogError, "WARNING !!! AAX Plugins product ID different of VST unique id ", "\n[LOG] ## ",
              "VSTUniqueID", " = ", static_cast<long>(uniqueID), "\n[LOG] ## ", "cWrapper_ProductID", " = ",
              static_cast<unsigned long>(cWrapper_ProductID));
    mFakeHost.reset();
    return;
  }
  mFakeHost->Init();
}

Lumibridge_Parameters::~Lumibridge_Parameters() {
  constexpr const char* category = "parameters";
  NV_LOG_AT(category, LogInfo, "");
  if (mFakeHost) {
    mFakeHost->Quit();
    NV_LOG_AT(category, LogInfo, " QUIT OK");
    mFakeHost.reset();
    NV_LOG_AT(category, LogInfo, " DELETE  OK");
    NV_LOG_AT(category, LogInfo, " NULL  OK");
  }
}

} // namespace Norvane::Lumibridge
