#include "processor/Lumicore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Norvane::Processor::Lumicore;

// The dry paths reach the outputs at the vocoder's level: three single-precision products.
TEST(LumicoreOutputStage, DryPathsAtTheVocodersLevel) {
  std::vector<float> ones(8, 1.f), zeros(8, 0.f), left(8), right(8);
  const struct {
    int32_t mSelection;
    int mLive; // the V channel that carries 1.0
    float mExpected;
    float mApprox;
  } cases[] = {{0, 2, 1.f * 0.1f * 0.35714f * 15.85f, 0.5661f}, {1, 4, 1.f * 0.057048f * 0.35714f * 2.f, 0.04075f}};
  for (const auto& c : cases) {
    const float* v[6];
    for (int k = 0; k < 6; ++k)
      v[k] = k == c.mLive || k == c.mLive + 1 ? ones.data() : zeros.data();
    Lumicore::WriteDryPath(c.mSelection, v, left.data(), right.data(), 8);
    EXPECT_EQ(left[7], c.mExpected) << c.mSelection;
    EXPECT_EQ(right[0], c.mExpected) << c.mSelection;
    EXPECT_NEAR(left[0], c.mApprox, 5e-5f) << c.mSelection;
  }
}

} // namespace
