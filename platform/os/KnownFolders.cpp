#include "platform/os/KnownFolders.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace Norvane::Platform {
namespace {

constexpr std::size_t kFolderCount = 5;

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::array<std::optional<std::string>, kFolderCount>& Overrides() {
  static std::array<std::optional<std::string>, kFolderCount> o;
  return o;
}

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v && *v)
    return std::string(v);
  return std::nullopt;
}

std::optional<std::string> Home() {
  if (auto h = Env("HOME"))
    return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return std::string(pw->pw_dir);
  return std::nullopt;
}

// Reads XDG_<KEY>_DIR="..." from user-dirs.dirs; "$HOME" is the only variable it may use.
std::optional<std::string> UserDir(const std::string& key, const std::string& home) {
  std::string config = Env("XDG_CONFIG_HOME").value_or(home + "/.config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = "XDG_" + key + "_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0)
      continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0)
      value = home + value.substr(5);
    if (!value.empty() && value.front() == '/')
      return value;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> GetKnownFolder(KnownFolder folder) {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (const auto& o = Overrides()[static_cast<std::size_t>(folder)])
      return o;
  }
  auto home = Home();
  switch (folder) {
  case KnownFolder::CommonData:
    if (auto d = Env("XDG_DATA_HOME"); d && d->front() == '/')
      return d;
    return home ? std::optional<std::string>(*home + "/.local/share") : std::nullopt;
  case KnownFolder::UserProfile:
    return home;
  case KnownFolder::Desktop:
  case KnownFolder::Documents:
  case KnownFolder::Downloads: {
    if (!home)
      return std::nullopt;
    static const char* keys[] = {"DESKTOP", "DOCUMENTS", "DOWNLOAD"};
    static const char* defaults[] = {"/Desktop", "/Documents", "/Downloads"};
    std::size_t i = folder == KnownFolder::Desktop ? 0 : folder == KnownFolder::Documents ? 1 : 2;
    if (auto d = UserDir(keys[i], *home))
      return d;
    return *home + defaults[i];
  }
  }
  return std::nullopt;
}

void SetKnownFolderOverride(KnownFolder folder, std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Overrides()[static_cast<std::size_t>(folder)] = std::move(path);
}

namespace {
std::optional<std::vector<std::string>>& ProgramFilesOverride() {
  static std::optional<std::vector<std::string>> o;
  return o;
}
} // namespace

std::vector<std::string> CommonProgramFilesFolders() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (const auto& o = ProgramFilesOverride())
      return *o;
  }
  return {"/usr/local/lib", "/usr/lib"};
}

void SetCommonProgramFilesFoldersOverride(std::optional<std::vector<std::string>> folders) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  ProgramFilesOverride() = std::move(folders);
}

} // namespace Norvane::Platform
