#include "dsp/PolyBlepTriangle.h"

#include "dsp/Lanes4.h"
#include "dsp/PolyBlepResiduals.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace Norvane::dsp {

using PolyBlep::BlampResidual;
using PolyBlep::BlepResidual;
using PolyBlep::CleanIncrement;

namespace {

constexpr float kMinWidth = PolyBlepTriangleBase<1>::kMinWidth;
constexpr float kMaxWidth = PolyBlepTriangleBase<1>::kMaxWidth;

// [0.001, 0.999]; not a number gives the lower bound.
template <class V>
inline V ClampWidth(V x) {
  return Min(Max(x, V(kMinWidth)), V(kMaxWidth));
}

template <class V>
inline V WidthOfInput(V x) {
  return ClampWidth(PolyBlep::WrapPhase(x - V(1.f)));
}

template <class V>
inline V ClampSigned(V x) {
  return Max(Min(x, V(1.f)), V(-1.f));
}

// The slopes and corners of one width with the restart phase h: the peak at w, rising slope 2b,
// falling slope -2c, the restart phase measured from the peak e, and whether h lies on the
// rising part (M).
template <class V>
struct Geometry {
  V w, oneMinusW, b, c, d, bc, h, oneMinusH, e, oneMinusE;
  Mask<V> rising;
};

template <class V>
inline Geometry<V> MakeGeometry(V w, V h, V oneMinusH) {
  const V one(1.f);
  const V oneMinusW = one - w;
  const V b = one / w;
  const V c = one / oneMinusW;
  const Mask<V> rising = h < w;
  const V e = Blend(rising, h + oneMinusW, h - w);
  return {w, oneMinusW, b, c, (one + w) * c, b * c, h, oneMinusH, e, one - e, rising};
}

inline Geometry<Lanes4> Broadcast(const Geometry<float>& g) {
  return {Lanes4(g.w),  Lanes4(g.oneMinusW), Lanes4(g.b),         Lanes4(g.c), Lanes4(g.d),
          Lanes4(g.bc), Lanes4(g.h),         Lanes4(g.oneMinusH), Lanes4(g.e), Lanes4(g.oneMinusE),
          LaneMask4::Broadcast(g.rising)};
}

template <class V>
inline V Naive(const Geometry<V>& g, V p) {
  return Blend(p < g.w, V(2.f) * g.b * p - V(1.f), g.d - V(2.f) * g.c * p);
}

// The phase measured from the peak.
template <class V>
inline V FromPeak(const Geometry<V>& g, V p) {
  return Blend(p < g.w, p + g.oneMinusW, p - g.w);
}

// The corners of the free triangle, in units of S = bc |increment|: the wrap's corner (slope
// change +2bc) and the peak's (-2bc), each from both sides, in either direction of travel.
template <class V>
inline V FreeCorners(const Geometry<V>& g, V p, V k, V span) {
  const V f = FromPeak(g, p);
  const V oneMinusP = V(1.f) - p;
  const V oneMinusF = V(1.f) - f;
  const V peaks = Term(f < span, [&] { return BlampResidual(f * k); }) +
                  Term(oneMinusF < span, [&] { return BlampResidual(oneMinusF * k); });
  const V wraps = Term(p < span, [&] { return BlampResidual(p * k); }) +
                  Term(oneMinusP < span, [&] { return BlampResidual(oneMinusP * k); });
  return peaks - wraps;
}

// The jumps of the restarts, from pre-restart phase B to h: -J/2 after the last one and +J/2
// before the coming one, J = v(h) - v(B), written so that B = h gives exactly 0. `falling0` and
// `falling1` say whether B0 and B1 lie on the falling part.
template <class V>
inline V RestartJumps(const Geometry<V>& g, Mask<V> recent, Mask<V> coming, V since, V toNext, V b0, V b1,
                      Mask<V> falling0, Mask<V> falling1) {
  const V after = Term(recent, [&] {
    const V x0 = Blend(falling0, Blend(g.rising, g.c - g.c * b0 - g.b * g.h, -g.c * (b0 - g.h)),
                       Blend(g.rising, g.b * (b0 - g.h), g.b * b0 + g.c * g.h - g.c));
    return x0 * BlepResidual(since);
  });
  const V before = Term(coming, [&] {
    const V x1 = Blend(falling1, Blend(g.rising, g.b * g.h + g.c * b1 - g.c, -g.c * (g.h - b1)),
                       Blend(g.rising, g.b * (g.h - b1), g.c - g.c * g.h - g.b * b1));
    return x1 * BlepResidual(toNext);
  });
  return after + before;
}

// The corner a restart makes, in units of S: a slope change of +2bc (from the falling to the
// rising part while the phase increases, the other way while it decreases) gives -Q, -2bc gives
// +Q. `up` says that the slope of B is falling and that of h rising in the direction of travel.
template <class V>
inline V RestartCorners(Mask<V> recent, Mask<V> coming, V since, V toNext, Mask<V> up0, Mask<V> down0, Mask<V> up1,
                        Mask<V> down1) {
  const V qSince = Term(recent, [&] { return BlampResidual(since); });
  const V qNext = Term(coming, [&] { return BlampResidual(toNext); });
  return Select(down0, qSince) - Select(up0, qSince) + Select(down1, qNext) - Select(up1, qNext);
}

// The slave's residual while the phase increases. A pre-restart phase B lies on the falling
// part when w < B: a phase that reaches the peak exactly at a restart has not turned yet.
template <class V>
inline V SlaveResidualUp(const Geometry<V>& g, V p, V k, V span, V s, V increment, V toNext, V since, V b0, V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V f = FromPeak(g, p);
  const V oneMinusP = one - p;
  const V oneMinusF = one - f;
  const V a = increment * toNext; // phase travel until the coming restart
  V q(0.f);
  // The wrap and the peak behind this sample; after a recent restart only those since it.
  q = q - Term(And(p < span, Or(Not(recent), p <= g.h)), [&] { return BlampResidual(p * k); });
  q = q + Term(And(f < span, Or(Not(recent), f <= g.e)), [&] { return BlampResidual(f * k); });
  // The wrap and the peak the slave passed before its recent restart.
  const V u = b0 + p - g.h + Select(p <= g.h, one);
  const V uPeak = Blend(b0 <= g.w, u + g.oneMinusW, u - g.w);
  q = q - Term(And(recent, u < span), [&] { return BlampResidual(u * k); });
  q = q + Term(And(recent, uPeak < span), [&] { return BlampResidual(uPeak * k); });
  // The wrap and the peak ahead, unless the coming restart cancels them.
  q = q - Term(And(oneMinusP < span, Or(Not(coming), oneMinusP < a)), [&] { return BlampResidual(oneMinusP * k); });
  q = q + Term(And(oneMinusF < span, Or(Not(coming), oneMinusF < a)), [&] { return BlampResidual(oneMinusF * k); });
  // The first wrap and peak after the coming restart.
  const V x1 = a + g.oneMinusH;
  const V x2 = a + g.oneMinusE;
  q = q - Term(And(coming, x1 < span), [&] { return BlampResidual(x1 * k); });
  q = q + Term(And(coming, x2 < span), [&] { return BlampResidual(x2 * k); });
  const Mask<V> falling0 = g.w < b0;
  const Mask<V> falling1 = g.w < b1;
  const Mask<V> fallingH = Not(g.rising);
  q = q + RestartCorners(recent, coming, since, toNext, And(falling0, g.rising), And(Not(falling0), fallingH),
                         And(falling1, g.rising), And(Not(falling1), fallingH));
  return s * q + RestartJumps(g, recent, coming, since, toNext, b0, b1, falling0, falling1);
}

// The slave's residual while the phase decreases: the wrap is met at 0, the peak at w from
// above; B lies on the falling part unless B < w.
template <class V>
inline V SlaveResidualDown(const Geometry<V>& g, V p, V k, V span, V s, V increment, V toNext, V since, V b0,
                           V b1) {
  const V one(1.f);
  const Mask<V> recent = since < V(2.f);
  const Mask<V> coming = toNext < V(2.f);
  const V f = FromPeak(g, p);
  const V oneMinusP = one - p;
  const V oneMinusF = one - f;
  const V a = increment * toNext; // negative
  V q(0.f);
  q = q - Term(And(oneMinusP < span, Or(Not(recent), g.h <= p)), [&] { return BlampResidual(oneMinusP * k); });
  q = q + Term(And(oneMinusF < span, Or(Not(recent), g.e <= f)), [&] { return BlampResidual(oneMinusF * k); });
  const V u = g.h + oneMinusP - b0 + Select(g.h <= p, one);
  const V uPeak = Blend(b0 < g.w, u - g.oneMinusW, u + g.w);
  q = q - Term(And(recent, u < span), [&] { return BlampResidual(u * k); });
  q = q + Term(And(recent, uPeak < span), [&] { return BlampResidual(uPeak * k); });
  q = q - Term(And(p < span, Or(Not(coming), p + a < V(0.f))), [&] { return BlampResidual(p * k); });
  q = q + Term(And(f < span, Or(Not(coming), a < -f)), [&] { return BlampResidual(f * k); });
  const V x1 = g.h - a;
  const V x2 = g.e - a;
  q = q - Term(And(coming, x1 < span), [&] { return BlampResidual(x1 * k); });
  q = q + Term(And(coming, x2 < span), [&] { return BlampResidual(x2 * k); });
  const Mask<V> rising0 = b0 < g.w;
  const Mask<V> rising1 = b1 < g.w;
  const Mask<V> fallingH = Not(g.rising);
  // Travelling down, the rising part is the one whose slope is negative.
  q = q + RestartCorners(recent, coming, since, toNext, And(rising0, fallingH), And(Not(rising0), g.rising),
                         And(rising1, fallingH), And(Not(rising1), g.rising));
  return s * q + RestartJumps(g, recent, coming, since, toNext, b0, b1, Not(rising0), Not(rising1));
}

// A standing phase: only the restarts' jumps.
template <class V>
inline V SlaveResidualStill(const Geometry<V>& g, V toNext, V since, V b0, V b1) {
  return RestartJumps(g, since < V(2.f), toNext < V(2.f), since, toNext, b0, b1, g.w < b0, g.w < b1);
}

// The block's geometry, or one per sample (lane) from the width input.
struct GeometrySource {
  Geometry<float> fixed;
  const float* width;

