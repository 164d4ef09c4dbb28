#include "jucenorvanelib/src/performance/ProcessMemory.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>

namespace Norvane::JuceNorvaneLib::Performance {

namespace {

// "VmRSS:\t  123456 kB" -> 123456 × 1024.
std::optional<uint64_t> ReadKilobytes(std::string_view line, std::string_view key) {
  if (line.substr(0, key.size()) != key)
    return std::nullopt;
  line.remove_prefix(key.size());
  const size_t digits = line.find_first_not_of(" \t");
  if (digits == std::string_view::npos)
    return std::nullopt;
  line.remove_prefix(digits);
  uint64_t kilobytes = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
  if (error != std::errc() || std::string_view(end, line.data() + line.size()).substr(0, 3) != " kB" ||
      kilobytes > UINT64_MAX / 1024)
    return std::nullopt;
  return kilobytes * 1024;
}

} // namespace

bool ReadMemoryUsage(const std::string& statusPath, MemoryUsage& usage) {
  usage = {};
  std::ifstream file(statusPath);
  std::optional<uint64_t> resident;
  std::optional<uint64_t> peak;
  std::string line;
  while (std::getline(file, line) && !(resident && peak)) {
    if (!resident)
      resident = ReadKilobytes(line, "VmRSS:");
    if (!peak)
      peak = ReadKilobytes(line, "VmHWM:");
  }
  if (!resident || !peak)
    return false;
  usage.workingSet = *resident;
  usage.peakWorkingSet = *peak;
  return true;
}

} // namespace Norvane::JuceNorvaneLib::Performance
