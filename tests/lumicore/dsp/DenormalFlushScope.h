#pragma once

// Flush-to-zero and denormals-are-zero for the calling thread while the scope lives, as the
// processor host sets them around every engine block.

#include <xmmintrin.h>

namespace Norvane::Test {

class DenormalFlushScope {
public:
  DenormalFlushScope() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~DenormalFlushScope() { _mm_setcsr(mSaved); }
  DenormalFlushScope(const DenormalFlushScope&) = delete;
  DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned mSaved;
};

} // namespace Norvane::Test
