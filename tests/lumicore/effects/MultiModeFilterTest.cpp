#include "dsp/MultiModeFilter.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/effects/MultiModeFilterRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace Norvane::dsp {
namespace {

using ::Norvane::Test::Signal;
using namespace ::Norvane::Test::MultiModeFilterRig;
using F = MultiModeFilter;

Signal Constant(float value, size_t length) { return Signal(length, value); }

Signal Noise(size_t length, uint32_t seed = 1) {
  Signal signal(length);
  for (auto& x : signal) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.f - 1.f;
  }
  return signal;
}

// --- State-variable and first-order responses --------------------------------------------

struct LevelCase {
  int mMode;
  double mCutoffDb;
  double mSlope; // dB per octave; 0 = not checked
};

TEST(MultiModeFilterResponse, LowAndHighPassLevelAtCutoffAndSlope) {
  const LevelCase cases[] = {{1, -3.29, 12}, {2, -6.43, 24}, {3, -9.86, 36},
                             {5, -3.29, 12}, {6, -6.43, 24}, {7, -9.86, 36}};
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.mMode);
    const bool lowPass = c.mMode < 4;
    auto atCutoff = MakeFilter({{F::kMode, float(c.mMode)}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}});
    EXPECT_NEAR(LevelDb(ImpulseResponse(*atCutoff), 1000.0), c.mCutoffDb, 0.02);

    const float cutoff = lowPass ? 250.f : 1000.f;
    const double passBand = lowPass ? 2000.0 : 125.0, stopBand = lowPass ? 4000.0 : 62.5;
    double level[2];
    for (int k = 0; k < 2; ++k) {
      auto sloped = MakeFilter({{F::kMode, float(c.mMode)}, {F::kFreq, cutoff}, {F::kQ, kSqrtHalf}});
      level[k] = SineLevelDb(*sloped, k == 0 ? passBand : stopBand);
    }
    EXPECT_NEAR(level[0] - level[1], c.mSlope, 1.5);
  }
}

TEST(MultiModeFilterResponse, BandPassPeaksAtCutoffWithCompensatedLevel) {
  auto filter = MakeFilter({{F::kMode, 9.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}});
  const Signal ir = ImpulseResponse(*filter, 8160);
  EXPECT_NEAR(LevelDb(ir, 1000.0), -3.01 + 5.45, 0.03);
  double peakFrequency = 0.0, peakDb = -1e9;
  for (double f = 700.0; f <= 1400.0; f *= 1.002) {
    const double db = LevelDb(ir, f);
    if (db > peakDb)
      peakDb = db, peakFrequency = f;
  }
  EXPECT_NEAR(peakFrequency, 1000.0, 20.0);
}

TEST(MultiModeFilterResponse, NotchAndBell) {
  auto notch = MakeFilter({{F::kMode, 15.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}});
  EXPECT_LT(LevelDb(ImpulseResponse(*notch), 1000.0), -60.0);
  for (float gain : {15.f, -15.f}) {
    auto bell = MakeFilter({{F::kMode, 18.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}, {F::kGain, gain}});
    const Signal ir = ImpulseResponse(*bell);
    EXPECT_NEAR(LevelDb(ir, 1000.0), gain, 0.1);
    EXPECT_NEAR(LevelDb(ir, 30.0), 0.0, 0.3); // far from the bell the signal passes
  }
}

TEST(MultiModeFilterResponse, AllpassKeepsLevelEverywhere) {
  for (int mode : {12, 13, 14}) {
    auto filter = MakeFilter({{F::kMode, float(mode)}, {F::kFreq, 1000.f}, {F::kQ, 2.f}});
    const Signal ir = ImpulseResponse(*filter);
    for (double f : {100.0, 1000.0, 5000.0})
      EXPECT_NEAR(LevelDb(ir, f), 0.0, 0.05) << mode << " " << f;
  }
}

TEST(MultiModeFilterResponse, GainCompensationOffLeavesTheButterworthLevel) {
  auto filter = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}, {F::kConfGainCompensationOn, 0.f}});
  EXPECT_NEAR(LevelDb(ImpulseResponse(*filter), 1000.0), -3.01, 0.02);
}

