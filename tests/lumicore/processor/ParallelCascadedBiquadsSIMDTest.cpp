// The biquad bank measured on signals: steady sine and DC levels through its sections, channel
// independence, gain changes without steps, recomputation of changed sections only, state
// handling, guarded coefficients and the allocation-free audio path.

#include "processor/ParallelCascadedBiquadsSIMD.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace Norvane::Processor {
namespace {

using Bank = ParallelCascadedBiquadsSIMD<16, 2>;
constexpr uint32_t kChannels = 16;
constexpr uint32_t kBlock = 48;

struct Section {
  float type, fc, q, gain;
};

void SetSection(dsp::Module& bank, uint32_t channel, uint32_t stage, const Section& section) {
  bank.SetParameterPlain(Bank::ParamIndex(0, channel, stage), section.type);
  bank.SetParameterPlain(Bank::ParamIndex(1, channel, stage), section.fc);
  bank.SetParameterPlain(Bank::ParamIndex(2, channel, stage), section.q);
  bank.SetParameterPlain(Bank::ParamIndex(3, channel, stage), section.gain);
}

// A low-pass far above the test frequencies: a magnitude of 1 - 5e-8 at 1 kHz, 1 at DC.
constexpr Section kTransparent{0.f, 20000.f, 0.70710677f, 1.f};

bool SameCoefficients(const Bank::Coefficients& a, const Bank::Coefficients& b) {
  return a.gain == b.gain && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Drives a bank block by block as its owner does (update, process, flags cleared), with one
// buffer per channel.
class BankRig {
public:
  explicit BankRig(Bank& bank, float sampleRate = 48000.f) : mBank(bank), mSampleRate(sampleRate) {
    for (uint32_t k = 0; k < kChannels; ++k) {
      mIn[k].assign(kBlock, 0.f);
      mOut[k].assign(kBlock, 0.f);
      mInPtr[k] = mIn[k].data();
      mOutPtr[k] = mOut[k].data();
    }
    mContext = dsp::ProcessContext{}.WithChannels(mInPtr.data(), kChannels, mOutPtr.data(), kChannels);
    mContext.mNbFrames = kBlock;
  }

  void Block() { dsp::RunChild(mBank, mContext); }

  // Feeds sin(2 pi f t) (f = 0: DC 1) into the masked channels for `seconds`, then measures every
  // output over a whole number of the last periods: the signed gain (the magnitude, with the
  // sign of the in-phase part) against the input.
  std::array<double, kChannels> MeasureGains(double frequency, double seconds, uint32_t inputMask = 0xFFFF) {
    const auto total = static_cast<uint64_t>(seconds * mSampleRate) / kBlock * kBlock;
    const uint64_t measured = static_cast<uint64_t>(mSampleRate) / 10 / kBlock * kBlock; // 100 ms
    std::array<double, kChannels> inPhase{}, quadrature{};
    const double w = 2.0 * std::numbers::pi * frequency / mSampleRate;
    for (uint64_t start = 0; start < total; start += kBlock) {
      for (uint32_t i = 0; i < kBlock; ++i) {
        const float x = frequency == 0.0 ? 1.f : static_cast<float>(std::sin(w * static_cast<double>(mTime + i)));
        for (uint32_t k = 0; k < kChannels; ++k)
          mIn[k][i] = ((inputMask >> k) & 1u) != 0 ? x : 0.f;
      }
      Block();
      if (start + measured >= total) {
        for (uint32_t i = 0; i < kBlock; ++i) {
          const double phase = w * static_cast<double>(mTime + i);
          for (uint32_t k = 0; k < kChannels; ++k) {
            inPhase[k] += mOut[k][i] * (frequency == 0.0 ? 1.0 : std::sin(phase));
            quadrature[k] += mOut[k][i] * (frequency == 0.0 ? 0.0 : std::cos(phase));
          }
        }
      }
      mTime += kBlock;
    }
    std::array<double, kChannels> gains{};
    const double scale = (frequency == 0.0 ? 1.0 : 2.0) / static_cast<double>(measured);
    for (uint32_t k = 0; k < kChannels; ++k) {
      const double magnitude = std::hypot(inPhase[k], quadrature[k]) * scale;
      gains[k] = inPhase[k] < 0.0 ? -magnitude : magnitude;
    }
    return gains;
  }

  std::array<std::vector<float>, kChannels> mIn, mOut;
  std::array<float*, kChannels> mInPtr{}, mOutPtr{};
  dsp::ProcessContext mContext;

private:
  Bank& mBank;
  float mSampleRate;
  uint64_t mTime = 0;
};

class BiquadBankTest : public ::testing::Test {
protected:
  BiquadBankTest() { mBank.Prepare(48000.f, kBlock); }
  ::Norvane::Test::DenormalFlushScope mFlush;
  Bank mBank{"FilterBank"};
  BankRig mRig{mBank};
};

TEST_F(BiquadBankTest, BandPassSectionsAtTheirCentre) {
  struct Case {
    Section first, second;
    double expected;
  };
  const Section bandPass{1.f, 1000.f, 7.5633760f, 1.f};
  const Section inverted{1.f, 1000.f, 7.5633760f, -1.7857f};
  const std::array<Case, 5> cases = {{
      {{1.f, 1000.f, 0.5f, 1.f}, kTransparent, 1.0},
      {bandPass, kTransparent, 1.0},
      {{1.f, 1000.f, 35.f, 1.f}, kTransparent, 1.0},
      {inverted, kTransparent, -1.7857},
      {inverted, {1.f, 1000.f, 0.5f, -1.7857f}, 1.7857 * 1.7857}, // +3.1887: the inversions cancel
  }};
  for (uint32_t k = 0; k < cases.size(); ++k) {
    SetSection(mBank, k, 0, cases[k].first);
    SetSection(mBank, k, 1, cases[k].second);
  }
  const auto gains = mRig.MeasureGains(1000.0, 1.0);
  for (uint32_t k = 0; k < cases.size(); ++k)
    EXPECT_NEAR(gains[k], cases[k].expected, 1e-4) << "case " << k;
}

TEST_F(BiquadBankTest, LowPassSectionsPassDcWhateverTheirTuning) {
  const float fcs[] = {200.f, 1000.f, 10000.f, 20000.f};
  const float qs[] = {0.3f, 0.70710677f, 2.f, 8.f};
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(mBank, k, 0, {0.f, fcs[k / 4], qs[k % 4], 1.f});
    SetSection(mBank, k, 1, {0.f, fcs[k % 4], qs[k / 4], 1.f});
  }
  const auto gains = mRig.MeasureGains(0.0, 1.0);
  for (uint32_t k = 0; k < kChannels; ++k)
    EXPECT_NEAR(gains[k], 1.0, 5e-4) << "Fc " << fcs[k / 4] << " Q " << qs[k % 4];
}

TEST_F(BiquadBankTest, ChannelsAreIndependent) {
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(mBank, k, 0, {1.f, 1000.f, 2.f, 1.f});
    SetSection(mBank, k, 1, kTransparent);
  }
  const auto gains = mRig.MeasureGains(1000.0, 0.5, 1u << 5);
  for (uint32_t k = 0; k < kChannels; ++k) {
    if (k == 5)
      EXPECT_NEAR(gains[k], 1.0, 1e-4);
    else
      EXPECT_EQ(gains[k], 0.0) << "channel " << k;
  }
}

