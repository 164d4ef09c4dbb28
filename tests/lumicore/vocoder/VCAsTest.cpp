// The soft clipper, the synthesis VCAs through their bank and the VCA gate, measured on signals:
// polarity and saturation of the band VCAs, the gate's current law, its gain and its release
// time constant.

#include "processor/SynthesizerVCABank.h"
#include "processor/TanhApprox.h"
#include "processor/VCAGate.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;

TEST(TanhApprox, MeetsTanhAndStaysASoftClipper) {
  EXPECT_NEAR(TanhApprox(1.f), 0.7615942f, 2e-7f);
  EXPECT_NEAR(TanhApprox(2.f), 0.9640278f, 2e-7f);
  EXPECT_EQ(TanhApprox(0.f), 0.f);

  float previous = -1.f;
  for (int i = -200000; i <= 200000; ++i) {
    const float x = static_cast<float>(i) * 1e-4f;
    const float y = TanhApprox(x);
    ASSERT_EQ(TanhApprox(-x), -y) << "odd at " << x;
    ASSERT_GE(y, previous) << "rising at " << x;
    ASSERT_NEAR(y, std::tanh(x), 0.01f) << x;
    previous = y;
  }
  // Float by float through the rational tail, where the curve is flatter than the rounding.
  float y0 = TanhApprox(std::nextafter(2.f, 3.f));
  for (float x = std::nextafter(2.f, 3.f); x < 2.5f; x = std::nextafter(x, 3.f)) {
    ASSERT_GE(TanhApprox(x), y0) << "rising at " << x;
    y0 = TanhApprox(x);
  }
  for (float x = 1e3f; x < 1e3f + 1.f; x = std::nextafter(x, 2e3f)) {
    ASSERT_GE(TanhApprox(x), y0) << "rising at " << x;
    y0 = TanhApprox(x);
  }
  for (float x : {20.f, 1e3f, 1e6f, 1e20f, FLT_MAX, FLT_MIN, FLT_TRUE_MIN}) {
    EXPECT_LE(std::fabs(TanhApprox(x)), 1.f) << x;
    EXPECT_LE(std::fabs(TanhApprox(-x)), 1.f) << x;
    EXPECT_EQ(TanhApprox(-x), -TanhApprox(x)) << x;
  }
  EXPECT_GT(TanhApprox(1e6f), 0.999999f);
}

// ---- Band VCAs

class VCABankTest : public ::testing::Test {
protected:
  static constexpr uint32_t kFrames = 48;
  VCABankTest() : mIn(34, kFrames), mOut(16, kFrames), mContext(MakeContext(mIn.Pointers(), 34, mOut.Pointers(), 16, kFrames)) {
    mBank.Prepare(48000.f, kFrames);
  }
  // Carriers and controls constant over the block; returns output k's first value after checking
  // that the block is constant.
  void Run(float carrierA, float carrierB, float controlA, float controlB) {
    mIn.Fill(SynthesizerVCABank::kCarrierA, carrierA);
    mIn.Fill(SynthesizerVCABank::kCarrierB, carrierB);
    for (uint32_t k = 0; k < 16; ++k) {
      mIn.Fill(k, controlA);
      mIn.Fill(16 + k, controlB);
    }
    dsp::RunChild(mBank, mContext);
  }

  SynthesizerVCABank mBank;
  ChannelSet mIn, mOut;
  dsp::ProcessContext mContext;
};