TEST(MultiModeFilterResponse, FirstOrderSections) {
  auto lowPass = MakeFilter({{F::kMode, 0.f}, {F::kFreq, 1000.f}});
  const Signal lowIr = ImpulseResponse(*lowPass);
  EXPECT_NEAR(LevelDb(lowIr, 1000.0), -3.01, 0.02);
  EXPECT_NEAR(LevelDb(lowIr, 4000.0) - LevelDb(lowIr, 8000.0), 6.0, 1.5);

  // The high-pass is not prewarped: its -3 dB point lands below a high cutoff.
  auto highPass = MakeFilter({{F::kMode, 4.f}, {F::kFreq, 10000.f}});
  const Signal highIr = ImpulseResponse(*highPass);
  const double edge = kRate / std::numbers::pi * std::atan(std::numbers::pi * 10000.0 / kRate);
  EXPECT_NEAR(edge, 8855.0, 1.0);
  EXPECT_NEAR(LevelDb(highIr, edge), -3.01, 0.02);
  EXPECT_LT(LevelDb(highIr, 10.0), -50.0);

  // Band-pass: rejects both ends, passes around the cutoff.
  auto bandPass = MakeFilter({{F::kMode, 8.f}, {F::kFreq, 1000.f}});
  const Signal bandIr = ImpulseResponse(*bandPass);
  EXPECT_LT(LevelDb(bandIr, 20.0), LevelDb(bandIr, 1000.0) - 20.0);
  EXPECT_LT(LevelDb(bandIr, 20000.0), LevelDb(bandIr, 1000.0) - 10.0);
}

TEST(MultiModeFilterResponse, BassCompensationDrivesAndSaturatesButStaysBounded) {
  const Signal loud = ::Norvane::Test::Sine(100.0, kRate, 4.0, 9600);
  for (int mode : {1, 6, 11}) {
    auto filter = MakeFilter({{F::kMode, float(mode)}, {F::kFreq, 1000.f}, {F::kQ, 10.f}, {F::kBassComp, 1.f}});
    const Signal out = ::Norvane::Test::Render(*filter, {loud, loud}, 2, kBlock)[0];
    float peak = 0.f;
    for (float y : out) {
      ASSERT_TRUE(std::isfinite(y));
      peak = std::max(peak, std::fabs(y));
    }
    // The saturated states are bounded by 1, so the output by the inverse drive of the Q.
    EXPECT_GT(peak, 0.01f) << mode;
    EXPECT_LT(peak, 10.f * std::pow(10.f, 7.3f / 20.f)) << mode;
  }
  // A quiet low-pass signal passes almost linearly: the drive gain and its inverse cancel.
  const Signal quiet = ::Norvane::Test::Sine(100.0, kRate, 0.01, 9600);
  auto plain = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}, {F::kConfGainCompensationOn, 0.f}});
  auto driven = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kQ, kSqrtHalf}, {F::kBassComp, 1.f}});
  const Signal a = ::Norvane::Test::Render(*plain, {quiet, quiet}, 2, kBlock)[0];
  const Signal b = ::Norvane::Test::Render(*driven, {quiet, quiet}, 2, kBlock)[0];
  EXPECT_NEAR(::Norvane::Test::Rms(b, 4800, 9600) / ::Norvane::Test::Rms(a, 4800, 9600), 1.0, 0.01);
}

// --- Combs ---------------------------------------------------------------------------------

TEST(MultiModeFilterComb, FeedbackCombWithoutFeedbackIsOneScaledImpulse) {
  auto filter = MakeFilter({{F::kMode, 19.f}, {F::kCombFreq, 1000.f}});
  filter->SetParameter(F::kQ, 0.f);
  const Signal ir = ImpulseResponse(*filter, 960);
  EXPECT_NEAR(ir[0], 1.00086f, 1e-6f);
  for (size_t i = 1; i < ir.size(); ++i)
    ASSERT_EQ(ir[i], 0.f) << i;
}

