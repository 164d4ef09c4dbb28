#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

namespace Norvane {

// Transparent hash: a table keyed by std::string is looked up with a string_view without allocating.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Named numeric constants of the XML readers and expressions.
using NumericConstants = tsl::robin_map<std::string, double, StringHash, std::equal_to<>>;
// Ordered name -> text table of the variable expansion.
using StringTable = std::map<std::string, std::string, std::less<>>;

} // namespace Norvane
