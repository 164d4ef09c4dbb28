#include "dsp/PolyBlepSquare.h"

#include "dsp/Lanes4.h"
#include "dsp/PolyBlepResiduals.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

using PolyBlep::BlepResidual;
using PolyBlep::CleanIncrement;

namespace {

// [0, 1]; not a number gives 0.
template <class V>
inline V ClampUnit(V x) {
  return Min(Max(x, V(0.f)), V(1.f));
}

template <class V>
inline V ClampSigned(V x) {
  return Max(Min(x, V(1.f)), V(-1.f));
}

// Where the square's edges lie for one width: the falling edge at w, the restart phase h, the
// restart phase measured from the falling edge e, and whether h lies on the high level (M).
template <class V>
struct Geometry {
  V w, oneMinusW, h, oneMinusH, e, oneMinusE;
  Mask<V> high;
};

template <class V>
inline Geometry<V> MakeGeometry(V w, V h, V oneMinusH) {
  const V oneMinusW = V(1.f) - w;
  const Mask<V> high = h < w;
  const V e = Blend(high, h + oneMinusW, h - w);
  return {w, oneMinusW, h, oneMinusH, e, V(1.f) - e, high};
}

inline Geometry<Lanes4> Broadcast(const Geometry<float>& g) {
  return {Lanes4(g.w), Lanes4(g.oneMinusW), Lanes4(g.h), Lanes4(g.oneMinusH), Lanes4(g.e), Lanes4(g.oneMinusE),
          LaneMask4::Broadcast(g.high)};
}

template <class V>
inline V Naive(const Geometry<V>& g, V p) {
  return Blend(p < g.w, V(1.f), V(-1.f));
}

// The phase measured from the falling edge.
template <class V>
inline V FromEdge(const Geometry<V>& g, V p) {
  return Blend(p < g.w, p + g.oneMinusW, p - g.w);
}

// The free-running residual: the rising edge at the wrap (+2) and the falling edge at w (-2),
// each from both sides; only |increment| enters, so it serves both directions. The terms are
// paired so that coinciding edges (w = 0 or 1) cancel exactly.
template <class V>
inline V FreeResidual(const Geometry<V>& g, V p, V k, V span) {
  const V f = FromEdge(g, p);
  const V oneMinusP = V(1.f) - p;
  const V oneMinusF = V(1.f) - f;
  const V before = Term(oneMinusP < span, [&] { return BlepResidual(oneMinusP * k); }) -
                   Term(oneMinusF < span, [&] { return BlepResidual(oneMinusF * k); });
  const V after = Term(f < span, [&] { return BlepResidual(f * k); }) -
                  Term(p < span, [&] { return BlepResidual(p * k); });
  return before + after;
}

// A restart jumps from the level just before it to the level at h: J = +2 (low to high), -2
// or 0. The sample `since` after it adds -(J/2) P(since), the sample `toNext` before it
// +(J/2) P(toNext). `highBefore0` and `highBefore1` give the level just before the last and the
// coming restart.
template <class V>
inline V RestartTerms(const Geometry<V>& g, Mask<V> recent, Mask<V> coming, V since, V toNext, Mask<V> highBefore0,
                      Mask<V> highBefore1) {
  const Mask<V> low = Not(g.high);
  const V pSince = Term(recent, [&] { return BlepResidual(since); });
  const V pNext = Term(coming, [&] { return BlepResidual(toNext); });
  const V after = Select(And(highBefore0, low), pSince) - Select(And(Not(highBefore0), g.high), pSince);
  const V before = Select(And(Not(highBefore1), g.high), pNext) - Select(And(highBefore1, low), pNext);
  return after + before;
}

// The slave's residual while the phase increases. A phase that reaches w exactly at a restart
// has not fallen yet (the edge would come at the restart instant, which the restart pre-empts),
// so a pre-restart phase B counts as high while B <= w, for the restart's jump and for the
// last falling edge before it alike.
template <class V>
inline V SlaveResidualUp(const Geometry<V>& g, V p, V k, V span, V increment, V toNext, V since, V b0, V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V f = FromEdge(g, p);
  const V oneMinusP = one - p;
  const V oneMinusF = one - f;
  const V a = increment * toNext; // phase travel until the coming restart
  V r(0.f);
  // The wrap and the falling edge behind this sample; after a recent restart only those since it.
  r = r - Term(And(p < span, Or(Not(recent), p <= g.h)), [&] { return BlepResidual(p * k); });
  r = r + Term(And(f < span, Or(Not(recent), f <= g.e)), [&] { return BlepResidual(f * k); });
  // The wrap and the falling edge the slave passed before its recent restart.
  const V u = b0 + p - g.h + Select(p <= g.h, one);
  const V uEdge = Blend(b0 <= g.w, u + g.oneMinusW, u - g.w);
  r = r - Term(And(recent, u < span), [&] { return BlepResidual(u * k); });
  r = r + Term(And(recent, uEdge < span), [&] { return BlepResidual(uEdge * k); });
  // The wrap and the falling edge ahead; before a coming restart only those it does not cancel.
  r = r + Term(And(oneMinusP < span, Or(Not(coming), oneMinusP < a)), [&] { return BlepResidual(oneMinusP * k); });
  r = r - Term(And(oneMinusF < span, Or(Not(coming), oneMinusF < a)), [&] { return BlepResidual(oneMinusF * k); });
  // The first wrap and falling edge after the coming restart.
  const V x1 = a + g.oneMinusH;
  const V x2 = a + g.oneMinusE;
  r = r + Term(And(coming, x1 < span), [&] { return BlepResidual(x1 * k); });
  r = r - Term(And(coming, x2 < span), [&] { return BlepResidual(x2 * k); });
  return r + RestartTerms(g, recent, coming, since, toNext, b0 <= g.w, b1 <= g.w);
}

// The slave's residual while the phase decreases: the wrap is met at 0 (a falling jump) and the
// edge at w from above (a rising jump).
template <class V>
inline V SlaveResidualDown(const Geometry<V>& g, V p, V k, V span, V increment, V toNext, V since, V b0, V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V f = FromEdge(g, p);
  const V oneMinusP = one - p;
  const V oneMinusF = one - f;
  const V a = increment * toNext; // negative
  V r(0.f);
  r = r + Term(And(oneMinusP < span, Or(Not(recent), g.h <= p)), [&] { return BlepResidual(oneMinusP * k); });
  r = r - Term(And(oneMinusF < span, Or(Not(recent), g.e <= f)), [&] { return BlepResidual(oneMinusF * k); });
  const V u = oneMinusP + g.h - b0 + Select(g.h <= p, one);
  const V uEdge = Blend(b0 < g.w, u - g.oneMinusW, u + g.w);
  r = r + Term(And(recent, u < span), [&] { return BlepResidual(u * k); });
  r = r - Term(And(recent, uEdge < span), [&] { return BlepResidual(uEdge * k); });
  r = r + Term(And(f < span, Or(Not(coming), a < -f)), [&] { return BlepResidual(f * k); });
  r = r - Term(And(p < span, Or(Not(coming), p + a < V(0.f))), [&] { return BlepResidual(p * k); });
  const V x1 = g.h - a;
  const V x2 = g.e - a;
  r = r - Term(And(coming, x1 < span), [&] { return BlepResidual(x1 * k); });
  r = r + Term(And(coming, x2 < span), [&] { return BlepResidual(x2 * k); });
  return r + RestartTerms(g, recent, coming, since, toNext, b0 < g.w, b1 < g.w);
}

// A standing phase: only the restarts' jumps, from the level the phase held.
template <class V>
inline V SlaveResidualStill(const Geometry<V>& g, V toNext, V since, V b0, V b1) {
  return RestartTerms(g, since < V(2.f), toNext < V(2.f), since, toNext, b0 < g.w, b1 < g.w);
}

} // namespace

