#include "tools/host/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace Norvane::Tools {

namespace {

class Reader {
public:
  Reader(const std::vector<uint8_t>& bytes, size_t begin, size_t end, const std::string& name)
      : mBytes(bytes), mPos(begin), mEnd(end), mName(name) {}

  bool AtEnd() const { return mPos >= mEnd; }
  size_t Position() const { return mPos; }
  uint8_t Byte() {
    Need(1);
    return mBytes[mPos++];
  }
  uint32_t Big(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 8) | Byte();
    return value;
  }
  uint32_t VarLen() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = Byte();
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80))
        return value;
    }
    Fail("variable-length quantity longer than 4 bytes");
  }
  void Skip(uint32_t count) {
    Need(count);
    mPos += count;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(mName + ": " + what + " at byte " + std::to_string(mPos));
  }

private:
  void Need(size_t count) const {
    if (mEnd - mPos < count)
      throw std::runtime_error(mName + ": truncated MIDI file at byte " + std::to_string(mPos));
  }

  const std::vector<uint8_t>& mBytes;
  size_t mPos;
  size_t mEnd;
  const std::string& mName;
};

struct TickEvent {
  uint64_t mTick;
  uint32_t mOrder;
  uint8_t mStatus, mData1, mData2;
};

} // namespace

std::vector<TimedMidiEvent> ParseMidiFile(const std::vector<uint8_t>& bytes, const std::string& name) {
  Reader header(bytes, 0, bytes.size(), name);
  if (bytes.size() < 4 || header.Big(4) != 0x4D546864) // "MThd"
    throw std::runtime_error(name + ": not a MIDI file");
  const uint32_t headerLength = header.Big(4);
  if (headerLength < 6)
    header.Fail("header chunk too short");
  const uint32_t format = header.Big(2);
  const uint32_t nbTracks = header.Big(2);
  const uint32_t division = header.Big(2);
  header.Skip(headerLength - 6);
  if (format > 1)
    header.Fail("MIDI file format " + std::to_string(format) + " is not supported");
  if (division & 0x8000)
    header.Fail("SMPTE time base is not supported");
  if (division == 0)
    header.Fail("zero ticks per quarter note");

  std::vector<TickEvent> events;
  std::map<uint64_t, uint32_t> tempos{{0, 500000}}; // tick -> microseconds per quarter
  uint32_t order = 0;
  size_t pos = header.Position();
  for (uint32_t t = 0; t < nbTracks; ++t) {
    Reader chunk(bytes, pos, bytes.size(), name);
    const uint32_t id = chunk.Big(4);
    const uint32_t length = chunk.Big(4);
    const size_t begin = chunk.Position();
    if (bytes.size() - begin < length)
      chunk.Fail("truncated MIDI file: track " + std::to_string(t) + " runs past the end");
    pos = begin + length;
    if (id != 0x4D54726B) // "MTrk": other chunks are skipped
      continue;
    Reader track(bytes, begin, begin + length, name);
    uint64_t tick = 0;
    uint8_t running = 0;
    bool ended = false;
    while (!track.AtEnd() && !ended) {
      tick += track.VarLen();
      uint8_t status = track.Byte();
      uint8_t first = 0;
      bool haveFirst = false;
      if (status < 0x80) {
        if (!running)
          track.Fail("running status without a previous status");
        first = status;
        haveFirst = true;
        status = running;
      }
      if (status == 0xFF) {
        const uint8_t type = track.Byte();
        const uint32_t size = track.VarLen();
        if (type == 0x51 && size == 3)
          tempos[tick] = track.Big(3);
        else
          track.Skip(size);
        if (type == 0x2F)
          ended = true;
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        track.Skip(track.VarLen());
        running = 0;
      } else if (status >= 0xF0) {
        track.Fail("unexpected system message in a track");
      } else {
        running = status;
        const uint8_t data1 = haveFirst ? first : track.Byte();
        const uint8_t kind = status & 0xF0;
        const uint8_t data2 = (kind == 0xC0 || kind == 0xD0) ? 0 : track.Byte();
        events.push_back({tick, order++, status, static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F)});
      }
    }
    if (!ended)
      track.Fail("truncated MIDI file: track " + std::to_string(t) + " has no end-of-track event");
  }

  std::stable_sort(events.begin(), events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.mTick < b.mTick; });
  std::vector<TimedMidiEvent> timed;
  timed.reserve(events.size());
  auto tempo = tempos.begin();
  uint64_t tempoTick = 0;
  double tempoSeconds = 0.0;
  uint32_t usPerQuarter = tempo->second;
  for (const TickEvent& e : events) {
    for (auto next = std::next(tempo); next != tempos.end() && next->first <= e.mTick; tempo = next++) {
      tempoSeconds += static_cast<double>(next->first - tempoTick) * usPerQuarter / (1e6 * division);
      tempoTick = next->first;
      usPerQuarter = next->second;
    }
    const double seconds = tempoSeconds + static_cast<double>(e.mTick - tempoTick) * usPerQuarter / (1e6 * division);
    timed.push_back({seconds, e.mStatus, e.mData1, e.mData2});
  }
  return timed;
}

std::vector<TimedMidiEvent> ReadMidiFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error(path + ": cannot open the MIDI file");
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseMidiFile(bytes, path);
}

} // namespace Norvane::Tools
