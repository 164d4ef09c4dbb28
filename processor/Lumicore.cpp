#include "processor/Lumicore.h"

#include <algorithm>

namespace Norvane::Processor {

namespace {

// Work buffers: modulator M0-M2, the mono side-chain copy, carrier C0-C1, vocoder V0-V5, the
// output-level gains and the gain modulation.
constexpr uint32_t kWorkBuffers = 14;

} // namespace

Lumicore::Lumicore() : Lumicore(static_cast<const Platform::Mts::Binding*>(nullptr)) {}

Lumicore::Lumicore(const Platform::Mts::Binding& tuningLibrary) : Lumicore(&tuningLibrary) {}

Lumicore::Lumicore(const Platform::Mts::Binding* tuningLibrary)
    : engine::KeyboardVoiceManager(), engine::KeyboardMPEManager(),
      LumicoreFrame(MakeLumicoreEngineParameters(), details::EngineFacets{*this, *this, tuningLibrary}) {
  // Chord-generator writes reach the carrier's pitch-track voices.
  GetChordGenerator().AddObserver(GetCarrier());
  for (uint32_t slot = 0; slot < FXContainer::kSlotCount; ++slot) {
    const uint32_t first = kOffsets[kEffects] + FXContainer::kOffsets[slot];
    SetParameterPlain(first + kBitCrusherInGainId, kBitCrusherInGain);
    SetParameterPlain(first + kOverdriveInGainId, kOverdriveInGain);
  }
  AddLink(EngineParam::kMtsRetuningMode, kContinuousTuningId);
  GetCarrier().SetTuningClient(mTuningClient.get());
}

Lumicore::~Lumicore() { GetChordGenerator().RemoveObserver(GetCarrier()); }

void Lumicore::SetSampleRate(float sampleRate, uint32_t blockSize) {
  mOutputLevel.SetSampleRate(sampleRate, 1);
  mGainModulation.SetSampleRate(sampleRate, 1);
  mBlockSize = RoundUpToFour(blockSize);
  mWork.Resize(size_t{kWorkBuffers} * mBlockSize);
  engine::KeyboardMPEManager::SetSampleRate(sampleRate, blockSize);
}

void Lumicore::ResetVoices(bool /*markChanged*/) {
  ClearHeldKeys();
  engine::KeyboardVoiceManager::ResetVoices();
  ResetMPE();
}

// The block's signal flow and the effects of the engine-level parameters are not wired yet: a
// block leaves the outputs as the adapter zeroed them.
bool Lumicore::ProcessAudio(dsp::ProcessContext& /*context*/) { return true; }

bool Lumicore::UpdateEngineParameters(dsp::ProcessContext& /*context*/) { return true; }

bool Lumicore::HasResourceActivity() { return GetModulator().GetSampleManager().IsBusy(); }

void Lumicore::ServiceResources() { GetModulator().ServiceSamples(); }

bool Lumicore::IsKeyboardSampleNote(uint8_t note) {
  DozadazModulator& modulator = GetModulator();
  return !modulator.IsExternalInputOn() && static_cast<int32_t>(FindParam(kSamplerPlayModeId)->GetPlain()) == 0 &&
         modulator.IsNoteInSampleOctave(note);
}

void Lumicore::NoteOn(engine::NoteInfo note) {
  GetModulator().OnNoteOn(note.mNote);
  if (IsKeyboardSampleNote(note.mNote))
    return;
  if (IsMono())
    NoteOnMono(note);
  else
    NoteOnPoly(note);
}

void Lumicore::NoteOff(engine::NoteInfo note) {
  GetModulator().OnNoteOff(note.mNote);
  if (IsKeyboardSampleNote(note.mNote))
    return;
  if (IsMono())
    NoteOffMono(note);
  else
    NoteOffPoly(note);
}

void Lumicore::OnVoiceStart(uint32_t voice, engine::NoteInfo note, bool legato) {
  const uint32_t channel = note.mChannel & 0x0F;
  engine::MPEStartValues values;
  values.mGlobalBend = EnginePlain(EngineParam::kPitchBendRange) * EnginePlain(EngineParam::kPitchBend);
  values.mChannelBend = EnginePlain(EngineParam::kMpePitchRange) * EnginePlain(EngineParam::kMpePitchBend0 + channel);
  values.mGlobalPressure = EnginePlain(EngineParam::kAftertouch);
  values.mChannelPressure = EnginePlain(EngineParam::kMpeAftertouch0 + channel);
  values.mGlobalBrightness = EnginePlain(EngineParam::kMpeGlobalBrightness);
  values.mChannelBrightness = EnginePlain(EngineParam::kMpeBrightness0 + channel);
  StartVoiceMPE(channel, voice, legato, values);
  if (IsKeyboardSampleNote(note.mNote))
    return;

  Carrier& carrier = GetCarrier();
  const bool keyboardSampleMode = static_cast<int32_t>(FindParam(kSamplerPlayModeId)->GetPlain()) == 0;
  const uint64_t heldKeys = keyboardSampleMode ? GetModulator().GetHeldNoteCount() : GetHeldKeyCount();
  // A note played with no other key held starts on its own pitch, without a glide.
  if (heldKeys <= 1) {
    carrier.GetGlider().OnReset(false);
    carrier.GetGlider().mFirstBlock = true;
  }
  carrier.GetGlider().StartGlide(voice, static_cast<float>(note.mNote), GetTuningClient(), static_cast<int>(channel));
  carrier.SetVoicePitch(voice, GetPitchOffset(voice));

  SetSourceValue(static_cast<int32_t>(voice), kVelocitySource, static_cast<float>(note.mVelocity) / 127.f);
  SetSourceValue(static_cast<int32_t>(voice), kKeySource,
                 std::clamp(static_cast<float>(note.mNote) / 60.f - 1.f, -1.f, 1.f));
  if (legato)
    return;
  Oscillators& oscillators = carrier.GetVoice(voice);
  oscillators.Reset(false);
  // A retrigger: the envelope's gate must fall before it rises again.
  if (oscillators.GetParameter(Carrier::kGateId) == 1.f)
    oscillators.SetParameter(Carrier::kGateId, 0.f);
  oscillators.SetParameter(Carrier::kGateId, 1.f);
  GetModulations().VoiceStarted(static_cast<int32_t>(voice));
}

bool Lumicore::IsVoiceFinished(uint32_t voice) { return GetCarrier().IsVoiceFinished(voice); }

void Lumicore::OnVoiceRelease(uint32_t voice) {
  if (voice >= engine::KeyboardVoiceManager::kVoices || IsKeyboardSampleNote(GetVoice(voice).mNote.mNote))
    return;
  GetModulations().VoiceReleased(static_cast<int32_t>(voice));
  GetCarrier().GetVoice(voice).SetParameter(Carrier::kGateId, 0.f);
  if (GetModulator().GetHeldNoteCount() == 0)
    SetSourceValue(-1, kAftertouchSource, 0.f);
}

void Lumicore::OnVoiceKill(uint32_t voice) {
  GetCarrier().GetKiller(voice).SetParameterPlain(engine::VoiceKiller::kState, 1.f);
}

void Lumicore::OnVoiceEnd(uint32_t voice) {
  if (IsMPEEnabled() && voice < engine::KeyboardVoiceManager::kVoices)
    RemoveVoiceFromChannel(voice, GetVoice(voice).mNote.mChannel);
}

void Lumicore::SetPressureGlobal(bool global) { GetModulations().SetSourceGlobal(kAftertouchSource, global); }

void Lumicore::GetVoicesOfNote(uint8_t note, uint8_t /*channel*/, engine::FixedList<uint32_t, 32>& voices) {
  const int32_t reference = GetModulations().GetReferenceVoice();
  // The reference may be a pitch-track voice, which plays no key.
  if (reference < 0 || reference >= static_cast<int32_t>(engine::KeyboardVoiceManager::kVoices))
    return;
  if (GetVoice(static_cast<uint32_t>(reference)).mNote.mNote == note)
    voices.PushBack(static_cast<uint32_t>(reference));
}

void Lumicore::SetVoicePressure(uint32_t voice, float value) {
  SetSourceValue(static_cast<int32_t>(voice), kAftertouchSource, value);
}

void Lumicore::SetGlobalPressure(float value) { SetSourceValue(-1, kAftertouchSource, value); }

void Lumicore::SetVoiceBrightness(uint32_t voice, float value) {
  SetSourceValue(static_cast<int32_t>(voice), kBrightnessSource, value);
}

void Lumicore::SetSourceValue(int32_t voice, uint32_t source, float value) {
  ModulationsManager& modulations = GetModulations();
  const std::span<float> buffer = voice < 0 ? modulations.GetSourceBuffer(source)
                                            : modulations.GetVoiceSourceBuffer(static_cast<uint32_t>(voice), source);
  // Before Prepare the matrix has no buffers yet.
  if (!buffer.empty())
    buffer[0] = value;
  modulations.SetSourceChanged(source);
}

} // namespace Norvane::Processor
