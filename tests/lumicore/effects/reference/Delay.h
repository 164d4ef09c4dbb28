// The feedback delay as it was before its loop kept the filter histories in locals: kept for the
// bit-for-bit comparison only.

#pragma once

// Stereo or ping-pong feedback delay with a free time in milliseconds or a time synced to the
// host tempo (capped at 4 s), a fine offset, a vibrato input and a high-pass and a low-pass
// biquad inside the loop. Dry and wet both stay at full level in the middle of "Wet".
//
// Inputs: 0 left, 1 right (absent: mono), then block-rate modulations (first sample of a
// flagged buffer): 2 "Wet", 3 the delay time, 4 "Feedback", 5 "HPFreq", 6 "LPFreq", 7 the width
// of the current mode, 8 "DelayFineMs" (normalised offsets), 9 a vibrato signal in -1..1
// scaled by "VibratoMaxAmount" ms. Outputs: 0 left, 1 right (optional).

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DelayLineBase.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::Reference {

using namespace ::Norvane::dsp;

class Delay : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 13;
  enum Param : uint32_t {
    kDelayTimeMs = 0,
    kFeedback,
    kWet,
    kHPFreq,
    kLPFreq,
    kStereoWidth,
    kStereoWidthPP,
    kStereoMode,
    kMidiSync,
    kRateSyncedType,
    kDelayTimeSynced,
    kDelayFineMs,
    kVibratoMaxAmount
  };
  enum Input : uint32_t {
    kWetInput = 2,
    kTimeInput,
    kFeedbackInput,
    kHPFreqInput,
    kLPFreqInput,
    kWidthInput,
    kFineInput,
    kVibratoInput
  };
  enum SyncedType : int32_t { kStraight = 0, kTriplet = 1, kDotted = 2 };

  // The longest delay in seconds, whatever the time parameters allow.
  static constexpr double kMaxSeconds = 4.0;

  explicit Delay(std::string name = "Delay");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // Seconds of note-table entry `index` of `type` at `tempo` BPM: above 4 s the longest entry
  // strictly below 4 s (0 when none), then at least 1e-4 s. A tempo that is not a positive
  // finite number counts as 0.
  static double SyncedSeconds(uint32_t index, int32_t type, float tempo);

  float GetMinDelay() const { return mMinDelay; }
  float GetMaxDelay() const { return mMaxDelay; }
  // The delay the smoother is heading for, in samples.
  float GetDelayTarget() const { return mTimeSmoother.GetTarget(); }

private:
  struct Biquad {
    float mB0 = 1.f, mB1 = 0.f, mB2 = 0.f, mA1 = 0.f, mA2 = 0.f;
  };
  struct BiquadState {
    float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
  };

  float TargetDelay(const ProcessContext& context);
  void ComputeHighPass(float frequency);
  void ComputeLowPass(float frequency);
  static float Run(const Biquad& c, BiquadState& s, float x);

  double mSampleRate = 44100.0;
  double mInvSampleRate = 1.0 / 44100.0;
  double mSamplesPerMs = 44.1;
  uint32_t mBlockSize = 0;
  float mTempo = 100.f;
  bool mStereo = true;
  bool mSynced = false;
  int32_t mSyncedType = kStraight;
  float mVibratoAmount = 100.f;
  float mFeedback = 0.f;
  float mHighPassFrequency = 20.f;
  float mLowPassFrequency = 250.f;
  Biquad mHighPass;
  Biquad mLowPass;
  std::array<BiquadState, 2> mHighPassState{};
  std::array<BiquadState, 2> mLowPassState{};
  DelayLineBase<float> mLeftLine;
  DelayLineBase<float> mRightLine;
  float mMinDelay = 2.f;
  float mMaxDelay = 2.f;
  int32_t mRightCapacity = 0;
  std::array<float, 9> mNoteTable{};

  SmootherLPF mTimeSmoother{0.2};
  SmootherLPF mWidthSmoother{0.2};
  SmootherInterpLPF mWetSmoother{0.002};
  SmootherInterpLPF mPingPongWidthSmoother{0.002};
  SmootherSRL mLowPassSmoother;
  SmootherSRL mHighPassSmoother;

  AlignedFloatBuffer mDelays;
  AlignedFloatBuffer mWidths;
  AlignedFloatBuffer mPingPongWidths;
  AlignedFloatBuffer mWetGains;
  AlignedFloatBuffer mDryGains;
};

} // namespace Norvane::Reference
