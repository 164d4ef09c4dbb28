#include "dsp/DattorroCore.h"

#include "dsp/CephesSine.h"
#include "dsp/ProcessContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Norvane::dsp {

namespace {

// Element lengths at 29761 Hz and size 1, in storage order.
constexpr std::array<int32_t, DattorroCore::kAllpassCount> kAllpassBase = {142, 407, 379, 277, 908, 2656, 672, 1800};
constexpr std::array<int32_t, DattorroCore::kDelayCount> kDelayBase = {4217, 3163, 4453, 3720};

enum : uint32_t { kDiffuser1 = 0, kDiffuser2, kDiffuser3, kDiffuser4, kAllpassA1, kAllpassA2, kAllpassB1, kAllpassB2 };
enum : uint32_t { kDelayA1 = 0, kDelayA2, kDelayB1, kDelayB2 };

struct Tap {
  bool mOnAllpass; // else on a delay
  uint32_t mLine;
  int32_t mBase;
  float mSign;
};

// Seven left taps, then seven right taps.
constexpr std::array<Tap, DattorroCore::kTapCount> kTaps = {{
    {false, kDelayA1, 266, 1.f},
    {false, kDelayA1, 2974, 1.f},
    {true, kAllpassA2, 1913, -1.f},
    {false, kDelayA2, 1996, 1.f},
    {false, kDelayB1, 1990, -1.f},
    {true, kAllpassB2, 187, -1.f},
    {false, kDelayB2, 1066, -1.f},
    {false, kDelayB1, 353, 1.f},
    {false, kDelayB1, 3627, 1.f},
    {true, kAllpassB2, 1228, -1.f},
    {false, kDelayB2, 2673, 1.f},
    {false, kDelayA1, 2111, -1.f},
    {true, kAllpassA2, 335, -1.f},
    {false, kDelayA2, 121, -1.f},
}};

constexpr double kRatioPerHz = 3.360102e-5; // 1 / 29761
constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

// The plain value, moved by the first sample of an active modulation input.
float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  const float* channel = ActiveModulationInput(context, input);
  return channel != nullptr ? param.GetModulated(channel[0]) : param.GetPlain();
}

} // namespace

DattorroCore::DattorroCore(std::string name) : UnitModule(std::move(name), 6, 2, kParamCount) {
  AddParameter(ModuleParam("Predelay", 4, 0.f, 0.2f, 3.f));
  AddParameter(ModuleParam("E_Id1"));
  AddParameter(ModuleParam("E_Id2"));
  AddParameter(ModuleParam("Decay", 1, 0.f, 0.925f, 0.f));
  AddParameter(ModuleParam("E_Dd1"));
  AddParameter(ModuleParam("E_Dd2"));
  AddParameter(ModuleParam("Damping", 1, 0.f, 1.f, 0.f));
  AddParameter(ModuleParam("E_Excursion"));
  AddParameter(ModuleParam("E_MKFosc"));
  AddParameter(ModuleParam("E_MDFosc"));
  AddParameter(ModuleParam("E_Size", 1, 0.1f, 1.9f, 0.f));
  AddParameter(ModuleParam("SmoothTimeDelay"));
  AddParameter(ModuleParam("Freeze", 2u, 0.f, 1.f));

  mParams[kPredelay].SetNormalized(0.0001f);
  mParams[kId1].SetPlain(0.75f);
  mParams[kId2].SetPlain(0.625f);
  mParams[kDecay].SetNormalized(0.5f);
  mParams[kDd1].SetPlain(0.7f);
  mParams[kDd2].SetPlain(0.5f);
  mParams[kDamping].SetNormalized(0.0005f);
  mParams[kExcursion].SetPlain(0.8f);
  mParams[kMKFosc].SetPlain(1.f);
  mParams[kMDFosc].SetPlain(0.02f);
  mParams[kSize].SetPlain(1.f);
  mParams[kSmoothTimeDelay].SetPlain(0.5f);
  mParams[kFreeze].SetPlain(0.f);
}

