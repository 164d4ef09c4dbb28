#pragma once

namespace Norvane::MappingTools {

// The value at x of a curved segment from (x0, y0) to (x1, y1), for curve and envelope editors.
// curve 0 is the straight line (not limited to the segment); a negative curve moves fast near
// x0 and flattens toward x1, a positive one starts flat and moves fast near x1; +-1000 and
// beyond are steps. Both end points are met exactly.
float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float curve);

} // namespace Norvane::MappingTools
