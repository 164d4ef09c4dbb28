// The patch bay on control signals: direct connection, switched routing with sums and band
// gains, sample-and-hold (also modulated), reset while holding, and the parameter layout.

#include "processor/PatchBay.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/vocoder/VocoderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::Processor {
namespace {

using ::Norvane::Test::ModulationBuffer;

constexpr uint32_t kFrames = 48;
constexpr uint32_t kBands = 16;

// Band a's envelope (voice 0) and level (voice 1) in block b at frame i: distinct per slot,
// block and frame.
float Source(uint32_t v, uint32_t a, uint32_t b, uint32_t i) {
  return (v == 0 ? 1.f : -1.f) * (0.01f * static_cast<float>(a + 1) + 0.1f * static_cast<float>(b) +
                                  1e-4f * static_cast<float>(i));
}

class PatchBayTest : public ::testing::Test {
protected:
  PatchBayTest() : mHoldMod(kFrames, 0.f, false) {
    Fresh();
    mInputs[0] = mHoldMod.Data();
    mContext = ::Norvane::Test::MakeContext(mInputs.data(), 1, nullptr, 0, kFrames);
  }

  void Fresh() {
    mBay = std::make_unique<PatchBay>();
    mBay->Prepare(48000.f, kFrames);
    mBlock = 0;
  }

  // Writes block b's sources as the rectifiers would, then runs the bay.
  void Block() {
    float* const* sources = mBay->GetSourceBuffers();
    for (uint32_t v = 0; v < 2; ++v)
      for (uint32_t a = 0; a < kBands; ++a)
        for (uint32_t i = 0; i < kFrames; ++i)
          sources[v * kBands + a][i] = Source(v, a, mBlock, i);
    dsp::RunChild(*mBay, mContext);
    ++mBlock;
  }
  float Out(uint32_t v, uint32_t d, uint32_t i) { return mBay->GetOutputBuffers()[v * kBands + d][i]; }
  void Switch(uint32_t analysis, uint32_t synthesis, bool on) {
    mBay->SetParameter(PatchBay::SwitchIndex(analysis, synthesis), on ? 1.f : 0.f);
  }
  void SetGain(uint32_t band, float plain) { mBay->SetParameterPlain(PatchBay::kGainBand + band, plain); }
  void SetActivated(bool on) { mBay->SetParameter(PatchBay::kActivated, on ? 1.f : 0.f); }
  void SetHold(bool on) { mBay->SetParameter(PatchBay::kSampleHold, on ? 1.f : 0.f); }

  ::Norvane::Test::DenormalFlushScope mFlush;
  std::unique_ptr<PatchBay> mBay;
  ModulationBuffer mHoldMod;
  std::array<float*, 1> mInputs{};
  dsp::ProcessContext mContext;
  uint32_t mBlock = 0;
};

TEST_F(PatchBayTest, ParameterLayout) {
  EXPECT_EQ(mBay->GetParameterCount(), 274u);
  auto name = [this](uint32_t index) {
    char text[256];
    dsp::ParamNameWriter writer(text, sizeof(text));
    mBay->GetParameterName(index, writer);
    return std::string(writer.GetText());
  };
  const std::pair<uint32_t, const char*> names[] = {
      {0, "PatchBay_Analysis1_Synthesis1"},    {1, "PatchBay_Analysis2_Synthesis1"},
      {16, "PatchBay_Analysis1_Synthesis2"},   {255, "PatchBay_Analysis16_Synthesis16"},
      {256, "PatchBay_GainBand1"},             {271, "PatchBay_GainBand16"},
      {272, "PatchBay_SampleHold"},            {273, "PatchBay_Activated"},
  };
  for (const auto& [index, expected] : names)
    EXPECT_EQ(name(index), expected);
  EXPECT_EQ(mBay->GetParameter(256), 1.f) << "gains start at plain 1";
  EXPECT_EQ(mBay->FindParam(256)->GetPlain(), 1.f);
  EXPECT_EQ(mBay->GetParameter(0), 0.f);
  EXPECT_EQ(mBay->GetParameter(273), 0.f);
}

// What synthesis band d of voice v receives in block b for a switch set, gains and activation.
struct Setting {
  const char* what;
  bool activated;
  std::vector<std::pair<uint32_t, uint32_t>> switches; // (analysis, synthesis) from 0
  std::vector<std::pair<uint32_t, float>> gains;       // (band, plain)
};

TEST_F(PatchBayTest, RoutingTable) {
  const Setting settings[] = {
      {"new bay", false, {}, {}},
      {"activated, no switch", true, {}, {}},
      {"switches without activation", false, {{0, 15}, {3, 3}}, {}},
      {"only Analysis1_Synthesis16", true, {{0, 15}}, {}},
      {"two switches into one band", true, {{2, 4}, {6, 4}}, {}},
      {"direct, band gains", false, {}, {{2, 0.f}, {9, 0.5f}}},
      {"routed, band 3 muted", true, {{2, 4}, {6, 4}, {2, 2}, {2, 9}}, {{2, 0.f}, {6, 0.25f}}},
  };
  for (const Setting& s : settings) {
    Fresh();
    SetActivated(s.activated);
    for (const auto& [a, d] : s.switches)
      Switch(a, d, true);
    std::array<float, kBands> gain;
    gain.fill(1.f);
    for (const auto& [band, plain] : s.gains) {
      SetGain(band, plain);
      gain[band] = plain;
    }
    for (uint32_t b = 0; b < 3; ++b) {
      Block();
      for (uint32_t v = 0; v < 2; ++v) {
        for (uint32_t d = 0; d < kBands; ++d) {
          for (uint32_t i = 0; i < kFrames; ++i) {
            float expected = 0.f;
            if (s.activated && !s.switches.empty()) {
              for (const auto& [a, to] : s.switches)
                if (to == d)
                  expected += gain[a] * Source(v, a, b, i);
            } else {
              expected = gain[d] * Source(v, d, b, i);
            }
            ASSERT_FLOAT_EQ(Out(v, d, i), expected) << s.what << ": block " << b << " voice " << v << " band " << d
                                                    << " frame " << i;
          }
        }
      }
    }
  }
}

TEST_F(PatchBayTest, SwitchesFollowEveryWritePath) {
  SetActivated(true);
  mBay->SetParameterPlain(PatchBay::SwitchIndex(4, 7), 1.f);
  Block();
  EXPECT_EQ(Out(0, 7, 3), Source(0, 4, 0, 3));
  EXPECT_EQ(Out(0, 4, 3), 0.f);
  mBay->SetParameterPlain(PatchBay::SwitchIndex(4, 7), 0.f);
  Block();
  EXPECT_EQ(Out(0, 7, 3), Source(0, 7, 1, 3)) << "no switch left: direct again";
  // Turning the last switch off after routing recomputes its band to zeros when another stays.
  Switch(4, 7, true);
  Switch(5, 9, true);
  Block();
  Switch(4, 7, false);
  Block();
  EXPECT_EQ(Out(1, 7, 0), 0.f);
  EXPECT_EQ(Out(1, 9, 0), Source(1, 5, 3, 0));
}

TEST_F(PatchBayTest, SampleHoldFreezesEveryOutputThenReleases) {
  Block();
  SetHold(true);
  Block(); // block 1 starts the hold at its last frame
  for (uint32_t b = 0; b < 3; ++b) {
    for (uint32_t v = 0; v < 2; ++v)
      for (uint32_t d = 0; d < kBands; ++d)
        for (uint32_t i = 0; i < kFrames; ++i)
          ASSERT_EQ(Out(v, d, i), Source(v, d, 1, kFrames - 1)) << "voice " << v << " band " << d;
    EXPECT_TRUE(mBay->IsHolding());
    Block();
  }
  SetHold(false);
  Block();
  EXPECT_FALSE(mBay->IsHolding());
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t d = 0; d < kBands; ++d)
      EXPECT_EQ(Out(v, d, 5), Source(v, d, mBlock - 1, 5)) << "live from the next block";
}

