#pragma once

#include "ziptool/src/ZipFile.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zip::Test {

using Files = std::vector<std::pair<std::string, std::string>>;

inline std::string Archive(const Files& files) {
  ZipFile archive;
  for (const auto& [name, contents] : files) {
    std::istringstream in(contents);
    archive.AddFile(name, in);
  }
  std::ostringstream out;
  archive.Write(out);
  return out.str();
}

inline ZipFile LoadBytes(const std::string& bytes) {
  ZipFile archive;
  std::istringstream in(bytes);
  archive.Load(in);
  return archive;
}

inline uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + size_t(i)));
  return value;
}

inline uint16_t GetU16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                               (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

inline void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i)
    bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Offsets inside an archive written by ZipFile::Write.
inline size_t EndRecord(const std::string& bytes) { return bytes.size() - ZipFile::kEndRecordSize; }
inline size_t CentralDirectory(const std::string& bytes) { return GetU32(bytes, EndRecord(bytes) + 16); }

} // namespace zip::Test
