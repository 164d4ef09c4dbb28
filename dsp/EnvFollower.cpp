#include "dsp/EnvFollower.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;

struct Range {
  float mMin;
  float mMax;
  float mDefault;
};

// Parameters 0, 1, 2, 3, 4 and 6 are linear over these ranges; the others are switches at 0.
constexpr Range kRanges[] = {{0.001f, 5.f, 0.005f}, {0.001f, 5.f, 0.01f}, {0.f, 100.f, 10.f},
                             {0.f, 100.f, 1.4142135f}, {-24.f, 24.f, 0.f}, {0.f, 1.f, 0.f},
                             {-120.f, 0.f, -120.f}};

bool IsLinear(uint32_t index) { return index <= 4 || index == 6; }

// trunc of a float sample count, held to the int32 range (not a number gives 0).
int32_t TruncCount(float value) {
  if (!(value > -2147483520.f))
    return value != value ? 0 : -2147483520;
  return value < 2147483520.f ? static_cast<int32_t>(value) : 2147483520;
}

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

// 1 - e^(-5 / (seconds x rate)): a step's 1 - e^-5 is reached in `seconds`. Written with expm1,
// since for long times 1 - exp(x) in single precision keeps only a few digits of the
// coefficient (one second at 48 kHz would come out some 14 samples off).
float Coefficient(float seconds, float sampleRate) {
  return static_cast<float>(-std::expm1(-5.0 / (static_cast<double>(seconds) * sampleRate)));
}

} // namespace

EnvFollower::DelayLineDouble& EnvFollower::DelayLineDouble::operator=(const DelayLineDouble& other) {
  if (this != &other) {
    mStorage = other.mStorage;
    mData = mStorage.empty() ? nullptr : mStorage.data();
    mSize = other.mSize;
    mWrite = other.mWrite;
  }
  return *this;
}

void EnvFollower::DelayLineDouble::Resize(uint32_t size) {
  mStorage.assign(size, 0.0);
  mData = mStorage.empty() ? nullptr : mStorage.data();
  mSize = size;
  mWrite = 0;
}

EnvFollower::EnvFollower(std::string name) : UnitModule(std::move(name), 3, 1, kParamCount) {
  const auto& names = ParamNames::EnvFollower;
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (IsLinear(i))
      AddParameter(ModuleParam(std::string(names[i]), kLinear, kRanges[i].mMin, kRanges[i].mMax, 1.f));
    else
      AddParameter(ModuleParam(std::string(names[i])));
  }
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (IsLinear(i))
      mParams[i].SetPlain(kRanges[i].mDefault);
    else
      mParams[i].SetNormalized(0.f);
  }
  mGainSmoother.mThreshold = 1e-12;
  RaiseAllFlags(mChanged, mAnyChanged);
}

void EnvFollower::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mSegment = blockSize == 0 ? 4u : ((blockSize - 1) & ~3u) + 4u;
  mWork.Resize(size_t{4} * mSegment);
  mGainSmoother.SetSampleRate(sampleRate, 1);
  // Room for the longest window the parameter's range allows at this rate, plus a margin.
  const float maxMs = mParams[kRMSWindowDurationMs].GetMax();
  const int32_t size = 5 - TruncCount(maxMs * sampleRate * -0.001f);
  mLine.Resize(static_cast<uint32_t>(std::max(size, 5)));
  ApplyWindowLength();
}

void EnvFollower::OnReset(bool /*markChanged*/) {
  mEnvelope = 0.f;
  mLine.mWrite = 0;
  std::fill(mLine.mStorage.begin(), mLine.mStorage.end(), 0.0);
  mSum = 0.0;
}

// The window from "RMSWindowDurationMs", held to what the line holds: an owner may widen the
// parameter's range after the line was sized.
void EnvFollower::ApplyWindowLength() {
  const int32_t count = TruncCount(mParams[kRMSWindowDurationMs].GetPlain() * mSampleRate * 0.001f);
  const int32_t lineSize = static_cast<int32_t>(mLine.mSize);
  const int32_t length = std::min(std::max(count, 1), std::max(lineSize, 1));
  mWindowLength = length;
  mRmsMode = count > 1 && length > 1;
  mReciprocal = 1.0 / length;
}

bool EnvFollower::UpdateParameters(ProcessContext& context) {
  const float* gainInput = ActiveModulationInput(context, 2);
  const float gainDb = gainInput != nullptr ? mParams[kGain].GetModulated(gainInput[0]) : mParams[kGain].GetPlain();
  const float gain = std::pow(10.f, gainDb * 0.05f);
  if (mFirstBlock)
    mGainSmoother.Jump(gain);
  else
    mGainSmoother.SetTarget(gain);

  if (!mAnyChanged)
    return true;
  if (IsChanged(kAttack))
    mAttackCoefficient = Coefficient(mParams[kAttack].GetPlain(), mSampleRate);
  if (IsChanged(kRelease))
    mReleaseCoefficient = Coefficient(mParams[kRelease].GetPlain(), mSampleRate);
  if (IsChanged(kStereoInput))
    mStereo = mParams[kStereoInput].GetNormalized() > 0.5f;
  if (IsChanged(kRMSWindowDurationMs)) {
    ApplyWindowLength();
    // Envelope, window and sum restart; the gain jumps at the next update.
    OnReset(false);
    mFirstBlock = true;
  }
  if (IsChanged(kFixedLinearGain))
    mFixedLinearGain = mParams[kFixedLinearGain].GetPlain();
  if (IsChanged(kThreshold) || IsChanged(kThresholdActive)) {
    mThreshold = std::pow(10.f, mParams[kThreshold].GetPlain() * 0.05f);
    // At its minimum the threshold disables the gate.
    mThresholdOn = mParams[kThresholdActive].GetNormalized() > 0.5f && mParams[kThreshold].GetNormalized() > 0.f;
  }
  if (IsChanged(kConfCntrlRateOutput))
    mControlRate = mParams[kConfCntrlRateOutput].GetNormalized() > 0.5f;
  return true;
}

