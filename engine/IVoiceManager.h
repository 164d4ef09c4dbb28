#pragma once

// Gives notes to the carrier's keyboard voices: held keys and the sustain pedal, reuse of a
// key's voice, free voices in round-robin order, stealing, mono and legato play, and notes
// queued on voices that must fall silent first. The engine derives from it and implements the
// hooks through which it acts on the sound (start, release, kill, end, finished).
//
// Audio thread only. Every list is fixed-size: nothing here allocates.

#include "engine/FixedList.h"
#include "engine/NoteInfo.h"

#include <cstdint>
#include <span>

namespace Norvane::dsp {
struct EngineEvent;
}

namespace Norvane::engine {

class TuningClient;

struct Empty {};

// One voice's bookkeeping.
template <class Note>
struct VoiceInfoT {
  static constexpr uint64_t kNoStamp = ~uint64_t{0};
  static constexpr uint8_t kNoNote = 0xFF;

  Note mNote{};
  bool mActive = false;          // sounding, releasing or being killed
  uint64_t mStartStamp = kNoStamp; // block of the last (re)start; smaller is older
  bool mReleased = false;
  bool mKilled = false;          // being silenced by a fast kill
  uint8_t mLastNote = kNoNote;   // kept after the voice ends
};

// The part other modules read: the keys the player holds.
class IVoiceManagerBase {
public:
  static constexpr uint32_t kKeys = 128;

  virtual ~IVoiceManagerBase() = default;

  // Note-ons not yet matched by note-offs, one count per note number.
  const uint8_t* GetKeyDownCounts() const { return mKeyDown; }
  uint8_t GetKeyDownCount(uint32_t note) const { return note < kKeys ? mKeyDown[note] : 0; }
  bool IsAnyKeyDown() const;
  // Held keys in the order they were pressed, one entry per note number.
  std::span<const NoteInfo> GetHeldKeys() const { return mHeldKeys.View(); }
  uint32_t GetHeldKeyCount() const { return mHeldKeys.Size(); }
  // Part of the engine's voice reset.
  void ClearHeldKeys();

protected:
  FixedList<NoteInfo, kKeys> mHeldKeys;
  uint8_t mKeyDown[kKeys] = {};
};

template <uint32_t VoiceCount, class VoiceInfo, int Reserved>
class IVoiceManager : public IVoiceManagerBase, public Empty {
public:
  static constexpr uint32_t kVoices = VoiceCount;
  // The configuration this system uses: single-voice groups, last-note priority in mono, the
  // first free voice in round-robin order, a busy voice killed before it takes a new note, no
  // limit per note number, and note-offs that ignore the channel.
  static constexpr uint32_t kUnisonSize = 1;
  static constexpr bool kAnyChannel = true;
  // Added to a held voice's stamp so that it ranks after every released voice.
  static constexpr uint64_t kHeldStampOffset = uint64_t{1} << 51;

  struct StealCandidate {
    uint32_t mIndex = 0;
    uint64_t mStamp = VoiceInfo::kNoStamp;
  };
  struct PendingNote {
    NoteInfo mNote{};
    bool mPending = false;
  };

  // Voices are given notes in unison groups of `unisonSize` neighbours (0 counts as 1); only the
  // constructor sets it.
  explicit IVoiceManager(uint8_t unisonSize = kUnisonSize);
  ~IVoiceManager() override = default;

  virtual void KillVoice(uint32_t index);
  virtual StealCandidate FindVoiceToSteal();
  virtual uint32_t GetActiveVoiceCount() const { return mActive.Size(); }
  virtual uint32_t GetBusyVoiceCount() const { return mActive.Size(); }
  virtual uint32_t GetPendingVoiceCount() const;
  // Engine hooks.
  virtual void OnVoiceStart(uint32_t index, NoteInfo note, bool legato) = 0;
  virtual bool IsVoiceFinished(uint32_t index) = 0;
  virtual void OnVoiceRelease(uint32_t index) = 0;
  virtual TuningClient* GetTuningClient() { return nullptr; }
  virtual void OnVoiceKill(uint32_t index) = 0;
  virtual void OnVoiceEnd(uint32_t /*index*/) {}

  virtual void ResetVoices();
  virtual void NoteOn(NoteInfo note);
  virtual void NoteOnPoly(NoteInfo note);
  virtual void NoteOnMono(NoteInfo note);
  virtual void NoteOnSteal(NoteInfo note);
  virtual void NoteOff(NoteInfo note);
  virtual void NoteOffPoly(NoteInfo note);
  virtual void NoteOffMono(NoteInfo note);
  virtual void StartVoice(uint32_t index, NoteInfo note, bool legato);
  virtual void StartVoiceGroup(uint32_t index, NoteInfo note, bool legato);
  virtual void ReleaseVoice(uint32_t index);
  // Per block: ends finished voices and starts the notes queued on them.
  virtual void UpdateVoices();
  virtual void KillVoices(int count);

  // A note-on or note-off of the block's event list; other messages, and note numbers past
  // 127, are ignored.
  void HandleNoteEvent(const dsp::EngineEvent& event);
  void SetSustain(bool on);
  // Kills every voice of the index's group (`KillVoice`, in ascending order, never past the last
  // voice) and queues the note on each; the note starts when the voice has fallen silent.
  void QueueNoteOnGroup(uint32_t index, NoteInfo note);
  // 0 mono, 1 mono legato, 2 to 12 polyphonic with 2, 3, 4, 5, 6, 7, 8, 12, 16, 24 or 32 voices.
  void SetPolyphonyMode(int value);

  // The engine counts its blocks before handling each block's notes.
  void AdvanceBlockCounter() { ++mBlockCounter; }
  uint64_t GetBlockCounter() const { return mBlockCounter; }
  // Active voices, ascending.
  std::span<const uint32_t> GetActiveVoices() const { return mActive.View(); }
  const VoiceInfo& GetVoice(uint32_t index) const { return mVoices[index]; }
  const PendingNote& GetPendingNote(uint32_t index) const { return mPending[index]; }
  uint32_t GetVoiceCount() const { return mVoiceCount; }
  uint32_t GetRoundRobinOffset() const { return mRoundRobin; }
  uint32_t GetUnisonSize() const { return mUnisonSize; }
  bool IsMono() const { return mMono; }
  bool IsLegato() const { return mLegato; }
  bool IsSustainOn() const { return mSustain; }

private:
  bool IsFree(uint32_t index) const { return !mVoices[index].mActive; }
  bool PlaysNote(uint32_t index, NoteInfo note) const {
    return mVoices[index].mNote.mNote == note.mNote &&
           (kAnyChannel || mVoices[index].mNote.mChannel == note.mChannel);
  }
  void KillAndQueue(uint32_t index, NoteInfo note);

  VoiceInfo mVoices[VoiceCount];
  FixedList<uint32_t, VoiceCount> mActive;
  // 0 to voice count - 1, refilled on each polyphony change.
  FixedList<uint32_t, VoiceCount> mIndices;
  PendingNote mPending[VoiceCount];
  uint32_t mRoundRobin = 0;
  uint32_t mVoiceCount = VoiceCount;
  uint8_t mUnisonSize = 1;
  uint64_t mBlockCounter = 1;
  bool mMono = false;
  bool mLegato = false;
  bool mSustain = false;
};

using KeyboardVoiceManager = IVoiceManager<32, VoiceInfoT<NoteInfo>, 0>;
extern template class IVoiceManager<32, VoiceInfoT<NoteInfo>, 0>;

} // namespace Norvane::engine
