#include "dsp/Smoothers.h"

#include "dsp/AlignedFloatBuffer.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace Norvane::dsp {

namespace {

// Values k = 1..count of  r0 + k x slope + lag + (e0 - lag) x p^k,  where the deviation from
// the ramp (the last three terms) counts as 0 once its size is below `bound`. Two double lanes
// per half, four values per turn, powers advanced by p^4. Returns the last value.
double WriteClosedForm(float* destination, uint32_t count, double r0, double slope, double lag, double e0, double p,
                       double p4, double bound) {
  const __m128d signMask = _mm_set1_pd(-0.0);
  const __m128d boundV = _mm_set1_pd(bound);
  const __m128d lagV = _mm_set1_pd(lag);
  const __m128d amplitude = _mm_set1_pd(e0 - lag);
  const __m128d r0V = _mm_set1_pd(r0);
  const __m128d slopeV = _mm_set1_pd(slope);
  const __m128d p4V = _mm_set1_pd(p4);
  const __m128d four = _mm_set1_pd(4.0);
  __m128d powers01 = _mm_set_pd(p * p, p);
  __m128d powers23 = _mm_set_pd(p4, p * p * p);
  __m128d k01 = _mm_set_pd(2.0, 1.0);
  __m128d k23 = _mm_set_pd(4.0, 3.0);
  const bool decayOnly = slope == 0.0 && lag == 0.0;

  double last = r0;
  uint32_t i = 0;
  while (i < count) {
    __m128d e01 = _mm_add_pd(lagV, _mm_mul_pd(amplitude, powers01));
    __m128d e23 = _mm_add_pd(lagV, _mm_mul_pd(amplitude, powers23));
    const __m128d landed01 = _mm_cmplt_pd(_mm_andnot_pd(signMask, e01), boundV);
    const __m128d landed23 = _mm_cmplt_pd(_mm_andnot_pd(signMask, e23), boundV);
    e01 = _mm_andnot_pd(landed01, e01);
    e23 = _mm_andnot_pd(landed23, e23);
    const __m128d v01 = _mm_add_pd(_mm_add_pd(r0V, _mm_mul_pd(k01, slopeV)), e01);
    const __m128d v23 = _mm_add_pd(_mm_add_pd(r0V, _mm_mul_pd(k23, slopeV)), e23);
    const __m128 values = _mm_movelh_ps(_mm_cvtpd_ps(v01), _mm_cvtpd_ps(v23));
    if (count - i >= 4) {
      _mm_storeu_ps(destination + i, values);
      last = _mm_cvtsd_f64(_mm_unpackhi_pd(v23, v23));
      i += 4;
      // A decay that has landed stays on its target.
      if (decayOnly && (_mm_movemask_pd(landed23) & 2) != 0 && i < count) {
        const float target = static_cast<float>(r0);
        FillConstant(destination + i, count - i, &target);
        return r0;
      }
    } else {
      alignas(16) float lanes[4];
      alignas(16) double wide[4];
      _mm_store_ps(lanes, values);
      _mm_store_pd(wide, v01);
      _mm_store_pd(wide + 2, v23);
      const uint32_t rest = count - i;
      for (uint32_t j = 0; j < rest; ++j)
        destination[i + j] = lanes[j];
      last = wide[rest - 1];
      i = count;
    }
    powers01 = _mm_mul_pd(powers01, p4V);
    powers23 = _mm_mul_pd(powers23, p4V);
    k01 = _mm_add_pd(k01, four);
    k23 = _mm_add_pd(k23, four);
  }
  return last;
}

} // namespace

// --- SmootherSRL ---------------------------------------------------------------------------

void SmootherSRL::UpdateCoefficients() {
  mStep = static_cast<float>(static_cast<double>(mRange) * static_cast<double>(mSamplesPerStep) /
                             (static_cast<double>(mSampleRate) * static_cast<double>(mTime)));
}

float SmootherSRL::Next() {
  if (mCurrent == mTarget)
    return mCurrent;
  const float distance = mTarget - mCurrent;
  if (distance > mStep)
    mCurrent += mStep;
  else if (distance < -mStep)
    mCurrent -= mStep;
  else
    mCurrent = mTarget;
  return mCurrent;
}

