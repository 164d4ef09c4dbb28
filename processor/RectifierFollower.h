#pragma once

// The rectifier and smoothing circuit behind each vocoder band: full-wave rectification into a
// current, an inverting first-order low-pass with a small negative bias, a second-order
// low-pass, a cut at zero and a scaling, then an attack/release follower. The hiss/buzz variant
// keeps only the rectifier and the two low-pass stages.

#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"
#include "processor/RectifierLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvane::Processor {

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

  // For a bank that runs sixteen followers side by side (AnalyzerRectifiers): the follower's
  // coefficients and state into lane `lane` and the state back. The serial changes whenever
  // the coefficients do.
  uint32_t GetCoefficientSerial() const { return mCoefficientSerial; }
  void LoadCoefficients(RectifierLanes& lanes, uint32_t lane) const;
  void LoadState(RectifierLanes& lanes, uint32_t lane) const;
  // `firstEnvelope`: the block's first envelope sample when it was written, else null.
  void StoreState(const RectifierLanes& lanes, uint32_t lane, const float* firstEnvelope);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Input 0 the band; output 0 the followed envelope, output 1 the level before the follower.
  bool Process(dsp::ProcessContext& context) override;

private:
  // The current value of the smoother that stepped last; setting it puts the other on the
  // envelope.
  double SteppingCurrent() const;
  void SetSteppingCurrent(double current, bool rising);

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
  // The smoothers hold the step factors and their current values; the target of every step is
  // that sample's level, so their targets are not kept. The idle one sits on the envelope.
  dsp::SmootherLPF mAttackSmoother{0.005};
  dsp::SmootherLPF mReleaseSmoother{0.75};
  bool mRising = false; // the attack smoother stepped last
  float mBlockValue = 0.f;
  uint32_t mCoefficientSerial = 0;
};

inline double RectifierFollower::SteppingCurrent() const {
  return mRising ? mAttackSmoother.mCurrent : mReleaseSmoother.mCurrent;
}

inline void RectifierFollower::SetSteppingCurrent(double current, bool rising) {
  // The idle smoother sits on the envelope.
  mRising = rising;
  const double idle = static_cast<double>(mEnvelope);
  mAttackSmoother.mCurrent = rising ? current : idle;
  mReleaseSmoother.mCurrent = rising ? idle : current;
}

inline void RectifierFollower::LoadState(RectifierLanes& lanes, uint32_t lane) const {
  lanes.u1[lane] = mU1;
  lanes.q1[lane] = mQ1;
  lanes.x1[lane] = mX1;
  lanes.x2[lane] = mX2;
  lanes.y1[lane] = mY1;
  lanes.y2[lane] = mY2;
  lanes.envelope[lane] = mEnvelope;
  lanes.current[lane] = SteppingCurrent();
  lanes.rising[lane] = mRising ? ~uint64_t{0} : 0;
}

inline void RectifierFollower::StoreState(const RectifierLanes& lanes, uint32_t lane, const float* firstEnvelope) {
  mU1 = lanes.u1[lane];
  mQ1 = lanes.q1[lane];
  mX1 = lanes.x1[lane];
  mX2 = lanes.x2[lane];
  mY1 = lanes.y1[lane];
  mY2 = lanes.y2[lane];
  mEnvelope = lanes.envelope[lane];
  SetSteppingCurrent(lanes.current[lane], lanes.rising[lane] != 0);
  if (firstEnvelope != nullptr)
    mBlockValue = *firstEnvelope;
}

class RectifierFollowerHissBuzz : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 0;

  RectifierFollowerHissBuzz();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Input 0 rectified and low-passed into output 0: no bias, no cut, no scaling, no follower.
  bool Process(dsp::ProcessContext& context) override;
  // N followers' blocks in one loop (their recursions interleave), as their Process would run
  // them one after the other; no output may be another's input. Null inputs read silence, null
  // outputs are not written. For N = 2 and 4.
  template <size_t N>
  static void ProcessTogether(const std::array<RectifierFollowerHissBuzz*, N>& followers,
                              const std::array<const float*, N>& inputs, const std::array<float*, N>& outputs,
                              uint32_t frames);

private:
  struct State {
    float u1, q1, x1, x2, y1, y2;
  };
  float Step(State& s, float x) const;

  float mB0 = 0.f, mB1 = 0.f, mA1 = 0.f;
  float mU1 = 0.f, mQ1 = 0.f;
  float mC0 = 0.f, mC1 = 0.f, mC2 = 0.f, mD1 = 0.f, mD2 = 0.f, mA0 = 0.f;
  float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
};

} // namespace Norvane::Processor
