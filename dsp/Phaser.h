#pragma once

// A stereo cascade of 2 to 12 first-order all-pass sections (one coefficient per channel) with
// feedback from the cascade's output to its input, mixed with the dry signal and normalised by
// the mix amount. A control-rate LFO sweeps the all-pass frequency around "Freq"; the
// coefficient is slew-limited per sample.
//
// Inputs: 0 left, 1 right, 2 "Gain" offset, 3 the LFO's rate modulation, 4 "Feedback" offset,
// 5 a frequency offset (normalised) for both channels. Outputs 0 left, 1 right.
// Ids 0 to 24 are the LFO's, 25 to 31 the phaser's own.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/LFO.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoothers.h"

#include <cstdint>

namespace Norvane::dsp {

class Phaser : public ModuleContainer<LFO> {
public:
  enum OwnParam : uint32_t { kGain = 0, kFreq, kNPoles, kFeedback, kLFOAmount, kStereo, kLFOWaveform, kOwnParamCount };
  static constexpr uint32_t kParamCount = LFO::kParamCount + kOwnParamCount;
  static constexpr int32_t kMaxPoles = 12;

  Phaser();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  // A block longer than the prepared one clears the outputs and returns false.
  bool Process(ProcessContext& context) override;

  LFO& GetLFO() { return GetChild<0>(); }
  int32_t GetPoleCount() const { return mPoleCount; }
  float GetStaticCoefficient() const { return mA0; }

  // Wet-level compensation against feedback, indexed by 100 x feedback.
  static const float kFeedbackCompensation[101];

private:
  struct Channel {
    float mPreviousInput = 0.f;
    float mStages[kMaxPoles] = {};
  };

  float Coefficient(float frequency) const;
  void ClearStages();

  Channel mChannels[2];
  SmootherInterpLPF mFeedbackSmoother{0.01};
  SmootherInterpLPF mGainSmoother{0.01};
  SmootherSRL mCoefficientSmoothers[2] = {SmootherSRL(0.01f, 1.f, 1), SmootherSRL(0.01f, 1.f, 1)};
  AlignedFloatBuffer mWork;
  size_t mStride = 0;
  uint32_t mMaxBlockSize = 0;

  float mSampleRate = 44100.f;
  float mTwoSampleRate = 88200.f;
  float mOmega = 6.2831855f;
  float mA0 = 0.98585f;
  int32_t mPoleCount = 2;
  float mLfoAmount = 0.f;
  bool mLfoOn = false;
  int32_t mWaveform = 0;
};

} // namespace Norvane::dsp
