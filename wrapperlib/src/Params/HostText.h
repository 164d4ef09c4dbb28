#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Norvane::WrapperLib {

// Copies UTF-8 text into a host UTF-16 buffer of `capacity` units: at most capacity - 1 units,
// never half a surrogate pair, always terminated. Invalid UTF-8 bytes become U+FFFD.
void CopyToHostText(std::string_view utf8, char16_t* out, std::size_t capacity);

// The UTF-8 form of a terminated host text, reading at most maxUnits units; empty for malformed
// UTF-16 (a lone surrogate).
std::optional<std::string> HostTextToUtf8(const char16_t* text, std::size_t maxUnits);

} // namespace Norvane::WrapperLib