void DattorroCore::OnPrepare(float sampleRate, uint32_t blockSize) {
  // Low or invalid rates run the network at its reference lengths.
  const float rate = sampleRate > 10000.f && std::isfinite(sampleRate) ? sampleRate : kReferenceRate;
  mSampleRate = rate;
  mRatio = static_cast<double>(rate) * kRatioPerHz;
  mBlockSize = blockSize;

  // Capacities follow the ranges as the owner left them.
  mSizeMin = mParams[kSize].GetMin();
  mSizeMax = mParams[kSize].GetMax();
  const double sizeMax = mSizeMax;
  const double predelayMax = mParams[kPredelay].GetMax();
  const double excursionMax = mParams[kExcursion].GetMax();
  mPredelayLine.Resize(static_cast<int32_t>(predelayMax * rate) + 5);
  const int32_t excursionRoom = 2 * static_cast<int32_t>(static_cast<double>(rate) * excursionMax * 0.001);
  for (uint32_t k = 0; k < kAllpassCount; ++k) {
    const int32_t length = static_cast<int32_t>(sizeMax * mRatio * kAllpassBase[k]);
    int32_t capacity = static_cast<int32_t>(length * sizeMax) + 5;
    if (k == kAllpassA1 || k == kAllpassB1)
      capacity += excursionRoom;
    mAllpassLines[k].Resize(capacity);
  }
  for (uint32_t k = 0; k < kDelayCount; ++k) {
    const int32_t length = static_cast<int32_t>(kDelayBase[k] * mRatio);
    mDelayLines[k].Resize(static_cast<int32_t>(length * sizeMax) + 5);
  }

  mPredelaySmoother.SetSampleRate(rate);
  mDecaySmoother.SetSampleRate(rate);
  mSizeSmoother.SetSampleRate(rate);
  mExcursionSmoother.SetSampleRate(rate);
  mSizeSmoother.SetRampLength(static_cast<int32_t>(blockSize));
  mExcursionSmoother.SetRampLength(static_cast<int32_t>(blockSize));

  for (AlignedFloatBuffer* buffer :
       {&mLfoA, &mLfoB, &mPhasesA, &mPhasesB, &mDecayGains, &mZeros, &mPredelayed, &mPredelays, &mDepths})
    buffer->Resize(blockSize);
  const float zero = 0.f;
  FillConstant(mZeros.Data(), blockSize, &zero);
}

void DattorroCore::OnReset(bool /*markChanged*/) {
  mPredelayLine.Clear();
  for (auto& line : mAllpassLines)
    line.Clear();
  for (auto& line : mDelayLines)
    line.Clear();
  mDampA = mDampB = 0.f;

  mPredelaySmoother.Jump(mParams[kPredelay].GetPlain() * mSampleRate);
  mDecaySmoother.Jump(mParams[kDecay].GetPlain());
  mCurrentSize = mParams[kSize].GetPlain();
  mSizeSmoother.Jump(mCurrentSize);
  mExcursionSmoother.Jump(mParams[kExcursion].GetPlain() * mSampleRate * 0.001f);
  mExcursionSettled = false;

  mPhaseA = 0.f;
  mPhaseB = 1.f;
  ComputeLengths();
  const float zero = 0.f;
  FillConstant(mLfoA.Data(), static_cast<uint32_t>(mLfoA.Size()), &zero);
  FillConstant(mLfoB.Data(), static_cast<uint32_t>(mLfoB.Size()), &zero);
  mLastLfoA = mLastLfoB = 0.f;
}

void DattorroCore::ComputeLengths() {
  const double a = static_cast<double>(mCurrentSize) * mRatio;
  const auto split = [](double value) {
    const auto whole = static_cast<int32_t>(value);
    return Length{whole, static_cast<float>(value - whole)};
  };
  for (uint32_t k = 0; k < kAllpassCount; ++k)
    mAllpassLength[k] = split(std::max(a * kAllpassBase[k], 1.0));
  for (uint32_t k = 0; k < kDelayCount; ++k)
    mDelayLength[k] = split(a * kDelayBase[k]);
  for (uint32_t k = 0; k < kTapCount; ++k)
    mTapLength[k] = split(a * kTaps[k].mBase);
}

