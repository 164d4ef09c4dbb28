#pragma once

// A positive control envelope from a mono or stereo signal: peak or RMS detection (a running
// sum over a window of squared samples), a smoothed input gain in dB that can be modulated, a
// fixed linear gain, a gate threshold, attack and release times (the time to reach 1 - e^-5 of
// a step), optional clipping to 0..1, and a full-rate or a one-value-per-block output.
//
// Inputs: 0 left (or mono), 1 right (optional), 2 modulation of "Gain". Output 0: the envelope.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::dsp {

class EnvFollower : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 12;
  enum Param : uint32_t {
    kAttack = 0,
    kRelease,
    kRMSWindowDurationMs,
    kFixedLinearGain,
    kGain,
    kStereoInput,
    kThreshold,
    kThresholdActive,
    kSource,
    kConfClipOutput,
    kEnableFeedbacks,
    kConfCntrlRateOutput,
  };

  // The window of squared samples, in double precision so that the running sum does not drift.
  class DelayLineDouble {
  public:
    DelayLineDouble() = default;
    DelayLineDouble(const DelayLineDouble& other) { *this = other; }
    DelayLineDouble& operator=(const DelayLineDouble& other);
    DelayLineDouble(DelayLineDouble&&) noexcept = default;
    DelayLineDouble& operator=(DelayLineDouble&&) noexcept = default;
    virtual ~DelayLineDouble() = default;

    // n zeros, write index 0 (allocates).
    void Resize(uint32_t size);

    std::vector<double> mStorage;
    double* mData = nullptr;
    uint32_t mSize = 0;
    int32_t mWrite = 0;
  };

  explicit EnvFollower(std::string name);

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // The window in samples (at most the line's length) and whether it makes an RMS follower.
  int32_t GetWindowLength() const { return mWindowLength; }
  bool IsRmsMode() const { return mRmsMode; }
  uint32_t GetLineSize() const { return mLine.mSize; }

private:
  // Follows `count` frames (at most one work segment) into `destination`.
  void ProcessChunk(const float* left, const float* right, float* destination, uint32_t count);
  void ApplyWindowLength();

  float mSampleRate = 1.f;
  float mFixedLinearGain = 1.f;
  bool mStereo = false;
  bool mControlRate = false;
  float mEnvelope = 0.f;
  bool mThresholdOn = false;
  float mThreshold = 0.f;
  DelayLineDouble mLine;
  double mSum = 0.0;
  double mReciprocal = 1.0;
  int32_t mWindowLength = 1;
  bool mRmsMode = false;
  float mReleaseCoefficient = 0.f;
  float mAttackCoefficient = 0.f;
  // Four segments of mSegment floats: smoothed gain, gained left, gained right, envelope.
  AlignedFloatBuffer mWork;
  uint32_t mSegment = 0;
  SmootherLPF mGainSmoother{0.01};
  uint32_t mFeedbackOutput = 0;
};

} // namespace Norvane::dsp
