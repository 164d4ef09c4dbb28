#include "dsp/StereoPan.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using namespace ::Norvane::Test;
using namespace ::Norvane::Test::ModulationEffects;

constexpr uint32_t Own(uint32_t index) { return LFO::kParamCount + MultibandSplitter::kParamCount + index; }

void SetLaw(StereoPan& pan, int law) { pan.SetParameterPlain(Own(StereoPan::kPanMode), static_cast<float>(law)); }

// A running LFO: "RateUnSynced" at its top, 1 Hz.
void RunLfo(StereoPan& pan) { pan.SetParameter(IGenerator::kRateUnSynced, 1.f); }

struct StaticCase {
  float mPan;
  int mLaw;
  float mLeft;
  float mRight;
};

TEST(StereoPanTest, StaticPanGainsOnSines) {
  const StaticCase cases[] = {{0.f, 0, 1.f, 1.f},  {0.f, 1, 1.f, 1.f},  {1.f, 0, 0.f, 2.f},
                              {1.f, 1, 0.f, 1.f},  {-1.f, 0, 2.f, 0.f}, {-1.f, 1, 1.f, 0.f}};
  for (Rate rate : {kRate48, kRate44}) {
    const Signal left = Sine(440.0, rate.mSampleRate, 0.8, rate.mBlock * 100);
    const Signal right = Sine(1234.0, rate.mSampleRate, 0.5, rate.mBlock * 100);
    for (const StaticCase& test : cases) {
      StereoPan pan;
      RunLfo(pan);
      SetLaw(pan, test.mLaw);
      pan.SetParameterPlain(Own(StereoPan::kPan), test.mPan);
      const auto out = PrepareAndRender(pan, rate, {left, right}, 2);
      if (test.mPan == 0.f) {
        EXPECT_EQ(out[0], left) << "law " << test.mLaw;
        EXPECT_EQ(out[1], right) << "law " << test.mLaw;
        continue;
      }
      for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(out[0][i], test.mLeft * left[i], 1e-6) << test.mPan << " law " << test.mLaw << " at " << i;
        ASSERT_NEAR(out[1][i], test.mRight * right[i], 1e-6) << test.mPan << " law " << test.mLaw << " at " << i;
      }
    }
  }
}

// Left and right gains per sample, read on a constant input of 1.
std::vector<Signal> Gains(StereoPan& pan, Rate rate, double seconds,
                          const std::function<void(uint32_t, BlockChannels&)>& beforeBlock = {}, uint32_t extra = 0) {
  const auto length = static_cast<size_t>(seconds * rate.mSampleRate) / rate.mBlock * rate.mBlock;
  const Signal one = Constant(length, 1.f);
  return PrepareAndRender(pan, rate, {one, one}, 2, beforeBlock, extra);
}

struct Swing {
  float mLow;
  float mHigh;
};

Swing SwingOf(const Signal& gain, size_t from) {
  const auto [low, high] = std::minmax_element(gain.begin() + static_cast<std::ptrdiff_t>(from), gain.end());
  return {*low, *high};
}

TEST(StereoPanTest, MovementScalesWithDistanceFromTheExtremes) {
  for (int law : {0, 1}) {
    const auto swing = [law](float position) {
      StereoPan pan;
      RunLfo(pan);
      SetLaw(pan, law);
      pan.SetParameterPlain(Own(StereoPan::kAmount), 1.f);
      pan.SetParameterPlain(Own(StereoPan::kPan), position);
      const auto gains = Gains(pan, kRate48, 3.0);
      return std::pair{SwingOf(gains[0], 48000), SwingOf(gains[1], 48000)};
    };
    const auto [centreL, centreR] = swing(0.f);
    const auto [halfL, halfR] = swing(0.5f);
    const auto [edgeL, edgeR] = swing(1.f);
    // At the extreme nothing moves.
    EXPECT_NEAR(edgeL.mHigh - edgeL.mLow, 0.f, 1e-6) << law;
    EXPECT_NEAR(edgeR.mHigh - edgeR.mLow, 0.f, 1e-6) << law;
    if (law == 0) {
      // Linear: 1 +- 1 in the centre; at +0.5 the swing is halved around 0.5 and 1.5.
      EXPECT_NEAR(centreL.mLow, 0.f, 0.01f);
      EXPECT_NEAR(centreL.mHigh, 2.f, 0.01f);
      EXPECT_NEAR(halfL.mHigh - halfL.mLow, 0.5f * (centreL.mHigh - centreL.mLow), 0.01f);
      EXPECT_NEAR(halfR.mHigh - halfR.mLow, 0.5f * (centreR.mHigh - centreR.mLow), 0.01f);
      EXPECT_NEAR(0.5f * (halfL.mHigh + halfL.mLow), 0.5f, 0.01f);
    } else {
      // Sine: the law's argument swings by pi/2 in the centre and by pi/4 at +0.5 (both
      // normalisers are sin(pi/2) = 1 there).
      EXPECT_NEAR(std::asin(centreL.mHigh) - std::asin(std::max(centreL.mLow, 0.f)), 1.5708f, 0.03f);
      EXPECT_NEAR(std::asin(halfL.mHigh) - std::asin(std::max(halfL.mLow, 0.f)), 0.7854f, 0.03f);
      EXPECT_NEAR(std::asin(halfR.mHigh) - std::asin(halfR.mLow), 0.7854f, 0.03f);
    }
  }
}