bool DattorroCore::UpdateParameters(ProcessContext& context) {
  const uint32_t frames = std::min(context.mNbFrames, mBlockSize);

  if (IsChanged(kFreeze))
    mFrozen = mParams[kFreeze].GetNormalized() > 0.5f;

  if (IsChanged(kExcursion)) {
    const float target = mSampleRate * mParams[kExcursion].GetPlain() * 0.001f;
    if (target != mExcursionSmoother.GetTarget())
      mExcursionSmoother.SetTarget(target);
    mExcursionSettled = false;
    mDepth = target;
  }
  if (!mExcursionSettled) {
    if (!mExcursionSmoother.IsSettled()) {
      mExcursionSmoother.ProcessBlock(mDepths.Data(), frames);
    } else {
      mExcursionSmoother.Next();
      mExcursionSettled = true;
      mDepth = mExcursionSmoother.GetCurrent();
    }
  }

  if (IsChanged(kMKFosc) || IsChanged(kMDFosc)) {
    mIncrementA = mParams[kMKFosc].GetPlain() * kTwoPi / mSampleRate;
    mIncrementB = (1.f - mParams[kMDFosc].GetPlain()) * mIncrementA;
  }
  if (IsChanged(kId1))
    mAllpassGain[kDiffuser1] = mAllpassGain[kDiffuser2] = mParams[kId1].GetPlain();
  if (IsChanged(kId2))
    mAllpassGain[kDiffuser3] = mAllpassGain[kDiffuser4] = mParams[kId2].GetPlain();
  if (IsChanged(kDd1))
    mAllpassGain[kAllpassA1] = mAllpassGain[kAllpassB1] = -mParams[kDd1].GetPlain();
  if (IsChanged(kDd2))
    mAllpassGain[kAllpassA2] = mAllpassGain[kAllpassB2] = mParams[kDd2].GetPlain();
  if (IsChanged(kSmoothTimeDelay)) {
    const double time = std::max(static_cast<double>(mParams[kSmoothTimeDelay].GetPlain()), 1e-12);
    mPredelaySmoother.mTime = time;
    mPredelaySmoother.UpdateCoefficients();
    mSizeSmoother.mTime = time;
    mSizeSmoother.UpdateCoefficients();
  }
  return true;
}

float DattorroCore::ProcessPredelay(const float* input, float* output, uint32_t frames) {
  const float* p = mPredelays.Data();
  if (mPredelaySmoother.IsSettled() && p[0] == p[frames - 1]) {
    const auto delay = static_cast<int32_t>(p[frames - 1]);
    for (uint32_t i = 0; i < frames; ++i) {
      output[i] = delay < 1 ? input[i] : mPredelayLine.Sample(delay);
      mPredelayLine.Write(input[i]);
    }
  } else {
    for (uint32_t i = 0; i < frames; ++i) {
      const auto delay = static_cast<int32_t>(p[i]);
      output[i] = delay < 1 ? input[i] : mPredelayLine.ReadLinear(delay, p[i] - static_cast<float>(delay));
      mPredelayLine.Write(input[i]);
    }
  }
  return output[frames - 1];
}

namespace {

// A fully written delay line read and written as DelayLineBase does, from local state.
struct LineCursor {
  float* mData;
  int32_t mSize;
  int32_t mWrite;

  int32_t Held(int32_t delay) const { return delay < 0 ? 0 : (delay > mSize ? mSize : delay); }
  float Sample(int32_t delay) const { return SampleHeld(Held(delay)); }
  // `held` already within 0 .. size.
  float SampleHeld(int32_t held) const {
    int32_t index = mWrite - held;
    if (index < 0)
      index += mSize;
    return mData[index];
  }
  float ReadLinear(int32_t delay, float fraction) const {
    delay = Held(delay);
    const float a = Sample(delay);
    const float b = Sample(delay + 1);
    return (b - a) * fraction + a;
  }
  void Write(float x) {
    mData[mWrite] = x;
    if (++mWrite >= mSize)
      mWrite -= mSize;
  }
};

} // namespace

