#include "dsp/MultiModeFilter.h"

#include "dsp/SoftSaturate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;
constexpr float kPi = std::numbers::pi_v<float>;

enum Family : int32_t { kFirstOrder = 0, kStateVariable = 1, kComb = 2 };

// Gain compensation in dB against Q: rows low/high-pass 1..3 stages, then band-pass 1..3.
constexpr float kQBreakpoints[6] = {0.5f, 1.25f, 2.5f, 5.f, 10.f, 15.f};
constexpr float kCompensationDb[6][6] = {
    {0.f, -1.f, -2.f, -3.f, -5.f, -6.f},        {0.f, -1.5f, -3.f, -11.f, -22.f, -28.f},
    {0.f, -3.f, -10.f, -22.f, -36.f, -48.f},    {6.f, 4.f, 2.f, -2.f, -6.f, -8.f},
    {12.f, 6.f, 0.f, -12.f, -22.f, -24.f},      {20.f, 10.f, -3.f, -18.f, -36.f, -48.f},
};

// Bass-compensation drive in dB, indexed by 2 Q - 1 (Q = 0.5 .. 15.5 in steps of 0.5).
constexpr float kDriveDb[31] = {-31.f,     -23.72727f, -16.45455f, -14.02865f, -12.81447f, -11.60029f, -10.38611f,
                                -9.67724f, -9.20398f,  -8.73071f,  -8.25745f,  -7.86912f,  -7.58209f,  -7.29506f,
                                -7.00804f, -6.72101f,  -6.43398f,  -6.14696f,  -6.f,       -6.f,       -6.f,
                                -6.f,      -6.f,       -6.f,       -6.f,       -6.f,       -6.f,       -6.f,
                                -6.f,      -6.f,       -6.f};

inline float DbToGain(float db) { return std::pow(10.f, db * 0.05f); }

inline bool IsBassCompMode(int32_t mode) { return (mode >= 1 && mode <= 11) && mode != 4 && mode != 8; }

// The modulated plain value; the stored plain value itself when the input is inactive, so a
// plain write reads back unchanged.
inline float ModulatedPlain(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  const float* modulation = ActiveModulationInput(context, input);
  return modulation != nullptr ? param.GetModulated(modulation[0]) : param.GetPlain();
}

inline float ModulatedNormalized(ModuleParam& param, const ProcessContext& context, uint32_t input) {
  return param.GetModulatedNormalized(context, input);
}

// The FM signal: present when the context holds input 2 and it is not null. It is an audio
// signal, not a flagged modulation buffer, so no activity marker is asked for.
inline const float* FMInput(const ProcessContext& context) {
  if (context.mInputs == nullptr || context.mNbInputs <= 2)
    return nullptr;
  return context.mInputs[2];
}

} // namespace

MultiModeFilter::MultiModeFilter(std::string name) : UnitModule(std::move(name), 7, 2, kParamCount) {
  AddParameter(ModuleParam("Stereo"));
  AddParameter(ModuleParam("Mode", static_cast<uint32_t>(kModeCount), 0.f, 1.f));
  AddParameter(ModuleParam("Freq", kExponential, 20.f, 20000.f, 6.f));
  AddParameter(ModuleParam("CombFreq", kExponential, 20.f, 2000.f, 6.f));
  AddParameter(ModuleParam("Q", kExponential, 0.5f, 15.f, 5.f));
  AddParameter(ModuleParam("Gain", kLinear, -15.f, 15.f, 1.f));
  AddParameter(ModuleParam("FMAmount"));
  AddParameter(ModuleParam("ConfBypassOnOpen"));
  AddParameter(ModuleParam("ConfFadeOnModeChange"));
  AddParameter(ModuleParam("ConfGainCompensationOn"));
  AddParameter(ModuleParam("BassComp"));
  AddParameter(ModuleParam("ConfFMAudioRate", 2u, 0.f, 1.f));
  SetParameterPlain(kMode, 1.f);
  SetParameterPlain(kFreq, 20000.f);
  SetParameterPlain(kCombFreq, 2000.f);
  SetParameterPlain(kQ, 0.70710677f);
  SetParameterPlain(kGain, 0.f);
  SetParameter(kConfGainCompensationOn, 1.f);
  mModeToIndex.fill(-1);
}

