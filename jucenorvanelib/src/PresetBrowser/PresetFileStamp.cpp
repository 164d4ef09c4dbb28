#include "jucenorvanelib/src/PresetBrowser/PresetFileStamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

uint64_t NowInSeconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<uint64_t> ReadFileStamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_mtime < 0)
    return std::nullopt;
  return static_cast<uint64_t>(status.st_mtime);
}

uint64_t GetFileStamp(const std::string& path) {
  errno = 0;
  if (const auto stamp = ReadFileStamp(path))
    return *stamp;
  throw std::system_error(errno != 0 ? errno : EINVAL, std::generic_category(), "Cannot read the time of " + path);
}

} // namespace Norvane::JuceNorvaneLib
