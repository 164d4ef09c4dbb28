#pragma once

// The vocoder's modulator: the host's side-chain (gated by a presence detector, scaled by a
// smoothed input gain) or one of twelve samples played by the sampler from MIDI or the editor.
// The chosen signal passes a five-band EQ and a compressor, each switched in and out with a
// 50 ms crossfade, is metered, and the side-chain's pitch leaves on output 2 for the carrier.
//
// Inputs: 0 and 1 the side-chain pair (a missing or null input 1 reads as input 0).
// Outputs: 0 and 1 the modulator, 2 the side-chain pitch in Hz per sample (0 while a sample
// plays or no source is on). Auxiliary output 2, when the context has it, receives the mono mix
// of the raw side-chain (silence otherwise).
//
// Playback control (slots, keyboard and cycle modes, chord window, sample service) lives in
// DozadazModulatorPlayback.cpp. Everything here runs on the processing thread.

#include "dsp/ADSR.h"
#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Compressor.h"
#include "dsp/InputDetector.h"
#include "dsp/ModuleContainer.h"
#include "dsp/ParamEq.h"
#include "dsp/PitchTracker.h"
#include "dsp/RandomSeed.h"
#include "dsp/SampleData.h"
#include "dsp/Simpler.h"
#include "dsp/Smoothers.h"
#include "dsp/VuMeter.h"
#include "engine/SampleManager.h"
#include "engine/VoiceKiller.h"

#include <array>
#include <cstdint>
#include <span>