TEST(BiquadBank, SilentUntilPreparedAndUpdated) {
  ::Norvane::Test::DenormalFlushScope flush;
  Bank bank("FilterBank");
  BankRig rig(bank);
  for (uint32_t k = 0; k < kChannels; ++k)
    for (uint32_t i = 0; i < kBlock; ++i)
      rig.mIn[k][i] = std::sin(0.3f * static_cast<float>(i + k));
  auto allZero = [&] {
    for (uint32_t k = 0; k < kChannels; ++k)
      for (float y : rig.mOut[k])
        if (y != 0.f)
          return false;
    return true;
  };
  bank.Process(rig.mContext);
  EXPECT_TRUE(allZero()) << "before Prepare";
  bank.Prepare(48000.f, kBlock);
  bank.Process(rig.mContext);
  EXPECT_TRUE(allZero()) << "before the first update";
}

TEST_F(BiquadBankTest, GainChangeMovesOneLaneAndEntersWithoutAStep) {
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(mBank, k, 0, {0.f, 100.f, 0.70710677f, 1.f});
    SetSection(mBank, k, 1, kTransparent);
  }
  EXPECT_NEAR(mRig.MeasureGains(0.0, 0.5)[3], 1.0, 1e-3);
  std::array<Bank::Coefficients, 2 * kChannels> before{};
  for (uint32_t c = 0; c < kChannels; ++c)
    for (uint32_t s = 0; s < 2; ++s)
      before[2 * c + s] = mBank.GetCoefficients(c, s);

  // A sentinel: the section's frequency moves in its record without a change flag, so a
  // recomputation of b0..a2 would show.
  mBank.FindParam(Bank::ParamIndex(1, 3, 0))->SetPlain(5000.f);
  mBank.SetParameterPlain(Bank::ParamIndex(3, 3, 0), 2.f);
  mRig.MeasureGains(0.0, kBlock / 48000.0); // one block
  for (uint32_t c = 0; c < kChannels; ++c) {
    for (uint32_t s = 0; s < 2; ++s) {
      Bank::Coefficients expected = before[2 * c + s];
      if (c == 3 && s == 0)
        expected.gain = 2.f;
      EXPECT_TRUE(SameCoefficients(mBank.GetCoefficients(c, s), expected)) << "channel " << c << " stage " << s;
    }
  }
  // The first sample after the change stays at the old level (a gain on the output would have
  // jumped to 2); the level then rises smoothly and settles at 2.
  EXPECT_LT(mRig.mOut[3][0], 1.001f);
  for (uint32_t i = 1; i < kBlock; ++i)
    EXPECT_GE(mRig.mOut[3][i], mRig.mOut[3][i - 1]) << "frame " << i;
  EXPECT_LT(mRig.mOut[3][kBlock - 1], 1.5f);
  EXPECT_NEAR(mRig.MeasureGains(0.0, 0.5)[3], 2.0, 2e-3);
}

