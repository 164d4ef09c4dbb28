// The phase generator on rendered blocks: the free ramp, the master's wrap timing, the slave's
// sub-sample restart and its pass-through of the master's timing, the "on" switch, FM measured
// as a pitch, backward ramps, increments of exactly zero, contexts that lack switched inputs or
// outputs, and the allocation-free audio path.

#include "dsp/PolyBlepPhaseGen.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/oscillators/OscillatorRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace Norvane::dsp {
namespace {

using PhaseGen = PolyBlepPhaseGenBase<1>;
using Rig = ::Norvane::Test::OscillatorRig;
constexpr float kRate = 48000.f;
constexpr float kNone = FLT_MAX;

bool AllFinite(const float* x, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]))
      return false;
  return true;
}

// A generator with its five outputs and four inputs in one rig.
struct GenFixture {
  explicit GenFixture(uint32_t block = 48) : rig(block) {
    for (int& id : in)
      id = rig.Buffer();
    for (int& id : out)
      id = rig.Buffer();
    rig.Add(gen, {in[0], in[1], in[2], in[3]}, {out[0], out[1], out[2], out[3], out[4]});
  }
  void Set(PhaseGen::ParamIndex index, float plain) { gen.SetParameterPlain(index, plain); }
  float* In(int j) { return rig.Data(in[j]); }
  float* Out(int j) { return rig.Data(out[j]); }

  PhaseGen gen;
  Rig rig;
  int in[4];
  int out[5];
};

TEST(PolyBlepPhaseGen, FreeRampAdvancesOneIncrementPerSampleAndWrapsOnTheCycle) {
  ::Norvane::Test::DenormalFlushScope ftz;
  GenFixture f;
  f.Set(PhaseGen::kOn, 1.f);
  f.Set(PhaseGen::kFrequency, 1000.f);
  f.rig.Prepare(kRate);
  f.rig.Block();
  for (int i = 0; i < 47; ++i)
    EXPECT_NEAR(f.Out(0)[i], (i + 1) / 48.f, 2e-6f) << i;
  const float last = f.Out(0)[47];
  EXPECT_TRUE(last < 1e-5f || last > 1.f - 1e-5f) << last; // about 0 on the 48th sample
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(f.Out(1)[i], 1000.f / kRate);
    EXPECT_EQ(f.Out(2)[i], 0.f);
    EXPECT_EQ(f.Out(3)[i], kNone);
    EXPECT_EQ(f.Out(4)[i], kNone);
  }
  // The ramp stays continuous from block to block.
  f.rig.Block();
  EXPECT_NEAR(std::fmod(f.Out(0)[0] + 1.f, 1.f), 1.f / 48.f, 1e-5f);
}

TEST(PolyBlepPhaseGen, MasterPublishesItsWrapWithTheSubSampleTiming) {
  ::Norvane::Test::DenormalFlushScope ftz;
  GenFixture f;
  f.Set(PhaseGen::kOn, 1.f);
  f.Set(PhaseGen::kFrequency, 1000.f);
  f.Set(PhaseGen::kPhase0, 0.3f); // the wrap falls between samples
  f.Set(PhaseGen::kHSMaster, 1.f);
  f.rig.Prepare(kRate);
  const std::vector<float> flags = f.rig.Record(f.out[2], 480);
  int wraps = 0;
  for (float flag : flags)
    wraps += flag == 1.f ? 1 : 0;
  EXPECT_EQ(wraps, 10);

  // Within the last block: the wrap sample, and the timing on either side of it.
  int wrapAt = -1;
  for (int i = 0; i < 48; ++i)
    if (f.Out(2)[i] == 1.f)
      wrapAt = i;
  ASSERT_GE(wrapAt, 0);
  const float since = f.Out(4)[wrapAt];
  EXPECT_LT(since, 1.f);
  EXPECT_NEAR(since, f.Out(0)[wrapAt] * 48.f, 1e-4f);
  EXPECT_NEAR(f.Out(3)[wrapAt], 48.f - since, 1e-3f);
  // One sample later both distances have moved by one sample.
  if (wrapAt < 47) {
    EXPECT_NEAR(f.Out(4)[wrapAt + 1], since + 1.f, 1e-3f);
    EXPECT_NEAR(f.Out(3)[wrapAt + 1], 47.f - since, 1e-3f);
    EXPECT_EQ(f.Out(2)[wrapAt + 1], 0.f);
  }
}

