#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// The local time as the C library's 24-character text without its blanks and line break
// ("WedJun3021:49:081993").
std::string CompactLocalTime();

// Writes a processor's data dump as a new file in `folder`, named from the local time and a
// process-wide counter with the suffix ".dumplog". Never truncates or follows an existing entry
// (O_CREAT | O_EXCL | O_NOFOLLOW). `path` receives the file's path, also when it fails.
enum class DumpResult { Written, OpenFailed, WriteFailed };
DumpResult WriteDataDumpFile(const std::string& folder, const void* data, uint64_t size, std::string& path);

} // namespace Norvane::WrapperLib
