#pragma once

// Mono-in, stereo-out plate reverberator: predelay, four input diffusers and a figure-eight tank
// of two halves (a modulated allpass, a delay, a damping low-pass, a second allpass and a second
// delay each), read by fourteen output taps. Lengths are given at 29761 Hz and scaled by the
// rate and the room size; while the size glides every read is fractional, otherwise whole.
//
// Inputs: 0 mono audio, then optional block-rate modulations (first sample of a flagged buffer):
// 1 "Decay", 2 "E_Size", 3 "Predelay", 4 "Damping" (normalised offsets), 5 a plain size offset
// (0.1 x value, kept within the "E_Size" range). Outputs: 0 left, 1 right (unscaled tap sums).

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DelayLineBase.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

class DattorroCore : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 13;
  enum Param : uint32_t {
    kPredelay = 0,
    kId1,
    kId2,
    kDecay,
    kDd1,
    kDd2,
    kDamping,
    kExcursion,
    kMKFosc,
    kMDFosc,
    kSize,
    kSmoothTimeDelay,
    kFreeze
  };
  enum Input : uint32_t { kAudioInput = 0, kDecayInput, kSizeInput, kPredelayInput, kDampingInput, kSizeOffsetInput };

  static constexpr uint32_t kAllpassCount = 8; // diffusers 1-4, A1, A2, B1, B2
  static constexpr uint32_t kDelayCount = 4;   // A1, A2, B1, B2
  static constexpr uint32_t kTapCount = 14;    // seven left, seven right
  static constexpr float kReferenceRate = 29761.f;

  explicit DattorroCore(std::string name = "");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // Current lengths in samples (integer plus fractional part), for inspection.
  double GetAllpassLength(uint32_t k) const { return mAllpassLength[k].mWhole + static_cast<double>(mAllpassLength[k].mFraction); }
  double GetDelayLength(uint32_t k) const { return mDelayLength[k].mWhole + static_cast<double>(mDelayLength[k].mFraction); }
  float GetCurrentSize() const { return mCurrentSize; }
  bool IsFrozen() const { return mFrozen; }

private:
  struct Length {
    int32_t mWhole = 0;
    float mFraction = 0.f;
  };

  void ComputeLengths();
  float ProcessPredelay(const float* input, float* output, uint32_t frames);
  // The diffusers, the tank and the taps over one block; kMayGlide reads fractionally in every
  // frame that starts with the size still moving.
  template <bool kMayGlide>
  void RunNetwork(const float* predelayed, const float* lfoA, const float* lfoB, float* left, float* right,
                  uint32_t frames, float damping);
  // The settled network over lines that are all fully written: the same arithmetic on plain
  // cursors, with no fill checks and the line positions kept in registers.
  void RunSettledNetwork(const float* predelayed, const float* lfoA, const float* lfoB, float* left, float* right,
                         uint32_t frames, float damping);

  float mSampleRate = kReferenceRate;
  double mRatio = 1.0;
  uint32_t mBlockSize = 0;
  float mSizeMin = 0.1f;
  float mSizeMax = 1.9f;

  DelayLineBase<float> mPredelayLine;
  std::array<DelayLineBase<float>, kAllpassCount> mAllpassLines;
  std::array<DelayLineBase<float>, kDelayCount> mDelayLines;
  std::array<float, kAllpassCount> mAllpassGain{};
  std::array<Length, kAllpassCount> mAllpassLength{};
  std::array<Length, kDelayCount> mDelayLength{};
  std::array<Length, kTapCount> mTapLength{};

  float mDampA = 0.f;
  float mDampB = 0.f;
  float mPhaseA = 0.f;
  float mPhaseB = 1.f;
  float mIncrementA = 0.f;
  float mIncrementB = 0.f;
  float mLastLfoA = 0.f;
  float mLastLfoB = 0.f;
  float mDepth = 16.f; // settled excursion depth in samples
  float mCurrentSize = 1.f;
  bool mFrozen = false;
  bool mExcursionSettled = false;

  SmootherLPF mPredelaySmoother{0.5};
  SmootherLPF mDecaySmoother{0.05};
  SmootherInterpLPF mSizeSmoother{0.5};
  SmootherInterpLPF mExcursionSmoother{0.05};

  AlignedFloatBuffer mLfoA;
  AlignedFloatBuffer mLfoB;
  AlignedFloatBuffer mPhasesA;
  AlignedFloatBuffer mPhasesB;
  AlignedFloatBuffer mDecayGains;
  AlignedFloatBuffer mZeros;
  AlignedFloatBuffer mPredelayed;
  AlignedFloatBuffer mPredelays;
  AlignedFloatBuffer mDepths;
};

} // namespace Norvane::dsp
