#include "engine/IVoiceManager.h"

#include "dsp/ProcessContext.h"
#include "engine/TuningClient.h"

#include <algorithm>

namespace Norvane::engine {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;

// Voices per "PolyphonyMode" value 2 to 12.
constexpr uint32_t kPolyphonyVoices[] = {2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32};

} // namespace

bool IVoiceManagerBase::IsAnyKeyDown() const {
  return std::any_of(std::begin(mKeyDown), std::end(mKeyDown), [](uint8_t count) { return count != 0; });
}

void IVoiceManagerBase::ClearHeldKeys() {
  mHeldKeys.Clear();
  std::fill(std::begin(mKeyDown), std::end(mKeyDown), uint8_t{0});
}

template <uint32_t N, class V, int R>
IVoiceManager<N, V, R>::IVoiceManager(uint8_t unisonSize) : mUnisonSize(std::max<uint8_t>(unisonSize, 1)) {
  for (uint32_t i = 0; i < N; ++i)
    mIndices.PushBack(i);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::KillVoice(uint32_t index) {
  if (index >= N)
    return;
  OnVoiceKill(index);
  mVoices[index].mKilled = true;
}

template <uint32_t N, class V, int R>
typename IVoiceManager<N, V, R>::StealCandidate IVoiceManager<N, V, R>::FindVoiceToSteal() {
  StealCandidate released;
  StealCandidate held;
  bool hasReleased = false;
  bool hasHeld = false;
  for (uint32_t i = 0; i < mVoiceCount; ++i) {
    const V& voice = mVoices[i];
    if (!voice.mActive || voice.mKilled || mPending[i].mPending)
      continue;
    StealCandidate& best = voice.mReleased ? released : held;
    bool& has = voice.mReleased ? hasReleased : hasHeld;
    // Strictly older only: on a tie the lower index stays.
    if (!has || voice.mStartStamp < best.mStamp) {
      best = {i, voice.mStartStamp};
      has = true;
    }
  }
  if (hasReleased)
    return released;
  if (hasHeld)
    return {held.mIndex, held.mStamp + kHeldStampOffset};
  return {};
}

template <uint32_t N, class V, int R>
uint32_t IVoiceManager<N, V, R>::GetPendingVoiceCount() const {
  return static_cast<uint32_t>(
      std::count_if(std::begin(mPending), std::end(mPending), [](const PendingNote& p) { return p.mPending; }));
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::ResetVoices() {
  mRoundRobin = 0;
  mActive.Clear();
  for (uint32_t i = 0; i < N; ++i) {
    mVoices[i] = V{};
    mPending[i].mPending = false;
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOn(NoteInfo note) {
  if (mMono)
    NoteOnMono(note);
  else
    NoteOnPoly(note);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOff(NoteInfo note) {
  if (mMono)
    NoteOffMono(note);
  else
    NoteOffPoly(note);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOnPoly(NoteInfo note) {
  // The key's own voice, still sounding: killed and restarted on the new note.
  for (uint32_t g = 0; g < mVoiceCount; g += mUnisonSize) {
    if (mVoices[g].mActive && PlaysNote(g, note) && !mVoices[g].mKilled) {
      QueueNoteOnGroup(g, note);
      return;
    }
  }
  uint32_t chosen = N;
  // The voice that played this key last, if free; the round robin does not advance for it.
  for (uint32_t g : mIndices) {
    if (g % mUnisonSize == 0 && IsFree(g) && mVoices[g].mLastNote == note.mNote) {
      chosen = g;
      --mRoundRobin;
      break;
    }
  }
  for (uint32_t i = 0; chosen == N && i < mVoiceCount; ++i) {
    uint32_t g = (mRoundRobin + i) % mVoiceCount;
    g -= g % mUnisonSize;
    if (IsFree(g))
      chosen = g;
  }
  if (chosen == N) {
    NoteOnSteal(note);
    return;
  }
  if (chosen + mUnisonSize - 1 < N)
    StartVoiceGroup(chosen, note, false);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOnSteal(NoteInfo note) {
  uint32_t index = FindVoiceToSteal().mIndex;
  if (index + mUnisonSize - 1 >= N)
    index = 0;
  QueueNoteOnGroup(index, note);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOnMono(NoteInfo note) {
  const V& voice = mVoices[0];
  if (!voice.mActive) {
    StartVoiceGroup(0, note, false);
  } else if (voice.mReleased) {
    for (uint32_t i = 0; i < mUnisonSize && i < N; ++i) {
      if (IsVoiceFinished(i)) {
        StartVoice(i, note, false);
        ++mRoundRobin;
      } else {
        KillAndQueue(i, note);
      }
    }
  } else if (mLegato) {
    StartVoiceGroup(0, note, true);
  } else {
    QueueNoteOnGroup(0, note);
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOffPoly(NoteInfo note) {
  for (uint32_t g = 0; g < N; g += mUnisonSize) {
    const V& voice = mVoices[g];
    if (PlaysNote(g, note) && voice.mActive && !voice.mReleased && !voice.mKilled) {
      for (uint32_t i = g; i < g + mUnisonSize && i < N; ++i) {
        mVoices[i].mNote.mVelocity = note.mVelocity;
        ReleaseVoice(i);
      }
      return;
    }
  }
  // No sounding voice: the key's note may still wait on a dying voice.
  for (PendingNote& pending : mPending) {
    if (pending.mPending && pending.mNote.mNote == note.mNote &&
        (kAnyChannel || pending.mNote.mChannel == note.mChannel)) {
      pending.mPending = false;
      return;
    }
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::NoteOffMono(NoteInfo note) {
  const V& voice = mVoices[0];
  if (!PlaysNote(0, note) || !voice.mActive || voice.mReleased)
    return;
  if (IsAnyKeyDown() && !mHeldKeys.Empty()) {
    // Back to the last key still held.
    const NoteInfo entry = mHeldKeys.Back();
    mVoices[0].mNote = entry;
    for (uint32_t i = 0; i < mUnisonSize && i < N; ++i) {
      if (mLegato)
        OnVoiceStart(i, entry, true);
      else
        QueueNoteOnGroup(i, entry);
    }
    return;
  }
  for (uint32_t i = 0; i < mUnisonSize && i < N; ++i) {
    mVoices[i].mNote.mVelocity = note.mVelocity;
    ReleaseVoice(i);
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::StartVoice(uint32_t index, NoteInfo note, bool legato) {
  if (index >= N)
    return;
  V& voice = mVoices[index];
  voice.mNote = note;
  voice.mActive = true;
  voice.mStartStamp = mBlockCounter;
  voice.mReleased = false;
  voice.mKilled = false;
  voice.mLastNote = note.mNote;
  mPending[index].mPending = false;
  if (!legato)
    mActive.InsertSorted(index);
  OnVoiceStart(index, note, legato);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::StartVoiceGroup(uint32_t index, NoteInfo note, bool legato) {
  const uint32_t group = index - index % mUnisonSize;
  for (uint32_t i = group; i < group + mUnisonSize && i < N; ++i) {
    StartVoice(i, note, legato);
    ++mRoundRobin;
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::ReleaseVoice(uint32_t index) {
  if (index >= N)
    return;
  OnVoiceRelease(index);
  mVoices[index].mReleased = true;
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::KillAndQueue(uint32_t index, NoteInfo note) {
  if (index >= N)
    return;
  KillVoice(index);
  mVoices[index].mKilled = true;
  mPending[index] = {note, true};
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::QueueNoteOnGroup(uint32_t index, NoteInfo note) {
  // A group reaching past the last voice stops there.
  const uint32_t group = index - index % mUnisonSize;
  for (uint32_t i = group; i < group + mUnisonSize && i < N; ++i)
    KillAndQueue(i, note);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::UpdateVoices() {
  uint32_t i = 0;
  while (i < mActive.Size()) {
    const uint32_t v = mActive[i];
    if (!IsVoiceFinished(v)) {
      ++i;
      continue;
    }
    mVoices[v].mActive = false;
    mVoices[v].mKilled = false;
    OnVoiceEnd(v);
    PendingNote& pending = mPending[v];
    if (!pending.mPending) {
      mActive.EraseAt(i);
      continue;
    }
    const NoteInfo note = pending.mNote;
    if (mKeyDown[note.mNote] != 0) {
      StartVoice(v, note, false);
      ++i;
      continue;
    }
    if (!mMono || IsAnyKeyDown()) {
      pending.mPending = false;
      mActive.EraseAt(i);
      continue;
    }
    // A short tap on a mono voice still sounds: start and release at once, then look at the
    // voice again.
    StartVoice(v, note, false);
    ReleaseVoice(v);
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::KillVoices(int count) {
  for (int k = 0; k < count; ++k) {
    const StealCandidate candidate = FindVoiceToSteal();
    // Nothing left to take: every voice is free, killed or waiting.
    if (candidate.mStamp == V::kNoStamp)
      return;
    KillVoice(candidate.mIndex);
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::HandleNoteEvent(const dsp::EngineEvent& event) {
  const uint8_t type = event.mStatus & 0xF0;
  if (type != kNoteOff && type != kNoteOn)
    return;
  // No MIDI source sends a note number past 127; it would index past the key tables.
  if (event.mData1 >= kKeys)
    return;
  const NoteInfo note{event.mData1, event.mData2, static_cast<uint8_t>(event.mStatus & 0x0F), 0};
  uint8_t& keyDown = mKeyDown[note.mNote];
  if (type == kNoteOn && note.mVelocity > 0) {
    if (IsNoteFiltered(GetTuningClient(), note.mNote, note.mChannel))
      return;
    bool held = false;
    for (const NoteInfo& entry : mHeldKeys)
      held = held || entry.mNote == note.mNote;
    if (!held)
      mHeldKeys.PushBack(note);
    // Saturates rather than wrapping back to "no key down".
    if ((!mMono || keyDown == 0) && keyDown < 0xFF)
      ++keyDown;
    NoteOn(note);
    return;
  }
  if (keyDown != 0)
    --keyDown;
  if (mSustain)
    return;
  for (uint32_t i = 0; i < mHeldKeys.Size(); ++i) {
    if (mHeldKeys[i].mNote == note.mNote) {
      mHeldKeys.EraseAt(i);
      break;
    }
  }
  NoteOff(note);
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::SetSustain(bool on) {
  const bool wasOn = mSustain;
  mSustain = on;
  if (on || !wasOn)
    return;
  uint32_t i = 0;
  while (i < mHeldKeys.Size()) {
    const NoteInfo entry = mHeldKeys[i];
    uint32_t sounding = 0;
    bool queued = false;
    for (uint32_t v : mActive) {
      if (mVoices[v].mNote.mNote == entry.mNote && !mVoices[v].mReleased)
        ++sounding;
      queued = queued || (mPending[v].mPending && mPending[v].mNote.mNote == entry.mNote);
    }
    // A key still down keeps one voice.
    if (mKeyDown[entry.mNote] != 0 && sounding > 0 && !queued)
      --sounding;
    for (uint32_t k = 0; k < sounding; ++k)
      NoteOff({entry.mNote, 0, entry.mChannel, 0});
    if (mKeyDown[entry.mNote] == 0)
      mHeldKeys.EraseAt(i);
    else
      ++i;
  }
}

template <uint32_t N, class V, int R>
void IVoiceManager<N, V, R>::SetPolyphonyMode(int value) {
  value = std::clamp(value, 0, 12);
  if (value <= 1) {
    if (!mMono) {
      for (uint32_t v : mActive)
        KillVoice(v);
      for (PendingNote& pending : mPending)
        pending.mPending = false;
    }
    mMono = true;
    mLegato = value == 1;
    return;
  }
  if (mMono) {
    // Only the mono voice's unison partners: every other voice was killed on entering mono.
    for (uint32_t i = 1; i < mUnisonSize && i < N; ++i)
      KillVoice(i);
    mMono = false;
  }
  const uint32_t count = std::min(kPolyphonyVoices[value - 2], N);
  mIndices.Clear();
  for (uint32_t i = 0; i < count; ++i)
    mIndices.PushBack(i);
  if (count >= mVoiceCount) {
    mVoiceCount = count;
    return;
  }
  mVoiceCount = count;
  for (uint32_t v : mActive)
    if (v >= count)
      KillVoice(v);
}

template class IVoiceManager<32, VoiceInfoT<NoteInfo>, 0>;

} // namespace Norvane::engine
