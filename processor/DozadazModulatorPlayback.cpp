// Sample playback control of the modulator stage: which slot plays and when (keyboard and cycle
// modes, legato, the chord window, the killer's fade before a restart) and the per-block hand-over
// of loaded samples from the sample manager to the sampler.

#include "processor/DozadazModulator.h"

#include <algorithm>

namespace Norvane::Processor {

namespace {

uint32_t Trunc(float value) { return value > 0.f ? static_cast<uint32_t>(value) : 0u; }

} // namespace

uint32_t DozadazModulator::HeldKeyCount() const {
  uint32_t count = 0;
  for (uint8_t key : mHeldKeys)
    count += key;
  return count;
}

bool DozadazModulator::IsSlotPlayable(uint32_t slot) {
  const float sample = mSlotCache[slot];
  return sample < static_cast<float>(kSlots) && SamplerHolds(static_cast<uint32_t>(sample));
}

bool DozadazModulator::IsNoteInSampleOctave(uint8_t note) {
  const auto first = static_cast<uint8_t>(Trunc(OwnPlain(kKeyboardSampleOctave)) * 12u);
  const auto last = static_cast<uint8_t>(first + 11u);
  return first <= note && note <= last;
}

void DozadazModulator::OnNoteOn(uint8_t note) {
  const bool inOctave = IsNoteInSampleOctave(note);
  if (!inOctave)
    ++mHeldNotes;
  const uint32_t held = HeldKeyCount();
  const bool legato = OwnPlain(kLegato) >= 0.5f;

  if (Trunc(OwnPlain(kSamplerPlayMode)) == 0) {
    if (inOctave) {
      const uint32_t slot = note % 12u;
      const uint32_t sample = Trunc(OwnPlain(kSlotSample + slot));
      if (SamplerHolds(sample)) {
        SetOwnPlain(kCurrentSlot, static_cast<float>(slot));
        TriggerCurrentSlot();
      }
    } else if (!(legato && held != 1) && !(mHeldNotes > 1 && mSamplesSinceNote < mChordWindow)) {
      const uint32_t current = std::min(Trunc(OwnPlain(kCurrentSlot)), kSlots - 1);
      if (SamplerHolds(Trunc(OwnPlain(kSlotSample + current)))) {
        TriggerCurrentSlot();
      } else {
        for (uint32_t k = 0; k < kSlots; ++k)
          if (IsSlotPlayable(k)) {
            SetOwnPlain(kCurrentSlot, static_cast<float>(k));
            TriggerCurrentSlot();
            break;
          }
      }
    }
  } else {
    const bool chord = held > 1 && mSamplesSinceNote < mChordWindow;
    if ((!legato || held == 1) && !chord) {
      const uint32_t locked = Trunc(OwnPlain(kCycleLockedSample));
      if (locked >= kSlots) {
        SetOwnPlain(kCurrentSlot, OwnPlain(kCycleNextPlayingSlot));
        ComputeNextPlayingSlot(false);
      } else {
        for (uint32_t k = 0; k < kSlots; ++k)
          if (mSlotCache[k] == static_cast<float>(locked)) {
            SetOwnPlain(kCurrentSlot, static_cast<float>(k));
            break;
          }
      }
      TriggerCurrentSlot();
    }
  }
  mSamplesSinceNote = 0;
}

void DozadazModulator::OnNoteOff(uint8_t note) {
  if (!IsNoteInSampleOctave(note) && mHeldNotes > 0)
    --mHeldNotes;
  if (HeldKeyCount() != 0)
    return;
  mHeldNotes = 0;
  GetEnvelope().SetParameter(dsp::ADSR::kGateIn, 0.f);
  // A looping sample plays out.
  Sampler& sampler = GetSampler();
  const uint32_t playing = std::min(Trunc(sampler.GetParam(Sampler::kSelectedSlot).GetPlain()), kSlots - 1);
  sampler.SetParameterPlain(Sampler::kLoopOn + playing, 0.f);
}

void DozadazModulator::TriggerCurrentSlot() {
  const uint32_t slot = std::min(Trunc(OwnPlain(kCurrentSlot)), kSlots - 1);
  if (!IsSlotPlayable(slot))
    return;
  dsp::ADSR& adsr = GetEnvelope();
  // Only a sound that still plays is faded by the killer; the killer runs only while a sample
  // plays, so a fade requested otherwise would never report its end.
  const bool sounding =
      OwnNormalized(kIsPlayingSample) > 0.5f &&
      (adsr.GetParameter(dsp::ADSR::kGateIn) >= 0.5f || adsr.GetParameter(dsp::ADSR::kOutState) != 0.f) &&
      !GetSampler().IsEndReached();
  if (sounding)
    GetVoiceKiller().SetParameterPlain(engine::VoiceKiller::kState, 1.f);
  else
    StartSlot(slot);
}

bool DozadazModulator::StartSlot(uint32_t slot) {
  if (slot >= kSlots || !IsSlotPlayable(slot))
    return false;
  const uint32_t sample = static_cast<uint32_t>(mSlotCache[slot]);
  Sampler& sampler = GetSampler();
  sampler.SetParameterPlain(Sampler::kSelectedSlot, static_cast<float>(sample));
  sampler.OnReset(false);
  sampler.mFirstBlock = true;
  SetOwn(kIsPlayingSample, 1.f);
  dsp::ADSR& adsr = GetEnvelope();
  adsr.OnReset(false);
  adsr.mFirstBlock = true;
  adsr.SetParameter(dsp::ADSR::kGateIn, 0.f);
  adsr.SetParameter(dsp::ADSR::kGateIn, 1.f);
  // A fade left over from a stopped sound must not silence the new one.
  GetVoiceKiller().SetParameterPlain(engine::VoiceKiller::kState, 0.f);
  const float currentSample = mSlotCache[std::min(Trunc(OwnPlain(kCurrentSlot)), kSlots - 1)];
  if (currentSample < static_cast<float>(kSlots))
    sampler.SetParameterPlain(Sampler::kLoopOn + sample, OwnPlain(kLoopOn + static_cast<uint32_t>(currentSample)));
  return true;
}

void DozadazModulator::StopSample() {
  Sampler& sampler = GetSampler();
  sampler.OnReset(false);
  sampler.mFirstBlock = true;
  dsp::ADSR& adsr = GetEnvelope();
  adsr.OnReset(false);
  adsr.mFirstBlock = true;
  adsr.SetParameter(dsp::ADSR::kGateIn, 0.f);
  SetOwn(kIsPlayingSample, 0.f);
  SetOwn(kPlayheadPosition, 0.f);
}

void DozadazModulator::RefreshSlotSample(uint32_t slot) {
  const auto sample = static_cast<float>(Trunc(OwnPlain(kSlotSample + slot)));
  if (slot == Trunc(OwnPlain(kCurrentSlot)) && sample != mSlotCache[slot] && OwnNormalized(kIsPlayingSample) > 0.5f)
    StopSample();
  mSlotCache[slot] = sample;
}

void DozadazModulator::ComputeNextPlayingSlot(bool restart) {
  const uint32_t n = std::min(Trunc(OwnPlain(kCycleNextPlayingSlot)), kSlots - 1);
  // First playable slot of [from, to] walking up (step 1) or down (step -1); -1 when none.
  auto find = [this](int32_t from, int32_t to, int32_t step) -> int32_t {
    if ((step > 0 && from > to) || (step < 0 && from < to))
      return -1;
    for (int32_t k = from;; k += step) {
      if (IsSlotPlayable(static_cast<uint32_t>(k)))
        return k;
      if (k == to)
        return -1;
    }
  };
  const int32_t last = static_cast<int32_t>(kSlots) - 1;
  const auto ni = static_cast<int32_t>(n);

  switch (static_cast<int32_t>(Trunc(OwnPlain(kCycleDirection)))) {
  case kForward: {
    const int32_t start = restart || n == kSlots - 1 ? 0 : ni + 1;
    int32_t next = find(start, last, 1);
    if (next < 0)
      next = find(0, start - 1, 1);
    SetNextPlayingSlot(next < 0 ? 0u : static_cast<uint32_t>(next));
    break;
  }
  case kBackward: {
    const int32_t f = restart || n == 0 ? static_cast<int32_t>(kSlots) : ni;
    int32_t next = find(f - 1, 0, -1);
    if (next < 0 && f < static_cast<int32_t>(kSlots))
      next = find(last, f, -1);
    SetNextPlayingSlot(next < 0 ? 0u : static_cast<uint32_t>(next));
    break;
  }
  case kPingPong: {
    int32_t next = -1;
    if (mPingPongDirection == 0) {
      next = find(restart ? 0 : ni + 1, last, 1);
      if (next < 0) {
        if (!restart)
          next = find(ni - 1, 0, -1);
        mPingPongDirection = 1;
      }
    } else {
      if (!restart)
        next = find(ni - 1, 0, -1);
      if (next < 0) {
        const int32_t from = restart ? 1 : (n == kSlots - 1 ? last : ni + 1);
        next = find(from, last, 1);
        mPingPongDirection = 0;
      }
    }
    if (next >= 0) {
      SetNextPlayingSlot(static_cast<uint32_t>(next));
    } else {
      SetOwnPlain(kCurrentSlot, 0.f);
      mPingPongDirection = 0;
    }
    break;
  }
  case kRandom: {
    std::array<uint32_t, kSlots> playable{};
    uint32_t count = 0;
    for (uint32_t k = 0; k < kSlots; ++k)
      if (IsSlotPlayable(k))
        playable[count++] = k;
    if (count > 0)
      SetNextPlayingSlot(playable[mRandom.Next() % count]);
    break;
  }
  default:
    break;
  }
}

void DozadazModulator::PlaybackReset() {
  SetOwn(kIsPlayingSample, 0.f);
  SetOwn(kPlayheadPosition, 0.f);
  dsp::ADSR& adsr = GetEnvelope();
  adsr.OnReset(false);
  adsr.mFirstBlock = true;
  Sampler& sampler = GetSampler();
  sampler.OnReset(false);
  sampler.mFirstBlock = true;
  engine::VoiceKiller& killer = GetVoiceKiller();
  killer.OnReset(false);
  killer.mFirstBlock = true;
  ComputeNextPlayingSlot(true);
  mPingPongDirection = 0;
}

void DozadazModulator::EditorTrigger() {
  if (Trunc(OwnPlain(kSamplerPlayMode)) == 0) {
    const auto note =
        static_cast<uint8_t>(Trunc(OwnPlain(kKeyboardSampleOctave)) * 12u + Trunc(OwnPlain(kCurrentSlot)));
    OnNoteOn(note);
    OnNoteOff(note);
  } else {
    const uint32_t sample = Trunc(OwnPlain(kCycleNextSlotFromGUI));
    if (SamplerHolds(sample))
      SetNextPlayingSlot(sample);
  }
}

void DozadazModulator::ServiceSamples() {
  mSamples.RunCompletions();
  std::vector<uint32_t>& changed = mSamples.GetChangedSlots();
  mChangedCount = 0;
  for (uint32_t sample : changed) {
    if (mChangedCount == kSlots)
      break;
    mChangedSamples[mChangedCount++] = sample;
  }
  changed.clear();

  const float current = mSlotCache[std::min(Trunc(OwnPlain(kCurrentSlot)), kSlots - 1)];
  Sampler& sampler = GetSampler();
  for (uint32_t k = 0; k < mChangedCount; ++k) {
    const uint32_t sample = mChangedSamples[k];
    if (sample >= kSlots)
      continue;
    sampler.SetSlotSample(mSamples.GetSample(sample), sample);
    if (static_cast<float>(sample) == current)
      StopSample();
    SetOwnPlain(kLoaded + sample, SamplerHolds(sample) ? 1.f : 0.f);
  }

  mSamples.DispatchRequests();

  if (mChangedCount > 0)
    for (uint32_t k = 0; k < kSlots; ++k)
      RefreshSlotSample(k);
}

} // namespace Norvane::Processor
