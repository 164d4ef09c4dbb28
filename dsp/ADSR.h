#pragma once

// Gate-driven attack / decay / sustain / release envelope with an exponential curvature per
// segment, optional release linked to the decay, an attack-decay-release mode without sustain,
// legato or hard retrigger and a control-rate mode (one value per block, in the first sample).
//
// Parameters (local ids): 0 "Attack" (s), 1 "AttackCurve" (-20..20), 2 "Decay" (s),
// 3 "DecayCurve", 4 "Sustain" (0..1), 5 "Release" (s), 6 "ReleaseCurve", 7 "ReleaseLink"
// (stepped 0/1), 8 "ADRMode", 9 "HardRetrig" (initially on), 10 "GateIn", 11 "ControlRate",
// 12 "OutState" (stepped 0..4: idle, attack, decay, sustain, release; normalised reads
// state / 4), 13 "OutStatePhase" (0..1). Times are plain values in seconds; owners reshape them
// with ModuleParam::Configure. Switches are on above 0.5.
//
// Owners gate it with SetParameter(kGateIn, 1 or 0) and read kOutState / kOutStatePhase back.
// Inputs 0..6: normalised modulation offsets of parameters 0..6 (first sample of the block,
// only while the channel's marker is non-zero). Output 0: the envelope in 0..1.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::dsp {

inline constexpr std::array<std::string_view, 14> kADSRParamNames = {
    "Attack",      "AttackCurve", "Decay",      "DecayCurve", "Sustain",     "Release",  "ReleaseCurve",
    "ReleaseLink", "ADRMode",     "HardRetrig", "GateIn",     "ControlRate", "OutState", "OutStatePhase"};

class ADSR final : public UnitModule {
public:
  enum ParamIndex : uint32_t {
    kAttack,
    kAttackCurve,
    kDecay,
    kDecayCurve,
    kSustain,
    kRelease,
    kReleaseCurve,
    kReleaseLink,
    kADRMode,
    kHardRetrig,
    kGateIn,
    kControlRate,
    kOutState,
    kOutStatePhase
  };
  enum Segment : int32_t { kIdle = 0, kAttackSegment = 1, kDecaySegment = 2, kSustainSegment = 3, kReleaseSegment = 4 };
  static constexpr uint32_t kParamCount = 14;
  static constexpr uint32_t kNbInputs = 7;
  static constexpr uint32_t kNbOutputs = 1;
  static constexpr float kSustainSmoothingTime = 0.01f; // seconds
  // Curvatures of smaller magnitude draw a straight line.
  static constexpr float kMinCurvature = 0.01f;

  explicit ADSR(std::string name = {});

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // Idle, output 0, the sustain level jumps to "Sustain".
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // Time (s) to a per-sample phase increment; a zero (or negative, or NaN) time gives 1, so
  // that the segment ends after one step.
  virtual float AttackIncrement(float seconds) const;
  virtual float DecayIncrement(float seconds) const;
  // Smooths the sustain level toward `sustain` into the sustain buffer, `count` values.
  virtual void SustainBlock(float sustain, uint32_t count);
  virtual float ReleaseIncrement(float seconds) const;
  // Curve values at the current phase.
  virtual float AttackValue() const;
  // The attack phase at which the attack curve gives the last output (legato restarts).
  virtual float LegatoPhase() const;
  virtual float DecayValue(float sustain) const;
  virtual float ReleaseValue(float startLevel) const;

  Segment GetSegment() const { return static_cast<Segment>(mState); }
  float GetPhase() const { return static_cast<float>(mPhase); }
  float GetLastOutput() const { return mLastOutput; }

private:
  struct Curve {
    float c = 0.f;
    float k = 0.f; // e^c - 1; 0 for a straight line
    void Set(float curvature);
    // 0 at phase 0, 1 at phase 1.
    float operator()(float phase) const;
  };

  // The plain value of a parameter, moved by its modulation input when that is present.
  float Modulated(const ProcessContext& context, uint32_t index);
  bool IsModulated(const ProcessContext& context, uint32_t index) const;
  float SegmentIncrement() const;
  void RunSteps(float* out, uint32_t steps);
  void RunFast(float* out, uint32_t steps);

  float mSampleRate = 44100.f;
  bool mControlRate = false;
  bool mADRMode = false;
  bool mHardRetrig = true;
  int32_t mState = kIdle;
  // Accumulated in double: single precision drifts by about 0.2 % over a 2.4 s segment at 48 kHz.
  double mPhase = 0.0;
  float mLastOutput = 0.f;
  float mReleaseStart = 0.f;
  float mAttackIncrement = 1.f;
  float mDecayIncrement = 1.f;
  float mReleaseIncrement = 1.f;
  uint32_t mStepCount = 0;
  Curve mAttackCurve;
  Curve mDecayCurve;
  Curve mReleaseCurve;
  SmootherInterpLPF mSustainSmoother{kSustainSmoothingTime};
  double mLastSustainTarget = 0.0;
  uint32_t mBlockSize = 0;
  AlignedFloatBuffer mSustain;
  // Where the envelope goes when the context gives no output.
  AlignedFloatBuffer mDiscard;
};

} // namespace Norvane::dsp