template <uint32_t Voices>
PolyBlepSquareBase<Voices>::PolyBlepSquareBase(std::string name)
    : PolyBlepShapeFrame(std::move(name), kNbInputs, kPolyBlepWidthShapeParamNames,
                         Layout{kOn, kHSSlave, kHSPhase0, kAAOn, kFMOn, kPWMOn}) {}

template <uint32_t Voices>
bool PolyBlepSquareBase<Voices>::UpdateParameters(ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  const bool restartChanged = UpdateSwitches();
  const bool widthChanged = IsChanged(kPulseWidth);
  if (widthChanged) {
    mEdges.w = ClampUnit(mParams[kPulseWidth].GetPlain());
    mEdges.oneMinusW = 1.f - mEdges.w;
  }
  if (restartChanged || widthChanged) {
    const Geometry<float> g = MakeGeometry(mEdges.w, mRestartPhase, mOneMinusRestartPhase);
    mEdges.restartHigh = g.high;
    mEdges.e = g.e;
    mEdges.oneMinusE = g.oneMinusE;
  }
  return true;
}

namespace {

// The block's geometry, or one per sample (lane) from the width input.
struct GeometrySource {
  Geometry<float> fixed;
  const float* width;

  Geometry<float> At(uint32_t i) const {
    return width == nullptr ? fixed : MakeGeometry(ClampUnit(width[i]), fixed.h, fixed.oneMinusH);
  }
};

struct GeometrySource4 {
  Geometry<Lanes4> fixed;
  const float* width;

  explicit GeometrySource4(const GeometrySource& source) : fixed(Broadcast(source.fixed)), width(source.width) {}
  Geometry<Lanes4> At(uint32_t i) const {
    return width == nullptr ? fixed : MakeGeometry(ClampUnit(Lanes4::Load(width + i)), fixed.h, fixed.oneMinusH);
  }
};

template <class Edges>
GeometrySource SourceOf(const Edges& edges, float h, float oneMinusH, const float* width) {
  return {{edges.w, edges.oneMinusW, h, oneMinusH, edges.e, edges.oneMinusE, edges.restartHigh}, width};
}

} // namespace

