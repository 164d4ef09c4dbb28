#include "platform/ipc/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Norvane::Platform::Ipc {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& FallbackBase() {
  static std::optional<std::string> base;
  return base;
}
std::optional<uid_t>& PeerUidOverride() {
  static std::optional<uid_t> uid;
  return uid;
}

std::string ErrnoText(int error) { return std::strerror(error); }

} // namespace

bool IsSinglePathElement(std::string_view element) {
  return !element.empty() && element != "." && element != ".." && element.find('/') == std::string_view::npos &&
         element.find('\0') == std::string_view::npos;
}

std::optional<std::string> GetRuntimeFolder(std::string& error) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    return std::string(runtime);

  std::string base = "/tmp";
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (FallbackBase())
      base = *FallbackBase();
  }
  const uid_t uid = geteuid();
  const std::string folder = base + "/Norvane-" + std::to_string(uid);
  // mkdir never follows a link at the last element, and the umask can only narrow 0700.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    error = "cannot inspect " + folder + ": " + ErrnoText(errno);
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return std::nullopt;
  }
  if (info.st_uid != uid) {
    error = folder + " belongs to another user";
    return std::nullopt;
  }
  if ((info.st_mode & 0777) != 0700) {
    error = folder + " is not private (mode must be 0700)";
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> GetSocketPath(std::string_view name, std::string& error) {
  if (!IsSinglePathElement(name)) {
    error = "invalid socket name \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  auto folder = GetRuntimeFolder(error);
  if (!folder)
    return std::nullopt;
  std::string path = *folder + "/" + std::string(name);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = "socket path too long (" + std::to_string(path.size()) + " bytes, at most " +
            std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "): " + path;
    return std::nullopt;
  }
  return path;
}

void SetFallbackRuntimeBase(std::optional<std::string> base) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  FallbackBase() = std::move(base);
}

uid_t ExpectedPeerUid() {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  return PeerUidOverride() ? *PeerUidOverride() : geteuid();
}

void SetExpectedPeerUidOverride(std::optional<uid_t> uid) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  PeerUidOverride() = uid;
}

} // namespace Norvane::Platform::Ipc
