#include "processor/Lumicore.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace Norvane::Processor {

namespace {

// Work buffers: modulator M0-M2, the mono side-chain copy, carrier C0-C1, vocoder V0-V5, the
// output-level gains and the gain modulation.
constexpr uint32_t kWorkBuffers = 14;
enum WorkBuffer : uint32_t { kM0 = 0, kM1, kM2, kSideCopy, kC0, kC1, kV0, kOutputGain = kV0 + 6, kGainModulation };
static_assert(kGainModulation + 1 == kWorkBuffers);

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

bool Lumicore::UpdateEngineParameters(dsp::ProcessContext& /*context*/) {
  using P = EngineParam;
  auto changed = [this](uint32_t index) { return IsChanged(index); };
  if (changed(P::kPresetLoading) && IsPresetLoading())
    SetParameter(kCurrentSlotId, 0.f);
  if (changed(P::kPitchBend) || changed(P::kPitchBendRange)) {
    const float bend = EnginePlain(P::kPitchBend) * EnginePlain(P::kPitchBendRange);
    GetCarrier().SetPitchBendOffset(bend);
    SetGlobalBend(bend);
  }
  if (changed(P::kOutputSelection))
    mOutputSelection = std::clamp(static_cast<int32_t>(EnginePlain(P::kOutputSelection)), 0, 2);
  if (changed(P::kAttack)) {
    GetCarrier().GetVoices().SetParameterPlain(dsp::ADSR::kAttack, EnginePlain(P::kAttack));
    GetModulator().GetEnvelope().SetParameterPlain(dsp::ADSR::kAttack, EnginePlain(P::kAttack));
  }
  if (changed(P::kRelease)) {
    GetCarrier().GetVoices().SetParameterPlain(dsp::ADSR::kRelease, EnginePlain(P::kRelease));
    GetModulator().GetEnvelope().SetParameterPlain(dsp::ADSR::kRelease, EnginePlain(P::kRelease));
  }
  if (changed(P::kModWheel))
    SetSourceValue(-1, kModWheelSource, EngineNormalized(P::kModWheel));
  if (changed(P::kAftertouch))
    SetAftertouch(EnginePlain(P::kAftertouch));
  if (changed(P::kPolyphonyMode))
    SetPolyphonyMode(static_cast<int>(EnginePlain(P::kPolyphonyMode)));
  if (changed(P::kSustain))
    SetSustain(EngineNormalized(P::kSustain) > 0.5f);
  if (changed(P::kMasterVolume))
    mOutputLevel.SetTarget(DecibelsToGain(EnginePlain(P::kMasterVolume)));
  if (mFirstBlock) {
    mOutputLevel.Jump(DecibelsToGain(EnginePlain(P::kMasterVolume)));
    const std::span<float> levelModulation = GetModulations().GetDestinationBuffer(kOutputLevelDestination);
    mGainModulation.Jump(levelModulation.empty() ? 1.f : levelModulation[0]);
  }
  if (changed(P::kMpeEnabled))
    SetMPEEnabled(EngineNormalized(P::kMpeEnabled) > 0.5f);
  if (IsMPEEnabled()) {
    if (changed(P::kMpeGlobalBrightness))
      SetGlobalBrightness(EnginePlain(P::kMpeGlobalBrightness));
    for (uint32_t channel = 0; channel < EngineParam::kChannels; ++channel) {
      if (changed(P::kMpeAftertouch0 + channel))
        SetChannelPressure(channel, EnginePlain(P::kMpeAftertouch0 + channel));
      if (changed(P::kMpeBrightness0 + channel))
        SetChannelBrightness(channel, EnginePlain(P::kMpeBrightness0 + channel));
      if (changed(P::kMpePitchBend0 + channel))
        SetChannelBend(channel, EnginePlain(P::kMpePitchRange) * EnginePlain(P::kMpePitchBend0 + channel));
    }
  }
  return true;
}

bool Lumicore::ProcessAudio(dsp::ProcessContext& context) {
  if (EnginePlain(EngineParam::kPanic) > 0.f)
    return true;
  const uint32_t frames = context.mNbFrames;
  // Work buffers hold one prepared block; the adapter never hands more.
  if (frames > mBlockSize || context.mNbOutputs < 2 || !context.mOutputs)
    return false;

  // Chords first: the voice manager plays what the chord generator makes of the keys.
  mChordList.Clear();
  dsp::ProcessContext chords = context.WithChannels(nullptr, 0, nullptr, 0);
  chords.mMidiOut = &mChordList;
  dsp::RunChild(GetChordGenerator(), chords);
  RunVoices(context);

  // Modulator: the side-chain pair, a mono side-chain doubled, silence of our own when absent.
  float* m[3] = {Work(kM0), Work(kM1), Work(kM2)};
  const uint32_t nbAux = context.mAuxInputs ? context.mNbAuxInputs : 0;
  float* copy = Work(kSideCopy);
  float* first = nbAux >= 1 ? context.mAuxInputs[0] : nullptr;
  float* second = nbAux >= 2 ? context.mAuxInputs[1] : nullptr;
  if (!first && !second) {
    std::fill_n(copy, frames, 0.f);
    first = second = copy;
  } else if (!second) {
    std::copy_n(first, frames, copy);
    second = copy;
  } else if (!first) {
    std::copy_n(second, frames, copy);
    first = copy;
  }
  float* sideChain[2] = {first, second};
  dsp::ProcessContext modulator = context.WithChannels(sideChain, 2, m, 3);
  dsp::RunChild(GetModulator(), modulator);

  dsp::ProcessContext modulations = context.WithChannels(m, 2, nullptr, 0);
  dsp::RunChild(GetModulations(), modulations);

  float* c[2] = {Work(kC0), Work(kC1)};
  dsp::ProcessContext carrier = context.WithChannels(&m[2], 1, c, 2);
  dsp::RunChild(GetCarrier(), carrier);

  static constexpr uint32_t kVocoderDestinations[9] = {18, 19, 20, 21, 22, 23, 24, 25, 27};
  float* vocoderInputs[11] = {c[0], c[1]};
  for (uint32_t k = 0; k < 9; ++k)
    vocoderInputs[2 + k] = GetModulations().GetDestinationBuffer(kVocoderDestinations[k]).data();
  float* v[6] = {Work(kV0), Work(kV0 + 1), Work(kV0 + 2), Work(kV0 + 3), Work(kV0 + 4), Work(kV0 + 5)};
  dsp::ProcessContext vocoder = context.WithChannels(vocoderInputs, 11, v, 6);
  vocoder.mAuxInputs = m;
  vocoder.mNbAuxInputs = 2;
  vocoder.mReserved1 = 0;
  vocoder.mReserved2 = 0.f;
  dsp::RunChild(GetVocoder(), vocoder);

  if (!GetModulator().IsExternalInputOn() && !GetCarrier().AreVoicesRunning()) {
    std::fill_n(v[0], frames, 0.f);
    std::fill_n(v[1], frames, 0.f);
  }
  WriteOutput(context, v);
  ApplyOutputLevel(context);
  if (!context.mOffline && IsMeteringActive())
    UpdateDisplay(context);
  return true;
}

void Lumicore::RunVoices(dsp::ProcessContext& context) {
  AdvanceBlockCounter();
  for (uint32_t i = 0; i < mChordList.mCount; ++i)
    if (mChordList.mEvents[i].mKind == 1 || mChordList.mEvents[i].mKind == 2)
      HandleNoteEvent(mChordList.mEvents[i]);
  UpdateVoices();
  if (!IsMPEEnabled() && context.mMidiIn) {
    for (uint32_t i = 0; i < context.mMidiIn->mCount; ++i) {
      const dsp::EngineEvent& event = context.mMidiIn->mEvents[i];
      if ((event.mStatus & 0xF0) == 0xA0)
        HandlePolyAftertouch(event.mData1 & 0x7F, event.mStatus & 0x0F, event.mData2 & 0x7F);
    }
  }
  UpdateMPE(GetActiveVoices());
}

void Lumicore::WriteOutput(dsp::ProcessContext& context, float** v) {
  const uint32_t frames = context.mNbFrames;
  float* left = context.mOutputs[0];
  float* right = context.mOutputs[1];
  if (mOutputSelection == 2) {
    float* effectInputs[8] = {v[0], v[1]};
    for (uint32_t d = 0; d < 6; ++d)
      effectInputs[2 + d] = GetModulations().GetDestinationBuffer(2 + d).data();
    dsp::ProcessContext effects = context.WithChannels(effectInputs, 8, context.mOutputs, context.mNbOutputs);
    dsp::RunChild(GetEffects(), effects);
    return;
  }
  WriteDryPath(mOutputSelection, v, left, right, frames);
}

void Lumicore::WriteDryPath(int32_t selection, const float* const* v, float* left, float* right, uint32_t frames) {
  // The dry paths are brought to the vocoder's level; three single-precision products.
  const float* l = selection == 1 ? v[4] : v[2];
  const float* r = selection == 1 ? v[5] : v[3];
  const float g1 = selection == 1 ? 0.057048f : 0.1f;
  const float g2 = 0.35714f;
  const float g3 = selection == 1 ? 2.f : 15.85f;
  for (uint32_t i = 0; i < frames; ++i) {
    left[i] = l[i] * g1 * g2 * g3;
    right[i] = r[i] * g1 * g2 * g3;
  }
}

void Lumicore::ApplyOutputLevel(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  const float depth = GetModulations().GetTotalAmount(kOutputLevelDestination);
  if (depth != mGainModDepth) {
    mGainModDepth = depth;
    mGainModActive = depth != 0.f;
    mGainModOffset = std::clamp(1.f - depth, 0.f, 1.f);
  }
  float* gains = Work(kOutputGain);
  mOutputLevel.ProcessBlock(gains, frames);
  const std::span<float> modulation = GetModulations().GetDestinationBuffer(kOutputLevelDestination);
  if (mGainModActive && !modulation.empty()) {
    float* values = Work(kGainModulation);
    mGainModulation.SetTarget(modulation[0]);
    mGainModulation.ProcessBlock(values, frames);
    for (uint32_t i = 0; i < frames; ++i)
      gains[i] *= std::clamp(values[i] + mGainModOffset, 0.f, 1.f);
  }
  for (uint32_t ch = 0; ch < 2; ++ch) {
    float* out = context.mOutputs[ch];
    if (!out)
      continue;
    for (uint32_t i = 0; i < frames; ++i)
      out[i] *= gains[i];
  }
}

void Lumicore::UpdateDisplay(const dsp::ProcessContext& /*context*/) {
  if (mDisplayCounter % 4 == 0) {
    const std::span<float> lfo = GetModulations().GetSourceBuffer(kLfoSource);
    const float value = lfo.empty() ? 0.f : std::clamp(lfo[0], -1.f, 1.f);
    mDisplayBanks[mDisplayBank][mDisplayCounter / 4] = static_cast<uint8_t>((value + 1.f) * 127.5f);
  }
  if (mDisplayCounter == 31) {
    mDataPackets.Push({static_cast<int32_t>(kDisplayPacketId), 0, 8, mDisplayBanks[mDisplayBank].data()});
    mDisplayCounter = 0;
    mDisplayBank = (mDisplayBank + 1) % 3;
  } else {
    ++mDisplayCounter;
  }
}

void Lumicore::AllNotesOff() {
  GetModulator().Reset(true);
  GetModulations().Reset(true);
  GetChordGenerator().Reset(true);
  GetCarrier().Reset(true);
  GetVocoder().Reset(true);
  GetEffects().Reset(true);
}

bool Lumicore::SetParameterData(uint32_t id, const void* data, uint32_t* size) {
  if (id < kFirstSamplePathId || id >= kFirstSamplePathId + DozadazModulator::kSlots || !size)
    return false;
  // An oversized path is refused, and the host told the size it may send.
  if (*size > kMaxPathBytes) {
    *size = kMaxPathBytes;
    return false;
  }
  if (*size != 0 && !data)
    return false;
  const uint32_t slot = id - kFirstSamplePathId;
  std::copy_n(static_cast<const char*>(data), *size, mRequestedPaths[slot].data());
  mRequestedSizes[slot] = *size;
  // Hosts may count the terminator in the size.
  std::string_view path(mRequestedPaths[slot].data(), *size);
  path = path.substr(0, path.find('\0'));
  GetModulator().GetSampleManager().SetSamplePath(slot, path);
  return true;
}

ParameterData Lumicore::GetParameterData(uint32_t id) {
  if (id < kFirstSamplePathId || id >= kFirstSamplePathId + DozadazModulator::kSlots)
    return {};
  const std::string_view held = GetModulator().GetSampleManager().GetHeldPath(id - kFirstSamplePathId);
  return {held.size(), held.empty() ? nullptr : held.data()};
}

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
