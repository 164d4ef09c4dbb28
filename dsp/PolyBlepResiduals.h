#pragma once

// What every PolyBLEP oscillator module shares: the band-limited step residual P (polyBLEP) and
// its integral Q (polyBLAMP), the phase wrap, and the rule for increments too small to divide
// by. Written over float and Lanes4 alike (dsp/Lanes4.h).
//
// Conventions of the shapes: x is the distance from a discontinuity in samples, 0 <= x < 2.
// A jump J (value after minus value before, in the direction of travel) adds +(J/2) P(x) to the
// residual R on a sample x before it and -(J/2) P(x) on a sample x after it; a slope change D
// (value per cycle) adds -(D/2) |inc| Q(x) on either side. The output is naive - R.

#include "dsp/Lanes4.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace Norvane::dsp::PolyBlep {

// The largest float, for "no discontinuity tracked".
inline constexpr float kNoDiscontinuity = FLT_MAX;
// The largest float below 1: the top of the phase range [0, 1).
inline constexpr float kBelowOne = 0.99999994f;

// P: -1 at 0, rising to 0 at 2.
template <class V>
inline V BlepResidual(V x) {
  V r = V(-0.000435890834f);
  r = r * x + V(-0.0577479005f);
  r = r * x + V(0.37992996f);
  r = r * x + V(-0.752273679f);
  r = r * x + V(0.0827394351f);
  r = r * x + V(1.24209118f);
  r = r * x + V(-1.f);
  return r;
}

// Q: the integral of P, 0 at 2.
template <class V>
inline V BlampResidual(V x) {
  V r = V(-6.22701191e-05f);
  r = r * x + V(-0.00962464977f);
  r = r * x + V(0.0759859905f);
  r = r * x + V(-0.18806842f);
  r = r * x + V(0.0275798105f);
  r = r * x + V(0.621045589f);
  r = r * x + V(-1.f);
  r = r * x + V(0.496670336f);
  return r;
}

// x - floor(x) through 32-bit truncation, kept inside [0, 1): a tiny negative x would round up
// to 1 and gives the largest float below 1 instead. |x| of 2^23 or more, and not a number,
// give 0.
inline float WrapPhase(float x) {
  if (!(std::fabs(x) < 8388608.f))
    return 0.f;
  float r = x - static_cast<float>(static_cast<int32_t>(x));
  if (r < 0.f)
    r = r + 1.f;
  return Min(r, kBelowOne);
}

inline Lanes4 WrapPhase(Lanes4 x) {
  const LaneMask4 inRange = Abs(x) < Lanes4(8388608.f);
  const Lanes4 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x.v));
  Lanes4 r = x - truncated;
  r = r + Select(r < Lanes4(0.f), Lanes4(1.f));
  return Select(inRange, Min(r, Lanes4(kBelowOne)));
}

// Increments below the smallest normal float (and not a number) count as 0: their reciprocal
// would overflow, and FTZ/DAZ flush them on the audio thread anyway.
inline bool IsZeroIncrement(float increment) { return !(std::fabs(increment) >= FLT_MIN); }
inline float CleanIncrement(float increment) { return IsZeroIncrement(increment) ? 0.f : increment; }

// The phase just before a restart `toNext` samples ahead, from phase p moving by `increment`.
inline float PredictRestartPhase(float p, float increment, float toNext) {
  const float a = toNext * increment;
  if (increment > 0.f)
    return a > 1.f - p ? a - (1.f - p) : p + a;
  if (increment < 0.f) {
    const float b = p + a;
    return b < 0.f ? b + 1.f : b;
  }
  return p;
}

} // namespace Norvane::dsp::PolyBlep
