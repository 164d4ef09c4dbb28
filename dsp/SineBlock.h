#pragma once

// std::sin over a block of floats, bit for bit. Where the C library's sinf runs its FMA form
// (processors with AVX2 and FMA), the short path of that form (|x| below about pi/4: the
// double-precision odd polynomial; below 2^-12: x itself) runs four lanes at a time; any lane
// outside it, and every lane elsewhere, calls std::sin. The vector form is taken only after it
// matched std::sin on a spread of arguments when the library loaded, so a C library with another
// sinf keeps the plain calls.

#include <cstdint>

namespace Norvane::dsp {

// y[i] = std::sin(x[i]) for i < n; x and y may be the same array.
void SineBlock(const float* x, float* y, uint32_t n);

// Whether SineBlock runs four lanes at a time on this machine.
bool IsSineBlockVectorised();

namespace Detail {
// The four-lane form, for its tests: exact only where IsSineBlockVectorised() says so.
void SineBlockAvx2Fma(const float* x, float* y, uint32_t n);
} // namespace Detail

} // namespace Norvane::dsp
