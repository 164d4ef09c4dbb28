#include "dsp/RealFftBank.h"

#include "basictools/CException.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Norvane::dsp {
namespace {

TEST(RealFftBankTest, EveryPowerOfTwoUpToTheMaximumIsReady) {
  RealFftBank bank;
  bank.Prepare(4096);
  RealFftBank::Buffer data = RealFftBank::AllocateBuffer(4096 + 4);
  ::Norvane::Test::AllocationScope scope;
  for (uint64_t n = 2; n <= 4096; n *= 2) {
    ASSERT_TRUE(bank.Select(n)) << n;
    EXPECT_EQ(bank.GetSize(), n);
    for (uint64_t i = 0; i < n; ++i)
      data[i] = std::sin(0.37f * static_cast<float>(i)) + 0.2f;
    ASSERT_TRUE(bank.Forward(data.get()));
    ASSERT_TRUE(bank.Inverse(data.get()));
    for (uint64_t i = 0; i < n; ++i)
      ASSERT_NEAR(data[i], std::sin(0.37f * static_cast<float>(i)) + 0.2f, 1e-4f) << n << " " << i;
  }
  EXPECT_EQ(scope.Count(), 0);
}

TEST(RealFftBankTest, SizesNotSetUpAreRefused) {
  RealFftBank bank;
  RealFftBank::Buffer data = RealFftBank::AllocateBuffer(64);
  EXPECT_FALSE(bank.Select(8)); // nothing prepared
  EXPECT_FALSE(bank.Forward(data.get()));
  bank.Prepare(32);
  for (uint64_t size : {0u, 1u, 3u, 24u, 64u})
    EXPECT_FALSE(bank.Select(size)) << size;
  EXPECT_EQ(bank.GetSize(), 0u);
  EXPECT_FALSE(bank.Inverse(data.get()));
  EXPECT_THROW(bank.Prepare(48), CException);
  EXPECT_THROW(bank.Prepare(1), CException);
  EXPECT_THROW(RealFftBank::AllocateBuffer(0), CException);
}

} // namespace
} // namespace Norvane::dsp
