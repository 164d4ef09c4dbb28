#pragma once

// The vocoder core's soft clipper: a piecewise approximation of tanh that meets it at 0, 1 and
// 2, keeps a continuous slope, rises monotonically and tends to 1 without passing it.

#include "dsp/Lanes4.h"

namespace Norvane::Processor {

inline float TanhApproxPositive(float x) {
  if (x <= 1.f)
    return x - x * x * (0.10321397f * x + 0.13519187f);
  if (x <= 2.f)
    return ((0.08575832f * x - 0.5605742f) * x + 1.2838478f) * x - 0.04743774f;
  // (x - 1.5091578) / (x - 1.4908422) written as 1 - c / (x - 1.4908422), c the exact float
  // difference of the two constants: every step then rounds monotonically, so the curve keeps
  // rising and never passes 1 in single precision.
  constexpr float kPole = 1.4908422f;
  constexpr float kSpan = 1.5091578f - kPole;
  return 1.f - kSpan / (x - kPole);
}

// Odd by construction: negative arguments mirror the positive branch exactly.
inline float TanhApprox(float x) { return x < 0.f ? -TanhApproxPositive(-x) : TanhApproxPositive(x); }

// The same over four lanes (dsp::Lanes4): every piece computed, the argument picking one, so
// each lane gets the bits of TanhApprox.
inline dsp::Lanes4 TanhApprox(dsp::Lanes4 x) {
  using V = dsp::Lanes4;
  const dsp::LaneMask4 negative = x < V(0.f);
  const V a = Blend(negative, -x, x);
  const V low = a - a * a * (V(0.10321397f) * a + V(0.13519187f));
  const V middle = ((V(0.08575832f) * a - V(0.5605742f)) * a + V(1.2838478f)) * a - V(0.04743774f);
  constexpr float kPole = 1.4908422f;
  constexpr float kSpan = 1.5091578f - kPole;
  const V high = V(1.f) - V(kSpan) / (a - V(kPole));
  const V y = Blend(a <= V(1.f), low, Blend(a <= V(2.f), middle, high));
  return Blend(negative, -y, y);
}

} // namespace Norvane::Processor
