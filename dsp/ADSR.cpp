#include "dsp/ADSR.h"

#include "basictools/math/FastExp.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

namespace {

float Clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

} // namespace

ADSR::ADSR(std::string name) : UnitModule(std::move(name), kNbInputs, kNbOutputs, kParamCount) {
  auto name_of = [](uint32_t i) { return std::string(kADSRParamNames[i]); };
  auto curve = [&](uint32_t i, float initial) {
    ModuleParam param{name_of(i), 1, -20.f, 20.f, 0.f};
    param.SetPlain(initial);
    AddParameter(std::move(param));
  };
  AddParameter(ModuleParam{name_of(kAttack)});
  curve(kAttackCurve, -20.f);
  AddParameter(ModuleParam{name_of(kDecay)});
  curve(kDecayCurve, -20.f);
  AddParameter(ModuleParam{name_of(kSustain)});
  AddParameter(ModuleParam{name_of(kRelease)});
  curve(kReleaseCurve, -5.f);
  AddParameter(ModuleParam{name_of(kReleaseLink), 2u, 0.f, 1.f});
  AddParameter(ModuleParam{name_of(kADRMode)});
  AddParameter(ModuleParam{name_of(kHardRetrig)});
  mParams[kHardRetrig].SetNormalized(1.f);
  AddParameter(ModuleParam{name_of(kGateIn)});
  AddParameter(ModuleParam{name_of(kControlRate)});
  AddParameter(ModuleParam{name_of(kOutState), 5u, 0.f, 1.f});
  AddParameter(ModuleParam{name_of(kOutStatePhase)});
}

// --- curves and increments -------------------------------------------------------------------

void ADSR::Curve::Set(float curvature) {
  // A NaN curvature also draws a straight line.
  if (!(std::fabs(curvature) >= kMinCurvature)) {
    c = 0.f;
    k = 0.f;
    return;
  }
  c = curvature;
  // The same approximation as the per-sample values, so that phase 1 gives exactly 1.
  k = fastexp(c) - 1.f;
}

float ADSR::Curve::operator()(float phase) const { return k == 0.f ? phase : (fastexp(c * phase) - 1.f) / k; }

float ADSR::AttackIncrement(float seconds) const {
  const float samples = seconds * mSampleRate;
  return samples > 1.f ? 1.f / samples : 1.f;
}

// A zero decay or release time ends the segment after one step, as a zero attack does.
float ADSR::DecayIncrement(float seconds) const { return AttackIncrement(seconds); }
float ADSR::ReleaseIncrement(float seconds) const { return AttackIncrement(seconds); }

float ADSR::AttackValue() const { return mAttackCurve(static_cast<float>(mPhase)); }

float ADSR::LegatoPhase() const {
  if (mAttackCurve.k == 0.f)
    return Clamp01(mLastOutput);
  const float phase = fastlog(mAttackCurve.k * mLastOutput + 1.f) / mAttackCurve.c;
  return Clamp01(phase);
}

float ADSR::DecayValue(float sustain) const { return 1.f - (1.f - sustain) * mDecayCurve(static_cast<float>(mPhase)); }

float ADSR::ReleaseValue(float startLevel) const {
  return startLevel - startLevel * mReleaseCurve(static_cast<float>(mPhase));
}

void ADSR::SustainBlock(float sustain, uint32_t count) {
  if (static_cast<double>(sustain) != mLastSustainTarget) {
    mSustainSmoother.SetTarget(sustain);
    mLastSustainTarget = sustain;
  }
  mSustainSmoother.ProcessBlock(mSustain.Data(), count);
}

// --- life cycle ------------------------------------------------------------------------------

void ADSR::OnPrepare(float sampleRate, uint32_t blockSize) {
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  mSustainSmoother.SetRampLength(static_cast<int32_t>(std::max(blockSize, 1u)));
  mSustainSmoother.SetSampleRate(sampleRate, 1);
  mSustain.Resize(RoundUp4(blockSize));
  mDiscard.Resize(RoundUp4(blockSize));
}

