#pragma once

#include <string>
#include <string_view>

namespace Norvane::WrapperLib {

// The path as UTF-8 text with forward slashes only, as messages and logs show paths.
std::string ToGenericPath(std::string_view path);

} // namespace Norvane::WrapperLib
