#include "tools/host/MidiFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Norvane::Tools::ParseMidiFile;
using Bytes = std::vector<uint8_t>;

Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division & 0xFF)};
}

Bytes Track(const Bytes& events) {
  Bytes t{'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(events.size());
  t.insert(t.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)});
  t.insert(t.end(), events.begin(), events.end());
  return t;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kEnd{0x00, 0xFF, 0x2F, 0x00};

TEST(MidiFile, TwoTracksMergeInTimeWithTheTempoMap) {
  // 480 ticks per quarter; tempo 120 BPM, then 60 BPM from tick 960.
  const Bytes tempo = Concat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},              // 500000 us
                              {0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, kEnd}); // +960: 1000000 us
  // Note on at 0, running-status note on at 480, note off at 1440 (one quarter into 60 BPM).
  const Bytes notes = Concat({{0x00, 0x90, 60, 100}, {0x83, 0x60, 64, 90}, {0x87, 0x40, 0x80, 60, 0}, kEnd});
  const auto events = ParseMidiFile(Concat({Header(1, 2, 480), Track(tempo), Track(notes)}), "t.mid");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_DOUBLE_EQ(events[0].mSeconds, 0.0);
  EXPECT_EQ(events[1].mStatus, 0x90);
  EXPECT_EQ(events[1].mData1, 64);
  EXPECT_DOUBLE_EQ(events[1].mSeconds, 0.5);
  EXPECT_EQ(events[2].mStatus, 0x80);
  EXPECT_DOUBLE_EQ(events[2].mSeconds, 1.0 + 1.0);
}

TEST(MidiFile, MalformedFilesAreReportedNotRead) {
  const Bytes good = Concat({Header(0, 1, 96), Track(Concat({{0x00, 0x90, 60, 100}, kEnd}))});
  const struct {
    const char* mCase;
    Bytes mBytes;
    const char* mText;
  } cases[] = {
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0}, "not a MIDI file"},
      {"empty", {}, "not a MIDI file"},
      {"cut inside the track", Bytes(good.begin(), good.end() - 3), "truncated"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 10), "truncated"},
      {"no end of track", Concat({Header(0, 1, 96), Track({0x00, 0x90, 60, 100})}), "truncated"},
      {"running status first", Concat({Header(0, 1, 96), Track(Concat({{0x00, 60, 100}, kEnd}))}), "running status"},
      {"SMPTE", Concat({Header(0, 1, 0xE728), Track(kEnd)}), "SMPTE"},
      {"format 2", Concat({Header(2, 1, 96), Track(kEnd)}), "format 2"},
  };
  for (const auto& c : cases) {
    try {
      ParseMidiFile(c.mBytes, "bad.mid");
      ADD_FAILURE() << c.mCase << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mText), std::string::npos) << c.mCase << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.mid"), std::string::npos) << c.mCase;
    }
  }
}

} // namespace