TEST_F(BiquadBankTest, QChangeRecomputesThatSectionOnly) {
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(mBank, k, 0, {1.f, 500.f + 100.f * static_cast<float>(k), 2.f, 1.f});
    SetSection(mBank, k, 1, {0.f, 8000.f, 0.5f, 0.5f});
  }
  mRig.Block();
  std::array<Bank::Coefficients, 2 * kChannels> before{};
  for (uint32_t c = 0; c < kChannels; ++c)
    for (uint32_t s = 0; s < 2; ++s)
      before[2 * c + s] = mBank.GetCoefficients(c, s);
  // Sentinels: every other frequency moves in its record without a change flag.
  for (uint32_t c = 0; c < kChannels; ++c)
    for (uint32_t s = 0; s < 2; ++s)
      mBank.FindParam(Bank::ParamIndex(1, c, s))->SetPlain(3000.f);
  mBank.FindParam(Bank::ParamIndex(1, 7, 0))->SetPlain(1200.f); // what (7, 0) was set to
  mBank.SetParameterPlain(Bank::ParamIndex(2, 7, 0), 9.f);
  mRig.Block();
  for (uint32_t c = 0; c < kChannels; ++c) {
    for (uint32_t s = 0; s < 2; ++s) {
      const bool changed = !SameCoefficients(mBank.GetCoefficients(c, s), before[2 * c + s]);
      EXPECT_EQ(changed, c == 7 && s == 0) << "channel " << c << " stage " << s;
    }
  }
  // The new section has the narrower band: half as wide at the same centre.
  const Bank::Coefficients narrow = mBank.GetCoefficients(7, 0);
  EXPECT_EQ(narrow.gain, 1.f);
  EXPECT_LT(narrow.b0, before[14].b0 / 4.f);
}

