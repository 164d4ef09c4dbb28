#pragma once

// Feed-forward compressor with the gain computer in dB: peak detector (optionally smoothed),
// threshold / ratio / quadratic soft knee, attack-release smoothing of the gain reduction, an
// optional reduction floor, lookahead with a gain ramp, automatic make-up, stereo link, external
// side-chain, and a dry/wet blend between unity gain and the compressor's gain.
//
// Inputs: 0, 1 audio (1 optional); 2..5 modulation of "Wet", "Release", "Threshold", "Ratio";
// 6, 7 side-chain. Outputs 0, 1.

#include "dsp/DelayLineBase.h"
#include "dsp/DynamicsModuleInterface.h"
#include "dsp/Smoothers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::dsp {

class Compressor : public DynamicsModuleInterface {
public:
  static constexpr uint32_t kParamCount = 23;
  enum Param : uint32_t {
    kWet = 1,
    kInGainCompensated,
    kInputGain,
    kOutputGain,
    kAttack,
    kRelease,
    kThreshold,
    kRatio,
    kRatioInfinite,
    kKneeWidth,
    kMakeup,
    kStereoMode,
    kOutGainReduction,
    kLevelMeasureSmoothAR,
    kLevelMeasureAtMs,
    kLevelMeasureReMs,
    kLookaheadEnable,
    kLookaheadTimeMs,
    kConfStereo,
    kSideChain,
    kGRLimitEnable,
    kGRLimit,
  };
  enum Input : uint32_t {
    kWetInput = 2,
    kReleaseInput = 3,
    kThresholdInput = 4,
    kRatioInput = 5,
    kSideChainLeft = 6,
    kSideChainRight = 7,
  };

  explicit Compressor(std::string name = "Compressor");

  // The lookahead in frames (0 when off).
  int32_t GetLookahead() const { return mLookahead; }

  // A delay line whose past gains can be lowered in place (the lookahead ramp).
  class GainLine : public DelayLineBase<float> {
  public:
    // Rewrites the sample `delay` writes ago; positions never written stay unwritten.
    void Overwrite(int32_t delay, float value);
  };

protected:
  void OnPrepareDynamics(float sampleRate, uint32_t blockSize) override;
  void OnResetDynamics(bool markChanged) override;
  bool OnUpdateDynamics(ProcessContext& context) override;
  void OnProcessDynamics(ProcessContext& context) override;

private:
  float ModulatedPlain(uint32_t id, const ProcessContext& context, uint32_t input);
  void ClearLines();
  float GainReduction(float level, float threshold, float slope) const;
  float LookaheadGain(uint32_t channel, float gain);

  SmootherAR& GainFollower() { return GetFirstFollower(); }
  SmootherAR& LevelFollower() { return GetSecondFollower(); }

  float mSampleRate = 48000.f;
  std::array<DelayLineBase<float>, 2> mAudioLines;
  std::array<GainLine, 2> mGainLines;
  int32_t mLookahead = 0;

  float mInputGain = 1.f;
  float mOutputGain = 1.f;
  float mMakeupGain = 1.f;
  float mKneeWidth = 0.f;
  bool mHardKnee = true;
  bool mLinked = false;
  uint32_t mDetectionChannels = 2;
  bool mRatioInfinite = false;
  bool mMakeupOn = false;
  bool mLevelSmoothing = false;
  bool mStereo = true;
  bool mSideChain = false;
  bool mFloorOn = false;
  float mFloorDb = -140.f;

  SmootherLPF mInputGainSmoother{0.05};
  SmootherLPF mOutputGainSmoother{0.05};
  SmootherLPF mRatioSmoother{0.05};
  SmootherLPF mThresholdSmoother{0.05};
  SmootherInterpLPF mWetSmoother{0.01};
  std::vector<float> mWetBuffer;
};

} // namespace Norvane::dsp