TEST(PolyBlepPhaseGen, SlaveRestartsAtTheSubSampleInstantOfTheMastersWrap) {
  GenFixture f(4);
  f.Set(PhaseGen::kOn, 1.f);
  f.Set(PhaseGen::kFrequency, 480.f); // increment 0.01
  f.Set(PhaseGen::kHSSlave, 1.f);
  f.Set(PhaseGen::kHSPhase0, 0.25f);
  f.rig.Prepare(kRate);
  const float flag[4] = {0.f, 1.f, 0.f, 0.f};
  const float toNext[4] = {1.5f, 99.5f, 98.5f, 97.5f};
  const float since[4] = {98.5f, 0.5f, 1.5f, 2.5f};
  for (int i = 0; i < 4; ++i) {
    f.In(0)[i] = flag[i];
    f.In(1)[i] = toNext[i];
    f.In(2)[i] = since[i];
  }
  f.rig.Block();
  EXPECT_NEAR(f.Out(0)[0], 0.01f, 1e-7f);
  EXPECT_NEAR(f.Out(0)[1], 0.255f, 1e-7f);
  EXPECT_NEAR(f.Out(0)[2], 0.265f, 1e-7f);
  // Not itself a master: the master's timing passes through unchanged.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.Out(2)[i], flag[i]);
    EXPECT_EQ(f.Out(3)[i], toNext[i]);
    EXPECT_EQ(f.Out(4)[i], since[i]);
  }
}

TEST(PolyBlepPhaseGen, SlaveCopiesTheMastersTimingAlsoAtFrequencyZeroAndInPlace) {
  PhaseGen gen;
  Rig rig(8);
  const int phase = rig.Buffer(), inc = rig.Buffer(), flag = rig.Buffer(), toNext = rig.Buffer(),
            since = rig.Buffer(), fm = rig.Buffer();
  // The outputs share the buffers of the inputs, as the carrier voice wires them.
  rig.Add(gen, {flag, toNext, since, fm}, {phase, inc, flag, toNext, since});
  gen.SetParameterPlain(PhaseGen::kOn, 1.f);
  gen.SetParameterPlain(PhaseGen::kFrequency, 0.f);
  gen.SetParameterPlain(PhaseGen::kHSSlave, 1.f);
  gen.SetParameterPlain(PhaseGen::kHSPhase0, 0.4f);
  gen.SetParameterPlain(PhaseGen::kPhase0, 0.7f);
  rig.Prepare(kRate);
  const float flags[8] = {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
  for (int i = 0; i < 8; ++i) {
    rig.Data(flag)[i] = flags[i];
    rig.Data(toNext)[i] = 10.f - static_cast<float>(i);
    rig.Data(since)[i] = 0.25f + static_cast<float>(i);
  }
  rig.Block();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(rig.Data(flag)[i], flags[i]);
    EXPECT_EQ(rig.Data(toNext)[i], 10.f - static_cast<float>(i));
    EXPECT_EQ(rig.Data(since)[i], 0.25f + static_cast<float>(i));
    EXPECT_EQ(rig.Data(inc)[i], 0.f);
    EXPECT_FLOAT_EQ(rig.Data(phase)[i], i < 2 ? 0.7f : 0.4f); // held, then moved to h by the restart
  }
}

TEST(PolyBlepPhaseGen, OffOutputsSilenceAndKeepsThePhaseOnAgainRestartsAtPhase0) {
  GenFixture f(8);
  f.Set(PhaseGen::kOn, 1.f);
  f.Set(PhaseGen::kFrequency, 480.f);
  f.Set(PhaseGen::kHSMaster, 1.f);
  f.rig.Prepare(kRate);
  f.rig.Block();
  f.Set(PhaseGen::kOn, 0.f);
  f.rig.Block();
  const float held = f.gen.GetPhase();
  for (int j = 0; j < 4; ++j)
    f.rig.Block();
  EXPECT_EQ(f.gen.GetPhase(), held);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(f.Out(0)[i], 0.f);
    EXPECT_EQ(f.Out(1)[i], 0.f);
    EXPECT_EQ(f.Out(2)[i], 0.f);
    EXPECT_EQ(f.Out(3)[i], kNone);
    EXPECT_EQ(f.Out(4)[i], kNone);
  }
  f.Set(PhaseGen::kPhase0, 0.3f);
  f.Set(PhaseGen::kOn, 1.f);
  f.rig.Block();
  EXPECT_NEAR(f.Out(0)[0], 0.31f, 1e-6f);
  EXPECT_NEAR(f.Out(0)[7], 0.38f, 1e-6f);
}