TEST_F(BiquadBankTest, ClearStateKeepsRingingAndResetSilences) {
  SetSection(mBank, 0, 0, {1.f, 1000.f, 35.f, 1.f});
  SetSection(mBank, 0, 1, kTransparent);
  auto energy = [&] {
    double sum = 0.0;
    for (float y : mRig.mOut[0])
      sum += static_cast<double>(y) * y;
    return sum;
  };
  mRig.mIn[0][0] = 1.f; // an impulse
  mRig.Block();
  const std::vector<float> firstResponse = mRig.mOut[0];
  mRig.mIn[0][0] = 0.f;
  mRig.Block();
  const double ringing = energy();
  ASSERT_GT(ringing, 1e-6);

  mBank.ClearState();
  mRig.Block();
  EXPECT_GT(energy(), ringing * 0.1) << "ClearState keeps the filter history";

  mBank.Reset(false);
  mRig.Block();
  EXPECT_EQ(energy(), 0.0) << "Reset clears it";

  // The coefficients survive Reset: the same impulse rings the same way.
  mRig.mIn[0][0] = 1.f;
  mRig.Block();
  EXPECT_EQ(mRig.mOut[0], firstResponse);
}

TEST_F(BiquadBankTest, ZeroFramesWriteNothingAndKeepTheState) {
  Bank twin("FilterBank");
  twin.Prepare(48000.f, kBlock);
  BankRig twinRig(twin);
  for (Bank* bank : {&mBank, &twin}) {
    SetSection(*bank, 2, 0, {1.f, 1000.f, 10.f, 1.f});
    SetSection(*bank, 2, 1, kTransparent);
  }
  for (BankRig* rig : {&mRig, &twinRig}) {
    rig->mIn[2][0] = 1.f;
    rig->Block();
    rig->mIn[2][0] = 0.f;
  }
  for (auto& out : mRig.mOut)
    out.assign(kBlock, 7.f);
  mRig.mContext.mNbFrames = 0;
  mRig.Block();
  for (const auto& out : mRig.mOut)
    EXPECT_EQ(out, std::vector<float>(kBlock, 7.f));
  mRig.mContext.mNbFrames = kBlock;
  mRig.Block();
  twinRig.Block();
  EXPECT_EQ(mRig.mOut[2], twinRig.mOut[2]);
}

TEST(BiquadBank, ParameterNamesAndRanges) {
  Bank bank("FilterBank");
  auto name = [&](uint32_t index) {
    char buffer[256];
    dsp::ParamNameWriter writer(buffer, sizeof(buffer));
    bank.GetParameterName(index, writer);
    return std::string(writer.GetText());
  };
  EXPECT_EQ(bank.GetParameterCount(), 128u);
  EXPECT_EQ(name(0), "FilterBank_Biquad_Channel1_Stage1_Type");
  EXPECT_EQ(name(33), "FilterBank_Biquad_Channel1_Stage2_Fc");
  EXPECT_EQ(name(64 + 31), "FilterBank_Biquad_Channel16_Stage2_Q");
  EXPECT_EQ(name(127), "FilterBank_Biquad_Channel16_Stage2_H");
  EXPECT_EQ(name(128), "");
  Bank unnamed;
  EXPECT_EQ(unnamed.GetParam(0).GetName(), "Biquad_Channel1_Stage1_Type");

  // Initial plain values: the lower ends (type low-pass, 1 Hz, Q 0, gain -10), normalized 0.
  const float lowest[] = {0.f, 1.f, 0.f, -10.f};
  const float highest[] = {1.f, 24000.f, 50.f, 10.f};
  for (uint32_t group = 0; group < 4; ++group) {
    dsp::ModuleParam& param = bank.GetParam(Bank::ParamIndex(group, 9, 1));
    EXPECT_EQ(param.GetPlain(), lowest[group]);
    EXPECT_EQ(param.GetNormalized(), 0.f);
    EXPECT_EQ(param.ToPlain(1.f), highest[group]);
  }
  EXPECT_EQ(bank.GetParam(5).ToPlain(0.6f), 1.f) << "the type has two steps";
}