template <uint32_t Voices>
void PolyBlepSquareBase<Voices>::RenderNaive(const Io& io, uint32_t count) {
  const GeometrySource geometry = SourceOf(mEdges, mRestartPhase, mOneMinusRestartPhase, io.width);
  for (uint32_t i = 0; i < count; ++i)
    io.out[i] = Naive(geometry.At(i), io.phase[i]);
}

template <uint32_t Voices>
void PolyBlepSquareBase<Voices>::RenderFree(const Io& io, uint32_t count, float increment) {
  const GeometrySource4 geometry(SourceOf(mEdges, mRestartPhase, mOneMinusRestartPhase, io.width));
  const float magnitude = std::fabs(increment);
  const Lanes4 k(1.f / magnitude);
  const Lanes4 span(2.f * magnitude);
  for (uint32_t i = 0; i < count; i += 4) {
    const Geometry<Lanes4> g = geometry.At(i);
    const Lanes4 p = Lanes4::Load(io.phase + i);
    (Naive(g, p) - FreeResidual(g, p, k, span)).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepSquareBase<Voices>::RenderFreeFM(const Io& io, uint32_t count) {
  const GeometrySource4 geometry(SourceOf(mEdges, mRestartPhase, mOneMinusRestartPhase, io.width));
  for (uint32_t i = 0; i < count; i += 4) {
    const Geometry<Lanes4> g = geometry.At(i);
    const Lanes4 p = Lanes4::Load(io.phase + i);
    // A lane standing still (or too slow to divide by) has no residual; it divides by 1 instead
    // of 0 and its terms are dropped by their masks.
    const Lanes4 magnitude = Abs(Lanes4::Load(io.increment + i));
    const LaneMask4 moving = magnitude >= Lanes4(FLT_MIN);
    const Lanes4 k = Lanes4(1.f) / Blend(moving, magnitude, Lanes4(1.f));
    const Lanes4 span = Select(moving, Lanes4(2.f) * magnitude);
    (Naive(g, p) - Select(moving, FreeResidual(g, p, k, span))).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepSquareBase<Voices>::RenderSlave(const Io& io, uint32_t count, float increment) {
  const GeometrySource4 geometry(SourceOf(mEdges, mRestartPhase, mOneMinusRestartPhase, io.width));
  const float magnitude = std::fabs(increment);
  const Lanes4 k(increment != 0.f ? 1.f / magnitude : 0.f);
  const Lanes4 span(2.f * magnitude);
  const Lanes4 inc(increment);
  auto run = [&](auto residual) {
    for (uint32_t i = 0; i < count; i += 4) {
      const Geometry<Lanes4> g = geometry.At(i);
      const Lanes4 p = Lanes4::Load(io.phase + i);
      const Lanes4 r = residual(g, p, Lanes4::Load(io.toNext + i), Lanes4::Load(io.sinceLast + i),
                                Lanes4::Load(io.b0 + i), Lanes4::Load(io.b1 + i));
      ClampSigned(Naive(g, p) - r).Store(io.out + i);
    }
  };
  if (increment > 0.f)
    run([&](const Geometry<Lanes4>& g, Lanes4 p, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualUp(g, p, k, span, inc, toNext, since, b0, b1);
    });
  else if (increment < 0.f)
    run([&](const Geometry<Lanes4>& g, Lanes4 p, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualDown(g, p, k, span, inc, toNext, since, b0, b1);
    });
  else
    run([&](const Geometry<Lanes4>& g, Lanes4 /*p*/, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualStill(g, toNext, since, b0, b1);
    });
}

template <uint32_t Voices>
void PolyBlepSquareBase<Voices>::RenderSlaveFM(const Io& io, uint32_t count) {
  const GeometrySource geometry = SourceOf(mEdges, mRestartPhase, mOneMinusRestartPhase, io.width);
  for (uint32_t i = 0; i < count; ++i) {
    const float p = io.phase[i];
    const float increment = CleanIncrement(io.increment[i]);
    const float toNext = io.toNext[i];
    const float since = io.sinceLast[i];
    AdvanceRestartPhases(io.restart[i], toNext, p, increment);
    const Geometry<float> g = geometry.At(i);
    float r;
    if (increment == 0.f) {
      r = SlaveResidualStill(g, toNext, since, mB0, mB1);
    } else {
      const float magnitude = std::fabs(increment);
      const float k = 1.f / magnitude;
      const float span = 2.f * magnitude;
      r = increment > 0.f ? SlaveResidualUp(g, p, k, span, increment, toNext, since, mB0, mB1)
                          : SlaveResidualDown(g, p, k, span, increment, toNext, since, mB0, mB1);
    }
    io.out[i] = ClampSigned(Naive(g, p) - r);
  }
}

template class PolyBlepSquareBase<1>;

} // namespace Norvane::dsp
