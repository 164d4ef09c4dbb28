#pragma once

// A stereo multimode filter: first-order sections, one to three state-variable stages
// (low-pass, high-pass, band-pass, allpass, notch, bell) and two combs, with Q-dependent gain
// compensation, an optional driven and saturating bass compensation, block- or audio-rate
// cutoff FM, a bypass when fully open and faded mode changes.
//
// Inputs: 0/1 audio, 2 FM signal, 3..6 modulation buffers ("Freq"/"CombFreq", "Q", "Gain",
// "FMAmount"). Outputs 0/1.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DelayLineBase.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Norvane::dsp {

class MultiModeFilter : public UnitModule {
public:
  enum Param : uint32_t {
    kStereo = 0,
    kMode,
    kFreq,
    kCombFreq,
    kQ,
    kGain,
    kFMAmount,
    kConfBypassOnOpen,
    kConfFadeOnModeChange,
    kConfGainCompensationOn,
    kBassComp,
    kConfFMAudioRate,
  };
  static constexpr uint32_t kParamCount = 12;
  static constexpr int32_t kModeCount = 21;
  static constexpr uint32_t kFadeBlocks = 25;

  enum class Fade : uint8_t { Idle, Out, In };

  explicit MultiModeFilter(std::string name = "MultiModeFilter");

  // Restricts "Mode" to these mode ids (in this order). Only before the first prepare; ids
  // outside 0..20, repeats and lists longer than 21 are refused (false, nothing changes).
  bool SetAllowedModes(std::span<const int32_t> modes);
  std::span<const int32_t> GetAllowedModes() const { return {mAllowed.data(), static_cast<size_t>(mAllowedCount)}; }
  // The list index of a mode id, -1 when the id is not allowed.
  int32_t GetModeIndex(int32_t mode) const { return mode >= 0 && mode < kModeCount ? mModeToIndex[mode] : -1; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  int32_t GetActiveMode() const { return mMode; }
  bool IsBypassed() const { return mBypassed; }
  Fade GetFadeState() const { return mFade; }
  float GetCutoff() const { return mCutoff; }

private:
  struct FirstOrder {
    float mB0 = 0.f, mB1 = 0.f, mA1 = 0.f;
  };
  // Interpolated state-variable coefficients: current value, per-sample increment, target.
  struct Ramp {
    float mValue = 0.f, mIncrement = 0.f, mTarget = 0.f;
  };

  void ApplyMode();
  void ClearFamilyStates();
  int32_t RequestedMode();
  bool RequestedBassComp();
  void UpdateFlags();
  float LimitCutoff(float frequency) const;
  float TargetCutoff(const ProcessContext& context, float fmAmount);
  // Coefficients for cutoff f; `jump` lands the interpolated ones on their targets at once.
  void ComputeCoefficients(float cutoff, bool jump);
  float OutputGainTarget() const;
  float DriveTarget() const;

  template <int Family>
  void RunChannel(const float* in, float* out, uint32_t channel, uint32_t frames, const float* fm);
  float SvfSample(float x, uint32_t channel);
  void ApplyFade(float* out, uint32_t frames) const;

  std::array<int32_t, kModeCount> mAllowed{};
  std::array<int32_t, kModeCount> mModeToIndex{};
  int32_t mAllowedCount = 0;
  bool mListFrozen = false;

  float mSampleRate = 48000.f;
  float mInvSampleRate = 1.f / 48000.f;
  uint32_t mBlockSize = 0;

  int32_t mMode = 1;
  int32_t mFamily = 1;
  int32_t mStages = 1;
  float mDriveFactor = 1.f;
  bool mStereo = false;
  bool mBypassOnOpen = false;
  bool mFadeOnChange = false;
  bool mGainCompensation = true;
  bool mBassCompRequested = false;
  bool mBassCompActive = false;
  bool mAudioRateFM = false;
  bool mPerSample = false;
  bool mBypassed = false;

  Fade mFade = Fade::Idle;
  uint32_t mFadeCounter = 1;
  float mFadeSlope = 0.f;

  float mCutoff = 20000.f;
  float mQ = 0.70710677f;
  float mInvQ = 1.f / 0.70710677f;
  float mBellGain = 1.f;
  float mCombFeedback = 0.f;
  float mFMAmount = 0.f;
  float mFreqMin = 20.f;
  float mFreqMax = 20000.f;

  FirstOrder mSection[2];
  float mFirstOrderState[2][2] = {};

  Ramp mA1, mA2, mA3, mM1;
  float mM0 = 0.f, mM2 = 1.f;
  float mIc1eq[3][2] = {};
  float mIc2eq[3][2] = {};

  DelayLineBase<float> mCombLine[2];

  SmootherLPF mCutoffSmoother{0.004};
  SmootherLPF mGainSmoother{0.004};
  SmootherLPF mQSmoother{0.1};
  SmootherSRL mCombSmoother;
  SmootherInterpLPF mOutputGainSmoother{0.01};
  SmootherInterpLPF mDriveSmoother{0.01};

  AlignedFloatBuffer mCombDelay;
  AlignedFloatBuffer mOutputGain;
  AlignedFloatBuffer mDrive;
  AlignedFloatBuffer mSampleCutoff;
};

} // namespace Norvane::dsp
