#pragma once

// One carrier voice: two band-limited oscillators (triangle, saw, square or noise) under an
// amplitude envelope, with per-oscillator volume, a shape control acting per waveform (shaper
// drive for triangle, low-pass and drive for saw, pulse width for square, colour for noise),
// hard sync of oscillator 1 to oscillator 2 and linear FM of oscillator 1 by oscillator 2.
// Writes the same mono signal to both outputs.
//
// Ids 0..13 are the envelope child's (dsp::ADSR, named "ADSR"), ids 14..26 the voice's own
// (see ParamId). Inputs 0..9: normalised modulation offsets (first sample of the block, only
// while the channel's marker is non-zero) of "Attack", "Release", "Osc1Coarse", "Osc2Coarse",
// "Osc2Fine", "Osc1Volume", "Osc2Volume", "Osc1Shape", "Osc2Shape", "FMAmount".
//
// Driving a voice: note start = SetParameterPlain(kFrequency, Hz), Reset(false), then
// GetADSR().SetParameter(dsp::ADSR::kGateIn, 1); release = the gate set to 0. The voice has
// ended when the gate reads below 0.5 and the envelope's "OutState" reads 0 (IsFinished).

#include "dsp/ADSR.h"
#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/PolyBlepSaw.h"
#include "dsp/PolyBlepSquare.h"
#include "dsp/PolyBlepTriangle.h"
#include "dsp/Smoothers.h"

#include "basictools/math/mapping/ParamMappingInfo.h"

#include <array>
#include <cstdint>

namespace Norvane::Processor {

class Oscillators : public dsp::ModuleContainer<dsp::ADSR> {
public:
  // Container ids of the voice's own parameters.
  enum ParamId : uint32_t {
    kFrequency = dsp::ADSR::kParamCount, // 14, Hz (linear 20..20000), written as a plain value
    kOsc1Waveform,                       // stepped 0..3: triangle, saw, square, noise
    kOsc2Waveform,
    kOsc1Coarse, // stepped -60..60 semitones
    kOsc2Coarse,
    kOsc2Fine,   // -1..1 semitones
    kOsc1Volume, // dB, -70..0 (exponential, curvature -3)
    kOsc2Volume,
    kOsc2KeyTrack, // stepped 0/1; off: oscillator 2 is based on 261.62558 Hz
    kOsc1Shape,    // 0..0.6
    kOsc2Shape,
    kSync,    // stepped 0/1
    kFMAmount // 0..1 (exponential, curvature 4), times 20000 Hz of depth
  };
  enum Input : uint32_t {
    kAttackInput,
    kReleaseInput,
    kOsc1CoarseInput,
    kOsc2CoarseInput,
    kOsc2FineInput,
    kOsc1VolumeInput,
    kOsc2VolumeInput,
    kOsc1ShapeInput,
    kOsc2ShapeInput,
    kFMAmountInput
  };
  enum Waveform : int32_t { kTriangle = 0, kSaw = 1, kSquare = 2, kNoise = 3 };

  static constexpr uint32_t kOwnParamCount = 13;
  static constexpr uint32_t kParamCount = dsp::ADSR::kParamCount + kOwnParamCount; // 27
  static constexpr uint32_t kNbInputs = 10;
  static constexpr uint32_t kNbOutputs = 2;
  static constexpr float kMinFrequency = 20.f;
  static constexpr float kMaxFrequency = 20000.f;
  static constexpr float kUntrackedBase = 261.62558f; // Hz, oscillator 2 without key tracking
  static constexpr float kFMDepthScale = 20000.f;     // Hz of depth at "FMAmount" 1

  Oscillators();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool hard) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

  dsp::ADSR& GetADSR() { return GetChild<0>(); }
  // The envelope of the last processed block (block-size values).
  const float* GetEnvelope() const { return mEnvelope; }
  // Gate off and envelope idle.
  bool IsFinished();

  // What the last UpdateParameters computed (before the 20..20000 Hz limit of the generators).
  float GetOscillatorFrequency(uint32_t osc) const { return mOsc[osc & 1u].frequency; }
  float GetFMDepth() const { return mFMDepth[0]; }
  int32_t GetWaveform(uint32_t osc) const { return mOsc[osc & 1u].waveform; }

private:
  struct Osc {
    dsp::PolyBlepPhaseGenBase<1> phase{"PolyBlepPhaseGen"};
    dsp::PolyBlepSquareBase<1> square{"PolyBlepSquare"};
    dsp::PolyBlepSawBase<1> saw{"PolyBlepSaw"};
    dsp::PolyBlepTriangleBase<1> triangle{"PolyBlepTriangle"};
    dsp::PolyBlepPostFilter postFilter{"PolyBlepPostFilter"};
    dsp::NoiseGenerator noise;
    float frequency = 440.f;
    int32_t waveform = kTriangle;
    // Saw low-pass (state-variable, Q = 1/sqrt 2).
    float lastCutoff = 0.f;
    float a1 = 0.f, a2 = 0.f, a3 = 0.f;
    float s1 = 0.f, s2 = 0.f;
    dsp::SmootherLPF volume{0.005};
    dsp::SmootherLPF drive{0.005};
  };

  // The plain value of own parameter `id`, moved by input `input` when that is present.
  float Modulated(const dsp::ProcessContext& context, uint32_t id, uint32_t input);
  float DriveGain(float shape) const;
  void UpdateSawFilter(Osc& osc, float shape);
  // The triangle's and saw's sine shaper over mSignal, in place.
  void Shape(Osc& osc, uint32_t frames);
  // Renders oscillator `index` and adds it to `mix` (null: rendered, not mixed).
  void RenderOscillator(uint32_t index, dsp::ProcessContext& context, float* mix);

  float mSampleRate = 44100.f;
  float mInvSampleRate = 1.f / 44100.f;
  uint64_t mBlockSize = 0;
  dsp::AlignedFloatBuffer mWork;
  float* mEnvelope = nullptr;
  std::array<float*, 5> mPhaseData{};
  float* mFM = nullptr;
  float* mDrive = nullptr;
  float* mSignal = nullptr;
  std::array<float*, 2> mVolume{};
  std::array<Osc, 2> mOsc;
  float mMinVolumeGain = 0.00031622776f;
  bool mSync = false;
  alignas(16) std::array<float, 4> mFMDepth{};
  MappingTools::ParamMappingInfo mDriveCurve;
};

} // namespace Norvane::Processor