void DattorroCore::RunSettledNetwork(const float* predelayed, const float* lfoA, const float* lfoB, float* left,
                                     float* right, uint32_t frames, float damping) {
  const float* gains = mDecayGains.Data();
  const float keep = 1.f - damping;
  std::array<LineCursor, kAllpassCount> ap;
  std::array<LineCursor, kDelayCount> dl;
  for (uint32_t k = 0; k < kAllpassCount; ++k)
    ap[k] = {mAllpassLines[k].GetData(), mAllpassLines[k].GetSize(), mAllpassLines[k].GetWriteIndex()};
  for (uint32_t k = 0; k < kDelayCount; ++k)
    dl[k] = {mDelayLines[k].GetData(), mDelayLines[k].GetSize(), mDelayLines[k].GetWriteIndex()};
  std::array<const LineCursor*, kTapCount> tapLines{};
  // Whole-sample delays stay put through the block: each is held within its line once.
  std::array<int32_t, kTapCount> tapHeld{};
  for (uint32_t k = 0; k < kTapCount; ++k) {
    tapLines[k] = kTaps[k].mOnAllpass ? &ap[kTaps[k].mLine] : &dl[kTaps[k].mLine];
    tapHeld[k] = tapLines[k]->Held(mTapLength[k].mWhole);
  }
  std::array<float, kAllpassCount> gain = mAllpassGain;
  std::array<int32_t, kAllpassCount> apDelay{};
  std::array<int32_t, kAllpassCount> apHeld{};
  for (uint32_t k = 0; k < kAllpassCount; ++k) {
    apDelay[k] = mAllpassLength[k].mWhole;
    apHeld[k] = ap[k].Held(apDelay[k]);
  }
  const int32_t heldB2 = dl[kDelayB2].Held(mDelayLength[kDelayB2].mWhole - 1);
  const int32_t heldA1 = dl[kDelayA1].Held(mDelayLength[kDelayA1].mWhole);
  const int32_t heldA2 = dl[kDelayA2].Held(mDelayLength[kDelayA2].mWhole - 1);
  const int32_t heldB1 = dl[kDelayB1].Held(mDelayLength[kDelayB1].mWhole);
  float dampA = mDampA;
  float dampB = mDampB;

  const auto allpass = [&](uint32_t k, float x) {
    const float g = gain[k];
    const float d = ap[k].SampleHeld(apHeld[k]);
    const float v = x - g * d;
    ap[k].Write(v);
    return d + g * v;
  };
  const auto modulatedAllpass = [&](uint32_t k, float x, float modulation) {
    const float g = gain[k];
    const float t = static_cast<float>(apDelay[k]) + 0.f + modulation;
    const auto whole = static_cast<int32_t>(t);
    const float d = whole < 1 ? ap[k].Sample(1) : ap[k].ReadLinear(whole, t - static_cast<float>(whole));
    const float v = x - g * d;
    ap[k].Write(v);
    return d + g * v;
  };

  for (uint32_t i = 0; i < frames; ++i) {
    const float diffused =
        allpass(kDiffuser4, allpass(kDiffuser3, allpass(kDiffuser2, allpass(kDiffuser1, predelayed[i]))));
    const float g = gains[i];

    float s = diffused + g * dl[kDelayB2].SampleHeld(heldB2);
    float u = modulatedAllpass(kAllpassA1, s, lfoA[i]);
    const float readA1 = dl[kDelayA1].SampleHeld(heldA1);
    dl[kDelayA1].Write(u);
    dampA = keep * readA1 + damping * dampA;
    dl[kDelayA2].Write(allpass(kAllpassA2, dampA));
    const float readA2 = dl[kDelayA2].SampleHeld(heldA2);

    s = diffused + g * readA2;
    u = modulatedAllpass(kAllpassB1, s, lfoB[i]);
    const float readB1 = dl[kDelayB1].SampleHeld(heldB1);
    dl[kDelayB1].Write(u);
    dampB = keep * readB1 + damping * dampB;
    dl[kDelayB2].Write(allpass(kAllpassB2, dampB));

    float sums[2] = {0.f, 0.f};
    for (uint32_t k = 0; k < kTapCount; ++k)
      sums[k / 7] += kTaps[k].mSign * tapLines[k]->SampleHeld(tapHeld[k]);
    if (left != nullptr)
      left[i] = sums[0];
    if (right != nullptr)
      right[i] = sums[1];
  }

  mDampA = dampA;
  mDampB = dampB;
  for (uint32_t k = 0; k < kAllpassCount; ++k)
    mAllpassLines[k].SetWriteIndex(ap[k].mWrite);
  for (uint32_t k = 0; k < kDelayCount; ++k)
    mDelayLines[k].SetWriteIndex(dl[k].mWrite);
}