bool MultiModeFilter::SetAllowedModes(std::span<const int32_t> modes) {
  if (mListFrozen || modes.empty() || modes.size() > static_cast<size_t>(kModeCount))
    return false;
  std::array<int32_t, kModeCount> inverse;
  inverse.fill(-1);
  for (size_t i = 0; i < modes.size(); ++i) {
    const int32_t mode = modes[i];
    if (mode < 0 || mode >= kModeCount || inverse[mode] >= 0)
      return false;
    inverse[mode] = static_cast<int32_t>(i);
  }
  std::copy(modes.begin(), modes.end(), mAllowed.begin());
  mModeToIndex = inverse;
  mAllowedCount = static_cast<int32_t>(modes.size());
  mParams[kMode].SetStepped(static_cast<uint32_t>(mAllowedCount), 0.f, 1.f);
  mChanged[kMode] = 1;
  mAnyChanged = true;
  return true;
}

void MultiModeFilter::OnPrepare(float sampleRate, uint32_t blockSize) {
  if (mAllowedCount == 0) {
    // No list given: every mode is allowed, in id order, and "Mode" keeps its value.
    for (int32_t mode = 0; mode < kModeCount; ++mode)
      mAllowed[mode] = mModeToIndex[mode] = mode;
    mAllowedCount = kModeCount;
  }
  mListFrozen = true;
  mSampleRate = sampleRate;
  mInvSampleRate = 1.f / sampleRate;
  mBlockSize = blockSize;
  for (AlignedFloatBuffer* buffer : {&mCombDelay, &mOutputGain, &mDrive, &mSampleCutoff})
    buffer->Resize(blockSize);
  if (mModeToIndex[19] >= 0 || mModeToIndex[20] >= 0)
    for (auto& line : mCombLine)
      line.Resize(static_cast<int32_t>(sampleRate / 20.f) + 5);
  mFadeSlope = 1.f / (static_cast<float>(kFadeBlocks * blockSize) - 1.f);
  mCutoffSmoother.SetSampleRate(sampleRate, blockSize);
  mGainSmoother.SetSampleRate(sampleRate, blockSize);
  mQSmoother.SetSampleRate(sampleRate, blockSize);
  mCombSmoother.mTime = 0.03f;
  mCombSmoother.mRange = sampleRate / 20.f - sampleRate / 2000.f;
  mCombSmoother.SetSampleRate(sampleRate, 1);
  for (SmootherInterpLPF* smoother : {&mOutputGainSmoother, &mDriveSmoother}) {
    smoother->SetSampleRate(sampleRate, 1);
    smoother->SetRampLength(static_cast<int32_t>(blockSize));
  }
  mAudioRateFM = mParams[kConfFMAudioRate].GetPlain() > 0.5f;
  mFreqMin = mParams[kFreq].GetMin();
  mFreqMax = mParams[kFreq].GetMax();
}

void MultiModeFilter::OnReset(bool /*markChanged*/) {
  mFade = Fade::Idle;
  mFadeCounter = 0;
  mGainCompensation = mParams[kConfGainCompensationOn].GetNormalized() > 0.5f;
}

int32_t MultiModeFilter::RequestedMode() {
  const float plain = mParams[kMode].GetPlain();
  int32_t index = plain > 0.f ? static_cast<int32_t>(plain) : 0;
  index = std::min(index, mAllowedCount - 1);
  return mAllowed[static_cast<size_t>(std::max(index, 0))];
}

bool MultiModeFilter::RequestedBassComp() { return mParams[kBassComp].GetNormalized() > 0.5f; }

