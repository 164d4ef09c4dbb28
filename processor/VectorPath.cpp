#include "processor/VectorPath.h"

#include <atomic>

namespace Norvane::Processor {

namespace {

// Decided when the library loads, so the audio thread never runs the detection. The check
// covers the system too: AVX2 counts only where the system saves the wide registers.
bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool gHasAvx2 = DetectAvx2();
std::atomic<VectorPath> gPath{gHasAvx2 ? VectorPath::Avx2 : VectorPath::Sse2};

} // namespace

bool IsVectorPathSupported(VectorPath path) { return path == VectorPath::Sse2 || gHasAvx2; }

VectorPath GetVectorPath() { return gPath.load(std::memory_order_relaxed); }

bool SetVectorPath(VectorPath path) {
  if (!IsVectorPathSupported(path))
    return false;
  gPath.store(path, std::memory_order_relaxed);
  return true;
}

} // namespace Norvane::Processor