// A Q of 0 (inside its range) and a frequency above half the sample rate would give infinite or
// meaningless coefficients: they are computed from the nearest sound values, and the stored
// parameters keep what was written.
TEST(BiquadBank, OutOfRangeTuningStaysFiniteAndStable) {
  ::Norvane::Test::DenormalFlushScope flush;
  Bank bank("FilterBank");
  bank.Prepare(44100.f, 44);
  BankRig rig(bank, 44100.f);
  SetSection(bank, 0, 0, {1.f, 1000.f, 0.f, 1.f});   // Q 0
  SetSection(bank, 1, 0, {0.f, 24000.f, 0.7f, 1.f}); // above 22050 Hz
  SetSection(bank, 2, 0, {0.f, -50.f, 0.f, 1.f});    // written plain, below the range
  SetSection(bank, 3, 0, {1.f, 1000.f, Bank::kMinQ, 1.f});
  SetSection(bank, 4, 0, {0.f, Bank::kMaxFcRatio * 44100.f, 0.7f, 1.f});
  for (uint32_t k = 0; k < 5; ++k)
    SetSection(bank, k, 1, kTransparent);
  const auto gains = rig.MeasureGains(3000.0, 0.5);
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_TRUE(std::isfinite(gains[k])) << "channel " << k;
    for (float y : rig.mOut[k])
      ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 10.f) << "channel " << k;
  }
  EXPECT_EQ(gains[0], gains[3]) << "Q 0 acts as the smallest Q";
  EXPECT_EQ(gains[1], gains[4]) << "24 kHz acts as just below half the rate";
  EXPECT_NEAR(gains[1], 1.0, 1e-3);
  EXPECT_EQ(bank.GetParam(Bank::ParamIndex(2, 0, 0)).GetPlain(), 0.f);
  EXPECT_EQ(bank.GetParam(Bank::ParamIndex(1, 1, 0)).GetPlain(), 24000.f);
}

// Fewer channels than the bank's sixteen, or null entries, read as silence and are not written.
TEST(BiquadBank, MissingChannelsReadSilence) {
  ::Norvane::Test::DenormalFlushScope flush;
  Bank bank("FilterBank");
  bank.Prepare(48000.f, kBlock);
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(bank, k, 0, {0.f, 1000.f, 0.7f, 1.f});
    SetSection(bank, k, 1, kTransparent);
  }
  std::vector<float> in(kBlock, 1.f), out0(kBlock, 5.f), out2(kBlock, 5.f);
  float* inputs[3] = {in.data(), nullptr, in.data()};
  float* outputs[3] = {out0.data(), nullptr, out2.data()};
  dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(inputs, 3, outputs, 3);
  context.mNbFrames = kBlock;
  ASSERT_TRUE(bank.UpdateParameters(context));
  ASSERT_TRUE(bank.Process(context));
  EXPECT_GT(out0[kBlock - 1], 0.f);
  EXPECT_EQ(out0, out2);
}

// Buffers shared between channels behave as frame-by-frame processing in channel order: an
// output that is a later channel's input feeds it within the same frame, and a channel may run
// in place.
TEST(BiquadBank, SharedBuffersActFrameByFrame) {
  ::Norvane::Test::DenormalFlushScope flush;
  auto tune = [](Bank& bank) {
    bank.Prepare(48000.f, kBlock);
    for (uint32_t k = 0; k < kChannels; ++k) {
      SetSection(bank, k, 0, {1.f, 500.f + 150.f * static_cast<float>(k), 3.f, 1.5f});
      SetSection(bank, k, 1, {0.f, 6000.f, 0.9f, -0.5f});
    }
  };
  Bank shared, reference, chained;
  tune(shared);
  tune(reference);
  tune(chained);
  BankRig sharedRig(shared), referenceRig(reference), chainedRig(chained);
  for (uint32_t block = 0; block < 20; ++block) {
    for (uint32_t i = 0; i < kBlock; ++i) {
      const float x = std::sin(0.07f * static_cast<float>(block * kBlock + i));
      sharedRig.mIn[0][i] = referenceRig.mIn[0][i] = x;
      sharedRig.mIn[9][i] = referenceRig.mIn[9][i] = 0.5f * x;
    }
    // Output 0 is input 6's buffer; channel 9 runs in place.
    sharedRig.mContext.mOutputs[0] = sharedRig.mIn[6].data();
    sharedRig.mContext.mOutputs[9] = sharedRig.mIn[9].data();
    sharedRig.Block();
    referenceRig.Block();
    chainedRig.mIn[6] = referenceRig.mOut[0];
    chainedRig.Block();
    EXPECT_EQ(sharedRig.mIn[6], referenceRig.mOut[0]) << "block " << block;
    EXPECT_EQ(sharedRig.mOut[6], chainedRig.mOut[6]) << "block " << block;
    EXPECT_EQ(sharedRig.mIn[9], referenceRig.mOut[9]) << "block " << block;
  }
}

