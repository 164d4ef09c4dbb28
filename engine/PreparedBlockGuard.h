#pragma once

// Work buffers of the effects chain hold one prepared block. A longer block would overrun them:
// debug builds stop on it, release builds refuse it (the caller writes a safe output instead).

#include <cassert>
#include <cstdint>

namespace Norvane::engine {

inline bool ExceedsPreparedBlock(uint32_t frames, uint32_t preparedFrames) {
  assert(frames <= preparedFrames && "block longer than the prepared block size");
  return frames > preparedFrames;
}

// The work-buffer length of a block: the smallest multiple of 4 not below it.
constexpr uint32_t PaddedBlock(uint32_t frames) { return (frames + 3u) & ~3u; }

} // namespace Norvane::engine