  Geometry<float> At(uint32_t i) const {
    return width == nullptr ? fixed : MakeGeometry(WidthOfInput(width[i]), fixed.h, fixed.oneMinusH);
  }
};

struct GeometrySource4 {
  Geometry<Lanes4> fixed;
  const float* width;

  explicit GeometrySource4(const GeometrySource& source) : fixed(Broadcast(source.fixed)), width(source.width) {}
  Geometry<Lanes4> At(uint32_t i) const {
    return width == nullptr ? fixed : MakeGeometry(WidthOfInput(Lanes4::Load(width + i)), fixed.h, fixed.oneMinusH);
  }
};

} // namespace

template <uint32_t Voices>
PolyBlepTriangleBase<Voices>::PolyBlepTriangleBase(std::string name)
    : PolyBlepShapeFrame(std::move(name), kNbInputs, kPolyBlepWidthShapeParamNames,
                         Layout{kOn, kHSSlave, kHSPhase0, kAAOn, kFMOn, kPWMOn}) {}

template <uint32_t Voices>
float PolyBlepTriangleBase<Voices>::WidthFromInput(float value) {
  return WidthOfInput(value);
}

template <uint32_t Voices>
bool PolyBlepTriangleBase<Voices>::UpdateParameters(ProcessContext& /*context*/) {
  if (!mAnyChanged)
    return true;
  const bool restartChanged = UpdateSwitches();
  const bool widthChanged = IsChanged(kPulseWidth);
  if (widthChanged)
    mShape.w = ClampWidth(mParams[kPulseWidth].GetPlain());
  if (restartChanged || widthChanged) {
    const Geometry<float> g = MakeGeometry(mShape.w, mRestartPhase, mOneMinusRestartPhase);
    mShape = {g.w, g.oneMinusW, g.b, g.c, g.d, g.bc, g.e, g.oneMinusE, g.rising};
  }
  return true;
}