TEST(MultiModeFilterComb, FeedbackCombEchoesEvery48Samples) {
  auto filter = MakeFilter({{F::kMode, 19.f}, {F::kCombFreq, 1000.f}});
  filter->SetParameter(F::kQ, 0.5f);
  const Signal ir = ImpulseResponse(*filter, 960);
  const float fb = 0.495f;
  const float gain = 1.00086f - 0.5438554f * fb + 1.296221f * fb * fb - 1.560468f * fb * fb * fb;
  EXPECT_NEAR(gain, 0.860f, 0.001f);
  float expected = gain;
  for (size_t i = 0; i < ir.size(); ++i) {
    if (i % 48 == 0) {
      ASSERT_NEAR(ir[i], expected, 1e-5f * expected) << i;
      expected *= fb;
    } else {
      ASSERT_EQ(ir[i], 0.f) << i;
    }
  }
}

TEST(MultiModeFilterComb, FeedForwardCombHasTwoTaps) {
  auto filter = MakeFilter({{F::kMode, 20.f}, {F::kCombFreq, 1000.f}});
  filter->SetParameter(F::kQ, 0.5f);
  const Signal ir = ImpulseResponse(*filter, 960);
  for (size_t i = 0; i < ir.size(); ++i)
    ASSERT_FLOAT_EQ(ir[i], i == 0 ? 1.f : (i == 48 ? 0.495f : 0.f)) << i;
}

// --- Bypass on open ------------------------------------------------------------------------

TEST(MultiModeFilterBypass, FullyOpenLowAndHighPassReturnTheInputBitExact) {
  const Signal noise = Noise(4800);
  for (int mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(mode);
    auto filter = MakeFilter({{F::kMode, float(mode)}, {F::kFreq, mode < 4 ? 20000.f : 20.f}, {F::kConfBypassOnOpen, 1.f}});
    const auto out = ::Norvane::Test::Render(*filter, {noise, noise}, 2, kBlock);
    EXPECT_TRUE(filter->IsBypassed());
    EXPECT_EQ(out[0], noise);
    EXPECT_EQ(out[1], noise);
  }
  // Open, but without the option: the filter runs.
  auto running = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 20000.f}});
  EXPECT_NE(::Norvane::Test::Render(*running, {noise, noise}, 2, kBlock)[0], noise);
  EXPECT_FALSE(running->IsBypassed());
}

// Leaving the bypass (the option switched off while open) starts from cleared states: the
// output equals a freshly prepared filter's. The option switched off also ends the bypass
// instead of keeping it for good.
TEST(MultiModeFilterBypass, LeavingTheBypassStartsFromClearedStates) {
  const Signal noise = Noise(9600, 7);
  auto filter = MakeFilter({{F::kMode, 2.f}, {F::kFreq, 500.f}, {F::kConfBypassOnOpen, 1.f}});
  // Filled states at 500 Hz, then opened until the bypass engages.
  const Signal first(noise.begin(), noise.begin() + 4800);
  ::Norvane::Test::Render(*filter, {first, first}, 2, kBlock);
  filter->SetParameterPlain(F::kFreq, 20000.f);
  ::Norvane::Test::Render(*filter, {first, first}, 2, kBlock);
  ASSERT_TRUE(filter->IsBypassed());

  filter->SetParameter(F::kConfBypassOnOpen, 0.f);
  const Signal second(noise.begin() + 4800, noise.end());
  const Signal left = ::Norvane::Test::Render(*filter, {second, second}, 2, kBlock)[0];
  EXPECT_FALSE(filter->IsBypassed());

  auto fresh = MakeFilter({{F::kMode, 2.f}, {F::kFreq, 20000.f}});
  const Signal reference = ::Norvane::Test::Render(*fresh, {second, second}, 2, kBlock)[0];
  for (size_t i = 0; i < reference.size(); ++i)
    ASSERT_NEAR(left[i], reference[i], 1e-6f) << i;
}

// --- Fades ---------------------------------------------------------------------------------

// Renders `blocks` blocks of constant input; `atBlock(k)` runs before block k.
std::vector<Signal> RenderConstant(F& filter, uint32_t blocks, const std::function<void(uint32_t)>& atBlock = {}) {
  const Signal one = Constant(1.f, blocks * kBlock);
  return ::Norvane::Test::Render(filter, {one, one}, 2, kBlock, [&](uint32_t k, auto&) {
    if (atBlock)
      atBlock(k);
  });
}