TEST_F(BiquadBankTest, AudioPathAllocatesNothing) {
  for (uint32_t k = 0; k < kChannels; ++k) {
    SetSection(mBank, k, 0, {1.f, 300.f * static_cast<float>(k + 1), 4.f, 1.f});
    SetSection(mBank, k, 1, {0.f, 12000.f, 0.7f, 1.f});
    mRig.mIn[k].assign(kBlock, 0.25f);
  }
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < 10000; ++block) {
    mBank.SetParameterPlain(Bank::ParamIndex(2, block % kChannels, 0), 1.f + static_cast<float>(block % 7));
    mBank.SetParameterPlain(Bank::ParamIndex(3, block % kChannels, 1), (block & 1) != 0 ? 1.f : 0.5f);
    mRig.Block();
  }
  EXPECT_EQ(scope.Count(), 0);
}

// The container both filter banks derive from: the bank's ids first, then the derived bank's own.
class TestFilterBank : public ParallelBiquadBankContainer {
public:
  static constexpr uint32_t kParamCount = 130;
  TestFilterBank()
      : ParallelBiquadBankContainer("SynthBank", 18, 1, [] { return Bank("ParallelBiquadSIMD"); }) {
    AddParameter(dsp::ModuleParam("Shift"));
    AddParameter(dsp::ModuleParam("Width"));
  }
  void OnPrepare(float, uint32_t) override {}
  void OnReset(bool) override {}
  bool UpdateParameters(dsp::ProcessContext&) override { return true; }
  bool Process(dsp::ProcessContext&) override { return true; }
};

TEST(BiquadBankContainer, ChildIdsFirstThenOwnParameters) {
  TestFilterBank container;
  Bank& bank = container.GetChild<0>();
  EXPECT_EQ(container.GetParameterCount(), 130u);
  EXPECT_EQ(container.mNbInputs, 18u);
  EXPECT_EQ(container.mNbOutputs, 1u);

  container.SetParameterPlain(33, 1500.f);
  EXPECT_EQ(bank.GetParam(33).GetPlain(), 1500.f);
  container.SetParameter(128, 0.25f);
  EXPECT_EQ(container.GetParameter(128), 0.25f);
  EXPECT_TRUE(container.IsChanged(0));
  EXPECT_FALSE(bank.IsChanged(128 - 1)) << "own parameters do not fan out to the bank";
  container.SetParameter(130, 0.5f);
  EXPECT_EQ(container.GetParameter(130), 0.f);

  auto name = [&](uint32_t id) {
    char buffer[256];
    dsp::ParamNameWriter writer(buffer, sizeof(buffer));
    container.GetParameterName(id, writer);
    return std::string(writer.GetText());
  };
  EXPECT_EQ(name(127), "SynthBank_ParallelBiquadSIMD_Biquad_Channel16_Stage2_H");
  EXPECT_EQ(name(128), "SynthBank_Shift");
  EXPECT_EQ(name(129), "SynthBank_Width");

  // Clearing the container clears the bank, which keeps its filter history.
  ::Norvane::Test::DenormalFlushScope flush;
  container.Prepare(48000.f, kBlock);
  SetSection(bank, 0, 0, {1.f, 1000.f, 35.f, 1.f});
  SetSection(bank, 0, 1, kTransparent);
  BankRig rig(bank);
  rig.mIn[0][0] = 1.f;
  rig.Block();
  rig.mIn[0][0] = 0.f;
  container.ClearState();
  rig.Block();
  EXPECT_NE(rig.mOut[0][kBlock - 1], 0.f);
}

} // namespace
} // namespace Norvane::Processor