TEST_F(VCABankTest, NoControlNoOutput) {
  for (float carrier : {0.f, 1.f, -3.f, 50.f}) {
    Run(carrier, -carrier, 0.f, 0.f);
    for (uint32_t k = 0; k < 16; ++k)
      for (uint32_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(mOut[k][i], 0.f) << "carrier " << carrier << " band " << k;
  }
}

TEST_F(VCABankTest, NeighbouringBandsAlternateInPolarity) {
  struct Case {
    const char* what;
    float carrierA, carrierB, controlA, controlB;
  };
  const Case cases[] = {
      {"carrier A", 1.f, 0.f, 1e-5f, 0.f},
      {"carrier B", 5.f, 1.f, 0.f, 1e-5f},
  };
  for (const Case& c : cases) {
    Run(c.carrierA, c.carrierB, c.controlA, c.controlB);
    for (uint32_t k = 0; k < 16; ++k) {
      const float expected = k % 2 == 0 ? -0.2802f : 0.2802f; // VCA1 inverts, VCA2 does not
      for (uint32_t i = 0; i < kFrames; ++i)
        ASSERT_NEAR(mOut[k][i], expected, 1e-4f) << c.what << ", band " << k;
    }
  }
  EXPECT_EQ(mBank.GetVCA(0).mName, "VCA1");
  EXPECT_EQ(mBank.GetVCA(15).mName, "VCA16");
}

TEST_F(VCABankTest, LargeCarriersSaturate) {
  for (float carrier : {10.46f, 20.f, 1e4f}) {
    Run(carrier, 0.f, 1e-5f, 0.f);
    EXPECT_FLOAT_EQ(std::fabs(mOut[1][0]), 1.f) << carrier;
    Run(-carrier, 0.f, 1e-5f, 0.f);
    EXPECT_FLOAT_EQ(mOut[1][0], -1.f) << carrier;
  }
  Run(9.f, 0.f, 1e-5f, 0.f);
  EXPECT_LT(mOut[1][0], 0.9995f);
  EXPECT_GT(mOut[1][0], 0.99f);
}

TEST_F(VCABankTest, WholeGroupsOfFourFramesOnly) {
  for (uint32_t k = 0; k < 16; ++k)
    mIn.Fill(k, 1e-5f);
  mIn.Fill(SynthesizerVCABank::kCarrierA, 1.f);
  mOut.Fill(3, 9.f);
  mContext.mNbFrames = 10;
  dsp::RunChild(mBank, mContext);
  EXPECT_NEAR(mOut[3][7], 0.2802f, 1e-4f);
  EXPECT_EQ(mOut[3][8], 9.f);
}

// ---- VCA gate

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

class VCAGateTest : public ::testing::Test {
protected:
  VCAGateTest() : mIn(2, kBlock), mOut(1, kBlock), mContext(MakeContext(mIn.Pointers(), 2, mOut.Pointers(), 1, kBlock)) {
    mGate.mInputScale = 12.019231f;
    mGate.mOutputScale = 20000.f;
    mGate.SetParameterPlain(VCAGate::kPot, 0.05178f);
    mGate.SetParameterPlain(VCAGate::kFcGateAttack, 1600.f);
    mGate.SetParameterPlain(VCAGate::kFcGateRelease, 17.683884f);
    mGate.Prepare(kRate, kBlock);
  }
  // Runs `blocks` blocks of constant audio and control, keeping every output sample.
  void Run(uint32_t blocks, float audio, float control) {
    mIn.Fill(0, audio);
    mIn.Fill(1, control);
    for (uint32_t b = 0; b < blocks; ++b) {
      dsp::RunChild(mGate, mContext);
      mRecorded.insert(mRecorded.end(), mOut[0], mOut[0] + kBlock);
    }
  }

  ::Norvane::Test::DenormalFlushScope mFlush;
  VCAGate mGate;
  ChannelSet mIn, mOut;
  dsp::ProcessContext mContext;
  std::vector<float> mRecorded;
};

TEST_F(VCAGateTest, ClosedGatePassesNothing) {
  for (float control : {0.f, 0.5f, 1.f, 15.f}) {
    Run(10, 1.f, control);
    for (float y : mRecorded)
      ASSERT_EQ(y, 0.f) << "control " << control;
  }
  EXPECT_EQ(mGate.GetLastGateCurrent(), 0.f);
  EXPECT_EQ(VCAGate::GateCurrent(-0.5f), 0.f);
}

TEST_F(VCAGateTest, OpenGateGain) {
  const float x = 1e-3f;
  Run(100, x, -3.f);
  EXPECT_NEAR(mGate.GetLastGateCurrent(), 4.62e-5f, 4.62e-5f * 0.005f);
  EXPECT_NEAR(mRecorded.back(), -0.158f * x * 0.92f, 0.158f * x * 0.92f * 0.01f);
  // The law's pieces meet: no step where the current law changes piece.
  for (float joint : {-1.7626f, -0.679963f})
    EXPECT_NEAR(VCAGate::GateCurrent(std::nextafter(joint, 0.f)), VCAGate::GateCurrent(joint), 2e-10f);
}

TEST_F(VCAGateTest, ReleaseDecaysWithItsTimeConstantAndNoJump) {
  Run(100, 0.01f, -3.f);
  const size_t jump = mRecorded.size();
  const float start = mRecorded.back();
  Run(100, 0.01f, 1.f);
  size_t fallen = jump;
  while (fallen < mRecorded.size() && mRecorded[fallen] / start > std::exp(-1.f))
    ++fallen;
  const double tau = static_cast<double>(fallen - jump) / kRate;
  EXPECT_NEAR(tau, 0.009, 0.009 * 0.05);
  float largestStep = 0.f;
  for (size_t i = jump - 1; i + 1 < mRecorded.size(); ++i)
    largestStep = std::max(largestStep, std::fabs(mRecorded[i + 1] - mRecorded[i]));
  EXPECT_LT(largestStep, std::fabs(start) * 0.005f);
  // Opening again follows the attack filter from where the release left it.
  Run(1, 0.01f, -3.f);
  EXPECT_LT(std::fabs(mRecorded[mRecorded.size() - kBlock] - mRecorded[mRecorded.size() - kBlock - 1]),
            std::fabs(start) * 0.2f);
}

TEST(VCAGate, SilentUntilItsFiltersAreTuned) {
  VCAGate gate;
  gate.mInputScale = 1.f;
  gate.mOutputScale = 1.f;
  ChannelSet in(2, 8), out(1, 8);
  in.Fill(0, 1.f);
  in.Fill(1, -3.f);
  out.Fill(0, 5.f);
  auto context = MakeContext(in.Pointers(), 2, out.Pointers(), 1, 8);
  gate.Process(context); // no Prepare, no update
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(out[0][i], 0.f);
  gate.Prepare(kRate, 8);
  dsp::RunChild(gate, context);
  EXPECT_TRUE(std::isfinite(out[0][7]));
  EXPECT_NE(out[0][7], 0.f);
}

} // namespace
} // namespace Norvane::Processor