TEST_F(PatchBayTest, SampleHoldModulation) {
  Block();
  ModulationBuffer modulation(kFrames, 0.6f);
  mInputs[0] = modulation.Data();
  Block();
  EXPECT_TRUE(mBay->IsHolding()) << "normalised 0.6 steps to on";
  Block();
  EXPECT_EQ(Out(0, 3, 0), Source(0, 3, 1, kFrames - 1));
  mContext.mNbInputs = 0; // without the input the parameter (off) rules again
  Block();
  EXPECT_FALSE(mBay->IsHolding());
}

TEST_F(PatchBayTest, MutedBandStaysSilentWhileHeld) {
  SetGain(2, 0.f);
  SetGain(5, 0.5f);
  Block();
  SetHold(true);
  Block();
  EXPECT_EQ(Out(0, 2, 0), 0.f);
  EXPECT_EQ(Out(1, 2, kFrames - 1), 0.f);
  EXPECT_FLOAT_EQ(Out(0, 5, 0), 0.5f * Source(0, 5, 1, kFrames - 1));
  EXPECT_EQ(Out(0, 6, 0), Source(0, 6, 1, kFrames - 1));
}

TEST_F(PatchBayTest, ResetWhileHoldingReadsZeros) {
  Block();
  SetHold(true);
  Block();
  mBay->Reset(true);
  Block();
  EXPECT_TRUE(mBay->IsHolding());
  for (uint32_t slot = 0; slot < 2 * kBands; ++slot)
    EXPECT_EQ(mBay->GetOutputBuffers()[slot][kFrames - 1], 0.f) << "slot " << slot;
  SetHold(false);
  Block();
  EXPECT_EQ(Out(0, 0, 0), Source(0, 0, mBlock - 1, 0));
}

TEST(PatchBay, NewBlockSizeRepointsTheBuffers) {
  ::Norvane::Test::DenormalFlushScope flush;
  PatchBay bay;
  bay.Prepare(48000.f, 48);
  bay.Prepare(96000.f, 96);
  float* const* sources = bay.GetSourceBuffers();
  for (uint32_t slot = 0; slot < 32; ++slot)
    for (uint32_t i = 0; i < 96; ++i)
      sources[slot][i] = static_cast<float>(slot) + 0.001f * static_cast<float>(i);
  dsp::ProcessContext context;
  context.mNbFrames = 96;
  dsp::RunChild(bay, context);
  EXPECT_EQ(bay.GetOutputBuffers()[31][95], 31.f + 0.001f * 95.f);
}

} // namespace
} // namespace Norvane::Processor
