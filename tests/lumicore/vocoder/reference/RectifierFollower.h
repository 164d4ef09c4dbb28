#pragma once

// Test-only reference copy (see Reference.h).

// The rectifier and smoothing circuit behind each vocoder band: full-wave rectification into a
// current, an inverting first-order low-pass with a small negative bias, a second-order
// low-pass, a cut at zero and a scaling, then an attack/release follower. The hiss/buzz variant
// keeps only the rectifier and the two low-pass stages.

#include "tests/lumicore/vocoder/reference/Reference.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Norvane::Reference {

class RectifierFollower : public dsp::UnitModule {
public:
  static constexpr uint32_t kAttack = 0;
  static constexpr uint32_t kRelease = 1;
  static constexpr uint32_t kParamCount = 2;

  // `variant` picks the circuit (1 or 2); anything else throws CException.
  RectifierFollower(int32_t variant, std::string name);

  int32_t GetVariant() const { return mVariant; }
  // The first envelope sample of the last processed block.
  float GetBlockValue() const { return mBlockValue; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 the band; output 0 the followed envelope, output 1 the level before the follower.
  bool Process(dsp::ProcessContext& context) override;

private:
  float mBias = 1.f;       // bias conductance h
  float mResistance = 0.f; // R
  int32_t mVariant;
  float mSampleRate = 1.f;
  float mPositiveGain = 0.f;
  float mNegativeGain = 0.f;
  // First stage (bilinear one-pole) and its state.
  float mB0 = 0.f, mB1 = 0.f, mA1 = 0.f;
  float mU1 = 0.f, mQ1 = 0.f;
  // Second stage (low-pass biquad) and its state.
  float mC0 = 0.f, mC1 = 0.f, mC2 = 0.f, mD1 = 0.f, mD2 = 0.f;
  float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
  float mEnvelope = 0.f;
  SmootherLPF mAttackSmoother{0.005};
  SmootherLPF mReleaseSmoother{0.75};
  float mBlockValue = 0.f;
};

class RectifierFollowerHissBuzz : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 0;

  RectifierFollowerHissBuzz();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Input 0 rectified and low-passed into output 0: no bias, no cut, no scaling, no follower.
  bool Process(dsp::ProcessContext& context) override;

private:
  float mB0 = 0.f, mB1 = 0.f, mA1 = 0.f;
  float mU1 = 0.f, mQ1 = 0.f;
  float mC0 = 0.f, mC1 = 0.f, mC2 = 0.f, mD1 = 0.f, mD2 = 0.f, mA0 = 0.f;
  float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
};

} // namespace Norvane::Reference
