#pragma once

// Sample-rate and bit-depth reduction: a DC blocker, an optional fourth-order anti-alias
// low-pass, a sample-and-hold (or ramp) decimator whose rate may jitter, a mid-rise quantiser at
// a fractional bit depth on a linear or a mu-law style scale, input gain with its inverse on the
// wet path, and dry/wet. A feedback mode adds a return (inputs 8, 9) and writes a send
// (outputs 2, 3).
//
// Inputs: 0, 1 audio; 2..7 modulation of "Wet", "Bitdepth", the decimation rate, "Jitter",
// "Aliasing", "Scale"; 8, 9 feedback return. Outputs: 0, 1 audio; 2, 3 feedback send.

#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::dsp {

class BitCrusher : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 16;
  enum Param : uint32_t {
    kWet = 0,
    kBitdepth,
    kDownsample,
    kFrequency,
    kStereoBC,
    kAliasing,
    kJitter,
    kJitterRate,
    kJitterMode,
    kMode,
    kScale,
    kConfDownSample,
    kConfAliasing,
    kConfScale,
    kConfFeedbackOn,
    kInGainCompensated,
  };
  enum Input : uint32_t {
    kWetInput = 2,
    kBitdepthInput,
    kRateInput,
    kJitterInput,
    kAliasingInput,
    kScaleInput,
    kFeedbackReturn,
  };
  static constexpr uint32_t kFeedbackSend = 2;

  // Seeded from the clock.
  explicit BitCrusher(std::string name);
  BitCrusher(std::string name, uint32_t seed);

  // The clock seed: steady-clock milliseconds / 10, never 0.
  static uint32_t ClockSeed();
  // A seed of 0 is replaced (a zero xorshift state never leaves 0).
  void SetSeed(uint32_t seed);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // The fast log2 and exp2 of the log scale (float bits read and built with bit_cast).
  static float FastLog2(float x);
  static float PolyLog2(float x);
  static float FastExp2(float w);

private:
  struct ChannelState {
    float mFactor = 1.f;
    float mPhase = 0.f;
    float mHeld = 0.f;
    float mSlope = 0.f;
    float mDcState = 0.f;
    std::array<float, 4> mFilter{};
  };

  float ModulatedPlain(uint32_t id, const ProcessContext& context, uint32_t input);
  uint32_t NextRandom();
  float Uniform(float range) { return static_cast<float>(NextRandom()) * (range * 2.3283064e-10f); }
  void UpdateAntiAlias();
  void UpdateFactors();
  float Crush(ChannelState& state, float w) const;

  float mSampleRate = 44100.f;
  float mInvSampleRate = 1.f / 44100.f;
  uint32_t mBlockSize = 0;
  uint32_t mChannels = 2;
  std::array<ChannelState, 2> mStates{};

  float mLastBitDepth = -1.f;
  float mHalfLevels = 1.f;
  float mInvLevels = 1.f;
  float mStep = 1.f;
  float mDeadZone = 1.f / 256.f;

  float mRate = 44100.f;
  float mAliasing = 0.f;
  float mJitter = 0.f;
  float mScale = 0.1f;
  float mScaleMin = 0.1f;
  float mJitterPeriod = 441.f;
  float mJitterOffset = 0.f;
  float mJitterCounter = 0.f;
  uint32_t mRandomState = 1;

  bool mAntiAlias = false;
  bool mLogScale = false;
  bool mFeedback = false;
  int32_t mConfDownSample = 0;
  int32_t mMode = 0;
  int32_t mJitterMode = 0;

  float mDcB = 0.f;
  float mDcA1 = 0.f;
  float mAaA1 = 0.f;
  float mAaA2 = 0.f;
  float mAaA3 = 0.f;

  float mInputGain = 1.f;
  float mOutputGain = 1.f;

  SmootherInterpLPF mWetSmoother{0.005};
  std::vector<float> mWetBuffer;
};

} // namespace Norvane::dsp
