#include "tests/lumicore/vocoder/reference/Reference.h"

#include <algorithm>
#include <cmath>

namespace Norvane::Reference {

__attribute__((noinline)) void SmootherLPF::SetTarget(float value) {
  const double target = value;
  if (target != mTarget) {
    mTarget = target;
    mThreshold = std::max(std::fabs(target) * 1e-12, 1e-20);
  }
}

__attribute__((noinline)) float SmootherLPF::Next() {
  const double increment = (mTarget - mCurrent) * mCoefficient;
  if (std::fabs(increment) >= mThreshold)
    mCurrent += increment;
  else
    mCurrent = mTarget;
  return static_cast<float>(mCurrent);
}

} // namespace Norvane::Reference
