#pragma once

// Fundamental frequency of a mono or stereo signal by the McLeod pitch method: the normalised
// square difference function (NSDF) of consecutive, non-overlapping windows, from a zero-padded
// real-FFT autocorrelation, a key-maximum search and parabolic interpolation, accepted above a
// confidence threshold. Output 0 holds the pitch in Hz per sample until the next window has
// been analysed (0 when a window has no accepted peak); "DetectedPitch" reads the same.
//
// The window is "AnalysisWindowSize" samples at 44.1 kHz scaled to the rate and rounded to the
// nearest power of two W. Every FFT size and buffer that any setting needs at the prepared rate
// is made in OnPrepare, so a change of the setting only selects and clears.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/RealFftBank.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

class PitchTracker : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 3;
  enum Param : uint32_t { kAnalysisWindowSize = 0, kConfidenceThreshold, kDetectedPitch };

  explicit PitchTracker(std::string name = "PitchTracker");
  PitchTracker(const PitchTracker&) = delete;
  PitchTracker& operator=(const PitchTracker&) = delete;

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  uint64_t GetWindowLength() const { return mWindow; }
  uint64_t GetMaxWindowLength() const { return mMaxWindow; }
  uint64_t GetFftSize() const { return mFft.GetSize(); }
  float GetCurrentPitch() const { return mCurrentPitch; }

  // The window for a setting at a rate: the power of two nearest to the scaled setting (a tie
  // takes the smaller), at least 1.
  static uint64_t WindowLengthFor(float sampleRate, float setting);

private:
  void Configure();
  void Clear();
  void Analyse();
  // The lag of the key maximum, or 0.
  uint64_t FindKeyMaximum() const;

  RealFftBank mFft;
  RealFftBank::Buffer mFftBuffer;
  uint64_t mFftBufferLength = 0;   // N + 4 for the current window
  uint64_t mFftBufferCapacity = 0; // what the largest window needs
  AlignedFloatBuffer mSquares;
  AlignedFloatBuffer mNsdf; // the tapered NSDF; the untapered one lives in the FFT buffer
  AlignedFloatBuffer mTaper;
  float mCurrentPitch = 0.f;
  uint64_t mWindow = 0;
  uint64_t mMaxWindow = 0;
  float mThreshold = 0.95f;
  uint64_t mIndex = 0;
  float mSampleRate = 0.f;
};

} // namespace Norvane::dsp