void ADSR::OnReset(bool /*markChanged*/) {
  mState = kIdle;
  mPhase = 0.0;
  mLastOutput = 0.f;
  mReleaseStart = 0.f;
  mParams[kOutState].SetPlain(0.f);
  mParams[kOutStatePhase].SetPlain(0.f);
  const float sustain = mParams[kSustain].GetPlain();
  mSustainSmoother.Jump(sustain);
  mLastSustainTarget = sustain;
}

bool ADSR::IsModulated(const ProcessContext& context, uint32_t index) const {
  return ActiveModulationInput(context, index) != nullptr;
}

float ADSR::Modulated(const ProcessContext& context, uint32_t index) {
  const float* channel = ActiveModulationInput(context, index);
  return channel != nullptr ? mParams[index].GetModulated(channel[0]) : mParams[index].GetPlain();
}

bool ADSR::UpdateParameters(ProcessContext& context) {
  mAttackIncrement = AttackIncrement(Modulated(context, kAttack));
  mAttackCurve.Set(Modulated(context, kAttackCurve));
  mDecayIncrement = DecayIncrement(Modulated(context, kDecay));
  mDecayCurve.Set(Modulated(context, kDecayCurve));
  mReleaseIncrement = mDecayIncrement;
  mReleaseCurve = mDecayCurve;
  if (mParams[kReleaseLink].GetPlain() <= 0.5f) {
    mReleaseIncrement = ReleaseIncrement(Modulated(context, kRelease));
    mReleaseCurve.Set(Modulated(context, kReleaseCurve));
  }

  const bool gateOn = mParams[kGateIn].GetPlain() > 0.5f;
  if (IsChanged(kADRMode)) {
    mADRMode = mParams[kADRMode].GetNormalized() > 0.5f;
    // A release already under way keeps going; any other running segment releases from its
    // current level.
    const bool release = (mADRMode && mState == kSustainSegment) || (!gateOn && mState != kIdle);
    if (release && mState != kReleaseSegment) {
      mState = kReleaseSegment;
      mPhase = 0.0;
    }
  }
  if (IsChanged(kHardRetrig))
    mHardRetrig = mParams[kHardRetrig].GetNormalized() > 0.5f;
  if (IsChanged(kGateIn)) {
    if (gateOn) {
      mPhase = mHardRetrig ? 0.f : LegatoPhase();
      mState = kAttackSegment;
    } else if (!mADRMode && mState != kIdle && mState != kReleaseSegment) {
      mState = kReleaseSegment;
      mPhase = 0.0;
    }
  }
  if (IsChanged(kControlRate))
    mControlRate = mParams[kControlRate].GetNormalized() > 0.5f;

  if (mControlRate) {
    const auto frames = static_cast<float>(context.mNbFrames);
    mAttackIncrement *= frames;
    mDecayIncrement *= frames;
    mReleaseIncrement *= frames;
    mStepCount = 1;
  } else {
    mStepCount = context.mNbFrames;
  }
  return true;
}

// --- processing ------------------------------------------------------------------------------

float ADSR::SegmentIncrement() const {
  switch (mState) {
  case kAttackSegment:
    return mAttackIncrement;
  case kDecaySegment:
    return mDecayIncrement;
  case kReleaseSegment:
    return mReleaseIncrement;
  default:
    return 0.f;
  }
}

