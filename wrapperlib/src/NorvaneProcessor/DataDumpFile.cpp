#include "wrapperlib/src/NorvaneProcessor/DataDumpFile.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace Norvane::WrapperLib {

namespace {
std::atomic<uint32_t> gDumpCounter{0};
} // namespace

std::string CompactLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64] = {};
  std::string text = asctime_r(&local, buffer) ? buffer : "";
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r')
      compact.push_back(c);
  return compact;
}

DumpResult WriteDataDumpFile(const std::string& folder, const void* data, uint64_t size, std::string& path) {
  const std::string stamp = CompactLocalTime();
  int fd = -1;
  // Another process may have taken the name: a few more counters before giving up.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    path = folder + "/" + stamp + "-" + std::to_string(gDumpCounter.fetch_add(1)) + ".dumplog";
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return DumpResult::OpenFailed;
  const auto* bytes = static_cast<const char*>(data);
  uint64_t written = 0;
  bool ok = true;
  while (written < size) {
    const ssize_t n = ::write(fd, bytes + written, static_cast<std::size_t>(size - written));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  if (::close(fd) != 0)
    ok = false;
  return ok ? DumpResult::Written : DumpResult::WriteFailed;
}

} // namespace Norvane::WrapperLib
