#include "dsp/PolyBlepSaw.h"

#include "dsp/Lanes4.h"
#include "dsp/PolyBlepResiduals.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

using PolyBlep::BlepResidual;
using PolyBlep::CleanIncrement;

namespace {

template <class V>
inline V ClampSigned(V x) {
  return Max(Min(x, V(1.f)), V(-1.f));
}

// 2p - 1, written so that p = 0.5 gives exactly 0.
template <class V>
inline V Naive(V p) {
  return p - (V(1.f) - p);
}

// The wrap's jump (-2 rising, +2 falling) from both sides; only |increment| enters.
template <class V>
inline V FreeResidual(V p, V k, V span) {
  const V oneMinusP = V(1.f) - p;
  return Term(p < span, [&] { return BlepResidual(p * k); }) -
         Term(oneMinusP < span, [&] { return BlepResidual(oneMinusP * k); });
}

// A restart from B to h jumps by 2 (h - B): the sample `since` after the last one adds
// (B0 - h) P(since), the sample `toNext` before the coming one -(B1 - h) P(toNext).
template <class V>
inline V RestartTerms(V h, Mask<V> recent, Mask<V> coming, V since, V toNext, V b0, V b1) {
  return Term(recent, [&] { return (b0 - h) * BlepResidual(since); }) -
         Term(coming, [&] { return (b1 - h) * BlepResidual(toNext); });
}

template <class V>
inline V SlaveResidualUp(V h, V oneMinusH, V p, V k, V span, V increment, V toNext, V since, V b0, V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V oneMinusP = one - p;
  const V a = increment * toNext; // phase travel until the coming restart
  V r(0.f);
  // The wrap behind this sample; after a recent restart only one since it.
  r = r + Term(And(p < span, Or(Not(recent), p <= h)), [&] { return BlepResidual(p * k); });
  // The wrap the slave passed before its recent restart.
  const V u = b0 + p - h + Select(p <= h, one);
  r = r + Term(And(recent, u < span), [&] { return BlepResidual(u * k); });
  // The wrap ahead, unless the coming restart cancels it, and the first wrap after that restart.
  r = r - Term(And(oneMinusP < span, Or(Not(coming), oneMinusP < a)), [&] { return BlepResidual(oneMinusP * k); });
  const V x1 = a + oneMinusH;
  r = r - Term(And(coming, x1 < span), [&] { return BlepResidual(x1 * k); });
  return r + RestartTerms(h, recent, coming, since, toNext, b0, b1);
}

// The phase decreases: the wrap is met at 0 and jumps up.
template <class V>
inline V SlaveResidualDown(V h, V p, V k, V span, V increment, V toNext, V since, V b0, V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V oneMinusP = one - p;
  const V a = increment * toNext; // negative
  V r(0.f);
  r = r - Term(And(oneMinusP < span, Or(Not(recent), h <= p)), [&] { return BlepResidual(oneMinusP * k); });
  const V u = oneMinusP - (b0 - h) + Select(h <= p, one);
  r = r - Term(And(recent, u < span), [&] { return BlepResidual(u * k); });
  r = r + Term(And(p < span, Or(Not(coming), p + a < V(0.f))), [&] { return BlepResidual(p * k); });
  const V x1 = h - a;
  r = r + Term(And(coming, x1 < span), [&] { return BlepResidual(x1 * k); });
  return r + RestartTerms(h, recent, coming, since, toNext, b0, b1);
}

} // namespace

template <uint32_t Voices>
PolyBlepSawBase<Voices>::PolyBlepSawBase(std::string name)
    : PolyBlepShapeFrame(std::move(name), kNbInputs, kPolyBlepSawParamNames,
                         Layout{kOn, kHSSlave, kHSPhase0, kAAOn, kFMOn, kNoParam}) {}

template <uint32_t Voices>
bool PolyBlepSawBase<Voices>::UpdateParameters(ProcessContext& /*context*/) {
  if (mAnyChanged)
    UpdateSwitches();
  return true;
}