template <bool kMayGlide>
void DattorroCore::RunNetwork(const float* predelayed, const float* lfoA, const float* lfoB, float* left, float* right,
                              uint32_t frames, float damping) {
  const float* gains = mDecayGains.Data();
  const float keep = 1.f - damping;
  std::array<const DelayLineBase<float>*, kTapCount> tapLines{};
  for (uint32_t k = 0; k < kTapCount; ++k)
    tapLines[k] = kTaps[k].mOnAllpass ? &mAllpassLines[kTaps[k].mLine] : &mDelayLines[kTaps[k].mLine];
  for (uint32_t i = 0; i < frames; ++i) {
    bool fractional = false;
    if constexpr (kMayGlide) {
      if (!mSizeSmoother.IsSettled()) {
        const float current = mSizeSmoother.Next();
        if (current != mCurrentSize) {
          mCurrentSize = current;
          ComputeLengths();
        }
        fractional = true;
      }
    }
    const auto readAt = [fractional](const DelayLineBase<float>& line, const Length& length, int32_t back) {
      if constexpr (kMayGlide) {
        if (fractional)
          return line.ReadLinear(length.mWhole - back, length.mFraction);
      }
      return line.Sample(length.mWhole - back);
    };
    const auto allpass = [&](uint32_t k, float x) {
      DelayLineBase<float>& line = mAllpassLines[k];
      const float g = mAllpassGain[k];
      const float d = readAt(line, mAllpassLength[k], 0);
      const float v = x - g * d;
      line.Write(v);
      return d + g * v;
    };
    const auto modulatedAllpass = [&](uint32_t k, float x, float modulation) {
      DelayLineBase<float>& line = mAllpassLines[k];
      const float g = mAllpassGain[k];
      const Length& length = mAllpassLength[k];
      const float t = static_cast<float>(length.mWhole) + (fractional ? length.mFraction : 0.f) + modulation;
      const auto whole = static_cast<int32_t>(t);
      const float d = whole < 1 ? line.Sample(1) : line.ReadLinear(whole, t - static_cast<float>(whole));
      const float v = x - g * d;
      line.Write(v);
      return d + g * v;
    };

    const float diffused =
        allpass(kDiffuser4, allpass(kDiffuser3, allpass(kDiffuser2, allpass(kDiffuser1, predelayed[i]))));
    const float g = gains[i];

    // Half A, fed by the end of half B (delay B2 not yet written this frame).
    float s = diffused + g * readAt(mDelayLines[kDelayB2], mDelayLength[kDelayB2], 1);
    float u = modulatedAllpass(kAllpassA1, s, lfoA[i]);
    const float readA1 = readAt(mDelayLines[kDelayA1], mDelayLength[kDelayA1], 0);
    mDelayLines[kDelayA1].Write(u);
    mDampA = keep * readA1 + damping * mDampA;
    mDelayLines[kDelayA2].Write(allpass(kAllpassA2, mDampA));
    const float readA2 = readAt(mDelayLines[kDelayA2], mDelayLength[kDelayA2], 1);

    // Half B, fed by the end of half A.
    s = diffused + g * readA2;
    u = modulatedAllpass(kAllpassB1, s, lfoB[i]);
    const float readB1 = readAt(mDelayLines[kDelayB1], mDelayLength[kDelayB1], 0);
    mDelayLines[kDelayB1].Write(u);
    mDampB = keep * readB1 + damping * mDampB;
    mDelayLines[kDelayB2].Write(allpass(kAllpassB2, mDampB));

    // Taps, read after the frame's writes.
    float sums[2] = {0.f, 0.f};
    for (uint32_t k = 0; k < kTapCount; ++k)
      sums[k / 7] += kTaps[k].mSign * readAt(*tapLines[k], mTapLength[k], 0);
    if (left != nullptr)
      left[i] = sums[0];
    if (right != nullptr)
      right[i] = sums[1];
  }
}

