#include "processor/FXContainer.h"
#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/lumicore/effects/ModulationEffectsRig.h"
#include "tests/lumicore/fxchain/FxChainRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::Test::FxChain {
namespace {

using ModulationEffects::Noise;
using Processor::FXContainer;
using Processor::FXVariant;

constexpr uint32_t kSlotIds = FXVariant::kParamCount;

// Container id of slot-local `id` in slot `slot` (0 to 2).
constexpr uint32_t SlotId(uint32_t slot, uint32_t id) { return slot * kSlotIds + id; }

std::string NameOf(dsp::Module& module, uint32_t id) {
  char buffer[160];
  dsp::ParamNameWriter writer(buffer, sizeof(buffer));
  module.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

// A container with its 8 inputs and 2 outputs; stereo noise on the audio inputs.
struct ChainFixture : ::testing::Test {
  ChainFixture() : mChain(std::make_unique<FXContainer>()), mDriver(*mChain, 8, 2) {}
  void Prepare() { mChain->Prepare(kRate, kBlock); }
  void Enable(float value = 1.f) { mChain->SetParameter(FXContainer::kEnableId, value); }
  void SetType(uint32_t slot, uint32_t type) {
    mChain->SetParameterPlain(SlotId(slot, FXVariant::kModuleTypeId), static_cast<float>(type));
  }
  void FeedNoise(uint32_t block) {
    const Signal left = Noise(kBlock, block, 0.5f);
    const Signal right = Noise(kBlock, block + 7777, 0.5f);
    std::copy(left.begin(), left.end(), mDriver.In()[0]);
    std::copy(right.begin(), right.end(), mDriver.In()[1]);
  }
  bool OutputIsInput() { return mDriver.Output(0) == mDriver.Input(0) && mDriver.Output(1) == mDriver.Input(1); }
  float WorstDistanceToInput() {
    float worst = 0.f;
    for (uint32_t c = 0; c < 2; ++c) {
      const Signal out = mDriver.Output(c);
      const Signal in = mDriver.Input(c);
      for (uint32_t i = 0; i < kBlock; ++i)
        worst = std::max(worst, std::fabs(out[i] - in[i]));
    }
    return worst;
  }
  float OutputEnergy() { return mDriver.OutputEnergy(); }

  std::unique_ptr<FXContainer> mChain;
  Driver mDriver;
};

TEST_F(ChainFixture, NamesEveryIdOnceAndLogsBeyondThem) {
  EXPECT_EQ(FXContainer::kParamCount, 704u);
  EXPECT_EQ(mChain->GetParameterCount(), 704u);
  EXPECT_EQ(mChain->mNbInputs, 8u);
  EXPECT_EQ(mChain->mNbOutputs, 2u);
  EXPECT_EQ(NameOf(*mChain, 2071 - 1610), "FX2_ModuleType");
  EXPECT_EQ(NameOf(*mChain, 1864 - 1610), "FX2_Delay_Feedback");
  EXPECT_EQ(NameOf(*mChain, 0), "FX1_BypassUselessParam");
  EXPECT_EQ(NameOf(*mChain, SlotId(2, 1)), "FX3_Dattorro_Predelay");
  EXPECT_EQ(NameOf(*mChain, 702), "FX_Routing");
  EXPECT_EQ(NameOf(*mChain, 703), "FX_Enable");
  std::set<std::string> names;
  for (uint32_t id = 0; id < 704; ++id) {
    const std::string name = NameOf(*mChain, id);
    EXPECT_FALSE(name.empty()) << id;
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name << " at " << id;
  }

  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\naudio_engine debug\n");
  char buffer[64] = "unchanged";
  dsp::ParamNameWriter writer(buffer, sizeof(buffer), 1);
  buffer[0] = 'u';
  mChain->GetParameterName(704, writer);
  EXPECT_EQ(writer.GetLength(), 0u);
  EXPECT_EQ(buffer[0], 'u');
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 704 out of bounds. Accessing 3 "
                                     "additional parameters but only 2 ModuleParam are initialized"));
}

TEST_F(ChainFixture, OffIsTheIdentityWhateverTheSlotsHold) {
  for (uint32_t slot = 0; slot < 3; ++slot) {
    SetType(slot, FXVariant::kReverb + slot);
    mChain->SetParameter(SlotId(slot, FXVariant::kDryWetId), 1.f);
  }
  Prepare();
  for (uint32_t block = 0; block < 30; ++block) {
    FeedNoise(block);
    ASSERT_TRUE(mDriver.Run());
    ASSERT_TRUE(OutputIsInput()) << block;
  }
  // Exactly 0.5 is on.
  Enable(0.5f);
  FeedNoise(30);
  mDriver.Run();
  EXPECT_FALSE(OutputIsInput());
}

