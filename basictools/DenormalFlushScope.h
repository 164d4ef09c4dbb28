#pragma once

#include <xmmintrin.h>

namespace Norvane {

// Flushes denormals (FTZ and DAZ) on the calling thread for the scope's life, then puts the
// caller's two bits back: a host that runs with its own setting keeps it. Only those two bits
// are touched, so exception flags raised meanwhile survive.
class DenormalFlushScope {
public:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kMask = kFlushToZero | kDenormalsAreZero;

  DenormalFlushScope() noexcept : mSaved(_mm_getcsr() & kMask) { _mm_setcsr(_mm_getcsr() | kMask); }
  ~DenormalFlushScope() { _mm_setcsr((_mm_getcsr() & ~kMask) | mSaved); }
  DenormalFlushScope(const DenormalFlushScope&) = delete;
  DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

private:
  unsigned mSaved;
};

} // namespace Norvane
