#pragma once

// Component-level model of the classic green overdrive pedal: input high-pass, the RC stages of
// the input and op-amp network, the op-amp feedback clipper (drive potentiometer and
// anti-parallel diodes, solved per sample in closed form with the Wright omega function), the
// tone network as a biquad, level, input-gain compensation and dry/wet. Components enter through
// a bilinear transform with 2 fs (no prewarping). "ClippingLED" follows an envelope of the input.
//
// Inputs: 0, 1 audio; 2..5 modulation of "DryWet", "Drive", "Tone", "Level". Outputs 0, 1.

#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>

namespace Norvane::dsp {

class TubeScreamer808 : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 7;
  enum Param : uint32_t { kDryWet = 0, kDrive, kTone, kLevel, kStereo, kInGainCompensated, kClippingLED };
  static constexpr uint32_t kFirstModulationInput = 2;

  TubeScreamer808();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // W(e^x), approximated piecewise.
  static float WrightOmega(float x);

private:
  void UpdateDrive(float drive);
  void UpdateTone(float tone);

  struct ChannelState {
    float mHighPass = 0.f;
    float mStage1 = 0.f;
    float mStage2 = 0.f;
    float mStage3 = 0.f;
    float mTone1 = 0.f;
    float mTone2 = 0.f;
  };

  float mInputGain = 1.f;
  float mInvInputGain = 1.f;
  float mHpB0 = 0.f;
  float mHpA1 = 0.f;
  float mK1 = 0.f;
  float mK2 = 0.f;
  float mK3 = 0.f;
  float mZ3 = 0.f;
  float mR = 0.f;
  float mRho = 0.f;
  float mSigma = 0.f;
  float mTheta = 0.f;
  float mLambda = 0.f;
  float mB0 = 0.f, mB1 = 0.f, mB2 = 0.f, mA1 = 0.f, mA2 = 0.f;
  float mP0 = 0.f, mP1 = 0.f, mP2 = 0.f, mQ0 = 0.f, mQ1 = 0.f, mQ2 = 0.f, mQ3 = 0.f;
  float mS0 = 0.f, mS1 = 0.f, mT0 = 0.f, mT1 = 0.f, mT2 = 0.f;
  float mLastDrive = -1.f;
  float mLastTone = -1.f;
  float mLevelProduct = 0.f;
  uint32_t mChannels = 2;
  float mEnvelope = 0.f;
  float mEnvelopeCoefficient = 0.f;
  std::array<ChannelState, 2> mStates{};
  std::array<SmootherLPF, 4> mSmoothers{SmootherLPF(0.25), SmootherLPF(0.25), SmootherLPF(0.25), SmootherLPF(0.25)};
};

} // namespace Norvane::dsp