TEST(PolyBlepPhaseGen, FrequencyModulationInHzMovesTheMeasuredPitch) {
  ::Norvane::Test::DenormalFlushScope ftz;
  for (const float fmHz : {0.f, 100.f, -400.f}) {
    GenFixture f(44);
    f.Set(PhaseGen::kOn, 1.f);
    f.Set(PhaseGen::kFrequency, 1000.f);
    f.Set(PhaseGen::kFMOn, 1.f);
    f.rig.Prepare(kRate);
    // A sine from the ramp: its rising zero crossings mark the cycles.
    std::vector<float> ramp = f.rig.Record(f.out[0], 48000, [&](uint32_t, uint32_t n) {
      std::fill_n(f.In(3), n, fmHz);
    });
    for (float& v : ramp)
      v = std::sin(6.2831853f * v);
    EXPECT_NEAR(::Norvane::Test::MeasureFrequency(ramp, kRate), 1000.0 + fmHz, 0.05) << fmHz;
  }
}

TEST(PolyBlepPhaseGen, NegativeTotalIncrementRunsTheRampBackwardsAndReportsItsWraps) {
  ::Norvane::Test::DenormalFlushScope ftz;
  GenFixture f(48);
  f.Set(PhaseGen::kOn, 1.f);
  f.Set(PhaseGen::kFrequency, 1000.f);
  f.Set(PhaseGen::kFMOn, 1.f);
  f.Set(PhaseGen::kHSMaster, 1.f);
  f.Set(PhaseGen::kPhase0, 0.005f);
  f.rig.Prepare(kRate);
  int wraps = 0, checked = 0;
  float previous = f.gen.GetPhase();
  for (int block = 0; block < 1000; ++block) {
    std::fill_n(f.In(3), 48, -1500.f); // 1000 - 1500 = -500 Hz: 96 samples per cycle
    f.rig.Block();
    for (int i = 0; i < 48; ++i) {
      const float phase = f.Out(0)[i];
      EXPECT_NEAR(f.Out(1)[i], -500.f / kRate, 1e-8f);
      if (f.Out(2)[i] == 1.f) {
        ++wraps;
        EXPECT_GT(phase, previous); // jumped up from just above 0
        EXPECT_LT(f.Out(4)[i], 1.f);
        EXPECT_NEAR(f.Out(4)[i], (1.f - phase) * 96.f, 1e-3f);
        EXPECT_NEAR(f.Out(3)[i], 96.f - f.Out(4)[i], 1e-2f);
        ++checked;
      } else {
        EXPECT_LT(phase, previous);
      }
      previous = phase;
    }
  }
  EXPECT_NEAR(wraps, 500, 1);
  EXPECT_GT(checked, 0);
}

// An increment of exactly zero reaches no division: the free ramp holds, the master reports no
// discontinuity, the master-and-slave passes the master's timing on.
TEST(PolyBlepPhaseGen, ZeroTotalIncrementHoldsThePhaseAndProducesNoNonFiniteTiming) {
  for (const bool slave : {false, true}) {
    GenFixture f(8);
    f.Set(PhaseGen::kOn, 1.f);
    f.Set(PhaseGen::kFrequency, 1000.f);
    f.Set(PhaseGen::kFMOn, 1.f);
    f.Set(PhaseGen::kHSMaster, 1.f);
    f.Set(PhaseGen::kHSSlave, slave ? 1.f : 0.f);
    f.Set(PhaseGen::kPhase0, 0.f);
    f.rig.Prepare(kRate);
    for (int i = 0; i < 8; ++i) {
      f.In(3)[i] = -1000.f; // cancels the base frequency exactly
      f.In(0)[i] = 0.f;
      f.In(1)[i] = 5.f;
      f.In(2)[i] = 7.f;
    }
    f.rig.Block();
    for (int j = 0; j < 5; ++j)
      EXPECT_TRUE(AllFinite(f.Out(j), 8)) << j;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(f.Out(0)[i], 0.f);
      EXPECT_EQ(f.Out(1)[i], 0.f);
      EXPECT_EQ(f.Out(2)[i], 0.f);
      EXPECT_EQ(f.Out(3)[i], slave ? 5.f : kNone);
      EXPECT_EQ(f.Out(4)[i], slave ? 7.f : kNone);
    }
  }
}

