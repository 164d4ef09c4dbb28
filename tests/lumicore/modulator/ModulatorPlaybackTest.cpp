#include "tests/lumicore/modulator/ModulatorRig.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace Norvane::Test {
namespace {

using Stage = Processor::DozadazModulator;
using Sampler = Stage::Sampler;
constexpr uint32_t kGateIn = 244 + dsp::ADSR::kGateIn;
constexpr uint32_t kKillerState = 258;
constexpr uint32_t kNone = 11; // a sample entry nothing is loaded into

// Samples: 0 a 960-frame one-shot, 1 a one-second 480 Hz tone, 2 a one-second 960 Hz tone.
// Slots: 0 plays sample 0, 2 sample 1, 3 sample 2, 5 an empty entry; sample gains at 0 dB.
class ModulatorPlaybackTest : public TempDirTest {
protected:
  void SetUp() override {
    rig.Prepare();
    for (uint32_t s = 0; s < 3; ++s)
      rig.stage.SetParameterPlain(Sampler::kGain + s, 0.f);
    ASSERT_TRUE(rig.Load(0, WriteSine(mTemp / "short.wav", 480.0, 0.5, 960)));
    ASSERT_TRUE(rig.Load(1, WriteSine(mTemp / "tone.wav", 480.0, 0.5, 48000)));
    ASSERT_TRUE(rig.Load(2, WriteSine(mTemp / "high.wav", 960.0, 0.5, 48000)));
    SetSlot(0, 0);
    SetSlot(2, 1);
    SetSlot(3, 2);
    SetSlot(5, kNone);
    rig.Block(false);
  }

  void SetSlot(uint32_t slot, uint32_t sample) { rig.OwnPlain(Stage::kSlotSample + slot, static_cast<float>(sample)); }
  void Blocks(int count) {
    for (int b = 0; b < count; ++b)
      rig.Block(false);
  }
  bool Playing() { return rig.OwnValue(Stage::kIsPlayingSample) > 0.5f; }
  float KillerState() { return rig.Plain(kKillerState); }
  float SamplerSelected() { return rig.Plain(Sampler::kSelectedSlot); }

  ModulatorRig rig;
};

TEST_F(ModulatorPlaybackTest, KeyOfTheSampleOctaveStartsItsSlot) {
  EXPECT_TRUE(rig.stage.IsNoteInSampleOctave(36));
  EXPECT_TRUE(rig.stage.IsNoteInSampleOctave(47));
  EXPECT_FALSE(rig.stage.IsNoteInSampleOctave(35));
  EXPECT_FALSE(rig.stage.IsNoteInSampleOctave(48));

  rig.KeyDown(38);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 2.f);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(SamplerSelected(), 1.f);
  std::fill(rig.outputs[2].begin(), rig.outputs[2].end(), 441.f); // a side-chain pitch left behind
  Blocks(5);
  EXPECT_GT(rig.Peak(0), 0.3f);
  EXPECT_GT(rig.Peak(1), 0.3f);
  EXPECT_EQ(rig.outputs[2], std::vector<float>(ModulatorRig::kBlock, 0.f)) << "no side-chain pitch";

  rig.OwnPlain(Stage::kKeyboardSampleOctave, 5.f);
  EXPECT_TRUE(rig.stage.IsNoteInSampleOctave(60));
  EXPECT_FALSE(rig.stage.IsNoteInSampleOctave(38));
}

TEST_F(ModulatorPlaybackTest, KeyOfAnEmptySlotDoesNothing) {
  rig.KeyDown(41); // slot 5
  EXPECT_FALSE(Playing());
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 0.f);
  Blocks(3);
  EXPECT_EQ(rig.Peak(0), 0.f);
}

TEST_F(ModulatorPlaybackTest, NewStartFadesTheSoundingSampleFirst) {
  rig.KeyDown(38);
  Blocks(10);
  const float before = rig.Peak(0);
  rig.KeyDown(39); // slot 3, sample 2
  EXPECT_EQ(KillerState(), 1.f);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 3.f);
  int startedAfter = -1;
  float lastPeak = before;
  for (int b = 0; b < 10 && startedAfter < 0; ++b) {
    rig.Block(false);
    if (SamplerSelected() == 2.f) {
      startedAfter = b + 1;
    } else {
      EXPECT_LT(rig.Peak(0), lastPeak) << "block " << b;
      lastPeak = rig.Peak(0);
    }
  }
  // 6 ms = 288 samples = six blocks.
  EXPECT_GE(startedAfter, 6);
  EXPECT_LE(startedAfter, 7);
  EXPECT_EQ(KillerState(), 0.f);
  EXPECT_TRUE(Playing());
  Blocks(3);
  EXPECT_GT(rig.Peak(0), 0.3f);
}

