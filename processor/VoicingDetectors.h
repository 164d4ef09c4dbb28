#pragma once

// The unvoiced-sound side of a vocoder channel: the hiss/buzz discriminator (high band against
// low band of the modulator, a +15 / -15 control), the HF channel (the modulator's top octave,
// gated by that control) and the noise/carrier balance in front of the synthesis VCAs.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"
#include "processor/RectifierFollower.h"
#include "processor/VCAGate.h"

#include <cstdint>

namespace Norvane::Processor {

// One cookbook biquad section, direct form I, unnormalised (the output is divided by a0).
struct CookbookBiquad {
  // A quality at or below this is raised to it: 0 divides by zero, a negative one is unstable.
  static constexpr float kMinQ = 1e-3f;

  float b0 = 0.f, b1 = 0.f, b2 = 0.f, a0 = 1.f, a1 = 0.f, a2 = 0.f;
  float x1 = 0.f, x2 = 0.f, y1 = 0.f, y2 = 0.f;

  void SetHighPass(float frequency, float q, float sampleRate);
  void SetLowPass(float frequency, float q, float sampleRate);
  void Clear() { x1 = x2 = y1 = y2 = 0.f; }
  // The feed-forward sum is multiplied by `gain` (a level or a stage gain).
  float Run(float x, float gain = 1.f) {
    const float y = (gain * (b0 * x + b1 * x1 + b2 * x2) - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

class HissBuzzDiscriminator : public dsp::UnitModule {
public:
  static constexpr uint32_t kFcLP = 0;
  static constexpr uint32_t kQLP = 1;
  static constexpr uint32_t kFcHP = 2;
  static constexpr uint32_t kQHP = 3;
  static constexpr uint32_t kHissBuzzTrimmer = 4;
  static constexpr uint32_t kParamCount = 5;
  static constexpr float kBuzz = 15.f;
  static constexpr float kHiss = -15.f;

  HissBuzzDiscriminator();

  float GetBias() const { return mBias; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 the high-passed modulator; output 0 +15 buzz / -15 hiss, output 1 its negation.
  bool Process(dsp::ProcessContext& context) override;
  // Two discriminators' blocks in one loop, as their Process would run them one after the
  // other; no output may be the other's input.
  static void ProcessPair(HissBuzzDiscriminator& a, dsp::ProcessContext& ca, HissBuzzDiscriminator& b,
                          dsp::ProcessContext& cb);

private:
  struct Block;
  struct FollowerWiring;

  float mSampleRate = 1.f;
  float mBias = 0.f;
  CookbookBiquad mHighBand;
  CookbookBiquad mLowBand;
  RectifierFollowerHissBuzz mHighFollower;
  RectifierFollowerHissBuzz mLowFollower;
  dsp::AlignedFloatBuffer mScratch;
  float* mHigh = nullptr;
  float* mLow = nullptr;
  float* mHighEnvelope = nullptr;
  float* mLowEnvelope = nullptr;
};

class HFChannel : public dsp::UnitModule {
public:
  static constexpr uint32_t kFcHP = 0;
  static constexpr uint32_t kQHP = 1;
  static constexpr uint32_t kH0HP = 2;
  static constexpr uint32_t kFcLP = 3;
  static constexpr uint32_t kQLP = 4;
  static constexpr uint32_t kHFMode = 5;
  static constexpr uint32_t kHFLevel = 6;
  static constexpr uint32_t kAttackHF = 7;
  static constexpr uint32_t kReleaseHF = 8;
  static constexpr uint32_t kParamCount = 9;

  HFChannel();

  VCAGate& GetGate() { return mGate; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 the high-passed modulator, input 1 the discriminator's control; output 0.
  bool Process(dsp::ProcessContext& context) override;
  // As HissBuzzDiscriminator::ProcessPair.
  static void ProcessPair(HFChannel& a, dsp::ProcessContext& ca, HFChannel& b, dsp::ProcessContext& cb);

private:
  struct Block;
  struct GateWiring;

  float mSampleRate = 1.f;
  int32_t mGateMode = 0;
  uint32_t mBlockSize = 0;
  dsp::SmootherLPF mLevelSmoother{0.1};
  CookbookBiquad mStages[4];
  float mStage3Gain = 1.f;
  VCAGate mGate;
  dsp::AlignedFloatBuffer mScratch;
  float* mBand = nullptr;
  float* mGated = nullptr;
  float* mOpenControl = nullptr;
};

class NoiseCarrierBalance : public dsp::UnitModule {
public:
  static constexpr uint32_t kBalance = 0;
  static constexpr uint32_t kNoiseMix = 1;
  static constexpr uint32_t kParamCount = 2;
  static constexpr uint32_t kBalanceModulationInput = 2;

  NoiseCarrierBalance();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Inputs: carrier, gated noise, balance modulation. Mixed: output 0 the sum, output 1 zeros;
  // else output 0 the carrier and output 1 the noise.
  bool Process(dsp::ProcessContext& context) override;
  // As HissBuzzDiscriminator::ProcessPair.
  static void ProcessPair(NoiseCarrierBalance& a, dsp::ProcessContext& ca, NoiseCarrierBalance& b,
                          dsp::ProcessContext& cb);

private:
  struct Block;

  struct FirstOrder {
    float x1 = 0.f, y1 = 0.f;
  };
  dsp::SmootherLPF mBalanceSmoother{0.1};
  float mB0 = 0.f, mB1 = 0.f, mA1 = 0.f;
  FirstOrder mCarrierPath;
  FirstOrder mNoisePath;
  bool mMix = true;
};

} // namespace Norvane::Processor