TEST(MultiModeFilterFade, ModeChangeFadesOutLinearlyThenFadesTheNewModeIn) {
  const Settings settings = {{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kConfFadeOnModeChange, 1.f}};
  auto filter = MakeFilter(settings);
  constexpr uint32_t kChange = 100;
  const Signal out = RenderConstant(*filter, kChange + 60, [&](uint32_t k) {
    if (k == kChange)
      filter->SetParameterPlain(F::kMode, 2.f);
  })[0];
  const float settled = out[kChange * kBlock - 1];
  ASSERT_NEAR(settled, std::pow(10.f, -0.276f / 20.f), 1e-3f);
  const float slope = 1.f / (25.f * kBlock - 1.f);
  for (uint32_t j = 0; j < 24 * kBlock; ++j)
    ASSERT_NEAR(out[kChange * kBlock + j], settled * (1.f - float(j + kBlock) * slope), 1e-5f) << j;
  EXPECT_EQ(out[(kChange + 24) * kBlock - 1], 0.f);

  // The new mode from cleared states, scaled by a rising ramp over 25 blocks.
  auto fresh = MakeFilter({{F::kMode, 2.f}, {F::kFreq, 1000.f}});
  const Signal reference = RenderConstant(*fresh, 36)[0];
  const size_t start = (kChange + 24) * kBlock;
  for (uint32_t j = 0; j < 36 * kBlock; ++j) {
    const float ramp = j < 25 * kBlock ? float(j) * slope : 1.f;
    ASSERT_NEAR(out[start + j], reference[j] * ramp, 1e-5f) << j;
  }
  EXPECT_EQ(filter->GetActiveMode(), 2);
  EXPECT_EQ(filter->GetFadeState(), F::Fade::Idle);
}

TEST(MultiModeFilterFade, WithoutFadingTheNextBlockComesFromTheNewMode) {
  auto filter = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}});
  const Signal out = RenderConstant(*filter, 20, [&](uint32_t k) {
    if (k == 10)
      filter->SetParameterPlain(F::kMode, 9.f);
  })[0];
  auto fresh = MakeFilter({{F::kMode, 9.f}, {F::kFreq, 1000.f}});
  const Signal reference = RenderConstant(*fresh, 10)[0];
  for (uint32_t j = 0; j < 10 * kBlock; ++j)
    ASSERT_EQ(out[10 * kBlock + j], reference[j]) << j;
}

TEST(MultiModeFilterFade, BassCompToggleAlwaysFades) {
  auto filter = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}});
  const Signal out = RenderConstant(*filter, 160, [&](uint32_t k) {
    if (k == 100)
      filter->SetParameter(F::kBassComp, 1.f);
  })[0];
  const float settled = out[100 * kBlock - 1];
  const float slope = 1.f / (25.f * kBlock - 1.f);
  for (uint32_t j = 0; j < 24 * kBlock; ++j)
    ASSERT_NEAR(out[100 * kBlock + j], settled * (1.f - float(j + kBlock) * slope), 1e-5f) << j;
  EXPECT_EQ(out[124 * kBlock - 1], 0.f);
  // Then the driven variant, from cleared states, fades in.
  auto fresh = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kBassComp, 1.f}});
  const Signal reference = RenderConstant(*fresh, 36)[0];
  for (uint32_t j = 0; j < 36 * kBlock; ++j) {
    const float ramp = j < 25 * kBlock ? float(j) * slope : 1.f;
    ASSERT_NEAR(out[124 * kBlock + j], reference[j] * ramp, 1e-5f) << j;
  }
}

// A mode change while the open filter is bypassed still completes (the fade runs over the
// bypassed signal) instead of keeping the bypass and the old mode forever.
TEST(MultiModeFilterFade, ModeChangeWhileBypassedCompletes) {
  auto filter = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 20000.f}, {F::kConfBypassOnOpen, 1.f}, {F::kConfFadeOnModeChange, 1.f}});
  const Signal out = RenderConstant(*filter, 100, [&](uint32_t k) {
    if (k == 10)
      filter->SetParameterPlain(F::kMode, 9.f);
  })[0];
  EXPECT_EQ(out[10 * kBlock - 1], 1.f);
  EXPECT_EQ(out[34 * kBlock - 1], 0.f);
  EXPECT_EQ(filter->GetActiveMode(), 9);
  EXPECT_FALSE(filter->IsBypassed());
  EXPECT_LT(std::fabs(out.back()), 0.01f); // the band-pass blocks DC
}

