// The rectifier followers measured on signals: the settled level of a sine, exact silence once
// the bias has settled, the attack and release time constants, the modulated times of the
// sixteen-band container, and the reduced hiss/buzz variant.

#include "processor/AnalyzerRectifiers.h"
#include "processor/RectifierFollower.h"

#include "basictools/CException.h"
#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ChannelSet;
using ::Norvane::Test::MakeContext;
using ::Norvane::Test::ModulationBuffer;
using ::Norvane::Test::Sine;

constexpr float kRate = 48000.f;
constexpr uint32_t kBlock = 48;

// One follower (or any one-input module) run block by block on a generated signal; every output
// sample is kept.
class FollowerRig {
public:
  explicit FollowerRig(dsp::Module& module, uint32_t outputs = 2)
      : mModule(module), mIn(1, kBlock), mOut(outputs, kBlock),
        mContext(MakeContext(mIn.Pointers(), 1, mOut.Pointers(), outputs, kBlock)), mRecorded(outputs) {}

  template <class Signal>
  void Run(double seconds, Signal signal) {
    const auto blocks = static_cast<uint64_t>(seconds * kRate) / kBlock;
    for (uint64_t b = 0; b < blocks; ++b) {
      for (uint32_t i = 0; i < kBlock; ++i)
        mIn[0][i] = signal(mTime + i);
      dsp::RunChild(mModule, mContext);
      for (uint32_t k = 0; k < mOut.Count(); ++k)
        mRecorded[k].insert(mRecorded[k].end(), mOut[k], mOut[k] + kBlock);
      mTime += kBlock;
    }
  }
  void Sine1k(double seconds, double amplitude = 1.0) {
    Run(seconds, [amplitude](uint64_t t) { return Sine(1000.0, kRate, t, amplitude); });
  }
  void Silence(double seconds) {
    Run(seconds, [](uint64_t) { return 0.f; });
  }
  // Mean of output k over the samples [from, to) counted from the start.
  double Mean(uint32_t k, double fromSeconds, double toSeconds) const {
    const auto from = static_cast<size_t>(fromSeconds * kRate);
    const auto to = static_cast<size_t>(toSeconds * kRate);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
      sum += mRecorded[k][i];
    return sum / static_cast<double>(to - from);
  }
  float At(uint32_t k, double seconds) const { return mRecorded[k][static_cast<size_t>(seconds * kRate)]; }

  dsp::Module& mModule;
  ChannelSet mIn, mOut;
  dsp::ProcessContext mContext;
  std::vector<std::vector<float>> mRecorded;
  uint64_t mTime = 0;
};

TEST(RectifierFollower, FullScaleSineSettlesNearTheRectifiedMean) {
  ::Norvane::Test::DenormalFlushScope flush;
  RectifierFollower follower(2, "RectifierFollower2");
  follower.Prepare(kRate, kBlock);
  FollowerRig rig(follower);
  rig.Sine1k(1.0);
  EXPECT_NEAR(rig.Mean(1, 0.9, 1.0), 8.3e-5, 8.3e-5 * 0.03) << "level";
  EXPECT_NEAR(rig.Mean(0, 0.9, 1.0), 8.3e-5, 8.3e-5 * 0.03) << "envelope";
}

TEST(RectifierFollower, SilenceGivesExactZeroOnceTheBiasHasSettled) {
  ::Norvane::Test::DenormalFlushScope flush;
  for (int32_t variant : {1, 2}) {
    RectifierFollower follower(variant, "RectifierFollower");
    follower.Prepare(kRate, kBlock);
    FollowerRig rig(follower);
    rig.Sine1k(0.2);
    rig.Silence(2.0);
    const size_t total = rig.mRecorded[0].size();
    for (size_t i = total - kBlock; i < total; ++i) {
      EXPECT_EQ(rig.mRecorded[0][i], 0.f) << "variant " << variant;
      EXPECT_EQ(rig.mRecorded[1][i], 0.f) << "variant " << variant;
    }
  }
}