TEST_F(ChainFixture, SwitchingOffAndOnDropsTheReverbTail) {
  SetType(0, FXVariant::kReverb);
  mChain->SetParameter(SlotId(0, FXVariant::kDryWetId), 1.f);
  mChain->SetParameter(SlotId(0, 4), 1.f); // longest decay
  Enable();
  Prepare();
  mDriver.SetInput(0.f);
  mDriver.In()[0][0] = 1.f;
  mDriver.Run();
  mDriver.SetInput(0.f);
  for (uint32_t block = 0; block < 10; ++block)
    mDriver.Run();
  ASSERT_GT(OutputEnergy(), 0.f);
  Enable(0.f);
  mDriver.Run();
  EXPECT_EQ(OutputEnergy(), 0.f); // the silent input, copied
  Enable(1.f);
  for (uint32_t block = 0; block < 20; ++block) {
    mDriver.Run();
    EXPECT_EQ(OutputEnergy(), 0.f) << block;
  }
}

TEST_F(ChainFixture, SerialPassThroughAndBypassedSlotsAreBitExact) {
  SetType(1, FXVariant::kDelay);
  mChain->SetParameter(SlotId(1, FXVariant::kDryWetId), 1.f);
  mChain->SetParameter(SlotId(1, FXVariant::kBypassId), 1.f);
  SetType(2, FXVariant::kReverb);
  mChain->SetParameter(SlotId(2, FXVariant::kBypassId), 1.f);
  Enable();
  Prepare();
  for (uint32_t block = 0; block < 30; ++block) {
    FeedNoise(block);
    mDriver.Run();
    ASSERT_TRUE(OutputIsInput()) << block;
  }
}

TEST_F(ChainFixture, ParallelAveragesTheSlots) {
  mChain->SetParameter(FXContainer::kRoutingId, 1.f);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    SetType(slot, FXVariant::kPhaser);
    mChain->SetParameter(SlotId(slot, FXVariant::kBypassId), 1.f);
  }
  Enable();
  Prepare();
  float worst = 0.f;
  for (uint32_t block = 0; block < 30; ++block) {
    FeedNoise(block);
    mDriver.Run();
    worst = std::max(worst, WorstDistanceToInput());
  }
  EXPECT_LT(worst, 1e-6f);

  // FX1 an overdrive, FX2 and FX3 pass-through: (FX1 + 2 x input) / 3.
  auto chain = std::make_unique<FXContainer>();
  chain->SetParameter(FXContainer::kRoutingId, 1.f);
  chain->SetParameter(FXContainer::kEnableId, 1.f);
  FXVariant alone("FX1");
  for (dsp::Module* module : {static_cast<dsp::Module*>(chain.get()), static_cast<dsp::Module*>(&alone)}) {
    module->SetParameterPlain(FXVariant::kModuleTypeId, FXVariant::kTubeScreamer);
    module->SetParameter(FXVariant::kDryWetId, 1.f);
    module->SetParameter(101, 0.7f); // level
    module->Prepare(kRate, kBlock);
  }
  Driver chainDriver(*chain, 8, 2);
  Driver aloneDriver(alone, 71, 2);
  worst = 0.f;
  for (uint32_t block = 0; block < 30; ++block) {
    const Signal left = Noise(kBlock, block, 0.5f);
    const Signal right = Noise(kBlock, block + 99, 0.5f);
    for (Driver* driver : {&chainDriver, &aloneDriver}) {
      std::copy(left.begin(), left.end(), driver->In()[0]);
      std::copy(right.begin(), right.end(), driver->In()[1]);
      driver->Run();
    }
    for (uint32_t c = 0; c < 2; ++c) {
      const Signal effect = aloneDriver.Output(c);
      const Signal in = chainDriver.Input(c);
      const Signal out = chainDriver.Output(c);
      for (uint32_t i = 0; i < kBlock; ++i)
        worst = std::max(worst, std::fabs(out[i] - (effect[i] + 2.f * in[i]) / 3.f));
    }
  }
  EXPECT_LT(worst, 1e-6f);
  EXPECT_NE(aloneDriver.Output(0), aloneDriver.Input(0));
}