namespace {

template <class ShapeT>
GeometrySource SourceOf(const ShapeT& s, float h, float oneMinusH, const float* width) {
  return {{s.w, s.oneMinusW, s.b, s.c, s.d, s.bc, h, oneMinusH, s.e, s.oneMinusE, s.restartRising}, width};
}

} // namespace

template <uint32_t Voices>
void PolyBlepTriangleBase<Voices>::RenderNaive(const Io& io, uint32_t count) {
  const GeometrySource4 geometry(SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width));
  const uint32_t vectorCount = count & ~3u;
  for (uint32_t i = 0; i < vectorCount; i += 4)
    Naive(geometry.At(i), Lanes4::Load(io.phase + i)).Store(io.out + i);
  const GeometrySource scalar = SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width);
  for (uint32_t i = vectorCount; i < count; ++i)
    io.out[i] = Naive(scalar.At(i), io.phase[i]);
}

template <uint32_t Voices>
void PolyBlepTriangleBase<Voices>::RenderFree(const Io& io, uint32_t count, float increment) {
  const GeometrySource4 geometry(SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width));
  const float magnitude = std::fabs(increment);
  const Lanes4 k(1.f / magnitude);
  const Lanes4 span(2.f * magnitude);
  const Lanes4 inc(magnitude);
  for (uint32_t i = 0; i < count; i += 4) {
    const Geometry<Lanes4> g = geometry.At(i);
    const Lanes4 p = Lanes4::Load(io.phase + i);
    (Naive(g, p) - g.bc * inc * FreeCorners(g, p, k, span)).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepTriangleBase<Voices>::RenderFreeFM(const Io& io, uint32_t count) {
  const GeometrySource4 geometry(SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width));
  for (uint32_t i = 0; i < count; i += 4) {
    const Geometry<Lanes4> g = geometry.At(i);
    const Lanes4 p = Lanes4::Load(io.phase + i);
    // A lane standing still (or too slow to divide by) divides by 1 and drops its residual.
    const Lanes4 magnitude = Abs(Lanes4::Load(io.increment + i));
    const LaneMask4 moving = magnitude >= Lanes4(FLT_MIN);
    const Lanes4 k = Lanes4(1.f) / Blend(moving, magnitude, Lanes4(1.f));
    const Lanes4 span = Select(moving, Lanes4(2.f) * magnitude);
    (Naive(g, p) - Select(moving, g.bc * magnitude * FreeCorners(g, p, k, span))).Store(io.out + i);
  }
}