TEST_F(ModulatorPlaybackTest, LegatoRetriggersOnlyOnTheFirstOfOverlappingKeys) {
  for (const bool legato : {true, false}) {
    rig.stage.Reset(true);
    Blocks(1);
    rig.keys.fill(0);
    rig.Own(Stage::kLegato, legato ? 1.f : 0.f);
    rig.OwnPlain(Stage::kCurrentSlot, 2.f);
    rig.KeyDown(60);
    EXPECT_TRUE(Playing());
    Blocks(40); // past the chord window
    rig.KeyDown(64);
    EXPECT_EQ(KillerState(), legato ? 0.f : 1.f) << "legato " << legato;
    rig.KeyUp(64);
    rig.KeyUp(60);
    Blocks(10);
  }
}

TEST_F(ModulatorPlaybackTest, ReleasingTheLastKeyEndsTheLoopAndClosesTheGate) {
  rig.OwnPlain(Stage::kLoopOn + 1, 1.f);
  Blocks(1);
  rig.OwnPlain(Stage::kCurrentSlot, 2.f);
  rig.KeyDown(60);
  rig.KeyDown(62);
  EXPECT_EQ(rig.Plain(Sampler::kLoopOn + 1), 1.f);
  Blocks(5);
  rig.KeyUp(60);
  EXPECT_EQ(rig.stage.GetParameter(kGateIn), 1.f) << "a key is still held";
  Blocks(2);
  rig.KeyUp(62);
  EXPECT_EQ(rig.Plain(Sampler::kLoopOn + 1), 0.f);
  EXPECT_EQ(rig.stage.GetParameter(kGateIn), 0.f);
  Blocks(5); // the release takes 2 ms
  EXPECT_FALSE(Playing());
  EXPECT_EQ(rig.Peak(0), 0.f);
}

TEST_F(ModulatorPlaybackTest, OneShotEndsPlaybackAtItsLastFrame) {
  rig.KeyDown(36); // slot 0: 960 frames
  float last = 0.f;
  int blocks = 0;
  while (Playing() && blocks < 40) {
    rig.Block(false);
    ++blocks;
    if (Playing()) {
      const float position = rig.OwnValue(Stage::kPlayheadPosition);
      EXPECT_GT(position, last);
      EXPECT_LE(position, 1.f);
      last = position;
    }
  }
  EXPECT_EQ(blocks, 20);
  EXPECT_FALSE(Playing());
  EXPECT_EQ(rig.OwnValue(Stage::kPlayheadPosition), 0.f);
  Blocks(1);
  EXPECT_EQ(rig.Peak(0), 0.f);
}

TEST_F(ModulatorPlaybackTest, StopSamplerEndsPlaybackAndANewKeyStartsAtOnce) {
  rig.KeyDown(38);
  Blocks(3);
  rig.OwnPlain(Stage::kStopSampler, 1.f);
  Blocks(1);
  EXPECT_FALSE(Playing());
  EXPECT_EQ(rig.Peak(0), 0.f);
  rig.KeyDown(39); // the envelope's gate is still open: no fade is waited for
  EXPECT_EQ(KillerState(), 0.f);
  EXPECT_TRUE(Playing());
  Blocks(2);
  EXPECT_EQ(SamplerSelected(), 2.f);
  EXPECT_GT(rig.Peak(0), 0.3f);
}

// --- Cycle mode --------------------------------------------------------------------------------

class ModulatorCycleTest : public ModulatorPlaybackTest {
protected:
  // Playable slots: the listed ones (sample 1), the others name an empty entry.
  void Playable(std::initializer_list<uint32_t> slots) {
    for (uint32_t k = 0; k < 12; ++k)
      SetSlot(k, kNone);
    for (uint32_t k : slots)
      SetSlot(k, 1);
    Blocks(1);
    rig.Own(Stage::kSamplerPlayMode, 1.f);
    Blocks(1);
  }
  void Direction(int32_t direction) {
    rig.OwnPlain(Stage::kCycleDirection, static_cast<float>(direction));
    Blocks(1);
  }
  float Next(float from) {
    rig.OwnPlain(Stage::kCycleNextPlayingSlot, from);
    rig.stage.ComputeNextPlayingSlot(false);
    return rig.OwnPlainValue(Stage::kCycleNextPlayingSlot);
  }
  float Next() {
    rig.stage.ComputeNextPlayingSlot(false);
    return rig.OwnPlainValue(Stage::kCycleNextPlayingSlot);
  }
};