void SmootherSRL::ProcessBlock(float* destination, uint32_t count) {
  if (count == 0)
    return;
  if (mCurrent == mTarget) {
    FillConstant(destination, count, &mTarget);
    return;
  }
  // Value i is current +- i x step, held at the target from the first value reaching it.
  const bool rising = mTarget > mCurrent;
  const float step = rising ? mStep : -mStep;
  const __m128 base = _mm_set1_ps(mCurrent);
  const __m128 stepV = _mm_set1_ps(step);
  const __m128 target = _mm_set1_ps(mTarget);
  __m128 index = _mm_set_ps(4.f, 3.f, 2.f, 1.f);
  const __m128 four = _mm_set1_ps(4.f);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 v = _mm_add_ps(base, _mm_mul_ps(index, stepV));
    _mm_storeu_ps(destination + i, rising ? _mm_min_ps(v, target) : _mm_max_ps(v, target));
    index = _mm_add_ps(index, four);
  }
  for (; i < count; ++i) {
    const float v = mCurrent + static_cast<float>(i + 1) * step;
    destination[i] = rising ? std::min(v, mTarget) : std::max(v, mTarget);
  }
  mCurrent = destination[count - 1];
}

// --- SmootherLPF ---------------------------------------------------------------------------

void SmootherLPF::UpdateCoefficients() {
  const double p = std::exp(-5.0 * static_cast<double>(mSamplesPerStep) / (mSampleRate * mTime));
  mPole = p;
  mCoefficient = 1.0 - p;
  mInvCoefficient = 1.0 / (1.0 - p);
  mPole4 = (p * p) * (p * p);
}

double SmootherLPF::WriteDecay(float* destination, uint32_t count, double current, double target) const {
  // Next lands when |increment| < threshold, that is when the distance after the step is below
  // p x threshold / (1 - p).
  const double bound = mPole * mThreshold * mInvCoefficient;
  return WriteClosedForm(destination, count, target, 0.0, 0.0, current - target, mPole, mPole4, bound);
}

void SmootherLPF::ProcessBlock(float* destination, uint32_t count) {
  if (count == 0)
    return;
  if (mCurrent == mTarget) {
    const float target = static_cast<float>(mTarget);
    FillConstant(destination, count, &target);
    return;
  }
  mCurrent = WriteDecay(destination, count, mCurrent, mTarget);
}

// --- SmootherInterpLPF ---------------------------------------------------------------------

void SmootherInterpLPF::SetTarget(float value) {
  const double target = value;
  if (target != mRampValue) {
    mTarget = target;
    mRampPos = 0;
    mRampIncrement = (target - mRampValue) * mRampRecip;
    mThreshold = Threshold(target);
  }
}

void SmootherInterpLPF::Set(float current, float target) {
  mCurrent = mRampValue = current;
  if (current == target) {
    mTarget = current;
    mRampPos = mRampLength - 1;
    mRampIncrement = 0.0;
  } else {
    mTarget = target;
    mRampPos = 0;
    mRampIncrement = (static_cast<double>(target) - static_cast<double>(current)) * mRampRecip;
    mThreshold = Threshold(target);
  }
}

void SmootherInterpLPF::Jump(float value) {
  mRampIncrement = 0.0;
  mRampPos = mRampLength - 1;
  mRampValue = mTarget = mCurrent = value;
}

float SmootherInterpLPF::Next() {
  if (mRampPos < mRampLength - 1) {
    mRampValue += mRampIncrement;
    ++mRampPos;
  } else {
    mRampValue = mTarget;
  }
  const double increment = (mRampValue - mCurrent) * mCoefficient;
  if (std::fabs(increment) >= mThreshold)
    mCurrent += increment;
  else
    mCurrent = mRampValue;
  return static_cast<float>(mCurrent);
}

void SmootherInterpLPF::ProcessBlock(float* destination, uint32_t count) {
  if (count == 0)
    return;
  if (mCurrent == mTarget && mRampValue == mTarget) {
    const float target = static_cast<float>(mTarget);
    FillConstant(destination, count, &target);
    return;
  }
  // Steps that still advance the ramp; the rest of the block follows the target itself, so a
  // ramp ending inside the block does not run past it.
  const uint32_t rampSteps = mRampPos < mRampLength - 1 ? static_cast<uint32_t>(mRampLength - 1 - mRampPos) : 0u;
  const uint32_t ramped = std::min(count, rampSteps);
  if (ramped > 0) {
    // The filter's steady lag behind a ramp.
    const double lag = -mPole * mRampIncrement * mInvCoefficient;
    const double bound = mPole * mThreshold * mInvCoefficient;
    mCurrent = WriteClosedForm(destination, ramped, mRampValue, mRampIncrement, lag, mCurrent - mRampValue, mPole,
                               mPole4, bound);
    mRampValue += static_cast<double>(ramped) * mRampIncrement;
    mRampPos += static_cast<int32_t>(ramped);
  }
  if (ramped < count) {
    mRampValue = mTarget;
    mCurrent = WriteDecay(destination + ramped, count - ramped, mCurrent, mTarget);
  }
}

} // namespace Norvane::dsp
