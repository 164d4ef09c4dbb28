#include "engine/ChordGenerator.h"

#include "dsp/ProcessContext.h"

#include <algorithm>

namespace Norvane::engine {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;

void Write(dsp::EngineEventList* output, uint8_t status, uint8_t note, uint8_t velocity) {
  if (output == nullptr)
    return;
  dsp::EngineEvent event;
  event.mKind = 1;
  event.mStatus = status;
  event.mData1 = note;
  event.mData2 = velocity;
  output->Push(event);
}

void Copy(dsp::EngineEventList* output, const dsp::EngineEvent& event) {
  if (output != nullptr)
    output->Push(event);
}

} // namespace

ChordGenerator::ChordGenerator(std::string name) : dsp::UnitModule(std::move(name), 0, 0, kParamCount) {
  AddParameter(dsp::ModuleParam("ChordOn", 2, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("RecordMode", 2, 0.f, 1.f));
  for (uint32_t g = 0; g < kMaxChordSize; ++g)
    AddParameter(dsp::ModuleParam("ChordKey" + std::to_string(g + 1), 2, 0.f, 1.f));
  mChord.PushBack(0);
}

void ChordGenerator::AddInterval(uint8_t interval) {
  if (interval >= kMaxChordSize || mChord.Contains(interval))
    return;
  mChord.InsertSorted(interval);
}

void ChordGenerator::RemoveInterval(uint8_t interval) {
  if (interval == 0 || !mChord.Remove(interval))
    return;
  AppendRelease(interval);
}

void ChordGenerator::ReleaseChord() {
  for (uint8_t interval : mChord)
    AppendRelease(interval);
}

void ChordGenerator::AppendRelease(uint8_t interval) {
  // One entry per interval: a second would only repeat the same note-offs.
  if (!mReleases.Contains(interval))
    mReleases.PushBack(interval);
}

void ChordGenerator::FlushReleases(dsp::EngineEventList* output, const IntervalList& intervals, bool force) {
  if (intervals.Empty() || mKeysDown.none())
    return;
  for (uint32_t key = 0; key < kKeys; ++key) {
    if (!mKeysDown.test(key))
      continue;
    for (uint8_t interval : intervals) {
      const uint32_t note = key + interval;
      if (note < kKeys && (force || !mKeysDown.test(note)))
        Write(output, kNoteOff, static_cast<uint8_t>(note), 0);
    }
  }
}

bool ChordGenerator::UpdateParameters(dsp::ProcessContext& context) {
  dsp::EngineEventList* output = context.mMidiOut;
  // First block after a prepare, a reset or an all-notes-off: everything a chord added goes.
  if (mFirstBlock) {
    ReleaseChord();
    FlushReleases(output, mReleases, true);
    mReleases.Clear();
  }

  const bool chordOnChanged = IsChanged(kChordOn);
  bool switchedOn = false;
  if (chordOnChanged) {
    const bool on = IsSwitchOn(kChordOn);
    if (!on && mChordOn)
      ReleaseChord();
    switchedOn = on;
    mChordOn = on;
  }

  if ((chordOnChanged || mChordOn) && !IsSwitchOn(kRecordMode)) {
    for (uint32_t g = 0; g < kMaxChordSize; ++g) {
      if (!switchedOn && !IsChanged(kChordKey1 + g))
        continue;
      if (IsSwitchOn(kChordKey1 + g))
        AddInterval(static_cast<uint8_t>(g));
      else
        RemoveInterval(static_cast<uint8_t>(g));
    }
  }

  if (IsChanged(kRecordMode) && mRecording && !IsSwitchOn(kRecordMode))
    EndRecording();
  mRecording = IsSwitchOn(kRecordMode);
  return true;
}

void ChordGenerator::EndRecording() {
  uint32_t root = kKeys;
  uint32_t second = kKeys;
  for (uint32_t key = 0; key < kKeys && second == kKeys; ++key) {
    if (!mRecorded.test(key))
      continue;
    if (root == kKeys)
      root = key;
    else
      second = key;
  }
  if (second != kKeys && second - root < kMaxChordSize) {
    // Through SetParameter, so that observers (the pitch-track chord) follow the new chord.
    for (uint32_t g = 1; g < kMaxChordSize; ++g)
      SetParameter(kChordKey1 + g, 0.f);
    ReleaseChord();
    mChord.Clear();
    mChord.PushBack(0);
    for (uint32_t key = root; key < kKeys && key - root < kMaxChordSize; ++key) {
      if (!mRecorded.test(key))
        continue;
      SetParameter(kChordKey1 + (key - root), 1.f);
      AddInterval(static_cast<uint8_t>(key - root));
    }
  }
  // The recorded keys were passed through as single notes, and their note-offs did not clear
  // them: none of them may count as a held chord key any more.
  mKeysDown &= ~mRecorded;
  mRecorded.reset();
}

bool ChordGenerator::Process(dsp::ProcessContext& context) {
  dsp::EngineEventList* output = context.mMidiOut;
  FlushReleases(output, mReleases, false);
  mReleases.Clear();
  const dsp::EngineEventList* input = context.mMidiIn;
  if (input == nullptr)
    return true;

  const uint32_t count = std::min(input->mCount, dsp::EngineEventList::kCapacity);
  for (uint32_t i = 0; i < count; ++i) {
    const dsp::EngineEvent& event = input->mEvents[i];
    const uint8_t type = event.mStatus & 0xF0;
    const bool isNote = (event.mKind == 1 || event.mKind == 2) && (type == kNoteOff || type == kNoteOn);
    if (!isNote) {
      Copy(output, event);
      continue;
    }
    // No MIDI source sends a note number past 127; it would index past the key sets.
    if (event.mData1 >= kKeys)
      continue;
    const uint8_t note = event.mData1;
    const uint8_t velocity = event.mData2;
    const bool noteOn = type == kNoteOn && velocity > 0;

    if (mRecording) {
      if (noteOn) {
        // The first recorded key silences whatever chords still sound.
        if (mRecorded.none()) {
          ReleaseChord();
          FlushReleases(output, mReleases, true);
          mReleases.Clear();
        }
        mKeysDown.set(note);
        mRecorded.set(note);
      }
      Copy(output, event);
      continue;
    }

    if (noteOn)
      mKeysDown.set(note);
    else
      mKeysDown.reset(note);
    if (!mChordOn) {
      Copy(output, event);
      continue;
    }
    const uint8_t status = static_cast<uint8_t>((noteOn ? kNoteOn : kNoteOff) | (event.mStatus & 0x0F));
    for (uint8_t interval : mChord) {
      if (note + interval < static_cast<int>(kKeys))
        Write(output, status, static_cast<uint8_t>(note + interval), velocity);
    }
  }
  return true;
}

} // namespace Norvane::engine