TEST_F(ModulatorCycleTest, ForwardAndBackwardWrapAroundThePlayableSlots) {
  Playable({1, 4, 9});
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 1.f) << "the mode change restarts the cycle";
  const struct {
    int32_t direction;
    float from;
    float next;
  } cases[] = {{Stage::kForward, 4, 9},  {Stage::kForward, 9, 1},  {Stage::kForward, 11, 1}, {Stage::kForward, 0, 1},
               {Stage::kBackward, 4, 1}, {Stage::kBackward, 1, 9}, {Stage::kBackward, 0, 9}, {Stage::kBackward, 10, 9}};
  for (const auto& c : cases) {
    Direction(c.direction);
    EXPECT_EQ(Next(c.from), c.next) << "direction " << c.direction << " from " << c.from;
  }
  Direction(Stage::kBackward);
  rig.Own(Stage::kCycleReset, 1.f);
  Blocks(1);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 9.f) << "a backward restart begins at the top";
}

TEST_F(ModulatorCycleTest, PingPongTurnsAtTheEnds) {
  Playable({1, 4, 9});
  Direction(Stage::kPingPong);
  EXPECT_EQ(Next(4), 9.f);
  EXPECT_EQ(Next(), 4.f) << "going up from 9 turns down";
  EXPECT_EQ(Next(), 1.f);
  EXPECT_EQ(Next(), 4.f) << "turns up at the bottom";
  EXPECT_EQ(Next(), 9.f);
}

TEST_F(ModulatorCycleTest, RandomPicksOnlyPlayableSlots) {
  Playable({6});
  Direction(Stage::kRandom);
  rig.stage.SeedRandom(12345);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(Next(0), 6.f);

  Playable({1, 4, 9});
  Direction(Stage::kRandom);
  std::set<float> seen;
  for (int i = 0; i < 200; ++i)
    seen.insert(Next());
  EXPECT_EQ(seen, (std::set<float>{1.f, 4.f, 9.f}));
}

TEST_F(ModulatorCycleTest, KeysWithinTheChordWindowAdvanceTheCycleOnce) {
  Playable({1, 4, 9});
  EXPECT_EQ(rig.stage.GetChordWindow(), 1440u);
  rig.KeyDown(60);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 1.f);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 4.f);
  EXPECT_TRUE(Playing());
  Blocks(10); // 10 ms
  rig.KeyDown(64);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 1.f);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 4.f);
  EXPECT_EQ(KillerState(), 0.f);
  rig.KeyUp(64);
  rig.KeyUp(60);
  Blocks(40);
  rig.KeyDown(62);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 4.f);
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 9.f);
}

TEST_F(ModulatorCycleTest, LockedSampleKeepsItsSlot) {
  Playable({1, 4, 9});
  SetSlot(7, 2);
  rig.OwnPlain(Stage::kCycleLockedSample, 2.f);
  Blocks(1);
  for (uint8_t note : {60, 62, 64}) {
    rig.KeyDown(note);
    EXPECT_EQ(rig.OwnPlainValue(Stage::kCurrentSlot), 7.f);
    rig.KeyUp(note);
    Blocks(40);
  }
  EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), 1.f) << "the cycle does not move while locked";
}

TEST_F(ModulatorCycleTest, EditorTriggerSetsTheNextCycleSlotOrStartsTheCurrentSlot) {
  Playable({1, 4, 9});
  struct Case {
    float fromGui;
    float next;
  };
  for (const Case c : {Case{2, 2}, Case{5, 2} /* nothing loaded in entry 5 */, Case{0, 0}}) {
    rig.OwnPlain(Stage::kCycleNextSlotFromGUI, c.fromGui);
    rig.Own(Stage::kSlotGUITrigger, 1.f);
    Blocks(1);
    EXPECT_EQ(rig.OwnPlainValue(Stage::kCycleNextPlayingSlot), c.next) << c.fromGui;
    EXPECT_EQ(rig.OwnValue(Stage::kSlotGUITrigger), 0.f);
  }

  rig.Own(Stage::kSamplerPlayMode, 0.f);
  SetSlot(3, 2);
  rig.OwnPlain(Stage::kCurrentSlot, 3.f);
  rig.OwnPlain(Stage::kSelectedSlot, 3.f);
  rig.Own(Stage::kSlotGUITrigger, 1.f);
  Blocks(1);
  EXPECT_EQ(SamplerSelected(), 2.f) << "the current slot's sample was started";
  EXPECT_EQ(rig.OwnValue(Stage::kSelectedSlotIsCurrentSlot), 1.f);
  rig.OwnPlain(Stage::kSelectedSlot, 4.f);
  Blocks(1);
  EXPECT_EQ(rig.OwnValue(Stage::kSelectedSlotIsCurrentSlot), 0.f);
}