TEST(StereoPanTest, InvertReversesTheMovement) {
  std::vector<Signal> runs[2];
  for (int invert : {0, 1}) {
    StereoPan pan;
    RunLfo(pan);
    pan.SetParameterPlain(Own(StereoPan::kAmount), 0.6f);
    pan.SetParameterPlain(Own(StereoPan::kInvert), static_cast<float>(invert));
    runs[invert] = Gains(pan, kRate44, 1.5);
  }
  double moved = 0.0;
  for (size_t i = 0; i < runs[0][0].size(); ++i) {
    ASSERT_NEAR(runs[1][0][i] - 1.f, -(runs[0][0][i] - 1.f), 1e-5) << i;
    ASSERT_NEAR(runs[1][1][i] - 1.f, -(runs[0][1][i] - 1.f), 1e-5) << i;
    moved = std::max(moved, std::fabs(static_cast<double>(runs[0][0][i]) - 1.0));
  }
  EXPECT_GT(moved, 0.5);
}

TEST(StereoPanTest, PanStepSettlesAfterFiftyMilliseconds) {
  for (Rate rate : {kRate48, kRate44}) {
    StereoPan pan;
    const uint32_t stepBlock = 20;
    const auto gains = Gains(pan, rate, 0.5, [&pan, stepBlock](uint32_t block, BlockChannels&) {
      if (block == stepBlock)
        pan.SetParameterPlain(Own(StereoPan::kPan), 1.f);
    });
    const size_t start = stepBlock * rate.mBlock;
    // Linear law: right gain = 1 + pan.
    const auto panAt = [&](double seconds) {
      return gains[1][start + static_cast<size_t>(seconds * rate.mSampleRate)] - 1.f;
    };
    EXPECT_EQ(gains[1][start - 1], 1.f);
    const double settled = 0.05 + static_cast<double>(rate.mBlock) / rate.mSampleRate;
    EXPECT_LE(std::fabs(panAt(settled) - 1.f), 0.007f) << rate.mSampleRate;
    EXPECT_GT(std::fabs(panAt(0.04) - 1.f), 0.007f) << rate.mSampleRate;
  }
}

TEST(StereoPanTest, PanModulationInputNeedsItsMarker) {
  for (bool marked : {false, true}) {
    StereoPan pan;
    // Offset 0.5 on normalised 0.5 ("Pan" 0) gives +1.
    const auto gains = Gains(
        pan, kRate48, 0.3,
        [marked](uint32_t, BlockChannels& in) {
          in.SetMarker(4, marked ? kModulationMarker : 0.f);
          std::fill_n(in[4], 48, 0.5f);
        },
        3);
    EXPECT_NEAR(gains[0].back(), marked ? 0.f : 1.f, 1e-6) << marked;
    EXPECT_NEAR(gains[1].back(), marked ? 2.f : 1.f, 1e-6) << marked;
  }
}