void MultiModeFilter::UpdateFlags() {
  if (IsChanged(kConfBypassOnOpen))
    mBypassOnOpen = mParams[kConfBypassOnOpen].GetNormalized() > 0.5f;
  if (IsChanged(kConfGainCompensationOn))
    mGainCompensation = mParams[kConfGainCompensationOn].GetNormalized() > 0.5f;
  if (IsChanged(kConfFadeOnModeChange))
    mFadeOnChange = mParams[kConfFadeOnModeChange].GetNormalized() > 0.5f;
  if (IsChanged(kStereo))
    mStereo = mParams[kStereo].GetNormalized() > 0.5f;
}

float MultiModeFilter::LimitCutoff(float frequency) const {
  if (!(frequency >= mFreqMin))
    return mFreqMin;
  return frequency < mFreqMax ? frequency : mFreqMax;
}

float MultiModeFilter::TargetCutoff(const ProcessContext& context, float fmAmount) {
  float cutoff = ModulatedPlain(mParams[kFreq], context, 3);
  if (fmAmount > 0.f && !mAudioRateFM)
    cutoff *= std::exp2(10.f * fmAmount * FMInput(context)[0]);
  return LimitCutoff(cutoff);
}

void MultiModeFilter::ClearFamilyStates() {
  std::memset(mFirstOrderState, 0, sizeof(mFirstOrderState));
  std::memset(mIc1eq, 0, sizeof(mIc1eq));
  std::memset(mIc2eq, 0, sizeof(mIc2eq));
  for (auto& line : mCombLine)
    line.Clear();
}

void MultiModeFilter::ApplyMode() {
  const int32_t mode = mMode;
  mFamily = (mode == 0 || mode == 4 || mode == 8) ? kFirstOrder : (mode >= 19 ? kComb : kStateVariable);
  if (mode >= 1 && mode <= 3)
    mStages = mode;
  else if (mode >= 5 && mode <= 7)
    mStages = mode - 4;
  else if (mode >= 9 && mode <= 17)
    mStages = (mode - 9) % 3 + 1;
  else
    mStages = 1;
  mDriveFactor = mode == 9 ? 2.f : (mode == 10 ? 4.f : (mode == 11 ? 10.f : 1.f));
  mBassCompActive = mBassCompRequested && IsBassCompMode(mode);
}

void MultiModeFilter::ComputeCoefficients(float cutoff, bool jump) {
  // Past Nyquist the tangent turns negative; only reachable at low sample rates.
  const float f = std::min(cutoff, 0.49f * mSampleRate);
  if (mFamily == kFirstOrder) {
    const float c = std::tan(kPi * f * mInvSampleRate);
    const float K = mSampleRate / (kPi * f);
    if (mMode == 4) {
      mSection[0] = {K / (1.f + K), -K / (1.f + K), (1.f - K) / (1.f + K)};
    } else {
      mSection[0] = {c / (1.f + c), c / (1.f + c), (c - 1.f) / (c + 1.f)};
      mSection[1] = {K / (1.f + K), -K / (1.f + K), (1.f - K) / (2.f * (1.f + K))};
    }
    return;
  }
  if (mFamily != kStateVariable)
    return;
  const float g = std::tan(kPi * f * mInvSampleRate);
  const float k = mInvQ;
  const float a1 = 1.f / (1.f + g * (g + k));
  const float a2 = g * a1;
  const float a3 = g * a2;
  float m1 = 0.f;
  mM0 = 0.f;
  mM2 = 0.f;
  if (mMode <= 3) {
    mM2 = 1.f;
  } else if (mMode <= 7) {
    mM0 = 1.f;
    m1 = -k;
    mM2 = -1.f;
  } else if (mMode <= 11) {
    m1 = 1.f;
  } else if (mMode <= 14) {
    mM0 = 1.f;
    m1 = -2.f * k;
  } else if (mMode <= 17) {
    mM0 = 1.f;
    m1 = -k;
  } else {
    mM0 = 1.f;
    m1 = (mBellGain - 1.f) * k;
  }
  const float steps = 1.f / static_cast<float>(mBlockSize > 0 ? mBlockSize : 1);
  for (auto [ramp, target] : {std::pair{&mA1, a1}, std::pair{&mA2, a2}, std::pair{&mA3, a3}, std::pair{&mM1, m1}}) {
    if (jump) {
      *ramp = {target, 0.f, target};
    } else {
      ramp->mValue = ramp->mTarget;
      ramp->mIncrement = (target - ramp->mTarget) * steps;
      ramp->mTarget = target;
    }
  }
}