// --- Sample service ----------------------------------------------------------------------------

TEST_F(ModulatorPlaybackTest, ReplacingThePlayingSampleStopsPlayback) {
  // A tone that outlasts the longest wait for the replacement (a block per millisecond at most),
  // so that it is still playing however late the worker loads.
  ASSERT_TRUE(rig.Load(1, WriteSine(mTemp / "long.wav", 480.0, 0.5, 20 * 48000)));
  rig.KeyDown(38); // sample 1
  Blocks(3);
  const dsp::SampleData* old = rig.stage.GetSampler().GetSlotSample(1);
  rig.stage.GetSampleManager().SetSamplePath(1, WriteSine(mTemp / "new.wav", 300.0, 0.5, 4800));
  bool replaced = WaitFor([&] {
    EXPECT_TRUE(Playing());
    rig.Block(false);
    return rig.stage.GetSampler().GetSlotSample(1) != old;
  });
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(Playing()) << "stopped in the block that installed the new sample";
  EXPECT_EQ(rig.Peak(0), 0.f);
  EXPECT_EQ(rig.OwnValue(Stage::kLoaded + 1), 1.f);
}

TEST_F(ModulatorPlaybackTest, LoadsReachTheSamplerInTheBlockThatCompletesThem) {
  auto& manager = rig.stage.GetSampleManager();
  const std::string path = WriteSine(mTemp / "four.wav", 300.0, 0.5, 4800);
  manager.SetSamplePath(4, path);
  const bool loaded = WaitFor([&] {
    rig.Block(false);
    EXPECT_EQ(rig.stage.GetSampler().GetSlotSample(4), manager.GetSample(4));
    EXPECT_EQ(rig.OwnValue(Stage::kLoaded + 4), manager.GetSample(4) != nullptr ? 1.f : 0.f);
    return manager.GetSample(4) != nullptr;
  });
  ASSERT_TRUE(loaded);

  manager.SetSamplePath(4, "");
  ASSERT_TRUE(WaitFor([&] {
    rig.Block(false);
    return rig.OwnValue(Stage::kLoaded + 4) == 0.f;
  }));
  EXPECT_EQ(rig.stage.GetSampler().GetSlotSample(4), nullptr);
  EXPECT_EQ(rig.OwnValue(Stage::kLoaded + 1), 1.f);
}

// --- Real-time rule ----------------------------------------------------------------------------

TEST_F(ModulatorPlaybackTest, BlocksAllocateNothing) {
  auto& manager = rig.stage.GetSampleManager();
  const std::string replacements[2] = {WriteSine(mTemp / "replacement.wav", 300.0, 0.5, 4800), mTemp / "high.wav"};
  rig.stage.SetParameter(264, 1.f); // EQ scale
  for (auto& channel : rig.inputs)
    for (uint32_t i = 0; i < ModulatorRig::kBlock; ++i)
      channel[i] = 0.3f * std::sin(0.2f * static_cast<float>(i));

  ::Norvane::Test::AllocationScope scope;
  for (int round = 0; round < 2; ++round) {
    // Side-chain with both fades.
    rig.Own(Stage::kExternalInput, 1.f);
    rig.Own(Stage::kParamEQOn, 1.f);
    rig.Own(Stage::kCompressorOn, 1.f);
    for (int b = 0; b < 60; ++b)
      rig.Block();
    rig.Own(Stage::kParamEQOn, 0.f);
    rig.Own(Stage::kCompressorAmount, 0.75f);
    for (int b = 0; b < 60; ++b)
      rig.Block();
    // Samples: keys, restarts, slot changes, cycle mode, a reload of the playing sample.
    rig.Own(Stage::kExternalInput, 0.f);
    rig.KeyDown(38);
    for (int b = 0; b < 5; ++b)
      rig.Block();
    rig.KeyDown(39);
    SetSlot(3, 1);
    for (int b = 0; b < 10; ++b)
      rig.Block();
    rig.KeyUp(39);
    rig.KeyUp(38);
    rig.Own(Stage::kSamplerPlayMode, 1.f);
    rig.Own(Stage::kCycleDirection, 1.f);
    rig.Block();
    rig.KeyDown(60);
    manager.SetSamplePath(2, replacements[round]);
    const bool done = WaitFor([&] {
      rig.Block();
      return !manager.IsBusy();
    });
    EXPECT_TRUE(done);
    rig.KeyUp(60);
    rig.Own(Stage::kSamplerPlayMode, 0.f);
    for (int b = 0; b < 10; ++b)
      rig.Block();
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::Test