// --- FM ------------------------------------------------------------------------------------

TEST(MultiModeFilterFM, BlockRateFMDoublesTheCutoff) {
  auto filter = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kFMAmount, 0.5f}});
  const size_t settle = 4800, length = 16320;
  const Signal impulse = [&] {
    Signal s(settle + length, 0.f);
    s[settle] = 1.f;
    return s;
  }();
  const Signal out = ::Norvane::Test::Render(
      *filter, {impulse, impulse}, 2, kBlock, [](uint32_t, ::Norvane::Test::BlockChannels& in) {
        for (uint32_t i = 0; i < kBlock; ++i)
          in[2][i] = 0.2f;
      },
      1)[0];
  EXPECT_FLOAT_EQ(filter->GetCutoff(), 2000.f);
  const Signal ir(out.begin() + settle, out.end());
  EXPECT_NEAR(LevelDb(ir, 2000.0), -3.29, 0.02);
}

TEST(MultiModeFilterFM, AudioRateFMStaysFiniteAndModulates) {
  const Signal noise = Noise(9600, 3);
  const Signal fm = ::Norvane::Test::Sine(100.0, kRate, 1.0, 9600);
  auto render = [&](float amount) {
    auto filter = MakeFilter({{F::kMode, 2.f}, {F::kFreq, 1000.f}, {F::kQ, 15.f}, {F::kFMAmount, amount}, {F::kConfFMAudioRate, 1.f}});
    return ::Norvane::Test::Render(*filter, {noise, noise, fm}, 2, kBlock)[0];
  };
  const Signal modulated = render(1.f);
  for (float y : modulated)
    ASSERT_TRUE(std::isfinite(y));
  EXPECT_LT(::Norvane::Test::Rms(modulated, 0, modulated.size()), 10.0);
  EXPECT_NE(modulated, render(0.f));
}

// Audio-rate FM far past the range pins the cutoff at its limits: the result matches an
// unmodulated filter at 20 kHz or 20 Hz once the first sample's transition has decayed.
TEST(MultiModeFilterFM, AudioRateFMIsLimitedToTheFreqRange) {
  const Signal noise = Noise(14400, 8);
  for (auto [fmValue, limit] : {std::pair{1.f, 20000.f}, std::pair{-1.f, 20.f}}) {
    SCOPED_TRACE(limit);
    const Signal fm(noise.size(), fmValue);
    auto modulated = MakeFilter({{F::kMode, 5.f}, {F::kFreq, 1000.f}, {F::kFMAmount, 1.f}, {F::kConfFMAudioRate, 1.f}});
    const Signal out = ::Norvane::Test::Render(*modulated, {noise, noise, fm}, 2, kBlock)[0];
    auto pinned = MakeFilter({{F::kMode, 5.f}, {F::kFreq, limit}});
    const Signal reference = ::Norvane::Test::Render(*pinned, {noise, noise}, 2, kBlock)[0];
    for (size_t i = 9600; i < out.size(); ++i)
      ASSERT_NEAR(out[i], reference[i], 1e-4f) << i;
  }
}

// A context without the FM input (too few inputs, or a null one) behaves as "FMAmount" 0.
TEST(MultiModeFilterFM, MissingFMInputMeansNoFM) {
  const Signal noise = Noise(4800, 5);
  auto reference = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}});
  const Signal expected = ::Norvane::Test::Render(*reference, {noise, noise}, 2, kBlock)[0];
  for (float audioRate : {0.f, 1.f}) {
    auto few = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kFMAmount, 1.f}, {F::kConfFMAudioRate, audioRate}});
    EXPECT_EQ(::Norvane::Test::Render(*few, {noise, noise}, 2, kBlock)[0], expected);

    auto nullFm = MakeFilter({{F::kMode, 1.f}, {F::kFreq, 1000.f}, {F::kFMAmount, 1.f}, {F::kConfFMAudioRate, audioRate}});
    const Signal silent(noise.size(), 0.f);
    ::Norvane::Test::BlockChannels in(3, kBlock), out(2, kBlock);
    float* inputs[3] = {in[0], in[1], nullptr};
    Signal rendered;
    for (size_t start = 0; start < noise.size(); start += kBlock) {
      for (uint32_t i = 0; i < kBlock; ++i)
        in[0][i] = in[1][i] = noise[start + i];
      ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
      context.mInputs = inputs;
      RunChild(*nullFm, context);
      rendered.insert(rendered.end(), out[0], out[0] + kBlock);
    }
    EXPECT_EQ(rendered, expected);
  }
}