namespace Norvane::Processor {

class DozadazModulator
    : public dsp::ModuleContainer<dsp::Simpler<12, 1>, dsp::ADSR, engine::VoiceKiller, dsp::PitchTracker,
                                  dsp::ParamEq<5>, dsp::Compressor, dsp::InputDetector, dsp::VuMeter> {
public:
  using Sampler = dsp::Simpler<12, 1>;
  using Samples = engine::SampleManager<dsp::SampleData, 12, 0>;

  static constexpr uint32_t kSlots = 12;
  static constexpr uint32_t kOwnParamCount = 69;
  static constexpr uint32_t kParamCount = kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kKeys = 128;

  // Child order.
  enum Child : uint32_t { kSampler = 0, kAdsr, kKiller, kPitchTracker, kParamEq, kCompressor, kInputGate, kVuMeter };

  // Own parameters (stage id = kChildParamCount + index).
  enum Own : uint32_t {
    kPath = 0,    // + sample
    kLoopOn = 12, // + sample
    kLoaded = 24, // + sample
    kPlayheadPosition = 36,
    kLegato,
    kKeyboardSampleOctave,
    kSamplerPlayMode,
    kCycleDirection,
    kStopSampler,
    kIsPlayingSample,
    kCycleReset,
    kCycleLockedSample,
    kSlotGUITrigger,
    kCycleNextSlotFromGUI,
    kCycleNextPlayingSlot,
    kSlotSample = 48, // + slot
    kSelectedSlot = 60,
    kCurrentSlot,
    kSelectedSlotIsCurrentSlot,
    kExternalInput,
    kExternalInputGain,
    kExternalSignalHasBeenDetectedAtLeastOnce,
    kParamEQOn,
    kCompressorOn,
    kCompressorAmount,
  };

  enum CycleDirection : int32_t { kForward = 0, kBackward, kPingPong, kRandom };

  // `heldKeys`: the engine's key-down counts, one byte per MIDI note, read for the number of
  // held keys; it must outlive the stage.
  explicit DozadazModulator(std::span<const uint8_t, kKeys> heldKeys);
  ~DozadazModulator() override;
  DozadazModulator(const DozadazModulator&) = delete;
  DozadazModulator& operator=(const DozadazModulator&) = delete;

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;
  void GetParameterName(uint32_t id, dsp::ParamNameWriter& writer) override;
  // Stops the sample manager's worker.
  void OnClearState() override;

  bool IsExternalInputOn() { return Own(kExternalInput).GetNormalized() > 0.5f; }
  // True for the twelve keys of the octave that selects slots.
  bool IsNoteInSampleOctave(uint8_t note);
  void OnNoteOn(uint8_t note);
  void OnNoteOff(uint8_t note);
  // Installs finished loads in the sampler and queues new ones; runs at the start of every block
  // and whenever the processor's resource service runs.
  void ServiceSamples();

  Samples& GetSampleManager() { return mSamples; }
  Sampler& GetSampler() { return GetChild<kSampler>(); }
  dsp::ADSR& GetEnvelope() { return GetChild<kAdsr>(); }
  engine::VoiceKiller& GetVoiceKiller() { return GetChild<kKiller>(); }
  dsp::ParamEq<5>& GetParamEq() { return GetChild<kParamEq>(); }
  dsp::Compressor& GetCompressor() { return GetChild<kCompressor>(); }
  // Reseeds the random cycle (tests).
  void SeedRandom(uint32_t seed) { mRandom = dsp::XorShift32(seed); }
  // The sample index each slot played when last refreshed (12 and above: none).
  float GetSlotCacheEntry(uint32_t slot) const { return slot < kSlots ? mSlotCache[slot] : 0.f; }
  uint64_t GetChordWindow() const { return mChordWindow; }
  uint64_t GetHeldNoteCount() const { return mHeldNotes; }

  // Playback operations (also reached from the block and the editor trigger).
  // False, and nothing started, when the slot names no sample that the sampler holds.
  bool StartSlot(uint32_t slot);
  void StopSample();
  void TriggerCurrentSlot();
  void RefreshSlotSample(uint32_t slot);
  void ComputeNextPlayingSlot(bool restart);

private:
  dsp::ModuleParam& Own(uint32_t index) { return mParams[index]; }
  float OwnPlain(uint32_t index) { return mParams[index].GetPlain(); }
  float OwnNormalized(uint32_t index) { return mParams[index].GetNormalized(); }
  void SetOwn(uint32_t index, float normalized) { SetParameter(kChildParamCount + index, normalized); }
  void SetOwnPlain(uint32_t index, float plain) { SetParameterPlain(kChildParamCount + index, plain); }

  void ConfigureChildren();
  uint32_t HeldKeyCount() const;
  bool SamplerHolds(uint32_t sample) { return sample < kSlots && GetSampler().GetSlotSample(sample) != nullptr; }
  bool IsSlotPlayable(uint32_t slot);
  void SetNextPlayingSlot(uint32_t slot) { SetOwnPlain(kCycleNextPlayingSlot, static_cast<float>(slot)); }
  void PlaybackReset();
  void EditorTrigger();

  // Block parts.
  void ProcessSideChain(dsp::ProcessContext& context, float* const* in, float** out, uint32_t n);
  void ProcessSample(dsp::ProcessContext& context, float** out, uint32_t n);
  void ProcessEqAndCompressor(dsp::ProcessContext& context, float** out, uint32_t n);
  void RunEq(dsp::ProcessContext& context, float* const* in, float** out);
  void RunCompressor(dsp::ProcessContext& context, float* const* in, float** out);
  float* AuxOutput2(const dsp::ProcessContext& context) const;

  std::span<const uint8_t, kKeys> mHeldKeys;
  Samples mSamples;

  // Playback-control state.
  std::array<float, kSlots> mSlotCache{};
  int32_t mPingPongDirection = 0; // 0 up, 1 down
  uint64_t mHeldNotes = 0;        // keys held outside the sample octave
  std::array<uint32_t, kSlots> mChangedSamples{};
  uint32_t mChangedCount = 0;
  uint64_t mSamplesSinceNote = 0;
  uint64_t mChordWindow = 0;
  dsp::XorShift32 mRandom;

  bool mDetectedOnce = false;

  // Work memory: envelope, gain/mix, EQ ramp, compressor ramp, the intermediate pair, and
  // stand-ins for outputs that the context does not provide.
  dsp::AlignedFloatBuffer mWork;
  float* mEnvelope = nullptr;
  float* mGain = nullptr;
  float* mEqRamp = nullptr;
  float* mCompRamp = nullptr;
  float* mS0 = nullptr;
  float* mS1 = nullptr;
  std::array<float*, 3> mSpareOutputs{};

  dsp::SmootherLPF mInputGain{0.1};
  dsp::SmootherSRL mEqFade{0.05f, 1.f, 1};
  dsp::SmootherSRL mCompFade{0.05f, 1.f, 1};
  float mSampleRate = 0.f;
  uint32_t mBlockSize = 0;
};

} // namespace Norvane::Processor
