#pragma once

// One sample of the rectifier follower, written once over a lane type: F holds the single
// precision values of one or more bands, D the same bands in double precision, M a lane mask of
// D. The scalar instantiation (float, double, bool) runs one follower; the vector ones run four
// or eight bands side by side with selects where the scalar code branches, every lane going
// through the same operations in the same order, so both give the same bits. The level stages
// and the follower are two steps, so that a loop can run each over several samples with its
// state in registers.
//
// The attack/release follower of a band is two one-pole smoothers of which one steps while the
// other sits on the output. Only the stepping one's current value and which one steps are kept:
// the idle one's current value is always the last envelope widened to double, and the target of
// a step is always that sample's level.

#include "dsp/Lanes4.h"

#include <cmath>

namespace Norvane::Processor::RectifierKernel {

// The scalar vocabulary: dsp::Lanes4's on float and bool, and its double forms. Vector lane
// types bring their own, found beside their types.
using dsp::Blend;
using dsp::Select;
inline double Abs(double a) { return std::fabs(a); }
inline double Blend(bool m, double a, double b) { return m ? a : b; }
// As the vector forms: b unless a is larger.
inline double Max(double a, double b) { return a > b ? a : b; }
inline double Widen(float a) { return static_cast<double>(a); }
inline float Narrow(double a) { return static_cast<float>(a); }
inline bool Xor(bool a, bool b) { return a != b; }

inline constexpr float kLevelScale = 0.0001327f;

// The rectifier and the two low-pass stages.
template <class F>
struct StageCoefficients {
  F positiveGain; // rectifier gain for a positive sample
  F negativeGain; // for a zero or negative one
  F biasTerm;     // (1 + a1) x h x -15, the bias current through the first stage
  F b0, b1, resistance, a1;
  F c0, c1, c2, d1, d2;
};

template <class F>
struct StageState {
  F u1, q1;         // first stage: last current, last output
  F x1, x2, y1, y2; // second stage
};

// One sample in, the level before the follower out.
template <class F>
inline F Level(const StageCoefficients<F>& k, StageState<F>& s, F x) {
  const F u = x * Blend(x > F(0.f), k.positiveGain, k.negativeGain); // never positive
  const F q = k.biasTerm - ((k.b0 * u + k.b1 * s.u1) * k.resistance + k.a1 * s.q1);
  s.u1 = u;
  s.q1 = q;
  const F w = ((k.c1 * s.x1 + k.c0 * q) + k.c2 * s.x2) - k.d1 * s.y1 - k.d2 * s.y2;
  s.x2 = s.x1;
  s.x1 = q;
  s.y2 = s.y1;
  s.y1 = w;
  return Select(w > F(0.f), w * F(kLevelScale));
}

// The attack/release follower, in double precision.
template <class D>
struct FollowerCoefficients {
  D attack, release; // step factors of the two smoothers
};

template <class D, class M>
struct FollowerState {
  D current;  // the current value of the smoother that stepped last
  D envelope; // the last envelope value (a float, widened)
  M rising;   // whether that was the attack smoother
};

// One level in (widened to double), the envelope out.
template <class F, class D, class M>
inline F Follow(const FollowerCoefficients<D>& k, FollowerState<D, M>& s, D target) {
  // A rise steps the attack smoother, anything else the release smoother. A change of direction
  // starts from the other smoother, which sat on the last envelope.
  const M rising = target > s.envelope;
  const D current = Blend(Xor(rising, s.rising), s.envelope, s.current);
  const D increment = (target - current) * Blend(rising, k.attack, k.release);
  // The smoother lands on its target once a step is below max(|target| x 1e-12, 1e-20); the
  // level is never negative, so |target| is the target itself.
  const D threshold = Max(target * D(1e-12), D(1e-20));
  const D next = Blend(Abs(increment) >= threshold, current + increment, target);
  const F envelope = Narrow(next);
  s.current = next;
  s.envelope = Widen(envelope);
  s.rising = rising;
  return envelope;
}

} // namespace Norvane::Processor::RectifierKernel
