#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Whole seconds since 1970 of the system clock.
uint64_t NowInSeconds();
// The file's last-write time in whole seconds since 1970 (st_mtime); nothing when it cannot be read.
std::optional<uint64_t> ReadFileStamp(const std::string& path);
// The same, throwing std::system_error when the file's times cannot be read.
uint64_t GetFileStamp(const std::string& path);

} // namespace Norvane::JuceNorvaneLib
