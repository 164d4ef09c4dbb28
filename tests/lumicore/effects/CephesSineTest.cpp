#include "dsp/CephesSine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Norvane::dsp {
namespace {

TEST(CephesSineTest, FollowsStdSinOverHundredRadiansInEveryLane) {
  double worst[4] = {};
  for (int step = -100000; step <= 100000; ++step) {
    // Each lane gets another argument so that lane mix-ups show.
    alignas(16) float x[4];
    for (int lane = 0; lane < 4; ++lane)
      x[lane] = static_cast<float>(step) * 0.001f + static_cast<float>(lane) * 0.00025f * (lane % 2 == 0 ? 1.f : -1.f);
    const Lanes4 y = Sin4(Lanes4::Load(x));
    for (int lane = 0; lane < 4; ++lane) {
      const double error = std::fabs(static_cast<double>(y.Lane(lane)) - std::sin(static_cast<double>(x[lane])));
      worst[lane] = std::max(worst[lane], error);
    }
  }
  for (int lane = 0; lane < 4; ++lane)
    EXPECT_LT(worst[lane], 1e-6) << "lane " << lane;
}

TEST(CephesSineTest, KeepsOddSymmetryAndExactZero) {
  for (float x : {0.1f, 0.7853982f, 1.5707964f, 3.0f, 4.5f, 57.3f, 99.9f}) {
    EXPECT_EQ(Sin4Scalar(-x), -Sin4Scalar(x)) << x;
  }
  EXPECT_EQ(Sin4Scalar(0.f), 0.f);
}

} // namespace
} // namespace Norvane::dsp
