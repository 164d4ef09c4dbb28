#include "platform/aax/AAX_CChunkDataParser.h"

#include <cstring>

namespace {

void PutU32(unsigned char*& out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    *out++ = static_cast<unsigned char>(value >> (8 * i));
}

bool GetU32(const unsigned char*& in, const unsigned char* end, uint32_t& value) {
  if (end - in < 4)
    return false;
  value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(*in++) << (8 * i);
  return true;
}

} // namespace

uint32_t AAX_CChunkDataParser::GetChunkDataSize() const {
  uint32_t size = 4;
  for (const auto& [identifier, value] : mEntries)
    size += 4 + static_cast<uint32_t>(identifier.size()) + 8;
  return size;
}

void AAX_CChunkDataParser::WriteChunk(AAX_SPlugInChunk* chunk) const {
  auto* out = reinterpret_cast<unsigned char*>(chunk->fData);
  PutU32(out, static_cast<uint32_t>(mEntries.size()));
  for (const auto& [identifier, value] : mEntries) {
    PutU32(out, static_cast<uint32_t>(identifier.size()));
    std::memcpy(out, identifier.data(), identifier.size());
    out += identifier.size();
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, static_cast<uint32_t>(bits));
    PutU32(out, static_cast<uint32_t>(bits >> 32));
  }
  chunk->fSize = static_cast<int32_t>(kAAX_ChunkHeaderSize + GetChunkDataSize());
}

bool AAX_CChunkDataParser::LoadChunk(const AAX_SPlugInChunk* chunk) {
  if (!chunk || chunk->fSize < static_cast<int32_t>(kAAX_ChunkHeaderSize))
    return false;
  const auto* in = reinterpret_cast<const unsigned char*>(chunk->fData);
  const unsigned char* end = in + (static_cast<std::size_t>(chunk->fSize) - kAAX_ChunkHeaderSize);
  uint32_t count = 0;
  if (!GetU32(in, end, count))
    return false;
  // Each entry takes at least 12 bytes: a count beyond the data is refused before reserving.
  if (count > static_cast<std::size_t>(end - in) / 12)
    return false;
  std::vector<std::pair<std::string, double>> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!GetU32(in, end, length) || length > kMaxIdentifierLength || static_cast<std::size_t>(end - in) < length + 8u)
      return false;
    std::string identifier(reinterpret_cast<const char*>(in), length);
    in += length;
    uint32_t low = 0, high = 0;
    GetU32(in, end, low);
    GetU32(in, end, high);
    const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    entries.emplace_back(std::move(identifier), value);
  }
  mEntries = std::move(entries);
  return true;
}

std::optional<double> AAX_CChunkDataParser::FindDouble(const std::string& identifier) const {
  for (const auto& [name, value] : mEntries)
    if (name == identifier)
      return value;
  return std::nullopt;
}
