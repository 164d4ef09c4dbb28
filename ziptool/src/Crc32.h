#pragma once

#include <cstdint>
#include <string_view>

namespace zip {

// CRC-32 of the ZIP format (ISO-HDLC: reflected polynomial 0xEDB88320, initial value and final
// exclusive-or 0xFFFFFFFF). Pass the previous result to continue over more data.
uint32_t Crc32(std::string_view data, uint32_t previous = 0) noexcept;

} // namespace zip
