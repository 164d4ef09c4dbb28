#include "ziptool/src/Crc32.h"

#include <array>

namespace zip {

namespace {

// Built once per process; the first use from several threads at once is safe (magic static).
const std::array<uint32_t, 256>& Table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t crc = byte;
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      entries[byte] = crc;
    }
    return entries;
  }();
  return table;
}

} // namespace

uint32_t Crc32(std::string_view data, uint32_t previous) noexcept {
  const auto& table = Table();
  uint32_t crc = previous ^ 0xFFFFFFFFu;
  for (const char c : data)
    crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

} // namespace zip