template <uint32_t Voices>
void PolyBlepSawBase<Voices>::RenderNaive(const Io& io, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    io.out[i] = 2.f * io.phase[i] - 1.f;
}

template <uint32_t Voices>
void PolyBlepSawBase<Voices>::RenderFree(const Io& io, uint32_t count, float increment) {
  const float magnitude = std::fabs(increment);
  const Lanes4 k(1.f / magnitude);
  const Lanes4 span(2.f * magnitude);
  for (uint32_t i = 0; i < count; i += 4) {
    const Lanes4 p = Lanes4::Load(io.phase + i);
    (Naive(p) - FreeResidual(p, k, span)).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepSawBase<Voices>::RenderFreeFM(const Io& io, uint32_t count) {
  for (uint32_t i = 0; i < count; i += 4) {
    const Lanes4 p = Lanes4::Load(io.phase + i);
    // A lane standing still (or too slow to divide by) divides by 1 and drops its residual.
    const Lanes4 magnitude = Abs(Lanes4::Load(io.increment + i));
    const LaneMask4 moving = magnitude >= Lanes4(FLT_MIN);
    const Lanes4 k = Lanes4(1.f) / Blend(moving, magnitude, Lanes4(1.f));
    const Lanes4 span = Select(moving, Lanes4(2.f) * magnitude);
    (Naive(p) - Select(moving, FreeResidual(p, k, span))).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepSawBase<Voices>::RenderSlave(const Io& io, uint32_t count, float increment) {
  const float magnitude = std::fabs(increment);
  const Lanes4 k(increment != 0.f ? 1.f / magnitude : 0.f);
  const Lanes4 span(2.f * magnitude);
  const Lanes4 inc(increment);
  const Lanes4 h(mRestartPhase);
  const Lanes4 oneMinusH(mOneMinusRestartPhase);
  auto run = [&](auto residual) {
    for (uint32_t i = 0; i < count; i += 4) {
      const Lanes4 p = Lanes4::Load(io.phase + i);
      const Lanes4 r = residual(p, Lanes4::Load(io.toNext + i), Lanes4::Load(io.sinceLast + i),
                                Lanes4::Load(io.b0 + i), Lanes4::Load(io.b1 + i));
      ClampSigned(Naive(p) - r).Store(io.out + i);
    }
  };
  if (increment > 0.f)
    run([&](Lanes4 p, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualUp(h, oneMinusH, p, k, span, inc, toNext, since, b0, b1);
    });
  else if (increment < 0.f)
    run([&](Lanes4 p, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualDown(h, p, k, span, inc, toNext, since, b0, b1);
    });
  else
    run([&](Lanes4 /*p*/, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return RestartTerms(h, since < Lanes4(2.f), toNext < Lanes4(2.f), since, toNext, b0, b1);
    });
}

template <uint32_t Voices>
void PolyBlepSawBase<Voices>::RenderSlaveFM(const Io& io, uint32_t count) {
  const float h = mRestartPhase;
  for (uint32_t i = 0; i < count; ++i) {
    const float p = io.phase[i];
    const float increment = CleanIncrement(io.increment[i]);
    const float toNext = io.toNext[i];
    const float since = io.sinceLast[i];
    AdvanceRestartPhases(io.restart[i], toNext, p, increment);
    float r;
    if (increment == 0.f) {
      r = RestartTerms(h, since < 2.f, toNext < 2.f, since, toNext, mB0, mB1);
    } else {
      const float magnitude = std::fabs(increment);
      const float k = 1.f / magnitude;
      const float span = 2.f * magnitude;
      r = increment > 0.f
              ? SlaveResidualUp(h, mOneMinusRestartPhase, p, k, span, increment, toNext, since, mB0, mB1)
              : SlaveResidualDown(h, p, k, span, increment, toNext, since, mB0, mB1);
    }
    io.out[i] = ClampSigned(Naive(p) - r);
  }
}

template class PolyBlepSawBase<1>;

} // namespace Norvane::dsp
