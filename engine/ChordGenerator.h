#pragma once

// The first module of every engine block: turns the block's incoming MIDI into the engine's
// event list. With chords on, every key sounds its note plus the chord's intervals above it;
// while recording, the keys played define the next chord. Its parameters are observed (the
// carrier's pitch-track voices play the same chord), so a recorded chord is written through
// SetParameter and reaches the observers like any other change.

#include "dsp/UnitModule.h"
#include "engine/FixedList.h"

#include <bitset>
#include <cstdint>
#include <span>
#include <string>

namespace Norvane::dsp {
struct EngineEventList;
}

namespace Norvane::engine {

class ChordGenerator : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 27;
  static constexpr uint32_t kMaxChordSize = 25;
  static constexpr uint32_t kKeys = 128;
  // "ChordKey1" + g switches interval g (0 to 24 semitones); "ChordKey1" is the key itself.
  enum Param : uint32_t { kChordOn = 0, kRecordMode = 1, kChordKey1 = 2 };
  using IntervalList = FixedList<uint8_t, kMaxChordSize>;

  explicit ChordGenerator(std::string name = "ChordGenerator");

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  // May write note-offs (releases) into the context's output list.
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input event list in, the engine's event list out; events past the list's room are dropped.
  bool Process(dsp::ProcessContext& context) override;

  void AddInterval(uint8_t interval);
  // The key's own note (0) always stays.
  void RemoveInterval(uint8_t interval);
  // Every interval of the chord is to be released; the chord itself stays.
  void ReleaseChord();
  // Note-offs for each held key plus each listed interval; notes that are held keys themselves
  // only when forced.
  void FlushReleases(dsp::EngineEventList* output, const IntervalList& intervals, bool force);

  std::span<const uint8_t> GetChord() const { return mChord.View(); }
  bool IsChordOn() const { return mChordOn; }
  bool IsRecording() const { return mRecording; }
  bool IsKeyDown(uint8_t note) const { return note < kKeys && mKeysDown.test(note); }

private:
  bool IsSwitchOn(uint32_t index) { return mParams[index].GetNormalized() >= 0.5f; }
  void AppendRelease(uint8_t interval);
  void EndRecording();

  bool mChordOn = false;
  bool mRecording = false;
  IntervalList mChord;
  IntervalList mReleases;
  std::bitset<kKeys> mKeysDown;
  std::bitset<kKeys> mRecorded;
};

} // namespace Norvane::engine
