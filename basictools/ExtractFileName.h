#pragma once

#include <string_view>

namespace Norvane {

// The part of `path` after its last separator character (any character of `separators`), or
// the whole path when it holds none. Shortens __FILE__ to the bare file name for exception
// sources; the result of a NUL-terminated path stays NUL-terminated.
constexpr std::string_view ExtractFileName(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

} // namespace Norvane