TEST(StereoPanTest, LowMonoKeepsTheBassCentred) {
  const auto render = [](double frequency, bool leftInput) {
    StereoPan pan;
    pan.SetParameter(Own(StereoPan::kLoMono), 1.f);
    pan.SetParameterPlain(Own(StereoPan::kPan), 1.f);
    const size_t length = 48 * 1000;
    const Signal tone = Sine(frequency, 48000.0, 0.5, length);
    const Signal silence(length, 0.f);
    const auto out = PrepareAndRender(pan, kRate48, {leftInput ? tone : silence, leftInput ? silence : tone}, 2);
    const double input = Rms(tone, length / 2, length);
    return std::pair{Db(Rms(out[0], length / 2, length) / input), Db(Rms(out[1], length / 2, length) / input)};
  };
  EXPECT_FLOAT_EQ(StereoPan().GetParam(StereoPan::kLoMonoCutoff).GetPlain(), 150.f);
  const auto [bassL, bassR] = render(40.0, true);
  EXPECT_NEAR(bassL, -6.0, 0.3);
  EXPECT_NEAR(bassR, -6.0, 0.3);
  const auto [highL, highR] = render(4000.0, true);
  EXPECT_LT(highL, -60.0);
  EXPECT_LT(highR, -60.0);
  const auto [rightL, rightR] = render(4000.0, false);
  EXPECT_LT(rightL, -60.0);
  EXPECT_NEAR(rightR, 6.0, 0.3);
}

TEST(StereoPanTest, InPlaceMatchesSeparateBuffers) {
  for (bool loMono : {false, true}) {
    StereoPan separate, inPlace;
    for (StereoPan* pan : {&separate, &inPlace}) {
      RunLfo(*pan);
      SetLaw(*pan, 1);
      pan->SetParameterPlain(Own(StereoPan::kAmount), 0.7f);
      pan->SetParameterPlain(Own(StereoPan::kPan), -0.3f);
      pan->SetParameter(Own(StereoPan::kLoMono), loMono ? 1.f : 0.f);
      pan->Prepare(48000.f, 48);
    }
    const Signal left = Noise(48 * 100, 13), right = Noise(48 * 100, 14);
    std::vector<float> a(48), b(48), c(48), d(48), outA(48), outB(48);
    for (size_t start = 0; start < left.size(); start += 48) {
      std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(start), 48, a.begin());
      std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(start), 48, b.begin());
      c = a;
      d = b;
      float* in[2] = {a.data(), b.data()};
      float* out[2] = {outA.data(), outB.data()};
      float* same[2] = {c.data(), d.data()};
      ProcessContext context;
      context.mNbFrames = 48;
      ProcessContext separateContext = context.WithChannels(in, 2, out, 2);
      ProcessContext inPlaceContext = context.WithChannels(same, 2, same, 2);
      RunChild(separate, separateContext);
      RunChild(inPlace, inPlaceContext);
      ASSERT_EQ(c, outA) << start;
      ASSERT_EQ(d, outB) << start;
    }
  }
}

TEST(StereoPanTest, NoAllocationWhileEveryParameterMoves) {
  for (Rate rate : {kRate48, kRate44}) {
    StereoPan pan;
    pan.Prepare(rate.mSampleRate, rate.mBlock);
    BlockChannels in(5, rate.mBlock);
    BlockChannels out(2, rate.mBlock);
    for (uint32_t m = 2; m < 5; ++m) {
      in.SetMarker(m, kModulationMarker);
      std::fill_n(in[m], rate.mBlock, 0.1f);
    }
    const Signal noise = Noise(rate.mBlock, 15);
    bool finite = true;
    ::Norvane::Test::AllocationScope scope;
    for (uint32_t block = 0; block < 400; ++block) {
      for (uint32_t id = 0; id < StereoPan::kParamCount; ++id)
        pan.SetParameter(id, SweepValue(id, block));
      std::copy(noise.begin(), noise.end(), in[0]);
      std::copy(noise.begin(), noise.end(), in[1]);
      ProcessContext context = MakeContext(in, out, rate.mBlock);
      RunChild(pan, context);
      for (uint32_t i = 0; i < rate.mBlock; ++i)
        finite = finite && std::isfinite(out[0][i]) && std::isfinite(out[1][i]);
    }
    EXPECT_EQ(scope.Count(), 0);
    EXPECT_TRUE(finite);
  }
}

} // namespace
} // namespace Norvane::dsp