void EnvFollower::ProcessChunk(const float* left, const float* right, float* destination, uint32_t count) {
  float* gain = mWork.Data();
  float* gainedLeft = gain + mSegment;
  float* gainedRight = gainedLeft + mSegment;

  mGainSmoother.ProcessBlock(gain, count);
  if (left != nullptr) {
    for (uint32_t i = 0; i < count; ++i)
      gainedLeft[i] = gain[i] * left[i];
  } else {
    std::memset(gainedLeft, 0, count * sizeof(float));
  }
  if (mStereo) {
    if (right != nullptr) {
      for (uint32_t i = 0; i < count; ++i)
        gainedRight[i] = gain[i] * right[i];
    } else {
      std::memcpy(gainedRight, gainedLeft, count * sizeof(float));
    }
  }

  const int32_t size = static_cast<int32_t>(mLine.mSize);
  for (uint32_t i = 0; i < count; ++i) {
    const float x = mStereo ? (std::fabs(gainedRight[i]) + std::fabs(gainedLeft[i])) * 0.5f : std::fabs(gainedLeft[i]);
    float level;
    if (mRmsMode) {
      const double h = static_cast<double>(x) * static_cast<double>(x) * mReciprocal;
      int32_t read = mLine.mWrite - mWindowLength;
      if (read < 0)
        read += size;
      assert(read >= 0 && read < size);
      mSum = mSum - mLine.mData[read] + h;
      if (!(mSum >= 1e-10))
        mSum = 0.0;
      mLine.mData[mLine.mWrite] = h;
      if (++mLine.mWrite >= size)
        mLine.mWrite = 0;
      level = static_cast<float>(std::sqrt(mSum));
      // The gate compares before the fixed gain in this mode.
      level = mThresholdOn && level <= mThreshold ? 0.f : level * mFixedLinearGain;
    } else {
      level = x * mFixedLinearGain;
      if (mThresholdOn && level <= mThreshold)
        level = 0.f;
    }
    const float coefficient = level >= mEnvelope ? mAttackCoefficient : mReleaseCoefficient;
    mEnvelope += coefficient * (level - mEnvelope);
    if (!(mEnvelope >= 1e-6f))
      mEnvelope = 0.f;
    destination[i] = mEnvelope;
  }
}

bool EnvFollower::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0 || mSegment == 0)
    return true;

  const float* left = Channel(context.mInputs, context.mNbInputs, 0);
  const float* right = context.mNbInputs >= 2 ? Channel(context.mInputs, context.mNbInputs, 1) : nullptr;
  if (right == nullptr)
    right = left;
  const float* auxLeft = Channel(context.mAuxInputs, context.mNbAuxInputs, 0);
  if (mParams[kSource].GetPlain() == 1.f && auxLeft != nullptr) {
    left = auxLeft;
    const float* auxRight = Channel(context.mAuxInputs, context.mNbAuxInputs, 1);
    right = auxRight != nullptr ? auxRight : auxLeft;
  }

  const bool clip = mParams[kConfClipOutput].GetNormalized() > 0.5f;
  // The feedback copies go only to auxiliary outputs that the context has.
  float* feedbackSignal = nullptr;
  float* feedbackEnvelope = nullptr;
  if (mParams[kEnableFeedbacks].GetNormalized() > 0.5f) {
    feedbackSignal = Channel(context.mAuxOutputs, context.mNbAuxOutputs, mFeedbackOutput);
    feedbackEnvelope = Channel(context.mAuxOutputs, context.mNbAuxOutputs, mFeedbackOutput + 1);
  }
  float* output = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* envelope = mWork.Data() + size_t{3} * mSegment;
  const float* gainedLeft = mWork.Data() + mSegment;
  const bool fullRate = !mControlRate && output != nullptr;

  // A block longer than the prepared one runs in pieces of the work memory's length.
  float first = 0.f;
  for (uint32_t offset = 0; offset < frames; offset += mSegment) {
    const uint32_t count = std::min(mSegment, frames - offset);
    float* destination = fullRate ? output + offset : envelope;
    ProcessChunk(left != nullptr ? left + offset : nullptr, right != nullptr ? right + offset : nullptr, destination,
                 count);
    if (offset == 0)
      first = destination[0];
    if (fullRate && clip) {
      for (uint32_t i = 0; i < count; ++i)
        destination[i] = std::clamp(destination[i], 0.f, 1.f);
    }
    if (feedbackSignal != nullptr)
      std::memcpy(feedbackSignal + offset, gainedLeft, count * sizeof(float));
    if (fullRate && feedbackEnvelope != nullptr)
      std::memcpy(feedbackEnvelope + offset, destination, count * sizeof(float));
  }

  if (!fullRate) {
    if (clip)
      first = std::clamp(first, 0.f, 1.f);
    if (output != nullptr)
      output[0] = first;
    if (feedbackEnvelope != nullptr)
      FillConstant(feedbackEnvelope, frames, &first);
  }
  return true;
}

} // namespace Norvane::dsp
