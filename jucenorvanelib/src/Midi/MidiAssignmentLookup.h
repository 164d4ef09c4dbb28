#pragma once

#include "jucenorvanelib/src/Midi/MidiAssignmentTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Norvane::JuceNorvaneLib {

class MidiAssignmentConfig;

// The CC entries of the current and the current fallback configuration, copied by the thread that
// edits them into one of two flat tables and read from any thread (the processing path among
// them) without a lock or an allocation. A reader takes the published table and checks its
// sequence number afterwards; it reads again only when two publications overtook it.
class MidiAssignmentLookup {
public:
  // One CC entry packed into 64 bits.
  struct Entry {
    bool mPresent = false;
    int32_t mParamId = -1;
    uint8_t mMin = 0;
    uint8_t mMax = 127;
    int32_t mTakeoverMode = kTakeoverNone;
    bool mRelative = false;
    bool mIgnore = false;
    bool mOnlyIfChanged = false;

    static Entry Unpack(uint64_t bits);
    uint64_t Pack() const;
    MidiAssignmentInfo ToInfo() const;
  };

  struct Header {
    bool mCurrentNamed = false;
    bool mFallbackNamed = false;
    bool mFallbackReadOnly = false;
    bool mFallbackGeneric = false; // "Default" or "Generic 9 Knobs + 9 Faders"
  };

  struct View {
    Header mHeader;
    Entry mCurrent;
    Entry mFallback;
  };

  MidiAssignmentLookup();

  // Copies both working copies; safe against concurrent Read calls.
  void Publish(const MidiAssignmentConfig& current, const MidiAssignmentConfig& fallback);
  // The entries of one controller index (0..2079) and the header, consistent with one Publish.
  View Read(int index) const;

private:
  struct Table {
    std::atomic<uint32_t> mSequence{0};
    std::atomic<uint32_t> mHeader{0};
    std::array<std::atomic<uint64_t>, kNbAssignableControllers> mCurrent{};
    std::array<std::atomic<uint64_t>, kNbAssignableControllers> mFallback{};
  };

  std::array<Table, 2> mTables;
  std::atomic<int> mPublished{0};
  std::mutex mPublishMutex; // publishers only; readers never take it
};

} // namespace Norvane::JuceNorvaneLib
