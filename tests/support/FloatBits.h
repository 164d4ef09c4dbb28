#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Norvane::Test {

// Equal bits (so +0 and -0 differ), or both not a number: what "bit for bit" means when one loop
// is compared with another.
inline bool SameBits(float a, float b) {
  if (std::isnan(a) && std::isnan(b))
    return true;
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof(x));
  std::memcpy(&y, &b, sizeof(y));
  return x == y;
}

} // namespace Norvane::Test