TEST(FXContainerRoutingSwitch, ParallelFromTheNextBlock) {
  // Two chains with an overdrive in FX1 and pass-through in FX2 and FX3; one switches to
  // parallel routing (engine id 2312) before block 5. Serial output is FX1's output, so the
  // switched chain must give (serial + 2 x input) / 3 from block 5 on.
  FXContainer serial;
  FXContainer switched;
  std::vector<Driver> drivers;
  for (FXContainer* chain : {&serial, &switched}) {
    chain->SetParameter(FXContainer::kEnableId, 1.f);
    chain->SetParameterPlain(FXVariant::kModuleTypeId, FXVariant::kTubeScreamer);
    chain->SetParameter(FXVariant::kDryWetId, 1.f);
    chain->SetParameter(101, 0.7f);
    chain->Prepare(kRate, kBlock);
    drivers.emplace_back(*chain, 8, 2);
  }
  for (uint32_t block = 0; block < 10; ++block) {
    if (block == 5)
      switched.SetParameter(2312 - 1610, 1.f);
    const Signal left = Noise(kBlock, block, 0.5f);
    for (Driver& driver : drivers) {
      std::copy(left.begin(), left.end(), driver.In()[0]);
      std::copy(left.begin(), left.end(), driver.In()[1]);
      driver.Run();
    }
    const Signal a = drivers[0].Output(0);
    const Signal b = drivers[1].Output(0);
    if (block < 5) {
      ASSERT_EQ(a, b) << block;
      continue;
    }
    EXPECT_EQ(switched.GetRouting(), static_cast<uint32_t>(FXContainer::kParallel));
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_NEAR(b[i], (a[i] + 2.f * left[i]) / 3.f, 1e-6f) << block << " " << i;
  }
}

TEST_F(ChainFixture, SlotParametersReachInactiveTypes) {
  SetType(1, FXVariant::kReverb);
  mChain->SetParameter(1864 - 1610, 0.6f);
  EXPECT_FLOAT_EQ(mChain->GetSlot(1).GetChild<FXVariant::kDelay>().GetParam(dsp::Delay::kFeedback).GetNormalized(),
                  0.6f);
  EXPECT_FLOAT_EQ(mChain->GetParameter(1864 - 1610), 0.6f);
}

// Renders `blocks` of noise through a fresh enabled serial chain set up by `setup`; before each
// block `modulate` may fill the modulation inputs (2 to 7).
std::vector<Signal> RenderChain(const std::function<void(FXContainer&)>& setup, uint32_t blocks,
                                const std::function<void(uint32_t, BlockChannels&)>& modulate = {}) {
  auto chain = std::make_unique<FXContainer>();
  chain->SetParameter(FXContainer::kEnableId, 1.f);
  setup(*chain);
  chain->Prepare(kRate, kBlock);
  const std::vector<Signal> in = {Noise(kBlock * blocks, 11, 0.5f), Noise(kBlock * blocks, 12, 0.5f)};
  return Render(*chain, in, 2, kBlock, modulate, 6);
}

TEST(FXContainerRouting, SignalAReachesTheWetAmountOfEveryType) {
  constexpr uint32_t kBlocks = 40;
  const std::vector<Signal> in = {Noise(kBlock * kBlocks, 11, 0.5f), Noise(kBlock * kBlocks, 12, 0.5f)};
  for (uint32_t slot = 0; slot < 3; ++slot) {
    for (uint32_t type = 1; type <= 10; ++type) {
      const auto setup = [slot, type](FXContainer& chain) {
        chain.SetParameterPlain(SlotId(slot, FXVariant::kModuleTypeId), static_cast<float>(type));
        chain.SetParameter(SlotId(slot, FXVariant::kDryWetId), 0.f);
      };
      const auto signalA = [slot](float marker) {
        return [slot, marker](uint32_t, BlockChannels& channels) { SetModulation(channels, 2 + slot, 1.f, marker); };
      };
      const std::vector<Signal> plain = RenderChain(setup, kBlocks);
      const std::vector<Signal> modulated = RenderChain(setup, kBlocks, signalA(kModulationMarker));
      const std::vector<Signal> unmarked = RenderChain(setup, kBlocks, signalA(0.f));
      EXPECT_NE(modulated, in) << "slot " << slot << " type " << type;
      EXPECT_NE(modulated, plain) << "slot " << slot << " type " << type;
      EXPECT_EQ(unmarked, plain) << "slot " << slot << " type " << type;
    }
  }
}

TEST(FXContainerRouting, SignalAPansTheStereoPanHardRight) {
  const std::vector<Signal> out = RenderChain(
      [](FXContainer& chain) {
        chain.SetParameterPlain(SlotId(1, FXVariant::kModuleTypeId), FXVariant::kStereoPan);
        chain.SetParameter(SlotId(1, FXVariant::kDryWetId), 1.f);
      },
      200, [](uint32_t, BlockChannels& channels) { SetModulation(channels, 3, 1.f); });
  float leftPeak = 0.f;
  float rightPeak = 0.f;
  for (size_t i = out[0].size() - 20 * kBlock; i < out[0].size(); ++i) {
    leftPeak = std::max(leftPeak, std::fabs(out[0][i]));
    rightPeak = std::max(rightPeak, std::fabs(out[1][i]));
  }
  EXPECT_LT(leftPeak, 1e-4f);
  EXPECT_GT(rightPeak, 0.1f);
}