TEST(RectifierFollower, AttackAndReleaseTimeConstants) {
  ::Norvane::Test::DenormalFlushScope flush;
  RectifierFollower follower(2, "RectifierFollower2");
  follower.SetParameterPlain(RectifierFollower::kAttack, 0.001f);
  follower.SetParameterPlain(RectifierFollower::kRelease, 1.f);
  follower.Prepare(kRate, kBlock);
  FollowerRig rig(follower);
  rig.Sine1k(0.3);
  rig.Silence(1.5);

  const double settled = rig.Mean(0, 0.25, 0.3);
  // The level stages settle within some 30 ms; the 1 ms follower keeps up with them.
  EXPECT_GT(rig.Mean(0, 0.03, 0.035), 0.9 * settled) << "rises within a few milliseconds";
  EXPECT_NEAR(rig.Mean(0, 0.03, 0.035), rig.Mean(1, 0.03, 0.035), 0.05 * settled);

  // Once the level stages have emptied, output 0 decays alone: tau from two points 1 s apart.
  const double early = rig.At(0, 0.3 + 0.2);
  const double late = rig.At(0, 0.3 + 1.2);
  const double tau = 1.0 / std::log(early / late);
  EXPECT_NEAR(tau, 1.0, 0.05);
  // The level before the follower falls at the speed of the low-pass stages.
  EXPECT_EQ(rig.At(1, 0.3 + 0.1), 0.f);
  EXPECT_GT(rig.At(0, 0.3 + 0.1), 0.85 * settled);

  // The direction changes without a step: no sample moves by more than the rise allows.
  double largestStep = 0.0;
  for (size_t i = static_cast<size_t>(0.25 * kRate); i + 1 < rig.mRecorded[0].size(); ++i)
    largestStep = std::max(largestStep, std::fabs(double(rig.mRecorded[0][i + 1]) - rig.mRecorded[0][i]));
  EXPECT_LT(largestStep, 0.05 * settled);
}

TEST(RectifierFollower, UnknownVariantIsRefused) {
  EXPECT_THROW(RectifierFollower(3, "RectifierFollower"), CException);
  EXPECT_THROW(RectifierFollower(0, "RectifierFollower"), CException);
}

TEST(RectifierFollowerHissBuzz, RectifiedMeanWithoutBiasOrCut) {
  ::Norvane::Test::DenormalFlushScope flush;
  RectifierFollowerHissBuzz follower;
  EXPECT_EQ(follower.mName, "RectifierFollowerHissBuzz");
  follower.Prepare(kRate, kBlock);
  FollowerRig rig(follower, 1);
  rig.Sine1k(1.0);
  EXPECT_NEAR(rig.Mean(0, 0.9, 1.0), 0.635, 0.635 * 0.01);
  rig.Silence(3.0);
  EXPECT_EQ(rig.mRecorded[0].back(), 0.f);
  EXPECT_EQ(rig.mRecorded[0][rig.mRecorded[0].size() - kBlock], 0.f);
}

// ---- Sixteen bands

class AnalyzerRectifiersTest : public ::testing::Test {
protected:
  AnalyzerRectifiersTest() : mIn(16, kBlock), mOut(32, kBlock), mAttackMod(kBlock), mReleaseMod(kBlock) {
    for (uint32_t k = 0; k < 16; ++k)
      mInputs[k] = mIn[k];
    mInputs[16] = mAttackMod.Data();
    mInputs[17] = mReleaseMod.Data();
    mContext = MakeContext(mInputs.data(), 18, mOut.Pointers(), 32, kBlock);
  }
  void Blocks(uint32_t count, uint32_t toneBands) {
    for (uint32_t b = 0; b < count; ++b) {
      for (uint32_t i = 0; i < kBlock; ++i)
        for (uint32_t k = 0; k < 16; ++k)
          mIn[k][i] = ((toneBands >> k) & 1u) != 0 ? Sine(1000.0, kRate, mTime + i) : 0.f;
      dsp::RunChild(mBank, mContext);
      mTime += kBlock;
    }
  }