float MultiModeFilter::OutputGainTarget() const {
  if (!mGainCompensation || mFamily == kFirstOrder || (mMode >= 12 && mMode <= 18) || mMode == 20)
    return 1.f;
  if (mMode == 19) {
    const float fb = mCombFeedback;
    return 1.00086f - 0.5438554f * fb + 1.296221f * fb * fb - 1.560468f * fb * fb * fb;
  }
  if (mBassCompRequested)
    return 1.f;
  const int32_t row = (mMode >= 9 ? 3 : 0) + mStages - 1;
  int32_t i = 0;
  while (i < 4 && mQ > kQBreakpoints[i + 1])
    ++i;
  const float t = (mQ - kQBreakpoints[i]) / (kQBreakpoints[i + 1] - kQBreakpoints[i]);
  const float db = kCompensationDb[row][i] + t * (kCompensationDb[row][i + 1] - kCompensationDb[row][i]);
  return DbToGain(db);
}

float MultiModeFilter::DriveTarget() const {
  const float position = std::clamp(2.f * mQ - 1.f, 0.f, 30.f);
  const int32_t i = std::min(static_cast<int32_t>(position), 29);
  const float t = position - static_cast<float>(i);
  return DbToGain(kDriveDb[i] + t * (kDriveDb[i + 1] - kDriveDb[i]));
}