void ADSR::RunSteps(float* out, uint32_t steps) {
  const float* sustain = mSustain.Data();
  for (uint32_t i = 0; i < steps; ++i) {
    float v = 0.f;
    switch (mState) {
    case kAttackSegment:
      if (mAttackIncrement >= 1.f) {
        v = 1.f;
        mReleaseStart = 1.f;
        mState = kDecaySegment;
        mPhase = 0.0;
        break;
      }
      v = Clamp01(AttackValue());
      mReleaseStart = v;
      mPhase += mAttackIncrement;
      if (mPhase >= 1.0) {
        mState = kDecaySegment;
        mPhase = 0.0;
      }
      break;
    case kDecaySegment:
      v = Clamp01(DecayValue(sustain[i]));
      mReleaseStart = v;
      mPhase += mDecayIncrement;
      if (mPhase >= 1.0) {
        mPhase = 0.0;
        mState = mADRMode ? kReleaseSegment : kSustainSegment;
      }
      break;
    case kSustainSegment:
      v = Clamp01(sustain[i]);
      mReleaseStart = v;
      break;
    case kReleaseSegment:
      v = ReleaseValue(mReleaseStart);
      mPhase += mReleaseIncrement;
      if (mPhase >= 1.0) {
        mState = kIdle;
        mPhase = 0.0;
      }
      break;
    default:
      break;
    }
    v = Clamp01(v);
    out[i] = v;
    mLastOutput = v;
  }
}

void ADSR::RunFast(float* out, uint32_t steps) {
  const float* sustain = mSustain.Data();
  switch (mState) {
  case kAttackSegment:
    for (uint32_t i = 0; i < steps; ++i) {
      out[i] = Clamp01(AttackValue());
      mPhase += mAttackIncrement;
    }
    break;
  case kDecaySegment:
    for (uint32_t i = 0; i < steps; ++i) {
      out[i] = Clamp01(DecayValue(sustain[i]));
      mPhase += mDecayIncrement;
    }
    break;
  case kSustainSegment:
    for (uint32_t i = 0; i < steps; ++i)
      out[i] = Clamp01(sustain[i]);
    break;
  case kReleaseSegment:
    for (uint32_t i = 0; i < steps; ++i) {
      out[i] = Clamp01(ReleaseValue(mReleaseStart));
      mPhase += mReleaseIncrement;
    }
    break;
  default:
    std::fill_n(out, steps, 0.f);
    break;
  }
  if (steps == 0)
    return;
  const float last = out[steps - 1];
  if (mState == kAttackSegment || mState == kDecaySegment || mState == kSustainSegment)
    mReleaseStart = last;
  mPhase = std::clamp(mPhase, 0.0, 1.0);
  mLastOutput = last;
}

bool ADSR::Process(ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  float* out = context.mOutputs != nullptr && context.mNbOutputs > 0 ? context.mOutputs[0] : nullptr;
  if (mBlockSize == 0) { // never prepared: nothing to smooth into
    if (out != nullptr)
      std::fill_n(out, frames, 0.f);
    return true;
  }
  const float sustain = Modulated(context, kSustain);
  const bool timeModulated = (mState == kAttackSegment && IsModulated(context, kAttack)) ||
                             (mState == kDecaySegment && IsModulated(context, kDecay)) ||
                             (mState == kReleaseSegment && IsModulated(context, kRelease));

  // Blocks longer than the prepared size run in prepared-size pieces (the control-rate step
  // belongs to the first piece).
  for (uint32_t done = 0; done < frames;) {
    const uint32_t count = std::min(frames - done, mBlockSize);
    SustainBlock(sustain, count);
    const uint32_t steps = mControlRate ? (done == 0 ? std::min(mStepCount, 1u) : 0u) : count;
    float* target = out != nullptr ? out + done : mDiscard.Data();
    const bool timed = mState == kAttackSegment || mState == kDecaySegment || mState == kReleaseSegment;
    const bool ends = timed && static_cast<double>(steps) * SegmentIncrement() + mPhase >= 1.0;
    if (ends || mControlRate || timeModulated)
      RunSteps(target, steps);
    else
      RunFast(target, steps);
    done += count;
  }

  mParams[kOutState].SetPlain(static_cast<float>(mState));
  mParams[kOutStatePhase].SetPlain(static_cast<float>(mPhase));
  return true;
}

} // namespace Norvane::dsp