// The sample, after the impulse, where the delayed copy peaks.
size_t EchoPosition(uint32_t slot, bool signalB) {
  constexpr uint32_t kImpulseBlock = 600; // after the delay time has settled
  constexpr uint32_t kBlocks = kImpulseBlock + 40;
  auto chain = std::make_unique<FXContainer>();
  chain->SetParameter(FXContainer::kEnableId, 1.f);
  chain->SetParameterPlain(SlotId(slot, FXVariant::kModuleTypeId), FXVariant::kDelay);
  chain->SetParameter(SlotId(slot, FXVariant::kDryWetId), 1.f);
  chain->SetParameter(SlotId(slot, 23), 1.f); // low-pass wide open
  chain->SetParameter(SlotId(slot, 20), 0.f); // one echo
  chain->Prepare(kRate, kBlock);
  std::vector<Signal> in(2, Signal(kBlock * kBlocks, 0.f));
  in[0][kImpulseBlock * kBlock] = in[1][kImpulseBlock * kBlock] = 1.f;
  const std::vector<Signal> out = Render(
      *chain, in, 2, kBlock,
      [slot, signalB](uint32_t, BlockChannels& channels) {
        if (signalB)
          SetModulation(channels, 5 + slot, 1.f);
      },
      6);
  size_t peak = kImpulseBlock * kBlock;
  for (size_t i = peak; i < out[0].size(); ++i)
    if (std::fabs(out[0][i]) > std::fabs(out[0][peak]))
      peak = i;
  return peak - kImpulseBlock * kBlock;
}

TEST(FXContainerRouting, SignalBMovesTheDelayByItsVibratoAmount) {
  for (uint32_t slot = 0; slot < 3; ++slot) {
    const double still = static_cast<double>(EchoPosition(slot, false));
    const double moved = static_cast<double>(EchoPosition(slot, true));
    EXPECT_NEAR(moved - still, 661.5, 1.0) << slot; // 15 ms at 44.1 kHz
  }
}

TEST(FXContainerRealtime, NothingAllocatesWhileEverythingChangesEveryBlock) {
  ::Norvane::Test::DenormalFlushScope flush;
  auto chain = std::make_unique<FXContainer>();
  for (uint32_t slot = 0; slot < 3; ++slot) {
    chain->SetParameter(SlotId(slot, FXVariant::kCrossfadeOnBypassId), slot == 1 ? 1.f : 0.f);
    chain->SetParameter(SlotId(slot, FXVariant::kFadeOnModuleChangeId), slot == 2 ? 1.f : 0.f);
  }
  chain->Prepare(kRate, kBlock);
  Driver driver(*chain, 8, 2);
  for (uint32_t m = 2; m < 8; ++m)
    SetModulation(driver.In(), m, 0.1f * static_cast<float>(m));
  const uint32_t blocks = static_cast<uint32_t>(10.f * kRate) / kBlock;
  const Signal left = Noise(kBlock * 64, 1, 0.5f);
  const Signal right = Noise(kBlock * 64, 2, 0.5f);
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < blocks; ++block) {
    const size_t offset = (block % 64) * kBlock;
    std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, driver.In()[0]);
    std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(offset), kBlock, driver.In()[1]);
    const uint32_t slot = block % 3;
    chain->SetParameterPlain(SlotId(slot, FXVariant::kModuleTypeId), static_cast<float>((block / 3) % 12));
    chain->SetParameter(SlotId((block + 1) % 3, FXVariant::kBypassId), (block / 5) % 2 == 0 ? 0.f : 1.f);
    chain->SetParameter(SlotId((block + 2) % 3, FXVariant::kDryWetId), static_cast<float>(block % 10) / 9.f);
    chain->SetParameter(FXContainer::kEnableId, block % 50 == 49 ? 0.f : 1.f);
    chain->SetParameter(FXContainer::kRoutingId, (block / 7) % 2 == 0 ? 0.f : 1.f);
    driver.Run();
  }
  EXPECT_EQ(scope.Count(), 0);
  for (uint32_t c = 0; c < 2; ++c)
    for (float x : driver.Output(c))
      ASSERT_TRUE(std::isfinite(x));
}

TEST(FXContainerDeathTest, BlockLongerThanPreparedStopsDebugBuilds) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  FXContainer chain;
  chain.SetParameter(FXContainer::kEnableId, 1.f);
  chain.Prepare(kRate, kBlock);
  Driver driver(chain, 8, 2, 2 * kBlock);
  driver.SetInput(0.5f);
  EXPECT_DEBUG_DEATH(
      {
        const bool processed = driver.Run();
        EXPECT_FALSE(processed);
        EXPECT_EQ(driver.Output(0), driver.Input(0)); // passed through dry
      },
      "prepared block size");
}

} // namespace
} // namespace Norvane::Test::FxChain