// --- Mono, allowed list --------------------------------------------------------------------

TEST(MultiModeFilterChannels, MonoCopiesOutputZeroToOutputOne) {
  const Signal noise = Noise(960, 9);
  auto filter = MakeFilter({{F::kMode, 2.f}, {F::kFreq, 800.f}});
  filter->SetParameter(F::kStereo, 0.f);
  const Signal silent(noise.size(), 0.f);
  const auto out = ::Norvane::Test::Render(*filter, {noise, silent}, 2, kBlock);
  EXPECT_EQ(out[1], out[0]);
  EXPECT_GT(::Norvane::Test::Rms(out[0], 0, out[0].size()), 0.01);
}

TEST(MultiModeFilterModes, WithoutAListEveryModeIsAllowedAndModeKeepsItsValue) {
  auto filter = MakeFilter({}, false);
  ASSERT_EQ(filter->GetAllowedModes().size(), 21u);
  const Signal noise = Noise(960, 2);
  ::Norvane::Test::Render(*filter, {noise, noise}, 2, kBlock);
  EXPECT_EQ(filter->GetActiveMode(), 1);
  filter->SetParameterPlain(F::kMode, 20.f); // the combs got their lines
  filter->SetParameter(F::kQ, 0.5f);
  filter->SetParameterPlain(F::kCombFreq, 1000.f);
  const Signal ir = ImpulseResponse(*filter, 960);
  EXPECT_EQ(filter->GetActiveMode(), 20);
  EXPECT_FLOAT_EQ(ir[48], 0.495f);
}

TEST(MultiModeFilterModes, AllowedListMapsModeIndicesAndFreezesAtPrepare) {
  F filter;
  const int32_t list[] = {3, 19, 7};
  ASSERT_TRUE(filter.SetAllowedModes(list));
  EXPECT_EQ(filter.GetModeIndex(19), 1);
  EXPECT_EQ(filter.GetModeIndex(1), -1);
  EXPECT_EQ(filter.GetParam(F::kMode).GetStepCount(), 3.f);
  const int32_t repeated[] = {1, 1};
  const int32_t outside[] = {21};
  EXPECT_FALSE(filter.SetAllowedModes(repeated));
  EXPECT_FALSE(filter.SetAllowedModes(outside));
  filter.SetParameterPlain(F::kMode, 2.f);
  filter.Prepare(kRate, kBlock);
  const Signal noise = Noise(96, 4);
  ::Norvane::Test::Render(filter, {noise, noise}, 2, kBlock);
  EXPECT_EQ(filter.GetActiveMode(), 7);
  const int32_t later[] = {1, 2};
  EXPECT_FALSE(filter.SetAllowedModes(later));
  EXPECT_EQ(filter.GetAllowedModes().size(), 3u);
}

// --- Real-time rule ------------------------------------------------------------------------

TEST(MultiModeFilterRealtime, NoAllocationWhileEveryParameterChangesEveryBlock) {
  ::Norvane::Test::DenormalFlushScope flush;
  auto filter = MakeFilter({{F::kConfFadeOnModeChange, 1.f}, {F::kConfBypassOnOpen, 1.f}});
  ::Norvane::Test::BlockChannels in(7, kBlock), out(2, kBlock);
  for (uint32_t k = 3; k < 7; ++k)
    in.SetMarker(k, 1.f);
  uint32_t seed = 11;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.f;
  };
  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 2000; ++block) {
    for (uint32_t p = 0; p < F::kParamCount; ++p)
      filter->SetParameter(p, next());
    for (uint32_t c = 0; c < 7; ++c)
      for (uint32_t i = 0; i < kBlock; ++i)
        in[c][i] = c < 3 ? 2.f * next() - 1.f : 0.1f * (next() - 0.5f);
    ProcessContext context = ::Norvane::Test::MakeContext(in, out, kBlock);
    RunChild(*filter, context);
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i])) << block;
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
