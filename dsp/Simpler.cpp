#include "dsp/Simpler.h"

#include "dsp/SampleData.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr float kFilterDamping = 1.4142071f;
constexpr float kPi = 3.14159265358979f;
constexpr double kTwoPow32Inv = 2.3283064365386963e-10;
constexpr uint32_t kSlotCount = 12;

float DbToGain(float db) { return std::pow(10.f, db * 0.05f); }

// Slot parameters in index order: base, name, linear range (min == max marks identity), default.
struct SlotParamInfo {
  uint32_t mBase;
  const char* mName;
  float mMin;
  float mMax;
  float mDefault;
  uint32_t mSteps; // > 0: stepped from mMin
};

constexpr SlotParamInfo kSlotParams[] = {
    {4, "Transpose", -36.f, 36.f, 0.f, 0},          {16, "Fine", -1.f, 1.f, 0.f, 0},
    {28, "RootNote", 0.01f, 40000.f, 261.62558f, 0}, {40, "TrimStart", 0.f, 0.f, 0.f, 0},
    {52, "TrimStop", 0.f, 0.f, 1.f, 0},              {64, "LoopStart", 0.f, 0.f, 0.f, 0},
    {76, "LoopStop", 0.f, 0.f, 1.f, 0},              {88, "LoopOn", 0.f, 0.f, 0.f, 0},
    {100, "LoopType", 0.f, 0.f, 0.f, 0},             {112, "Reverse", 0.f, 0.f, 0.f, 0},
    {124, "RepeatOnce", 0.f, 0.f, 0.f, 0},           {136, "Gain", -20.f, 20.f, 0.f, 0},
    {148, "Pan", 0.f, 0.f, 0.5f, 0},                 {160, "CrossFade", 0.f, 0.f, 0.f, 0},
    {172, "TimeStretchOn", 0.f, 0.f, 0.f, 0},        {184, "TimeStretchFactor", 0.125f, 8.f, 1.f, 0},
    {196, "TimeStretchBars", 0.f, 0.f, 1.f, 9},      {208, "TimeStretchSync", 0.f, 0.f, 0.f, 2},
    {220, "Mute", 0.f, 0.f, 0.f, 2},
};

float Clamp01(float value) { return value > 0.f ? (value < 1.f ? value : 1.f) : 0.f; }

int32_t IntegerPart(float value) {
  if (!(value > -1e9f && value < 1e9f))
    return 0;
  return static_cast<int32_t>(value);
}

// x (0.95492965 - 0.12900613 x^2): a quarter sine over 0..pi/2 for the equal-power fade.
float QuarterSine(float x) { return x * (0.95492965f - 0.12900613f * x * x); }

} // namespace

