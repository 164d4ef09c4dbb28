#pragma once

// The low-frequency oscillator: the generator's phase turned into sine, triangle, saw down, saw
// up, square or sample and hold, mono or stereo with a phase spread, smoothed, faded in and
// optionally unipolar. Input 0 modulates the rate, input 1 "Amp", input 2 "PhaseInit"; outputs
// 0 and 1 are left and right. At control rate one value per block is written at sample 0.

#include "dsp/IGenerator.h"
#include "dsp/RandomSeed.h"
#include "dsp/Smoothers.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

class LFO : public IGenerator {
public:
  enum LFOParam : uint32_t {
    kWaveform = kGeneratorParamCount, // 0 sine, 1 triangle, 2 saw down, 3 saw up, 4 square, 5 S&H
    kAmp,
    kSmooth,
    kSmoothRateLinked,
    kFade,
    kStereo,
    kStereoSpread,
    kSnHStereoMode, // right sample and hold: 0 delayed copy, 1 inverted copy
    kUnipolar,
    kCurrentPhaseFeedback,
    kCurrentValueLFeedback,
    kLFOParamCount
  };
  static constexpr uint32_t kParamCount = kLFOParamCount;

  enum Waveform : int32_t { kSine = 0, kTriangle, kSawDown, kSawUp, kSquare, kSampleAndHold };

  explicit LFO(std::string name = "LFO");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  void Restart() override;
  void Render(ProcessContext& context) override;

  // Smoothing time in seconds; 0 or less switches smoothing off.
  void SetSmoothTime(float seconds);

private:
  void UpdateStepFactor();
  void UpdateFadeIncrement();
  // Advances the held values by one computed value; `rightActive` when the right channel is
  // rendered.
  void StepSampleAndHold(float phase, float spread, bool trigger, bool rightActive);

  SmootherLPF mSmoothers[2];
  float mSnHLeft = 0.f;
  float mSnHRight = 0.f;
  int32_t mWaveform = kSine;
  int32_t mChannelCount = 1;
  int32_t mSnHStereoMode = 0;
  XorShift32 mRandom;
  float mFadeIncrement = 0.f;
  float mFadePosition = 0.f;
  float mPreviousPhase = 0.f;
  float mPreviousSnH = 0.f;
  bool mRightUpdated = false;
  bool mUnipolar = false;
  bool mSmoothOn = false;
  bool mSmoothRateLinked = false;
  float mStepFactor = 44.f; // samples one computed value stands for
};

} // namespace Norvane::dsp
