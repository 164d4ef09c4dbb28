#pragma once

// Cheap exponential and logarithm for per-sample curve work (envelope segments): a rational
// correction of the float's exponent field, accurate to about 1e-4 relative. Both read or build
// the float's bit pattern with std::bit_cast.

#include <bit>
#include <cstdint>

namespace Norvane {

// e^x. A NaN and inputs below about -87.3 give about the smallest normal float (never a negative
// or a garbage value); inputs above about 88 saturate at about 2^127.
inline float fastexp(float x) {
  const float p = x * 1.442695f;
  // The upper bound keeps the bit pattern below infinity and the conversion defined (curve
  // arguments never get near it); a NaN takes the lower bound.
  const float c = p > -126.f ? (p < 127.f ? p : 127.f) : -126.f;
  const float w = p < 0.f ? 1.f : 0.f;
  const float z = c - static_cast<float>(static_cast<int32_t>(c)) + w;
  const float bits = 8388608.f * (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
  return std::bit_cast<float>(static_cast<uint32_t>(static_cast<int64_t>(bits)));
}

// ln x for a positive normal x; like any logarithm, meaningless for x <= 0 (finite garbage, no
// trap).
inline float fastlog(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const float m = std::bit_cast<float>((b & 0x007FFFFFu) | 0x3F000000u);
  const float log2 = static_cast<float>(b) * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (m + 0.35208872f);
  return log2 * 0.69314718f;
}

} // namespace Norvane