bool MultiModeFilter::UpdateParameters(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (frames > mBlockSize)
    return false; // larger than the block buffers prepared

  UpdateFlags();

  bool apply = false;
  if (mFirstBlock) {
    mMode = RequestedMode();
    mBassCompRequested = RequestedBassComp();
    apply = true;
  } else if (mFade == Fade::In && mFadeCounter == 0) {
    mMode = RequestedMode();
    mBassCompRequested = RequestedBassComp();
    apply = true;
  } else {
    const int32_t requestedMode = RequestedMode();
    const bool requestedBass = RequestedBassComp();
    if (IsChanged(kMode) && requestedMode != mMode) {
      if (!mFadeOnChange) {
        mMode = requestedMode;
        apply = true;
      } else if (mFade == Fade::Idle) {
        mFade = Fade::Out;
      }
    }
    if (IsChanged(kBassComp) && requestedBass != mBassCompRequested && mFade == Fade::Idle)
      mFade = Fade::Out;
    if (mFade == Fade::Idle && mFadeCounter == 0 &&
        ((mFadeOnChange && requestedMode != mMode) || requestedBass != mBassCompRequested))
      mFade = Fade::Out;
  }

  if (IsChanged(kConfFMAudioRate))
    mAudioRateFM = mParams[kConfFMAudioRate].GetPlain() > 0.5f;

  if (apply) {
    ApplyMode();
    mQ = std::clamp(ModulatedPlain(mParams[kQ], context, 4), 0.5f, 15.f);
    mInvQ = 1.f / mQ;
    mCombFeedback = 0.99f * ModulatedNormalized(mParams[kQ], context, 4);
    mCutoff = LimitCutoff(ModulatedPlain(mParams[kFreq], context, 3));
    const float gainDb = std::clamp(ModulatedPlain(mParams[kGain], context, 5), -15.f, 15.f);
    mBellGain = DbToGain(gainDb);
    ClearFamilyStates();
    const float combDelay = mSampleRate / std::clamp(ModulatedPlain(mParams[kCombFreq], context, 3), 20.f, 2000.f);
    mCombSmoother.Jump(combDelay);
    mQSmoother.Jump(mQ);
    mCutoffSmoother.Jump(mCutoff);
    mGainSmoother.Jump(gainDb);
    ComputeCoefficients(mCutoff, true);
    mOutputGainSmoother.Jump(OutputGainTarget());
    mDriveSmoother.Jump(DriveTarget());
  }

  // A missing FM input counts as no FM at all.
  const float* fm = FMInput(context);
  mFMAmount = fm != nullptr ? ModulatedPlain(mParams[kFMAmount], context, 6) : 0.f;
  mPerSample = false;
  if (mFamily != kComb) {
    mCutoffSmoother.SetTarget(TargetCutoff(context, mFMAmount));
    mCutoff = mCutoffSmoother.Next();
    if (mFamily == kStateVariable) {
      mQSmoother.SetTarget(std::clamp(ModulatedPlain(mParams[kQ], context, 4), 0.5f, 15.f));
      mQ = mQSmoother.Next();
      mInvQ = 1.f / mQ;
      if (mMode == 18) {
        mGainSmoother.SetTarget(std::clamp(ModulatedPlain(mParams[kGain], context, 5), -15.f, 15.f));
        mBellGain = DbToGain(mGainSmoother.Next());
      }
    }
    if (mAudioRateFM && mFMAmount > 0.f) {
      mPerSample = true;
      const float depth = 10.f * mFMAmount;
      float* cutoff = mSampleCutoff.Data();
      for (uint32_t i = 0; i < frames; ++i)
        cutoff[i] = LimitCutoff(std::exp2(depth * fm[i]) * mCutoff);
    } else {
      ComputeCoefficients(mCutoff, false);
    }
  } else {
    const float combFreq = std::clamp(ModulatedPlain(mParams[kCombFreq], context, 3), 20.f, 2000.f);
    mCombSmoother.SetTarget(mSampleRate / combFreq);
    mCombSmoother.ProcessBlock(mCombDelay.Data(), frames);
    mCombFeedback = 0.99f * ModulatedNormalized(mParams[kQ], context, 4);
  }

  mOutputGainSmoother.SetTarget(OutputGainTarget());
  mOutputGainSmoother.ProcessBlock(mOutputGain.Data(), frames);

  bool bypass = false;
  if (mBypassOnOpen && ActiveModulationInput(context, 3) == nullptr) {
    if (mMode >= 0 && mMode <= 3)
      bypass = mCutoff == mFreqMax;
    else if (mMode >= 4 && mMode <= 7)
      bypass = mCutoff == mFreqMin;
  }
  if (mBypassed && !bypass)
    ClearFamilyStates();
  mBypassed = bypass;

  if (mBassCompActive) {
    mDriveSmoother.SetTarget(DriveTarget());
    mDriveSmoother.ProcessBlock(mDrive.Data(), frames);
  }
  return true;
}

inline float MultiModeFilter::SvfSample(float x, uint32_t c) {
  const float a1 = mA1.mValue, a2 = mA2.mValue, a3 = mA3.mValue, m1 = mM1.mValue;
  float v = x;
  for (int32_t s = 0; s < mStages; ++s) {
    float& ic1 = mIc1eq[s][c];
    float& ic2 = mIc2eq[s][c];
    const float u = v - ic2;
    const float band = a1 * ic1 + a2 * u;
    const float low = ic2 + a2 * ic1 + a3 * u;
    ic1 = 2.f * band - ic1;
    ic2 = 2.f * low - ic2;
    if (mBassCompActive) {
      ic1 = SoftSaturate(ic1);
      ic2 = SoftSaturate(ic2);
    }
    v = mM0 * v + m1 * band + mM2 * low;
  }
  return v;
}

void MultiModeFilter::ApplyFade(float* out, uint32_t frames) const {
  const float base = static_cast<float>(frames * mFadeCounter);
  if (mFade == Fade::Out) {
    for (uint32_t j = 0; j < frames; ++j)
      out[j] *= 1.f - (static_cast<float>(j) + base) * mFadeSlope;
  } else if (mFade == Fade::In) {
    for (uint32_t j = 0; j < frames; ++j)
      out[j] *= (static_cast<float>(j) + base) * mFadeSlope;
  }
}