template <uint32_t kSlots, uint32_t kPlayers>
Simpler<kSlots, kPlayers>::Simpler(std::string name)
    : UnitModule(std::move(name), kNbInputs, kNbOutputs, kParamCount),
      mBarLengths{0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.f, 2.f, 4.f, 8.f},
      mStretcherOptions(RubberBand::RubberBandStretcher::OptionProcessRealTime |
                        RubberBand::RubberBandStretcher::OptionStretchPrecise |
                        RubberBand::RubberBandStretcher::OptionTransientsMixed |
                        RubberBand::RubberBandStretcher::OptionThreadingNever) {
  AddParameter(ModuleParam("Start"));
  AddParameter(ModuleParam("Freq", kLinear, 0.01f, 40000.f, 1.f));
  AddParameter(ModuleParam("Coarse", 25u, -12.f, 1.f));
  AddParameter(ModuleParam("Fine", kLinear, -1.f, 1.f, 1.f));
  for (const SlotParamInfo& info : kSlotParams) {
    for (uint32_t s = 0; s < kSlotCount; ++s) {
      std::string paramName = "Slot" + std::to_string(s + 1) + "_" + info.mName;
      if (info.mSteps > 0)
        AddParameter(ModuleParam(std::move(paramName), info.mSteps, info.mMin, 1.f));
      else if (info.mMin != info.mMax)
        AddParameter(ModuleParam(std::move(paramName), kLinear, info.mMin, info.mMax, 1.f));
      else
        AddParameter(ModuleParam(std::move(paramName)));
    }
  }
  AddParameter(ModuleParam("SelectedSlot", 12u, 0.f, 1.f));
  AddParameter(ModuleParam("Stereo"));
  AddParameter(ModuleParam("IsStereo"));
  AddParameter(ModuleParam("MainVolume", kLinear, -12.f, 12.f, 1.f));
  AddParameter(ModuleParam("KeyTrack"));
  AddParameter(ModuleParam("PhaseRetrigMode", 2u, 0.f, 1.f));
  AddParameter(ModuleParam("BehaviorOnNewSample", 3u, 0.f, 1.f));
  AddParameter(ModuleParam("Filter", kLinear, -1.f, 1.f, 1.f));
  AddParameter(ModuleParam("ConfMinFreq", kLinear, 0.01f, 40000.f, 1.f));
  AddParameter(ModuleParam("ConfMaxFreq", kLinear, 0.01f, 40000.f, 1.f));
  AddParameter(ModuleParam("MappingMode", 3u, 0.f, 1.f));
  AddParameter(ModuleParam("RoundRobinCounter", 12u, 0.f, 1.f));

  // Every parameter starts at its default (a fresh record would read plain 0, which for the
  // frequency limits would pin the pitch to the lowest increment).
  for (ModuleParam& param : mParams)
    param.SetNormalized(0.f);
  mParams[kMainVolume].SetPlain(0.f);
  mParams[kFine].SetNormalized(0.5f);
  mParams[kCoarse].SetNormalized(0.5f);
  mParams[kFilter].SetNormalized(0.5f);
  mParams[kStereo].SetNormalized(1.f);
  mParams[kFreq].SetPlain(kDefaultRoot);
  mParams[kConfMinFreq].SetPlain(0.01f);
  mParams[kConfMaxFreq].SetPlain(40000.f);
  for (const SlotParamInfo& info : kSlotParams)
    for (uint32_t s = 0; s < kSlotCount; ++s) {
      if (info.mMin != info.mMax || info.mSteps > 0)
        mParams[info.mBase + s].SetPlain(info.mDefault);
      else
        mParams[info.mBase + s].SetNormalized(info.mDefault);
    }
  RaiseAllFlags(mChanged, mAnyChanged);
  mEligible.reserve(kSlotCount);

  mGainSmoother.mThreshold = 1e-12;
  mPanSmoother.mThreshold = 1e-12;
  mVolumeSmoother.mThreshold = 1e-12;
  mFilterSmoother.mThreshold = 1e-12;
}