// The switched inputs are read only when the context provides them: a slave without all of
// inputs 0-2, or FM without input 3 (too few inputs, or a null entry), runs as if its switch
// were off. The inputs hold what would restart the phase on every sample and bend it far.
TEST(PolyBlepPhaseGen, MissingSwitchedInputsTurnTheirFeatureOffForTheBlock) {
  GenFixture reference(8);
  reference.Set(PhaseGen::kOn, 1.f);
  reference.Set(PhaseGen::kFrequency, 480.f);
  reference.rig.Prepare(kRate);
  reference.rig.Block();

  const std::vector<std::vector<int>> layouts = {
      {}, {0, 1}, {Rig::kNone, 1, 2}, {0, Rig::kNone, 2, Rig::kNone}, {0, 1, Rig::kNone, Rig::kNone}};
  for (const auto& layout : layouts) {
    PhaseGen gen;
    Rig rig(8);
    int in[4], out[5];
    for (int& id : in)
      id = rig.Buffer();
    for (int& id : out)
      id = rig.Buffer();
    std::vector<int> inputs;
    for (int j : layout)
      inputs.push_back(j == Rig::kNone ? Rig::kNone : in[j]);
    rig.Add(gen, inputs, {out[0], out[1], out[2], out[3], out[4]});
    gen.SetParameterPlain(PhaseGen::kOn, 1.f);
    gen.SetParameterPlain(PhaseGen::kFrequency, 480.f);
    gen.SetParameterPlain(PhaseGen::kHSSlave, 1.f);
    gen.SetParameterPlain(PhaseGen::kFMOn, 1.f);
    rig.Prepare(kRate);
    const float values[4] = {1.f, 1.f, 0.5f, 24000.f};
    for (int j = 0; j < 4; ++j)
      std::fill_n(rig.Data(in[j]), 8, values[j]);
    rig.Block();
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.Data(out[j])[i], reference.Out(j)[i]) << "inputs " << layout.size() << " output " << j;
  }
}

TEST(PolyBlepPhaseGen, MissingOutputsAreNotWrittenAndTheRestStillRuns) {
  GenFixture full(44);
  full.Set(PhaseGen::kOn, 1.f);
  full.Set(PhaseGen::kFrequency, 3000.f);
  full.Set(PhaseGen::kHSMaster, 1.f);
  full.rig.Prepare(kRate, 16); // blocks longer than prepared
  full.rig.Block();

  PhaseGen gen;
  Rig rig(44);
  const int phase = rig.Buffer(), flag = rig.Buffer();
  rig.Add(gen, {}, {phase, Rig::kNone, flag});
  gen.SetParameterPlain(PhaseGen::kOn, 1.f);
  gen.SetParameterPlain(PhaseGen::kFrequency, 3000.f);
  gen.SetParameterPlain(PhaseGen::kHSMaster, 1.f);
  rig.Prepare(kRate, 16);
  rig.Block();
  for (int i = 0; i < 44; ++i) {
    EXPECT_EQ(rig.Data(phase)[i], full.Out(0)[i]);
    EXPECT_EQ(rig.Data(flag)[i], full.Out(2)[i]);
  }
}

TEST(PolyBlepPhaseGen, ProcessingAllocatesNothingInEveryMode) {
  ::Norvane::Test::DenormalFlushScope ftz;
  GenFixture master(44), slave(44);
  master.Set(PhaseGen::kOn, 1.f);
  master.Set(PhaseGen::kFrequency, 220.f);
  master.Set(PhaseGen::kHSMaster, 1.f);
  slave.Set(PhaseGen::kOn, 1.f);
  slave.Set(PhaseGen::kFrequency, 555.f);
  master.rig.Prepare(kRate);
  slave.rig.Prepare(kRate);
  ::Norvane::Test::AllocationScope scope;
  for (int mode = 0; mode < 8; ++mode) {
    slave.Set(PhaseGen::kHSSlave, (mode & 1) != 0 ? 1.f : 0.f);
    slave.Set(PhaseGen::kHSMaster, (mode & 2) != 0 ? 1.f : 0.f);
    slave.Set(PhaseGen::kFMOn, (mode & 4) != 0 ? 1.f : 0.f);
    for (int block = 0; block < 50; ++block) {
      master.rig.Block();
      for (int j = 0; j < 3; ++j)
        std::copy_n(master.Out(j + 2), 44, slave.In(j));
      std::fill_n(slave.In(3), 44, 30.f);
      slave.rig.Block();
    }
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::dsp
