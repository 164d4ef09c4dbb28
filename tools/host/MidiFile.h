#pragma once

// A small Standard MIDI File reader (formats 0 and 1, tempo map applied): the channel messages
// of every track merged in time order. Our renderers only need note and controller events.

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::Tools {

struct TimedMidiEvent {
  double mSeconds = 0.0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
};

// Throws std::runtime_error with the file name and what is wrong (missing, not a MIDI file,
// truncated, SMPTE time base, running status without a previous status).
std::vector<TimedMidiEvent> ReadMidiFile(const std::string& path);
std::vector<TimedMidiEvent> ParseMidiFile(const std::vector<uint8_t>& bytes, const std::string& name);

} // namespace Norvane::Tools
