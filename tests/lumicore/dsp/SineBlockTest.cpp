// The block sine against std::sin, bit for bit: a sweep over every exponent of both signs, the
// limits of the short path, zeros, subnormals, infinities and NaN, in place and not, with every
// tail length and unaligned starts; and the four-lane form is the one taken where the processor
// has AVX2 and FMA.

#include "dsp/SineBlock.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::SameBits;

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::vector<float> Arguments() {
  std::vector<float> v;
  for (uint64_t bits = 0; bits < 0x7f800000u; bits += 0x3001u) { // every exponent, many mantissas
    v.push_back(FromBits(static_cast<uint32_t>(bits)));
    v.push_back(FromBits(static_cast<uint32_t>(bits) | 0x80000000u));
  }
  // Either side of the short path's limits (top twelve bits 0x397 and 0x3f3) and of pi/4.
  for (uint32_t edge : {0x39800000u, 0x3f400000u, 0x3f490fdbu})
    for (int32_t d = -40; d <= 40; ++d) {
      v.push_back(FromBits(edge + static_cast<uint32_t>(d)));
      v.push_back(-FromBits(edge + static_cast<uint32_t>(d)));
    }
  const float inf = std::numeric_limits<float>::infinity();
  for (float special : {0.f, -0.f, 1e-45f, -1e-45f, 1.17549435e-38f, 1e-30f, 3.0f, -3.0f, 1e30f, inf, -inf,
                        std::numeric_limits<float>::quiet_NaN()})
    v.push_back(special);
  return v;
}

void ExpectLibraryBits(const std::vector<float>& x, const std::vector<float>& y) {
  for (size_t i = 0; i < x.size(); ++i)
    ASSERT_TRUE(SameBits(y[i], std::sin(x[i])))
        << "sin(" << x[i] << ") gave " << y[i] << " against " << std::sin(x[i]);
}

TEST(SineBlock, MatchesTheLibrarySineBitForBit) {
  const std::vector<float> x = Arguments();
  std::vector<float> y(x.size());
  SineBlock(x.data(), y.data(), static_cast<uint32_t>(x.size()));
  ExpectLibraryBits(x, y);
  if (IsSineBlockVectorised()) { // the four-lane form alone, without the dispatch
    std::fill(y.begin(), y.end(), 0.f);
    Detail::SineBlockAvx2Fma(x.data(), y.data(), static_cast<uint32_t>(x.size()));
    ExpectLibraryBits(x, y);
  }
}

TEST(SineBlock, SameBitsWithDenormalsFlushed) {
  ::Norvane::Test::DenormalFlushScope flush;
  const std::vector<float> x = Arguments();
  std::vector<float> y(x.size());
  SineBlock(x.data(), y.data(), static_cast<uint32_t>(x.size()));
  ExpectLibraryBits(x, y);
}

TEST(SineBlock, EveryTailAndStartInPlace) {
  std::vector<float> source(64);
  for (size_t i = 0; i < source.size(); ++i) // short-path values with a long one in the middle
    source[i] = i == 21 ? 2.5f : 0.7f * std::sin(0.37f * static_cast<float>(i)) + (i % 3 == 0 ? 1e-5f : 0.f);
  for (uint32_t start = 0; start < 4; ++start)
    for (uint32_t n = 0; n <= 13; ++n) {
      SCOPED_TRACE("start " + std::to_string(start) + ", " + std::to_string(n) + " values");
      std::vector<float> data = source;
      SineBlock(data.data() + start + 16, data.data() + start + 16, n);
      for (size_t i = 0; i < data.size(); ++i) {
        const bool inside = i >= start + 16 && i < start + 16 + n;
        ASSERT_TRUE(SameBits(data[i], inside ? std::sin(source[i]) : source[i])) << "index " << i;
      }
    }
}

TEST(SineBlock, FourLanesWhereTheProcessorHasAvx2AndFma) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") || __builtin_cpu_supports("fma4"))
    GTEST_SKIP() << "the C library's sinf takes another form here";
  EXPECT_TRUE(IsSineBlockVectorised()) << "the four-lane form no longer matches this C library's sinf";
}

} // namespace
} // namespace Norvane::dsp