template <uint32_t Voices>
void PolyBlepTriangleBase<Voices>::RenderSlave(const Io& io, uint32_t count, float increment) {
  const GeometrySource4 geometry(SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width));
  const float magnitude = std::fabs(increment);
  const Lanes4 k(increment != 0.f ? 1.f / magnitude : 0.f);
  const Lanes4 span(2.f * magnitude);
  const Lanes4 inc(increment);
  const Lanes4 mag(magnitude);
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
      return SlaveResidualUp(g, p, k, span, g.bc * mag, inc, toNext, since, b0, b1);
    });
  else if (increment < 0.f)
    run([&](const Geometry<Lanes4>& g, Lanes4 p, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualDown(g, p, k, span, g.bc * mag, inc, toNext, since, b0, b1);
    });
  else
    run([&](const Geometry<Lanes4>& g, Lanes4 /*p*/, Lanes4 toNext, Lanes4 since, Lanes4 b0, Lanes4 b1) {
      return SlaveResidualStill(g, toNext, since, b0, b1);
    });
}

template <uint32_t Voices>
void PolyBlepTriangleBase<Voices>::RenderSlaveFM(const Io& io, uint32_t count) {
  const GeometrySource geometry = SourceOf(mShape, mRestartPhase, mOneMinusRestartPhase, io.width);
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
      const float s = g.bc * magnitude;
      r = increment > 0.f ? SlaveResidualUp(g, p, k, span, s, increment, toNext, since, mB0, mB1)
                          : SlaveResidualDown(g, p, k, span, s, increment, toNext, since, mB0, mB1);
    }
    io.out[i] = ClampSigned(Naive(g, p) - r);
  }
}

template class PolyBlepTriangleBase<1>;

} // namespace Norvane::dsp
