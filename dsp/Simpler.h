#pragma once

// The modulator's sample player: up to kSlots samples, one chosen per restart (selected slot,
// round robin or chance), played one-shot or looped, forward or reversed, optionally once more
// or time-stretched, through a bipolar low-pass/high-pass filter, per-slot gain and pan and a
// main volume.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/RandomSeed.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace Norvane::dsp {

class SampleData;

// kPlayers is the number of samples sounding at once; the player is built for one.
template <uint32_t kSlots, uint32_t kPlayers>
class Simpler : public UnitModule {
  static_assert(kSlots == 12 && kPlayers == 1, "the sampler is built for twelve slots and one player");

public:
  static constexpr uint32_t kParamCount = 244;
  static constexpr uint32_t kNbInputs = 5;
  static constexpr uint32_t kNbOutputs = 2;

  // Global parameters.
  enum : uint32_t {
    kStart = 0,
    kFreq = 1,
    kCoarse = 2,
    kFine = 3,
    kSelectedSlot = 232,
    kStereo = 233,
    kIsStereo = 234,
    kMainVolume = 235,
    kKeyTrack = 236,
    kPhaseRetrigMode = 237,
    kBehaviorOnNewSample = 238,
    kFilter = 239,
    kConfMinFreq = 240,
    kConfMaxFreq = 241,
    kMappingMode = 242,
    kRoundRobinCounter = 243,
  };
  // Per-slot parameter bases (index = base + slot).
  enum : uint32_t {
    kTranspose = 4,
    kSlotFine = 16,
    kRootNote = 28,
    kTrimStart = 40,
    kTrimStop = 52,
    kLoopStart = 64,
    kLoopStop = 76,
    kLoopOn = 88,
    kLoopType = 100,
    kReverse = 112,
    kRepeatOnce = 124,
    kGain = 136,
    kPan = 148,
    kCrossFade = 160,
    kTimeStretchOn = 172,
    kTimeStretchFactor = 184,
    kTimeStretchBars = 196,
    kTimeStretchSync = 208,
    kMute = 220,
  };
  // Modulation inputs.
  enum : uint32_t { kInCoarse = 0, kInFine = 1, kInStart = 2, kInMainVolume = 3, kInFilter = 4 };

  static constexpr float kDefaultRoot = 261.62558f;

  explicit Simpler(std::string name = "Simpler");
  ~Simpler() override;
  Simpler(const Simpler&) = delete;
  Simpler& operator=(const Simpler&) = delete;

  void ClearState() override {}
  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  bool Process(ProcessContext& context) override;

  // Gives a slot its sample (null clears it); the caller keeps the sample alive until the slot
  // has been given its replacement.
  virtual void SetSlotSample(const SampleData* sample, uint32_t slot);
  // Linear interpolation; frames below 0 and at or past the playing sample's end read as 0.
  virtual float ReadInterpolated(const float* data, double position);

  int32_t GetCurrentSlot() const { return mCurrentSlot; }
  const SampleData* GetSlotSample(uint32_t slot) const { return slot < kSlots ? mSamples[slot] : nullptr; }
  bool IsEndReached() const { return mEndReached; }
  double GetBlockPosition() const { return mBlockPosition; }
  const std::vector<uint32_t>& GetEligibleSlots() const { return mEligible; }
  double GetStretchFactor() const { return mStretchFactor; }
  // Receives each block's samples as read, before filter, gain and pan (diagnostics); the
  // buffers hold at least the prepared block size. Null stops it.
  void SetPlaybackTap(float* channel0, float* channel1) {
    mTap0 = channel0;
    mTap1 = channel1;
  }
  double GetPosition(uint32_t channel) const { return mPosition[channel & 1]; }
  // The time ratio the stretchers hold (1 without stretchers).
  double GetStretcherTimeRatio() const;

private:
  float Plain(uint32_t index) { return mParams[index].GetPlain(); }
  float Normalized(uint32_t index) { return mParams[index].GetNormalized(); }
  bool SlotOn(uint32_t base) { return mCurrentSlot >= 0 && Normalized(base + static_cast<uint32_t>(mCurrentSlot)) > 0.5f; }
  float SlotPlain(uint32_t base) { return Plain(base + static_cast<uint32_t>(mCurrentSlot)); }
  float ModulatedPlain(const ProcessContext& context, uint32_t index, uint32_t input);

