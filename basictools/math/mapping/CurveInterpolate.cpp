#include "basictools/math/mapping/CurveInterpolate.h"

#include <algorithm>
#include <cmath>

namespace Norvane::MappingTools {

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float curve) {
  if (x1 == x0 || std::isnan(x0) || std::isnan(x1))
    return (y0 + y1) * 0.5f;
  const auto straight = [&] { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); };
  if (curve == 0.f || std::isnan(curve))
    return straight();
  if (curve >= 1000.f)
    return y0;
  if (curve <= -1000.f)
    return y1;

  const float c = -std::fabs(curve);
  const float denominator = std::expm1(c);
  if (denominator == 0.f) // a curve too small to tell from the line
    return straight();
  const bool mirrored = curve > 0.f;
  const float ya = mirrored ? y1 : y0;
  const float yb = mirrored ? y0 : y1;
  const float p = mirrored ? x0 + x1 - x : x;
  float r = ya + (yb - ya) * std::expm1(c * (p - x0) / (x1 - x0)) / denominator;
  if (std::isnan(r))
    r = yb;
  return std::clamp(r, std::min(ya, yb), std::max(ya, yb));
}

} // namespace Norvane::MappingTools
