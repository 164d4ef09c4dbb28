#include "dsp/SineBlock.h"

#include <cmath>
#include <cstring>

namespace Norvane::dsp {

namespace {

void SineBlockScalar(const float* x, float* y, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    y[i] = std::sin(x[i]);
}

bool SameAsLibrary(void (*block)(const float*, float*, uint32_t)) {
  // Both signs over the polynomial's whole range and either side of its limits.
  constexpr uint32_t kProbes = 2048;
  constexpr uint32_t kFirst = 0x39000000u, kLast = 0x3f800000u;
  float x[kProbes], y[kProbes];
  for (uint32_t k = 0; k < kProbes; ++k) {
    uint32_t bits = kFirst + static_cast<uint32_t>((uint64_t{kLast - kFirst} * (k / 2)) / (kProbes / 2)) + 7u * k;
    if (k % 2 == 1)
      bits |= 0x80000000u;
    std::memcpy(&x[k], &bits, sizeof bits);
  }
  block(x, y, kProbes);
  for (uint32_t k = 0; k < kProbes; ++k) {
    const float expected = std::sin(x[k]);
    if (std::memcmp(&expected, &y[k], sizeof expected) != 0)
      return false;
  }
  return true;
}

// Decided when the library loads, so the audio thread never runs the detection. The C library
// picks its FMA sinf only with both AVX2 and FMA; with FMA4 it may pick another form.
bool DetectVectorSine() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") || __builtin_cpu_supports("fma4"))
    return false;
  return SameAsLibrary(Detail::SineBlockAvx2Fma);
}

const bool gVectorSine = DetectVectorSine();

} // namespace

void SineBlock(const float* x, float* y, uint32_t n) {
  if (gVectorSine)
    Detail::SineBlockAvx2Fma(x, y, n);
  else
    SineBlockScalar(x, y, n);
}

bool IsSineBlockVectorised() { return gVectorSine; }

} // namespace Norvane::dsp
