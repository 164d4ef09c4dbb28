#pragma once

#include <cstdint>

namespace Norvane::engine {

// A note as the voice machinery passes it around: four bytes.
struct NoteInfo {
  uint8_t mNote = 0;     // 0-127
  uint8_t mVelocity = 0; // 0-127; on a released voice, the release velocity
  uint8_t mChannel = 0;  // 0-15
  uint8_t mReserved = 0;

  friend bool operator==(const NoteInfo&, const NoteInfo&) = default;
};

static_assert(sizeof(NoteInfo) == 4);

} // namespace Norvane::engine