template <uint32_t kSlots, uint32_t kPlayers>
Simpler<kSlots, kPlayers>::~Simpler() = default;

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::OnPrepare(float sampleRate, uint32_t blockSize) {
  mCurrentSlot = -1;
  mSampleRate = sampleRate > 0.f ? sampleRate : 1.f;
  mInvSampleRate = 1.f / mSampleRate;
  mBlockSize = blockSize;

  const size_t stride = (static_cast<size_t>(blockSize) + 3u) & ~size_t{3};
  mWork.Resize(5 * stride);
  BufferAreas areas(mWork.Data(), mWork.Size(), stride);
  mGainRamp = areas.Next();
  mPanRamp = areas.Next();
  mVolumeRamp = areas.Next();
  mPlay0 = areas.Next();
  mPlay1 = areas.Next();

  for (SmootherLPF* smoother : {&mGainSmoother, &mPanSmoother, &mVolumeSmoother, &mFilterSmoother})
    smoother->SetSampleRate(mSampleRate, 1);
  mFloorGain = DbToGain(mParams[kMainVolume].GetMin());
  CreateStretchers();
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::CreateStretchers() {
  const size_t rate = static_cast<size_t>(mSampleRate);
  for (auto& stretcher : mStretchers) {
    stretcher = std::make_unique<RubberBand::RubberBandStretcher>(
        rate, 1, static_cast<RubberBand::RubberBandStretcher::Options>(mStretcherOptions), 1.0, 1.0);
    stretcher->setMaxProcessSize(4096);
  }
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::OnReset(bool /*markChanged*/) {
  for (uint32_t c = 0; c < 2; ++c) {
    mLoopDirection[c] = 0;
    mFinished[c] = false;
    mWrapped[c] = false;
    mRepeated[c] = false;
  }
  mBlockLoopDirection = 0;
  mEndReached = false;
  mReleasePending = false;
  std::fill(mWork.begin(), mWork.end(), 0.f);
  for (auto& stretcher : mStretchers)
    if (stretcher) {
      stretcher->reset();
      stretcher->setMaxProcessSize(4096);
    }
  for (FilterSection* section : {&mLowPass, &mHighPass})
    for (uint32_t c = 0; c < 2; ++c)
      section->mZ1[c] = section->mZ2[c] = 0.f;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetSlotSample(const SampleData* sample, uint32_t slot) {
  if (slot >= kSlots)
    return;
  if (mSamples[slot] == nullptr) {
    if (sample != nullptr) {
      auto at = std::lower_bound(mEligible.begin(), mEligible.end(), slot);
      if (at == mEligible.end() || *at != slot)
        mEligible.insert(at, slot);
    }
    mSamples[slot] = sample;
  } else if (sample != nullptr && sample->GetChannelCount() > 0) {
    mSamples[slot] = sample;
  } else {
    mEligible.erase(std::remove(mEligible.begin(), mEligible.end(), slot), mEligible.end());
    mCurrentSlot = -1;
    mSamples[slot] = nullptr;
  }

  if (mCurrentSlot != static_cast<int32_t>(slot))
    return;
  const bool wasFinished = mFinished[0];
  SetupRegion();
  int32_t behavior = IntegerPart(Plain(kBehaviorOnNewSample));
  if (behavior == 0 && wasFinished)
    behavior = 2;
  if (behavior == 1) {
    OnReset(false);
    mFirstBlock = true;
  } else if (behavior == 2) {
    for (uint32_t c = 0; c < 2; ++c) {
      mPosition[c] = mTrimStop;
      mFinished[c] = true;
    }
    mEndReached = true;
  }
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::RebuildEligible() {
  mEligible.clear();
  for (uint32_t s = 0; s < kSlots; ++s)
    if (mSamples[s] != nullptr && Plain(kMute + s) <= 0.5f)
      mEligible.push_back(s);
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SelectSlot() {
  RebuildEligible();
  mCurrentSlot = -1;
  const uint32_t count = static_cast<uint32_t>(mEligible.size());
  switch (IntegerPart(Plain(kMappingMode))) {
  case 1:
    if (count > 0) {
      const int32_t counter = std::max(0, IntegerPart(Plain(kRoundRobinCounter)));
      mCurrentSlot = static_cast<int32_t>(mEligible[static_cast<uint32_t>(counter) % count]);
    }
    break;
  case 2:
    if (count > 0) {
      const double u = static_cast<double>(mRandom.Next()) * kTwoPow32Inv;
      mCurrentSlot = static_cast<int32_t>(mEligible[std::min(count - 1, static_cast<uint32_t>(count * u))]);
    }
    break;
  default: {
    const int32_t selected = IntegerPart(Plain(kSelectedSlot));
    if (selected >= 0 && selected < static_cast<int32_t>(kSlots) &&
        Normalized(kMute + static_cast<uint32_t>(selected)) <= 0.5f)
      mCurrentSlot = selected;
    break;
  }
  }
  if (mCurrentSlot >= 0 && mSamples[static_cast<uint32_t>(mCurrentSlot)] == nullptr)
    mCurrentSlot = -1;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetupRegionFrames() {
  const SampleData& sample = *mSamples[static_cast<uint32_t>(mCurrentSlot)];
  const bool reverse = SlotOn(kReverse);
  mReverse[0] = mReverse[1] = reverse;
  mChannelCount = sample.GetChannelCount() >= 2 ? 2u : 1u;
  mLoopActive = SlotOn(kLoopOn);
  mLoopType = IntegerPart(SlotPlain(kLoopType)) != 0 ? 1 : 0;

  // The guarded read's limit: the frames that every played channel really holds.
  uint64_t frames = std::min<uint64_t>(sample.GetFrameCount(), sample.GetChannel(0).Size());
  if (mChannelCount == 2)
    frames = std::min<uint64_t>(frames, sample.GetChannel(1).Size());
  frames = std::min<uint64_t>(frames, std::numeric_limits<uint32_t>::max() - 2u);
  mFrameCount = static_cast<int64_t>(frames);
  const int64_t f = mFrameCount;
  const double usable = static_cast<double>(std::max<int64_t>(0, f - 2));

  int64_t trimStart = static_cast<int64_t>(std::floor(usable * Clamp01(SlotPlain(kTrimStart))));
  int64_t trimStop = static_cast<int64_t>(std::floor(usable * Clamp01(SlotPlain(kTrimStop))));
  const float rate = sample.GetSampleRate();
  const double minimum = rate > 0.f && std::isfinite(rate) ? std::floor(static_cast<double>(rate) * 0.001) : 1.0;
  const int64_t minLength = std::max<int64_t>(1, static_cast<int64_t>(std::min(minimum, 1e9)));
  mMinimumLength = static_cast<uint32_t>(minLength);
  if (trimStop < trimStart + minLength) {
    if (f < trimStart + minLength) {
      trimStop = f;
      trimStart = std::max<int64_t>(0, f - minLength);
    } else {
      trimStop = trimStart + minLength;
    }
  }
  mTrimStart = static_cast<uint32_t>(trimStart);
  mTrimStop = static_cast<uint32_t>(trimStop);
  mPlayStart = reverse ? mTrimStop : mTrimStart;
  mPlayEnd = reverse ? mTrimStart : mTrimStop;

  SetupLoopPoints();
  mFadeLength = std::min(std::max(0.f, mSampleRate * 0.01f), static_cast<float>(std::max<int64_t>(0, f - 1)));
  mRepeatOnce = SlotOn(kRepeatOnce);
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetupLoopPoints() {
  const double last = static_cast<double>(std::max<int64_t>(0, mFrameCount - 1));
  const int64_t minLength = mMinimumLength;
  int64_t loopStart = std::max<int64_t>(mTrimStart, static_cast<int64_t>(std::floor(last * Clamp01(SlotPlain(kLoopStart)))));
  const int64_t l = static_cast<int64_t>(std::floor(last * Clamp01(SlotPlain(kLoopStop))));
  const int64_t loopStop = mTrimStop < l ? static_cast<int64_t>(mTrimStop) : std::max(l, minLength);
  if (loopStop < loopStart + minLength)
    loopStart = std::max<int64_t>(0, loopStop - minLength);
  mLoopStartFrame = static_cast<uint32_t>(loopStart);
  mLoopStopFrame = static_cast<uint32_t>(loopStop);
  SetupCrossFade();
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetupCrossFade() {
  const double length = static_cast<double>(mLoopStopFrame) - mLoopStartFrame;
  const double before = static_cast<double>(mLoopStartFrame) - mTrimStart;
  const double after = static_cast<double>(mTrimStop) - mLoopStopFrame;
  double room;
  if (mLoopType == 0)
    room = std::min(length, mReverse[0] ? after : before);
  else
    room = std::min({length, before, after});
  // A loop lying outside the trimmed region leaves no room (never a negative fade).
  room = std::max(0.0, room);
  mCrossFadeLength = static_cast<float>(std::min(std::max(0.0, length * Clamp01(SlotPlain(kCrossFade))), room));
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetupRegion() {
  if (mCurrentSlot < 0 || mSamples[static_cast<uint32_t>(mCurrentSlot)] == nullptr)
    return;
  SetupRegionFrames();
  for (double& position : mPosition)
    position = std::clamp(position, static_cast<double>(mTrimStart), static_cast<double>(mTrimStop));
  mBlockPosition = mPosition[0];
  if (mLoopActive && (mReverse[0] ? mPosition[0] < mLoopStartFrame : mPosition[0] > mLoopStopFrame))
    mLoopActive = false;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetupRegionAndStart() {
  if (mCurrentSlot < 0 || mSamples[static_cast<uint32_t>(mCurrentSlot)] == nullptr)
    return;
  SetupRegionFrames();
  SetStartPosition();
  if (mLoopActive && (mReverse[0] ? mPosition[0] < mLoopStartFrame : mPosition[0] > mLoopStopFrame))
    mLoopActive = false;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::SetStartPosition() {
  double offset = 0.0;
  if (IntegerPart(Plain(kPhaseRetrigMode)) == 1)
    offset = static_cast<double>(mRandom.Next()) * kTwoPow32Inv;
  const double start = std::clamp(static_cast<double>(mLastStart) + offset, 0.0, 1.0);
  const double position = mPlayStart + start * (static_cast<double>(mPlayEnd) - mPlayStart);
  mPosition[0] = mPosition[1] = position;
  mBlockPosition = position;
}

template <uint32_t kSlots, uint32_t kPlayers>
float Simpler<kSlots, kPlayers>::ModulatedPlain(const ProcessContext& context, uint32_t index, uint32_t input) {
  const float* channel = ActiveModulationInput(context, input);
  return channel != nullptr ? mParams[index].GetModulated(channel[0]) : mParams[index].GetPlain();
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::ApplySmoothersNow(const ProcessContext& context) {
  if (mCurrentSlot >= 0) {
    mGainSmoother.Jump(DbToGain(SlotPlain(kGain)));
    mPanSmoother.Jump(Clamp01(SlotPlain(kPan)));
  }
  mVolumeSmoother.Jump(DbToGain(ModulatedPlain(context, kMainVolume, kInMainVolume)));
  mFilterSmoother.Jump(ModulatedPlain(context, kFilter, kInFilter));
  UpdateFilter(mFilterSmoother.GetCurrent());
}

template <uint32_t kSlots, uint32_t kPlayers>
bool Simpler<kSlots, kPlayers>::UpdateParameters(ProcessContext& context) {
  const bool first = mFirstBlock;
  mLastStart = ModulatedPlain(context, kStart, kInStart);
  if (first) {
    SelectSlot();
    SetupRegionAndStart();
    ApplySmoothersNow(context);
  } else if (mCurrentSlot >= 0 && IsChanged(kLoopOn + static_cast<uint32_t>(mCurrentSlot))) {
    // The switch's new value decides: on starts a loop the position has not passed yet, off
    // ends it (an alternating loop at its next full wrap).
    if (SlotOn(kLoopOn)) {
      if (!mLoopActive && (mReverse[0] ? mPosition[0] >= mLoopStartFrame : mPosition[0] <= mLoopStopFrame)) {
        mLoopActive = true;
        mReleasePending = false;
      } else if (mLoopActive) {
        mReleasePending = false;
      }
    } else if (mLoopActive) {
      if (mLoopType == 1)
        mReleasePending = true;
      else
        mLoopActive = false;
    }
  }

  if (IsChanged(kKeyTrack))
    mKeyTrack = Normalized(kKeyTrack) > 0.5f;
  if (mCurrentSlot >= 0) {
    const uint32_t s = static_cast<uint32_t>(mCurrentSlot);
    mRepeatOnce = SlotOn(kRepeatOnce);
    if (IsChanged(kGain + s))
      mGainSmoother.SetTarget(DbToGain(Plain(kGain + s)));
    if (IsChanged(kPan + s))
      mPanSmoother.SetTarget(Clamp01(Plain(kPan + s)));
  }
  bool muteChanged = false;
  for (uint32_t s = 0; s < kSlots; ++s)
    muteChanged = muteChanged || IsChanged(kMute + s);
  if (muteChanged)
    RebuildEligible();
  if (IsChanged(kStereo))
    mStereo = Normalized(kStereo) > 0.5f;

  bool stretchChanged = context.mTempo != mTempo;
  if (mCurrentSlot >= 0) {
    const uint32_t s = static_cast<uint32_t>(mCurrentSlot);
    for (uint32_t base : {kTimeStretchOn, kTimeStretchFactor, kTimeStretchBars, kTimeStretchSync, kTrimStart, kTrimStop})
      stretchChanged = stretchChanged || IsChanged(base + s);
  }
  if (first || stretchChanged) {
    mTempo = context.mTempo;
    UpdateTimeRatio();
  }
  return true;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::UpdateTimeRatio() {
  if (mCurrentSlot >= 0 && mSamples[static_cast<uint32_t>(mCurrentSlot)] != nullptr) {
    const SampleData& sample = *mSamples[static_cast<uint32_t>(mCurrentSlot)];
    if (!SlotOn(kTimeStretchOn)) {
      mStretchFactor = 1.0;
    } else if (SlotOn(kTimeStretchSync)) {
      const int32_t bars = std::clamp(IntegerPart(SlotPlain(kTimeStretchBars)), 0, static_cast<int32_t>(mBarLengths.size()) - 1);
      const float t = mTempo > 0.f ? 240.f / mTempo * mBarLengths[static_cast<size_t>(bars)] : 0.f;
      const float rate = sample.GetSampleRate();
      const float r = rate > 0.f ? static_cast<float>(sample.GetFrameCount()) / rate * (SlotPlain(kTrimStop) - SlotPlain(kTrimStart)) : 0.f;
      float factor = (t > 0.f && r > 0.f && std::isfinite(t) && std::isfinite(r)) ? r / t : 0.1f;
      factor = std::clamp(factor, 0.1f, 8.f);
      mStretchFactor = factor;
    } else {
      mStretchFactor = std::clamp(SlotPlain(kTimeStretchFactor), 0.125f, 8.f);
    }
  }
  for (auto& stretcher : mStretchers)
    if (stretcher)
      stretcher->setTimeRatio(1.0 / mStretchFactor);
}

template <uint32_t kSlots, uint32_t kPlayers>
double Simpler<kSlots, kPlayers>::GetStretcherTimeRatio() const {
  return mStretchers[0] ? mStretchers[0]->getTimeRatio() : 1.0;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::UpdateIncrement(const ProcessContext& context) {
  if (mCurrentSlot < 0 || mSamples[static_cast<uint32_t>(mCurrentSlot)] == nullptr)
    return;
  const SampleData& sample = *mSamples[static_cast<uint32_t>(mCurrentSlot)];
  const float coarse = ModulatedPlain(context, kCoarse, kInCoarse);
  const float fine = ModulatedPlain(context, kFine, kInFine);
  const float root = SlotPlain(kRootNote);
  const float base = mKeyTrack ? Plain(kFreq) : kDefaultRoot;
  const float ratio = std::exp2((SlotPlain(kTranspose) + SlotPlain(kSlotFine) + coarse + fine) / 12.f);
  const float frequency = std::min(std::max(ratio * base, Plain(kConfMinFreq)), Plain(kConfMaxFreq));
  float increment = frequency / root * (sample.GetSampleRate() / mSampleRate);
  if (!std::isfinite(increment))
    increment = 1.f;
  increment = std::max(1.f / 256.f, std::min(256.f, increment));
  for (uint32_t c = 0; c < 2; ++c)
    mIncrement[c] = mReverse[c] ? -increment : increment;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::FilterSection::SetCutoff(float cutoff, float sampleRate) {
  // Held below Nyquist so that the warped gain stays finite at low engine rates.
  const float fc = std::min(cutoff, sampleRate * 0.49f);
  const float g = std::tan(kPi * fc / sampleRate);
  mA1 = 1.f / (1.f + g * (g + kFilterDamping));
  mA2 = g * mA1;
  mA3 = g * mA2;
}

template <uint32_t kSlots, uint32_t kPlayers>
float Simpler<kSlots, kPlayers>::FilterSection::Tick(uint32_t channel, float x) {
  float& z1 = mZ1[channel];
  float& z2 = mZ2[channel];
  const float t = x - z2;
  const float b = mA1 * z1 + mA2 * t;
  const float l = z2 + mA2 * z1 + mA3 * t;
  z1 = 2.f * b - z1;
  z2 = 2.f * l - z2;
  return mM0 * x + mM1 * b + mM2 * l;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::UpdateFilter(float x) {
  x = std::clamp(std::isfinite(x) ? x : 0.f, -1.f, 1.f);
  const float a = std::exp2(10.f * x);
  mHighPass.SetCutoff(std::max(20.f * a, 20.f), mSampleRate);
  mLowPass.SetCutoff(std::min(20000.f * a, 20000.f), mSampleRate);
  mLowPass.mM0 = 0.f;
  mLowPass.mM1 = 0.f;
  mLowPass.mM2 = 1.f;
  mHighPass.mM0 = 1.f;
  mHighPass.mM1 = -kFilterDamping;
  mHighPass.mM2 = -1.f;
}

template <uint32_t kSlots, uint32_t kPlayers>
const float* Simpler<kSlots, kPlayers>::ChannelData(uint32_t channel) const {
  return mSamples[static_cast<uint32_t>(mCurrentSlot)]->GetChannel(static_cast<int>(channel)).Data();
}

template <uint32_t kSlots, uint32_t kPlayers>
float Simpler<kSlots, kPlayers>::ReadInterpolated(const float* data, double position) {
  if (!(position > -2.0 && position < static_cast<double>(mFrameCount) + 1.0))
    return 0.f;
  const double floorPosition = std::floor(position);
  const int64_t i = static_cast<int64_t>(floorPosition);
  const float f = static_cast<float>(position - floorPosition);
  // One guarded read: frames outside the channel buffer are silence.
  const auto at = [&](int64_t k) { return k >= 0 && k < mFrameCount ? data[k] : 0.f; };
  const float x0 = at(i);
  return x0 + f * (at(i + 1) - x0);
}

template <uint32_t kSlots, uint32_t kPlayers>
float Simpler<kSlots, kPlayers>::ReadOneShot(uint32_t channel) {
  if (mFinished[channel])
    return 0.f;
  const double position = mPosition[channel];
  const double e = mReverse[channel] ? position - mTrimStart : mTrimStop - position;
  const float value = ReadInterpolated(ChannelData(channel), position);
  if (mFadeLength != 0.f && e >= 0.0 && e <= mFadeLength)
    return static_cast<float>(e / mFadeLength) * value;
  return value;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::AdvanceOneShot(uint32_t channel) {
  // A finished channel rests at its end instead of running on through (and far past) the sample.
  if (mFinished[channel])
    return;
  double& position = mPosition[channel];
  position += mIncrement[channel];
  const bool reverse = mReverse[channel];
  mFinished[channel] = reverse ? position <= mTrimStart : position >= mTrimStop;
  if (!mFinished[channel])
    return;
  if (mRepeated[channel] || !mRepeatOnce) {
    position = reverse ? mTrimStart : mTrimStop;
    return;
  }
  if (!reverse)
    position = mLoopType == 0 ? mTrimStart : mTrimStop;
  else
    position = mLoopType == 1 ? mTrimStart : mTrimStop;
  if (mLoopType == 1) {
    mReverse[channel] = !reverse;
    mIncrement[channel] = -mIncrement[channel];
  }
  mFinished[channel] = false;
  mRepeated[channel] = true;
}

template <uint32_t kSlots, uint32_t kPlayers>
bool Simpler<kSlots, kPlayers>::MovesTowardStop(uint32_t channel) const {
  const bool reverse = mReverse[channel];
  return (mLoopDirection[channel] == 0 && !reverse) || (mLoopDirection[channel] == 1 && reverse);
}

template <uint32_t kSlots, uint32_t kPlayers>
float Simpler<kSlots, kPlayers>::ReadLooped(uint32_t channel) {
  const double position = mPosition[channel];
  const bool towardStop = MovesTowardStop(channel);
  const double d = towardStop ? mLoopStopFrame - position : position - mLoopStartFrame;
  const float* data = ChannelData(channel);
  const double x = mCrossFadeLength;
  if (x == 0.0 || d <= 0.0 || x - d <= 0.0)
    return ReadInterpolated(data, position);
  double partner;
  if (mLoopType == 0)
    partner = mReverse[channel] ? mLoopStopFrame + d : mLoopStartFrame - d;
  else if (towardStop)
    partner = mLoopStopFrame + d + (mReverse[channel] ? 1.0 : 0.0);
  else
    partner = mLoopStartFrame - d;
  const float scale = kPi * 0.5f / static_cast<float>(x);
  return QuarterSine(static_cast<float>(d) * scale) * ReadInterpolated(data, position) +
         QuarterSine(static_cast<float>(x - d) * scale) * ReadInterpolated(data, partner);
}

template <uint32_t kSlots, uint32_t kPlayers>
bool Simpler<kSlots, kPlayers>::FoldIntoLoop(double& position, bool towardStop) const {
  const double start = mLoopStartFrame;
  const double stop = mLoopStopFrame;
  const double length = stop - start;
  if (!(length > 0.0)) {
    position = start;
    return false;
  }
  const double over = towardStop ? position - stop : start - position;
  if (mLoopType == 0) {
    // Forward loops wrap by modulo, however many loop lengths the step covered.
    const double rest = std::fmod(over, length);
    position = towardStop ? start + rest : stop - rest;
    return false;
  }
  // Alternating loops reflect as often as needed; an odd number of turns flips the direction.
  const double rest = std::fmod(over, 2.0 * length);
  if (rest <= length) {
    position = towardStop ? stop - rest : start + rest;
    return true;
  }
  position = towardStop ? start + (rest - length) : stop - (rest - length);
  return false;
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::AdvanceLooped(uint32_t channel) {
  double& position = mPosition[channel];
  if (mLoopDirection[channel] == 1)
    position -= mIncrement[channel];
  else
    position += mIncrement[channel];
  const bool towardStop = MovesTowardStop(channel);
  const bool crossed = towardStop ? position >= mLoopStopFrame : position <= mLoopStartFrame;
  if (!crossed)
    return;
  if (FoldIntoLoop(position, towardStop))
    mLoopDirection[channel] ^= 1;
  mWrapped[channel] = true;
}

template <uint32_t kSlots, uint32_t kPlayers>
template <float (Simpler<kSlots, kPlayers>::*Read)(uint32_t), void (Simpler<kSlots, kPlayers>::*Advance)(uint32_t)>
void Simpler<kSlots, kPlayers>::Play(uint32_t frames) {
  const bool stretch = SlotOn(kTimeStretchOn);
  for (uint32_t c = 0; c < mChannelCount; ++c) {
    float* out = c == 0 ? mPlay0 : mPlay1;
    RubberBand::RubberBandStretcher* stretcher = stretch ? mStretchers[c].get() : nullptr;
    for (uint32_t j = 0; j < frames; ++j) {
      float x = 0.f;
      if (stretcher != nullptr) {
        if (stretcher->available() <= 0) {
          const size_t required = stretcher->getSamplesRequired();
          for (size_t n = 0; n < required; ++n) {
            const float in = (this->*Read)(c);
            const float* inputs[1] = {&in};
            stretcher->process(inputs, 1, false);
            (this->*Advance)(c);
          }
        }
        float* outputs[1] = {&x};
        if (stretcher->available() > 0)
          stretcher->retrieve(outputs, 1);
      } else {
        x = (this->*Read)(c);
        (this->*Advance)(c);
      }
      out[j] = x;
      if (mChannelCount == 1)
        mPlay1[j] = x;
    }
  }
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::PlayOneShot(uint32_t frames) {
  Play<&Simpler::ReadOneShot, &Simpler::AdvanceOneShot>(frames);
}

template <uint32_t kSlots, uint32_t kPlayers>
void Simpler<kSlots, kPlayers>::PlayLooped(uint32_t frames) {
  Play<&Simpler::ReadLooped, &Simpler::AdvanceLooped>(frames);
}

template <uint32_t kSlots, uint32_t kPlayers>
bool Simpler<kSlots, kPlayers>::Process(ProcessContext& context) {
  if (mCurrentSlot < 0 || mSamples[static_cast<uint32_t>(mCurrentSlot)] == nullptr || mPlay0 == nullptr)
    return true;
  const uint32_t stride = static_cast<uint32_t>(mWork.Size() / 5);
  const uint32_t frames = std::min(context.mNbFrames, stride);

  mPanSmoother.ProcessBlock(mPanRamp, std::min(mBlockSize, stride));
  mGainSmoother.ProcessBlock(mGainRamp, std::min(mBlockSize, stride));

  mVolumeSmoother.SetTarget(DbToGain(ModulatedPlain(context, kMainVolume, kInMainVolume)));
  const float volumeBefore = mVolumeSmoother.GetCurrent();
  mVolumeSmoother.ProcessBlock(mVolumeRamp, frames);

  mFilterSmoother.SetTarget(ModulatedPlain(context, kFilter, kInFilter));
  if (!mFilterSmoother.IsSettled())
    UpdateFilter(mFilterSmoother.Next());

  if (mVolumeSmoother.IsSettled() && volumeBefore == mFloorGain)
    std::fill(mVolumeRamp, mVolumeRamp + frames, 0.f);

  UpdateIncrement(context);
  std::fill(mPlay0, mPlay0 + frames, 0.f);
  std::fill(mPlay1, mPlay1 + frames, 0.f);

  const double travel = static_cast<double>(mIncrement[0]) * mStretchFactor * frames;
  if (!mLoopActive) {
    mBlockPosition += travel;
    mEndReached = mReverse[0] ? mBlockPosition <= mTrimStart : mBlockPosition >= mTrimStop;
    PlayOneShot(frames);
  } else {
    bool towardStop;
    if (mBlockLoopDirection == 0) {
      mBlockPosition += travel;
      towardStop = !mReverse[0];
    } else {
      mBlockPosition -= travel;
      towardStop = mReverse[0];
    }
    const bool crossed = towardStop ? mBlockPosition >= mLoopStopFrame : mBlockPosition <= mLoopStartFrame;
    if (crossed && FoldIntoLoop(mBlockPosition, towardStop))
      mBlockLoopDirection ^= 1;
    mBlockPosition = std::clamp(mBlockPosition, static_cast<double>(mLoopStartFrame), static_cast<double>(mLoopStopFrame));
    PlayLooped(frames);

    bool allWrapped = true;
    for (uint32_t c = 0; c < mChannelCount; ++c)
      allWrapped = allWrapped && mWrapped[c];
    if (allWrapped) {
      SetupLoopPoints();
      mWrapped[0] = mWrapped[1] = false;
      if (mLoopType == 1 && mReleasePending) {
        mLoopActive = false;
        mReleasePending = false;
      }
    }
  }

  if (mTap0 != nullptr && mTap1 != nullptr) {
    std::memcpy(mTap0, mPlay0, frames * sizeof(float));
    std::memcpy(mTap1, mPlay1, frames * sizeof(float));
  }

  const bool stereoSample = mChannelCount == 2;
  for (uint32_t c = 0; c < mChannelCount; ++c) {
    float* play = c == 0 ? mPlay0 : mPlay1;
    for (uint32_t j = 0; j < frames; ++j)
      play[j] = mHighPass.Tick(c, mLowPass.Tick(c, play[j]));
  }
  if (!stereoSample)
    std::memcpy(mPlay1, mPlay0, frames * sizeof(float));

  float* left = context.mOutputs != nullptr && context.mNbOutputs > 0 ? context.mOutputs[0] : nullptr;
  float* right = context.mOutputs != nullptr && context.mNbOutputs > 1 ? context.mOutputs[1] : nullptr;
  const uint32_t grouped = frames & ~3u;
  if (mStereo) {
    const float* other = stereoSample ? mPlay1 : mPlay0;
    for (uint32_t j = 0; j < grouped; ++j) {
      if (left != nullptr)
        left[j] = mVolumeRamp[j] * mPlay0[j] * mGainRamp[j] * 2.f * (1.f - mPanRamp[j]);
      if (right != nullptr)
        right[j] = mVolumeRamp[j] * other[j] * mGainRamp[j] * 2.f * mPanRamp[j];
    }
  } else if (left != nullptr) {
    for (uint32_t j = 0; j < grouped; ++j)
      left[j] = stereoSample ? mVolumeRamp[j] * (mPlay0[j] + mPlay1[j]) * 0.5f * mGainRamp[j]
                             : mVolumeRamp[j] * mPlay0[j] * mGainRamp[j];
  }

  const bool isStereo = mStereo && (stereoSample || SlotPlain(kPan) != 0.5f);
  SetParameter(kIsStereo, isStereo ? 1.f : 0.f);
  return true;
}

template class Simpler<12, 1>;

} // namespace Norvane::dsp