bool DattorroCore::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames == 0)
    return true;
  float* left = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  float* right = context.mNbOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
  if (frames > mBlockSize) {
    // More frames than the work buffers hold: silence rather than a partial render.
    for (float* out : {left, right})
      if (out != nullptr)
        std::fill(out, out + frames, 0.f);
    return false;
  }
  const float* input = context.mNbInputs > 0 && context.mInputs != nullptr && context.mInputs[0] != nullptr
                           ? context.mInputs[0]
                           : mZeros.Data();

  // 1. LFOs.
  float* lfoA = mLfoA.Data();
  float* lfoB = mLfoB.Data();
  if (mFrozen) {
    // Held at whole samples, so the frozen tank reads without interpolation loss.
    const float heldA = std::round(mLastLfoA);
    const float heldB = std::round(mLastLfoB);
    FillConstant(lfoA, frames, &heldA);
    FillConstant(lfoB, frames, &heldB);
  } else {
    float* phasesA = mPhasesA.Data();
    float* phasesB = mPhasesB.Data();
    for (uint32_t i = 0; i < frames; ++i) {
      mPhaseA += mIncrementA;
      mPhaseB += mIncrementB;
      phasesA[i] = mPhaseA;
      phasesB[i] = mPhaseB;
    }
    const float* depths = mDepths.Data();
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      const Lanes4 depth = mExcursionSettled ? Lanes4(mDepth) : Lanes4::Load(depths + i);
      (depth * Sin4(Lanes4::Load(phasesA + i))).Store(lfoA + i);
      (depth * Sin4(Lanes4::Load(phasesB + i))).Store(lfoB + i);
    }
    for (; i < frames; ++i) {
      const float depth = mExcursionSettled ? mDepth : depths[i];
      lfoA[i] = depth * Sin4Scalar(phasesA[i]);
      lfoB[i] = depth * Sin4Scalar(phasesB[i]);
    }
    mPhaseA = std::fmod(mPhaseA, kTwoPi);
    mPhaseB = std::fmod(mPhaseB, kTwoPi);
  }
  mLastLfoA = lfoA[frames - 1];
  mLastLfoB = lfoB[frames - 1];

  // 2. Decay gains and damping.
  float damping = 0.f;
  if (mFrozen) {
    input = mZeros.Data();
    mDecaySmoother.SetTarget(1.f);
  } else {
    mDecaySmoother.SetTarget(ModulatedPlain(mParams[kDecay], context, kDecayInput));
    const float d = ModulatedPlain(mParams[kDamping], context, kDampingInput);
    damping = 1.f - (1.f - d) / ((1.f - d) + d * static_cast<float>(mRatio));
  }
  mDecaySmoother.ProcessBlock(mDecayGains.Data(), frames);

  // 3. Predelay and size targets.
  mPredelaySmoother.SetTarget(ModulatedPlain(mParams[kPredelay], context, kPredelayInput) * mSampleRate);
  mPredelaySmoother.ProcessBlock(mPredelays.Data(), frames);
  float size = ModulatedPlain(mParams[kSize], context, kSizeInput);
  if (const float* offset = ActiveModulationInput(context, kSizeOffsetInput)) {
    size += 0.1f * offset[0];
    size = size < mSizeMax ? size : mSizeMax;
    size = size > mSizeMin ? size : mSizeMin; // not a number ends at the minimum
  }
  if (size != mSizeSmoother.GetTarget())
    mSizeSmoother.SetTarget(size);

  // 4. Predelay line.
  float* predelayed = mPredelayed.Data();
  ProcessPredelay(input, predelayed, frames);

  // 5. The network: whole-sample reads throughout unless the size is gliding.
  const bool allWritten =
      std::all_of(mAllpassLines.begin(), mAllpassLines.end(), [](const auto& l) { return l.IsFullyWritten(); }) &&
      std::all_of(mDelayLines.begin(), mDelayLines.end(), [](const auto& l) { return l.IsFullyWritten(); });
  if (mSizeSmoother.IsSettled() && allWritten)
    RunSettledNetwork(predelayed, lfoA, lfoB, left, right, frames, damping);
  else if (mSizeSmoother.IsSettled())
    RunNetwork<false>(predelayed, lfoA, lfoB, left, right, frames, damping);
  else
    RunNetwork<true>(predelayed, lfoA, lfoB, left, right, frames, damping);
  return true;
}

} // namespace Norvane::dsp