bool MultiModeFilter::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  if (context.mInputs == nullptr || context.mOutputs == nullptr || context.mNbInputs < 1 || context.mNbOutputs < 1 ||
      context.mInputs[0] == nullptr || context.mOutputs[0] == nullptr || frames > mBlockSize)
    return false;
  const bool stereo = mStereo && context.mNbInputs >= 2 && context.mNbOutputs >= 2 && context.mInputs[1] != nullptr &&
                      context.mOutputs[1] != nullptr;
  const uint32_t channels = stereo ? 2 : 1;
  const float* in[2] = {context.mInputs[0], stereo ? context.mInputs[1] : nullptr};
  float* out[2] = {context.mOutputs[0], stereo ? context.mOutputs[1] : nullptr};

  if (mBypassed) {
    for (uint32_t c = 0; c < channels; ++c)
      if (out[c] != in[c])
        std::memmove(out[c], in[c], frames * sizeof(float));
  } else if (mFamily == kStateVariable) {
    const float* gain = mOutputGain.Data();
    const float* drive = mDrive.Data();
    for (uint32_t i = 0; i < frames; ++i) {
      if (mPerSample)
        ComputeCoefficients(mSampleCutoff[i], false);
      mA1.mValue += mA1.mIncrement;
      mA2.mValue += mA2.mIncrement;
      mA3.mValue += mA3.mIncrement;
      mM1.mValue += mM1.mIncrement;
      if (mBassCompActive) {
        const float inputGain = drive[i] * mDriveFactor;
        const float outputGain = gain[i] / drive[i];
        for (uint32_t c = 0; c < channels; ++c)
          out[c][i] = SvfSample(in[c][i] * inputGain, c) * outputGain;
      } else {
        for (uint32_t c = 0; c < channels; ++c)
          out[c][i] = SvfSample(in[c][i], c) * gain[i];
      }
    }
  } else if (mFamily == kFirstOrder) {
    const bool bandPass = mMode == 8;
    for (uint32_t i = 0; i < frames; ++i) {
      if (mPerSample)
        ComputeCoefficients(mSampleCutoff[i], false);
      for (uint32_t c = 0; c < channels; ++c) {
        const FirstOrder& first = mSection[0];
        const float x = in[c][i];
        float y = first.mB0 * x + mFirstOrderState[0][c];
        mFirstOrderState[0][c] = first.mB1 * x - first.mA1 * y;
        if (bandPass) {
          const FirstOrder& second = mSection[1];
          const float x2 = 2.f * y;
          y = second.mB0 * x2 + mFirstOrderState[1][c];
          mFirstOrderState[1][c] = second.mB1 * x2 - second.mA1 * y;
        }
        out[c][i] = y;
      }
    }
  } else {
    const float* delay = mCombDelay.Data();
    const float* gain = mOutputGain.Data();
    const float fb = mCombFeedback;
    const bool feedback = mMode == 19;
    for (uint32_t c = 0; c < channels; ++c) {
      DelayLineBase<float>& line = mCombLine[c];
      for (uint32_t i = 0; i < frames; ++i) {
        const int32_t length = static_cast<int32_t>(delay[i]);
        const float x = in[c][i];
        const float delayed = line.Sample(length);
        if (feedback) {
          const float y = x + fb * delayed;
          line.Write(y);
          out[c][i] = y * gain[i];
        } else {
          line.Write(x);
          out[c][i] = x + fb * delayed;
        }
      }
    }
  }

  // A fade also runs over a bypassed block: a mode change while bypassed must still complete.
  if (mFade != Fade::Idle) {
    for (uint32_t c = 0; c < channels; ++c)
      ApplyFade(out[c], frames);
    if (++mFadeCounter >= kFadeBlocks) {
      mFadeCounter = 0;
      mFade = mFade == Fade::Out ? Fade::In : Fade::Idle;
    }
  } else {
    mFadeCounter = 1;
  }

  // Mono: a second output gets the same signal rather than stale samples.
  if (!stereo && context.mNbOutputs >= 2 && context.mOutputs[1] != nullptr && context.mOutputs[1] != out[0])
    std::memcpy(context.mOutputs[1], out[0], frames * sizeof(float));
  return true;
}

} // namespace Norvane::dsp