  ::Norvane::Test::DenormalFlushScope mFlush;
  AnalyzerRectifiers mBank;
  ChannelSet mIn, mOut;
  ModulationBuffer mAttackMod, mReleaseMod;
  std::array<float*, 18> mInputs{};
  dsp::ProcessContext mContext;
  uint64_t mTime = 0;
};

TEST_F(AnalyzerRectifiersTest, LayoutAndNames) {
  EXPECT_EQ(mBank.GetParameterCount(), 34u);
  EXPECT_EQ(mBank.GetFollower(0).GetVariant(), 1);
  for (uint32_t k = 1; k < 16; ++k)
    EXPECT_EQ(mBank.GetFollower(k).GetVariant(), 2);
  auto name = [this](uint32_t id) {
    char text[256];
    dsp::ParamNameWriter writer(text, sizeof(text));
    mBank.GetParameterName(id, writer);
    return std::string(writer.GetText());
  };
  EXPECT_EQ(name(0), "AnalyzerRectifiers_RectifierFollower1_Attack");
  EXPECT_EQ(name(31), "AnalyzerRectifiers_RectifierFollower16_Release");
  EXPECT_EQ(name(32), "AnalyzerRectifiers_Attack");
  EXPECT_EQ(name(33), "AnalyzerRectifiers_Release");
}

TEST_F(AnalyzerRectifiersTest, EachBandFeedsItsOwnTwoOutputs) {
  mBank.Prepare(kRate, kBlock);
  Blocks(200, 1u << 5);
  for (uint32_t k = 0; k < 16; ++k) {
    if (k == 5) {
      EXPECT_NEAR(mOut[k][0], 8.3e-5, 8.3e-5 * 0.05);
      EXPECT_GT(mOut[16 + k][0], 0.f);
    } else {
      EXPECT_EQ(mOut[k][kBlock - 1], 0.f) << "band " << k;
      EXPECT_EQ(mOut[16 + k][kBlock - 1], 0.f) << "band " << k;
    }
    EXPECT_EQ(mBank.GetBlockValues()[k], mOut[k][0]) << "block value " << k;
  }
  mBank.Reset(true);
  EXPECT_EQ(mBank.GetBlockValues()[5], 0.f);
}

TEST_F(AnalyzerRectifiersTest, ModulatedTimesStopAtTheirRange) {
  // "Attack" normalised 0.8 plus 0.6 stops at normalised 1, 1 s.
  mBank.SetParameter(AnalyzerRectifiers::kAttackId, 0.8f);
  mAttackMod.Data()[0] = 0.6f;
  mBank.Prepare(kRate, kBlock);
  Blocks(1, 0);
  EXPECT_EQ(mBank.GetAttack(), 1.f);
  for (uint32_t k = 0; k < 16; ++k)
    EXPECT_EQ(mBank.GetFollower(k).FindParam(RectifierFollower::kAttack)->GetPlain(), 1.f) << "band " << k;
  // Measured: a 1 s attack covers 1 - 1/e of a rise in one second (the level stages settle in
  // some 30 ms).
  Blocks(static_cast<uint32_t>(kRate / kBlock), 1u << 3);
  const double afterOneSecond = mOut[3][kBlock - 1];
  Blocks(static_cast<uint32_t>(8 * kRate / kBlock), 1u << 3);
  EXPECT_NEAR(afterOneSecond / mOut[3][kBlock - 1], 1.0 - std::exp(-1.0), 0.03);

  // With 17 inputs the release modulation is not read, with 16 neither is the attack's.
  mReleaseMod.Data()[0] = 0.5f;
  mContext.mNbInputs = 17;
  Blocks(1, 0);
  EXPECT_EQ(mBank.GetRelease(), 0.01f);
  mContext.mNbInputs = 16;
  Blocks(1, 0);
  EXPECT_EQ(mBank.GetAttack(), mBank.FindParam(AnalyzerRectifiers::kAttackId)->GetPlain());
  EXPECT_NEAR(mBank.GetAttack(), 0.2467, 0.001); // normalised 0.8 of the curvature-7 mapping
}

} // namespace
} // namespace Norvane::Processor
