#pragma once

// Parameter smoothers: a slew-rate limiter, a one-pole low-pass and a one-pole low-pass that
// follows a linear ramp. The owner sets the sample rate (and, for smoothers advanced once per
// block, the block size as samples per step), then calls UpdateCoefficients.

#include <cmath>
#include <cstdint>

namespace Norvane::dsp {

template <class T>
class Smoother {
public:
  virtual ~Smoother() = default;
  // Advances one step and returns the current value.
  virtual float Next() = 0;
  virtual void SetTarget(float value) { mTarget = static_cast<T>(value); }
  virtual void Set(float current, float target) {
    mCurrent = static_cast<T>(current);
    mTarget = static_cast<T>(target);
  }
  // Target and current both become the value.
  virtual void Jump(float value) { mTarget = mCurrent = static_cast<T>(value); }
  virtual void UpdateCoefficients() = 0;
  // Writes `count` successive values and ends where `count` calls of Next would. Virtual so that
  // a smoother reached through its base runs its own block form.
  virtual void ProcessBlock(float* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      destination[i] = Next();
  }

  float GetTarget() const { return static_cast<float>(mTarget); }
  float GetCurrent() const { return static_cast<float>(mCurrent); }
  bool IsSettled() const { return mCurrent == mTarget; }

  T mTarget = 0;
  T mCurrent = 0;
};

// Moves toward the target by at most mStep per Next; a full-range move takes mTime seconds.
class SmootherSRL : public Smoother<float> {
public:
  SmootherSRL() = default;
  SmootherSRL(float time, float range, uint32_t samplesPerStep)
      : mTime(time), mSamplesPerStep(samplesPerStep), mRange(range) {}

  float Next() override;
  void UpdateCoefficients() override;
  // Any count; value i is current +- i x step, held at the target once it reaches it.
  void ProcessBlock(float* destination, uint32_t count) override;

  // Sets the rate (and the samples one step stands for) and recomputes the step.
  void SetSampleRate(float sampleRate, uint32_t samplesPerStep = 1) {
    mSampleRate = sampleRate;
    mSamplesPerStep = samplesPerStep;
    UpdateCoefficients();
  }

  float mTime = 0.05f;
  uint32_t mSamplesPerStep = 1;
  float mSampleRate = 44100.f;
  float mRange = 1.f;
  float mStep = 0.f;
};

// One-pole low-pass in double precision: after mTime seconds e^-5 of a jump is left; it lands
// exactly on the target once the step falls below a threshold relative to the target.
class SmootherLPF : public Smoother<double> {
public:
  SmootherLPF() = default;
  explicit SmootherLPF(double time, uint32_t samplesPerStep = 1) : mTime(time), mSamplesPerStep(samplesPerStep) {}

  // Inline: owners step it once per sample.
  float Next() override {
    const double increment = (mTarget - mCurrent) * mCoefficient;
    if (std::fabs(increment) >= mThreshold)
      mCurrent += increment;
    else
      mCurrent = mTarget;
    return static_cast<float>(mCurrent);
  }
  // An unchanged target changes nothing.
  void SetTarget(float value) override {
    const double target = value;
    if (target != mTarget) {
      mTarget = target;
      mThreshold = Threshold(target);
    }
  }
  void UpdateCoefficients() override;
  // Closed form, four values at a time (any count).
  void ProcessBlock(float* destination, uint32_t count) override;

  void SetSampleRate(double sampleRate, uint32_t samplesPerStep = 1) {
    mSampleRate = sampleRate;
    mSamplesPerStep = samplesPerStep;
    UpdateCoefficients();
  }

  double mTime = 0.01;
  uint32_t mSamplesPerStep = 1;
  double mSampleRate = 44100.0;
  double mCoefficient = 1.0;    // 1 - p
  double mInvCoefficient = 1.0; // 1 / (1 - p)
  double mPole4 = 0.0;          // p^4
  double mThreshold = 1e-12;
  double mPole = 0.0; // p

  // The landing threshold of a target: max(|target| x 1e-12, 1e-20).
  static double Threshold(double target) {
    const double relative = std::fabs(target) * 1e-12;
    return relative < 1e-20 ? 1e-20 : relative;
  }

protected:
  // The closed-form decay from `current` toward `target` over `count` values; returns the last.
  double WriteDecay(float* destination, uint32_t count, double current, double target) const;
};

// A one-pole low-pass toward a value that ramps linearly to each new target over mRampLength
// steps.
class SmootherInterpLPF : public SmootherLPF {
public:
  SmootherInterpLPF() = default;
  explicit SmootherInterpLPF(double time, uint32_t samplesPerStep = 1) : SmootherLPF(time, samplesPerStep) {}

  float Next() override;
  // Compares with the ramp value, not with the target.
  void SetTarget(float value) override;
  void Set(float current, float target) override;
  void Jump(float value) override;
  // Closed form along the ramp while it runs, then toward the target.
  void ProcessBlock(float* destination, uint32_t count) override;

  // At least 1 step.
  void SetRampLength(int32_t length) {
    mRampLength = length > 1 ? length : 1;
    mRampRecip = 1.0 / mRampLength;
  }

  int32_t mRampLength = 1;
  double mRampRecip = 1.0;
  int32_t mRampPos = 0;
  double mRampIncrement = 0.0;
  double mRampValue = 0.0;
};

} // namespace Norvane::dsp
