#pragma once

// The vocoder core's soft clipper: a piecewise approximation of tanh that meets it at 0, 1 and
// 2, keeps a continuous slope, rises monotonically and tends to 1 without passing it.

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

} // namespace Norvane::Processor
