#pragma once

// Multi-voice modulated delay: up to three voices, each a delay line per channel swept by its
// own control-rate LFO (phases spread evenly, base delays 5 ms apart), optional one-pole
// low-pass and high-pass in each line, signed feedback and an equal-power dry/wet mix. Mono
// (both outputs equal, fed by the mono sum) or stereo (right LFOs 90 degrees ahead).
//
// Inputs: 0 left, 1 right (may be absent), 2 "DryWet" offset, 3 the LFOs' rate modulation,
// 4 "Feedback" offset (modulation inputs act at block rate). Outputs 0 left, 1 right (may be
// absent). Runs in place: each frame reads its inputs before writing its outputs.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/DelayLineBase.h"
#include "dsp/LFO.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

class Chorus : public UnitModule {
public:
  enum Param : uint32_t {
    kDryWet = 0,
    kDelay,
    kDepth,
    kFreq,
    kFeedback,
    kFBPolarity,
    kStereoMode,
    kVoices,
    kLFOShape,
    kMidiSync,
    kRateSyncedType,
    kRateSynced,
    kLPFfc,
    kHPFfc,
    kLPFOn,
    kHPFOn,
    kChorusParamCount
  };
  static constexpr uint32_t kParamCount = kChorusParamCount;
  static constexpr int32_t kMaxVoices = 3;

  explicit Chorus(std::string name = "Chorus");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  // A block longer than the prepared one clears the outputs and returns false.
  bool Process(ProcessContext& context) override;

  int32_t GetVoiceCount() const { return mVoiceCount; }
  LFO& GetVoiceLFO(int32_t voice) { return mVoices[static_cast<size_t>(voice)].mLfo; }

private:
  struct OnePole {
    float mB0 = 1.f, mB1 = 0.f, mA1 = 0.f;
  };
  struct Voice {
    LFO mLfo{"LFO"};
    DelayLineBase<float> mLines[2];
    float mLowPassState[2] = {};
    float mHighPassState[2] = {};
    SmootherInterpLPF mLfoSmoothers[2];
    int32_t mOffset = 0;
  };

  // Delay and depth in samples from the plain parameters.
  double SamplesPerMs() const;
  float DelaySamples();
  float DepthSamples();
  void ApplyChangedParameters();
  void UpdateLowPass(float cutoff);
  void UpdateHighPass(float cutoff);
  float FeedbackTarget(const ProcessContext& context);

  std::array<Voice, kMaxVoices> mVoices;
  AlignedFloatBuffer mWork;
  size_t mStride = 0;
  uint32_t mMaxBlockSize = 0;

  SmootherInterpLPF mDryWetSmoother{0.01};
  SmootherLPF mDelaySmoother{0.2};
  SmootherLPF mDepthSmoother{0.2};
  SmootherLPF mFeedbackSmoother{0.01};
  SmootherSRL mLowPassCutoff{0.1f, 19980.f, 1};
  SmootherSRL mHighPassCutoff{0.1f, 9980.f, 1};

  OnePole mLowPass;
  OnePole mHighPass;
  float mLowPassFc = -1.f;
  float mHighPassFc = -1.f;
  bool mLowPassOn = false;
  bool mHighPassOn = false;

  int32_t mVoiceCount = 1;
  int32_t mChannelCount = 1;
  bool mStereo = false;
  float mDryScale = 1.f;
  float mWetScale = 1.f;
  float mFeedbackSign = 1.f;
  float mLfoRate = 0.99f;
  float mDelayMax = 20.f;
  float mDepthMax = 10.f;
  float mFreqMin = 0.1f;
  float mFreqMax = 5.f;
  float mSampleRate = 44100.f;
  float mInvSampleRate = 1.f / 44100.f;
  bool mGainsCurrent = false;
};

} // namespace Norvane::dsp
