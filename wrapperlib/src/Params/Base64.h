#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::WrapperLib::Base64 {

// Standard Base64 (RFC 4648 alphabet, '=' padding).
std::string Encode(std::span<const uint8_t> bytes);

// Decodes into `out` (replaced). False for a character outside the alphabet, padding that is
// misplaced or a text that does not end on a whole group; `out` then keeps every byte completed
// before the fault, so that a damaged value loses only its tail.
bool Decode(std::string_view text, std::vector<uint8_t>& out);

} // namespace Norvane::WrapperLib::Base64