  void RebuildEligible();
  void SelectSlot();
  void SetupRegionFrames();
  void SetupLoopPoints();
  void SetupCrossFade();
  void SetupRegion();
  void SetupRegionAndStart();
  void SetStartPosition();
  void ApplySmoothersNow(const ProcessContext& context);
  void UpdateIncrement(const ProcessContext& context);
  void UpdateFilter(float x);
  void UpdateTimeRatio();
  void CreateStretchers();

  // Reads one region's frames through the channel's stretcher (or directly) into the play buffers.
  template <float (Simpler::*Read)(uint32_t), void (Simpler::*Advance)(uint32_t)>
  void Play(uint32_t frames);
  void PlayOneShot(uint32_t frames);
  void PlayLooped(uint32_t frames);
  float ReadOneShot(uint32_t channel);
  void AdvanceOneShot(uint32_t channel);
  float ReadLooped(uint32_t channel);
  void AdvanceLooped(uint32_t channel);
  bool MovesTowardStop(uint32_t channel) const;
  // Brings a position that crossed a loop boundary back inside the loop; returns true when
  // the travel direction flipped (an odd number of turns of an alternating loop).
  bool FoldIntoLoop(double& position, bool towardStop) const;
  const float* ChannelData(uint32_t channel) const;

  struct FilterSection {
    float mA1 = 0.f, mA2 = 0.f, mA3 = 0.f;
    float mM0 = 0.f, mM1 = 0.f, mM2 = 0.f;
    float mZ1[2] = {0.f, 0.f};
    float mZ2[2] = {0.f, 0.f};
    void SetCutoff(float cutoff, float sampleRate);
    float Tick(uint32_t channel, float x);
  };

  FilterSection mLowPass;
  FilterSection mHighPass;
  float mInvSampleRate = 1.f;
  bool mReverse[2] = {false, false};
  float mSampleRate = 1.f;
  uint32_t mBlockSize = 0;
  uint32_t mChannelCount = 1;
  bool mRepeatOnce = false;
  bool mStereo = true;
  float mIncrement[2] = {1.f, 1.f};
  bool mKeyTrack = true;
  std::array<const SampleData*, kSlots> mSamples{};
  int32_t mCurrentSlot = -1;
  std::vector<uint32_t> mEligible;

  bool mLoopActive = false;
  int64_t mFrameCount = 0; // frames every played channel holds (the guarded read's limit)
  uint32_t mTrimStart = 0;
  uint32_t mTrimStop = 0;
  uint32_t mPlayStart = 0;
  uint32_t mPlayEnd = 0;
  uint32_t mLoopStartFrame = 0;
  uint32_t mLoopStopFrame = 0;
  int32_t mLoopDirection[2] = {0, 0};
  int32_t mLoopType = 0;
  uint32_t mMinimumLength = 1;
  float mCrossFadeLength = 0.f;
  float mFadeLength = 0.f;
  bool mReleasePending = false;
  XorShift32 mRandom;
  bool mFinished[2] = {false, false};
  bool mWrapped[2] = {false, false};
  double mPosition[2] = {0.0, 0.0};
  bool mRepeated[2] = {false, false};

  SmootherLPF mGainSmoother{0.1};
  SmootherLPF mPanSmoother{0.1};
  SmootherLPF mVolumeSmoother{0.01};
  SmootherLPF mFilterSmoother{0.004};

  AlignedFloatBuffer mWork;
  float* mGainRamp = nullptr;
  float* mPanRamp = nullptr;
  float* mVolumeRamp = nullptr;
  float* mPlay0 = nullptr;
  float* mPlay1 = nullptr;
  float mFloorGain = 0.f;

  std::unique_ptr<RubberBand::RubberBandStretcher> mStretchers[2];
  float mTempo = 120.f;
  std::vector<float> mBarLengths;
  double mStretchFactor = 1.0;
  int32_t mStretcherOptions = 0;

  float mLastStart = 0.f; // "Start" with its modulation, read at each update
  float* mTap0 = nullptr;
  float* mTap1 = nullptr;

  bool mEndReached = false;
  double mBlockPosition = 0.0;
  int32_t mBlockLoopDirection = 0;
};

extern template class Simpler<12, 1>;

} // namespace Norvane::dsp
