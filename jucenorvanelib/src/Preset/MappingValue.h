#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Mapping entries of a preset hold a little-endian 32-bit number in the first four bytes of a
// data value (-1 for an empty mapping). Values come from files, so a shorter one gives nothing.
inline std::optional<uint32_t> ReadMappingValue(const std::string& value) {
  if (value.size() < 4)
    return std::nullopt;
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(value[static_cast<std::size_t>(i)]);
  return bits;
}

inline std::string MappingValueBytes(uint32_t bits) {
  std::string value(4, '\0');
  for (std::size_t i = 0; i < 4; ++i)
    value[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return value;
}

inline constexpr uint32_t kEmptyMapping = 0xFFFFFFFFu;
// Identifiers stored in the current form carry this bit.
inline constexpr uint32_t kMappedIdFlag = 0x80000000u;

} // namespace Norvane::JuceNorvaneLib
