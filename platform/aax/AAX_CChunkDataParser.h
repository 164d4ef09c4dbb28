#pragma once

#include "platform/aax/AAX.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The data of the controls-state chunk: a list of (parameter identifier, normalised value).
// Format, little-endian: uint32 count, then per entry uint32 identifier length, the identifier
// bytes and the value as an IEEE double. The bytes come from the host's storage, so Load checks
// every length and count against the data before it reads.
class AAX_CChunkDataParser {
public:
  static constexpr uint32_t kMaxIdentifierLength = 255;

  void Clear() { mEntries.clear(); }
  void AddDouble(const std::string& identifier, double value) { mEntries.emplace_back(identifier, value); }
  uint32_t GetChunkDataSize() const;
  // Writes the data; the record's size field becomes header plus data.
  void WriteChunk(AAX_SPlugInChunk* chunk) const;
  // Replaces the entries with the chunk's; false (entries unchanged) when the record is
  // malformed. The record is read only within its size field.
  bool LoadChunk(const AAX_SPlugInChunk* chunk);
  std::optional<double> FindDouble(const std::string& identifier) const;
  const std::vector<std::pair<std::string, double>>& Entries() const { return mEntries; }

private:
  std::vector<std::pair<std::string, double>> mEntries;
};
