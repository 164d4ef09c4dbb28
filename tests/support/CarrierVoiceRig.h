#pragma once

// Plays the carrier as the engine's voice hooks will: a keyboard voice manager whose hooks
// start the glide, set the voice's pitch, write velocity and key into the matrix, gate the
// envelope and tell the modulations manager; then, per block, the voice manager's update, the
// modulations manager (silent modulator) and the carrier with a tracked pitch on its input.
// Header-only; the objects are large, so hold the rig on the heap.

#include "dsp/ProcessContext.h"
#include "engine/IVoiceManager.h"
#include "engine/TuningClient.h"
#include "processor/Carrier.h"
#include "processor/ModulationsManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Norvane::Test {

class CarrierVoiceRig : public engine::KeyboardVoiceManager {
public:
  static constexpr uint32_t kMaxBlock = 512;

  explicit CarrierVoiceRig(float sampleRate = 48000.f, uint32_t blockSize = 48)
      : mSampleRate(sampleRate), mBlockSize(std::min(blockSize, kMaxBlock)) {
    mCarrier.SetTuningClient(mTuning);
    Prepare();
  }

  void Prepare() {
    mModulations.Prepare(mSampleRate, mBlockSize);
    mCarrier.Prepare(mSampleRate, mBlockSize);
    ClearHeldKeys();
    ResetVoices();
  }

  // The engine's voice hooks.
  void OnVoiceStart(uint32_t voice, engine::NoteInfo note, bool legato) override {
    if (GetHeldKeyCount() <= 1) {
      mCarrier.GetGlider().OnReset(false);
      mCarrier.GetGlider().mFirstBlock = true;
    }
    mCarrier.GetGlider().StartGlide(voice, note.mNote, mTuning, note.mChannel);
    mCarrier.SetVoicePitch(voice, mPitchOffsets[voice]);
    mModulations.GetVoiceSourceBuffer(voice, 3)[0] = note.mVelocity * 0.007874016f;
    mModulations.GetVoiceSourceBuffer(voice, 4)[0] = std::clamp(note.mNote * 0.016666668f - 1.f, -1.f, 1.f);
    mModulations.SetSourceChanged(3);
    mModulations.SetSourceChanged(4);
    if (legato)
      return;
    Processor::Oscillators& module = mCarrier.GetVoice(voice);
    module.Reset(false);
    if (module.GetParameter(Processor::Carrier::kGateId) >= 1.f)
      module.SetParameter(Processor::Carrier::kGateId, 0.f);
    module.SetParameter(Processor::Carrier::kGateId, 1.f);
    mModulations.VoiceStarted(static_cast<int32_t>(voice));
  }
  void OnVoiceRelease(uint32_t voice) override {
    mModulations.VoiceReleased(static_cast<int32_t>(voice));
    mCarrier.GetVoice(voice).SetParameter(Processor::Carrier::kGateId, 0.f);
  }
  void OnVoiceKill(uint32_t voice) override { mCarrier.GetKiller(voice).SetParameterPlain(0, 1.f); }
  bool IsVoiceFinished(uint32_t voice) override { return mCarrier.IsVoiceFinished(voice); }
  engine::TuningClient* GetTuningClient() override { return mTuning; }

  void SetTuning(engine::TuningClient* client) {
    mTuning = client;
    mCarrier.SetTuningClient(client);
  }

  static dsp::EngineEvent NoteEvent(uint8_t status, uint8_t note, uint8_t velocity) {
    dsp::EngineEvent event;
    event.mKind = 1;
    event.mStatus = status;
    event.mData1 = note;
    event.mData2 = velocity;
    return event;
  }
  void Press(uint8_t note, uint8_t velocity = 100, uint8_t channel = 0) {
    mEvents.Push(NoteEvent(static_cast<uint8_t>(0x90 | channel), note, velocity));
  }
  void Lift(uint8_t note, uint8_t channel = 0) { mEvents.Push(NoteEvent(static_cast<uint8_t>(0x80 | channel), note, 64)); }

  // One engine block: notes, voice update, modulations, carrier.
  void Block() {
    AdvanceBlockCounter();
    for (uint32_t i = 0; i < mEvents.mCount; ++i)
      HandleNoteEvent(mEvents.mEvents[i]);
    mEvents.Clear();
    UpdateVoices();
    RunModulations();
    RunCarrier();
  }
  void Blocks(uint32_t count) {
    for (uint32_t b = 0; b < count; ++b)
      Block();
  }

  void RunModulations() {
    float* inputs[2] = {mSilence, mSilence};
    dsp::ProcessContext context = Context();
    context.mInputs = inputs;
    context.mNbInputs = 2;
    dsp::RunChild(mModulations, context);
  }
  void RunCarrier() {
    std::fill_n(mPitch, mBlockSize, mTrackedPitch);
    float* inputs[1] = {mPitch};
    float* outputs[2] = {mOut[0], mOut[1]};
    dsp::ProcessContext context = Context();
    context.mInputs = inputs;
    context.mNbInputs = 1;
    context.mOutputs = outputs;
    context.mNbOutputs = 2;
    dsp::RunChild(mCarrier, context);
  }

  // `blocks` of output (left or right) appended block after block.
  std::vector<float> Record(uint32_t blocks, uint32_t channel = 0) {
    std::vector<float> signal;
    signal.reserve(size_t{blocks} * mBlockSize);
    for (uint32_t b = 0; b < blocks; ++b) {
      Block();
      signal.insert(signal.end(), mOut[channel], mOut[channel] + mBlockSize);
    }
    return signal;
  }
  uint32_t BlocksPerSecond() const { return static_cast<uint32_t>(std::lround(mSampleRate / mBlockSize)); }

  float VoiceFrequency(uint32_t voice) { return mCarrier.GetVoice(voice).FindParam(Processor::Carrier::kFrequencyId)->GetPlain(); }
  bool IsGateOn(uint32_t voice) { return mCarrier.GetVoice(voice).GetParameter(Processor::Carrier::kGateId) >= 0.5f; }
  float Source(uint32_t voice, uint32_t source) { return mModulations.GetVoiceSourceBuffer(voice, source)[0]; }
  bool IsSounding(uint32_t voice) {
    for (int32_t v : mModulations.GetSoundingVoices())
      if (v == static_cast<int32_t>(voice))
        return true;
    return false;
  }

  dsp::ProcessContext Context() const {
    dsp::ProcessContext context;
    context.mNbFrames = mBlockSize;
    context.mTempo = 120.f;
    return context;
  }

  float mSampleRate;
  uint32_t mBlockSize;
  float mPitchOffsets[32] = {};
  engine::TuningClient* mTuning = nullptr;
  Processor::ModulationsManager mModulations;
  Processor::Carrier mCarrier{mModulations, *this, mPitchOffsets};
  dsp::EngineEventList mEvents;
  float mTrackedPitch = 0.f;
  float mPitch[kMaxBlock] = {};
  float mSilence[kMaxBlock] = {};
  float mOut[2][kMaxBlock] = {};
};

// The frequency of a periodic signal from its rising zero crossings (linear interpolation
// between samples); 0 with fewer than two crossings.
inline double MeasureFrequency(const std::vector<float>& signal, double sampleRate) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < signal.size(); ++i) {
    const float a = signal[i - 1];
    const float b = signal[i];
    if (a < 0.f && b >= 0.f) {
      const double at = static_cast<double>(i - 1) + a / static_cast<double>(a - b);
      if (first < 0.0)
        first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

} // namespace Norvane::Test
