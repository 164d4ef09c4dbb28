#include "dsp/DigitalPPM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Norvane::dsp::DigitalPPMN;
using Norvane::dsp::ProcessContext;

TEST(DigitalPPM, InstantAttackAndAFallOf0738Seconds) {
  constexpr float kRate = 48000.f;
  constexpr uint32_t kBlock = 48;
  DigitalPPMN<2> meter;
  meter.Prepare(kRate, kBlock);
  std::vector<float> loud(kBlock, -0.5f), quiet(kBlock, 0.f); // either sign
  float* inputs[2] = {loud.data(), quiet.data()};
  ProcessContext context;
  context.mInputs = inputs;
  context.mNbInputs = 2;
  context.mNbFrames = kBlock;
  meter.Process(context);
  EXPECT_FLOAT_EQ(meter.GetParameter(0), 0.5f);
  EXPECT_EQ(meter.GetParameter(1), 0.f);

  loud.assign(kBlock, 0.f);
  uint32_t blocks = 0;
  while (meter.GetParameter(0) > 0.5f / std::exp(1.f) && blocks < 10000) {
    meter.Process(context);
    ++blocks;
  }
  EXPECT_NEAR(blocks * kBlock / kRate, 0.738, kBlock / kRate + 1e-3);

  // Readings stay within 0 .. 1, and a NaN does not pin the meter.
  loud.assign(kBlock, 4.f);
  meter.Process(context);
  EXPECT_EQ(meter.GetParameter(0), 1.f);
  loud.assign(kBlock, NAN);
  meter.Process(context);
  loud.assign(kBlock, 0.25f);
  meter.Process(context);
  EXPECT_NEAR(meter.GetParameter(0), 0.25f, 1e-6f);
  meter.Reset(true);
  EXPECT_EQ(meter.GetLevel(0), 0.f);
}

TEST(DigitalPPM, NamesItsLevels) {
  DigitalPPMN<2> meter;
  char name[32];
  Norvane::dsp::ParamNameWriter writer(name, sizeof(name));
  meter.GetParameterName(1, writer);
  EXPECT_STREQ(name, "DigitalPPM_Level2");
}

} // namespace
