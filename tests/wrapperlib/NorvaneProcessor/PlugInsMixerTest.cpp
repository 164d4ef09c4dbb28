#include "tests/wrapperlib/NorvaneProcessor/PlugInsMixerTestSupport.h"

#include "jucenorvanelib/src/performance/PerformanceManagerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

using Steinberg::Vst::ProcessContext;
using T = TransitionRecord;

class PlugInsMixerTest : public ::testing::Test {
protected:
  ::Norvane::Test::LogCapture& Log() { return mLog.Capture(); }
  size_t Mark() { return Log().Lines().size(); }
  int CountSince(size_t mark, const std::string& text) {
    const auto lines = Log().Lines();
    return static_cast<int>(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                                          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }
  ::Norvane::Test::ScopedConsoleLog mLog{kMixerLogConf};
};

TEST_F(PlugInsMixerTest, ProcessesUpTo4096FramesAndRefusesLongerBlocks) {
  MixerFixture f(1);
  auto& engine = f.Record(f.Current(0));
  EXPECT_TRUE(f.Run(4096));
  const int32_t blocks = engine.mNbProcess;
  EXPECT_GT(blocks, 0);
  EXPECT_FLOAT_EQ(f.mHost.Out(0, 4095), MixerFixture::kCurrent[0]);

  EXPECT_FALSE(f.Run(4097));
  EXPECT_EQ(engine.mNbProcess, blocks);
  EXPECT_TRUE(Log().Contains("PlugInsMixer : the requested buffer period is too high : 4097"));
}

// One slot: no worker ever; runner 3 plays into the host output while slot 0 waits and is added
// to it in transition, faded to nothing by a gain of 0.
TEST_F(PlugInsMixerTest, OneSlotRunsOutgoingEngineStraightToTheHost) {
  MixerFixture f(1);
  f.mMixer->SetActive(true);
  EXPECT_FALSE(f.mMixer->HasWorkerThread());
  f.mTransition.mKind = T::kSwitchAtFirstNote;

  f.mTransition.mSlotState[0] = T::kWaiting;
  EXPECT_TRUE(f.RunBlocks(3));
  EXPECT_FALSE(f.mMixer->IsRunnerActive(0));
  EXPECT_FLOAT_EQ(f.mHost.Out(0, 127), MixerFixture::kOutgoing[0]);
  EXPECT_FLOAT_EQ(f.mHost.Out(1, 127), MixerFixture::kOutgoing[0]);

  f.mTransition.mSlotState[0] = T::kInTransition;
  EXPECT_TRUE(f.RunBlocks(3));
  EXPECT_FLOAT_EQ(f.mHost.Out(0, 127), MixerFixture::kCurrent[0] + MixerFixture::kOutgoing[0]);
  EXPECT_FLOAT_EQ(f.mHost.Out(1, 127), MixerFixture::kCurrent[0] + MixerFixture::kOutgoing[0]);

  f.mTransition.mFadeKind[0] = 1;
  f.mTransition.mFadeGain[0] = 0.0f;
  EXPECT_TRUE(f.Run());
  EXPECT_FLOAT_EQ(f.mHost.Out(0, 127), MixerFixture::kCurrent[0]);

  // Neither engine of slot 0 can run: nothing is rendered.
  f.mTransition = TransitionRecord{};
  ASSERT_TRUE(f.mPlugIns->TryHoldSlot(0));
  EXPECT_FALSE(f.Run());
  f.mPlugIns->ReleaseHeldSlot(0);
  f.mMixer->SetActive(false);
  EXPECT_FALSE(f.mMixer->HasWorkerThread());
}

// Slot 0's engines report their four inputs while the part engines write their constants.
TEST_F(PlugInsMixerTest, RoutesPartSlotsIntoSlotZeroByTransitionState) {
  MixerFixture f(3);
  constexpr float c1 = MixerFixture::kCurrent[1], o1 = MixerFixture::kOutgoing[1];
  constexpr float c2 = MixerFixture::kCurrent[2], o2 = MixerFixture::kOutgoing[2];
  struct Row {
    const char* mName;
    int32_t mKind;
    std::array<int32_t, 3> mStates;
    std::array<float, 2> mRunner0; // what inputs 0-1 and 2-3 carry; NAN: the runner does not run
    std::array<float, 2> mRunner3;
  };
  const Row rows[] = {
      {"default", T::kNone, {0, 0, 0}, {c1, c2}, {NAN, NAN}},
      {"no slot in transition", T::kSwitchAtFirstNote, {1, 1, 0}, {NAN, NAN}, {o1, c2}},
      {"slots 0 and 1", T::kSwitchAtFirstNote, {2, 2, 0}, {c1, 0.0f}, {o1, 0.0f}},
      {"slots 0 and 2", T::kSwitchAtFirstNote, {2, 0, 2}, {0.0f, c2}, {0.0f, o2}},
      {"slot 0, slot 1 waiting", T::kSwitchAtFirstNote, {2, 1, 0}, {0.0f, c2}, {o1, 0.0f}},
      {"slot 0 only", T::kSwitchAtFirstNote, {2, 0, 0}, {c1, 0.0f}, {0.0f, c2}},
      {"slot 1, slot 0 running", T::kSwitchAtFirstNote, {0, 2, 0}, {c1 + o1, 0.0f}, {NAN, NAN}},
      {"slot 1, slot 0 waiting", T::kSwitchAtFirstNote, {1, 2, 0}, {NAN, NAN}, {c1 + o1, 0.0f}},
      {"slot 2, slot 0 running", T::kSwitchAtFirstNote, {0, 0, 2}, {0.0f, c2 + o2}, {NAN, NAN}},
      {"slot 2, slot 0 waiting", T::kSwitchAtFirstNote, {1, 0, 2}, {NAN, NAN}, {0.0f, c2 + o2}},
  };
  auto check = [](const char* name, const char* runner, const ::Norvane::Test::PerInstanceRecord& record,
                  int32_t before, const std::array<float, 2>& expected) {
    SCOPED_TRACE(std::string(name) + ", " + runner);
    if (std::isnan(expected[0])) {
      EXPECT_EQ(record.mNbProcess, before);
      return;
    }
    EXPECT_GT(record.mNbProcess, before);
    EXPECT_EQ(record.mNbInputs, 4);
    EXPECT_FLOAT_EQ(record.mInputs[0], expected[0]);
    EXPECT_FLOAT_EQ(record.mInputs[1], expected[0]);
    EXPECT_FLOAT_EQ(record.mInputs[2], expected[1]);
    EXPECT_FLOAT_EQ(record.mInputs[3], expected[1]);
  };
  auto& current = f.Record(f.Current(0));
  auto& outgoing = f.Record(f.Outgoing(0));
  for (const Row& row : rows) {
    f.mTransition = TransitionRecord{};
    f.mTransition.mKind = row.mKind;
    f.mTransition.mSlotState = row.mStates;
    const int32_t currentBefore = current.mNbProcess;
    const int32_t outgoingBefore = outgoing.mNbProcess;
    f.mTransition.mSlotState = row.mStates;
    for (int i = 0; i < 3; ++i) {
      f.mTransition.mSlotState = row.mStates; // a promotion must not move the row
      f.Run();
    }
    check(row.mName, "runner 0", current, currentBefore, row.mRunner0);
    check(row.mName, "runner 3", outgoing, outgoingBefore, row.mRunner3);
  }
}

TEST_F(PlugInsMixerTest, SwitchAtFirstNoteArmsTheOutgoingEngineAndStartsTheFade) {
  MixerFixture f(1);
  f.mTransition.mKind = T::kSwitchAtFirstNote;
  f.mTransition.mSlotState[0] = T::kInTransition;
  f.mTransition.mFadeKind[0] = 1;
  f.mTransition.mFadeGain[0] = 0.5f;
  f.Run();
  EXPECT_EQ(f.mMixer->GetSlotMidiState(3), 2);
  EXPECT_EQ(f.mMixer->GetSlotMidiState(0), 0);

  f.mTransition.mFadeKind[0] = 0;
  f.Run();
  EXPECT_EQ(f.mMixer->GetSlotMidiState(3), 1);

  // While slot 0 waits, its outgoing engine takes the host's MIDI: the first note starts the fade.
  f.mTransition = TransitionRecord{};
  f.mTransition.mKind = T::kSwitchAtFirstNote;
  f.mTransition.mSlotState[0] = T::kWaiting;
  f.Run();
  EXPECT_EQ(f.mTransition.mFadeKind[0], 0);
  f.mHost.mEvents.NoteOn(5, 0, 60, 0.8f);
  f.mTransition.mFadeRequest = 1;
  f.Run();
  f.mHost.mEvents.Clear();
  EXPECT_EQ(f.mMixer->GetSlotMidiState(3), 1);
  EXPECT_EQ(f.mTransition.mFadeKind[0], 1);
  EXPECT_FLOAT_EQ(f.mTransition.mFadeGain[0], 1.0f);
  EXPECT_EQ(f.mTransition.mFadeRequest, 0);
}

TEST_F(PlugInsMixerTest, PlayBothSendsHeldNoteOffsAndFadesWhenTheyEnd) {
  MixerFixture f(1);
  auto& outgoing = f.Record(f.Outgoing(0));
  f.mTransition.mKind = T::kPlayBoth;
  f.mTransition.mSlotState[0] = T::kInTransition;
  f.mTransition.SetNoteHeld(60, true);
  f.mTransition.SetNoteHeld(62, true);
  f.mTransition.mHeldNoteCount = 2;

  f.mHost.mEvents.NoteOff(3, 0, 60);
  f.mHost.mEvents.NoteOn(4, 0, 64, 0.5f); // for the new engine only
  f.Run();
  f.mHost.mEvents.Clear();
  EXPECT_EQ(f.mMixer->GetSlotMidiState(3), 3);
  EXPECT_EQ(outgoing.mNbMidi, 1);
  EXPECT_EQ(outgoing.mLastMidi.mData1, 60);
  EXPECT_EQ(f.mTransition.mHeldNoteCount, 1);
  EXPECT_FALSE(f.mTransition.IsNoteHeld(60));
  EXPECT_EQ(f.mTransition.mFadeKind[0], 0);

  f.mHost.mEvents.NoteOff(3, 0, 62);
  f.Run();
  f.mHost.mEvents.Clear();
  EXPECT_EQ(outgoing.mNbMidi, 2);
  EXPECT_EQ(f.mTransition.mHeldNoteCount, 0);
  EXPECT_EQ(f.mTransition.mFadeKind[0], 2);
  EXPECT_FLOAT_EQ(f.mTransition.mFadeGain[0], 1.0f);
}

TEST_F(PlugInsMixerTest, TransitionBookkeeping) {
  MixerFixture f(3);
  // An outgoing part engine that cannot be claimed while every slot is ready counts as faded out.
  f.mTransition.mKind = T::kSwitchAtFirstNote;
  f.mTransition.mSlotState[1] = T::kInTransition;
  ASSERT_TRUE(f.mPlugIns->SetPreviousSlotBusy(true, 1));
  f.Run();
  EXPECT_EQ(f.mTransition.mFadeKind[1], 1);
  EXPECT_FLOAT_EQ(f.mTransition.mFadeGain[1], 0.0f);
  f.mPlugIns->SetPreviousSlotBusy(false, 1);

  // The promote flag moves waiting slots into transition and is cleared.
  f.mTransition = TransitionRecord{};
  f.mTransition.mKind = T::kPlayBoth;
  f.mTransition.mSlotState = {0, 1, 1};
  f.mTransition.mPromote = true;
  f.Run();
  EXPECT_EQ(f.mTransition.mSlotState, (std::array<int32_t, 3>{0, 2, 2}));
  EXPECT_FALSE(f.mTransition.mPromote);

  // Starting fade kind 1 where kind 2 runs switches it to 1 (slot 0's outgoing engine is held).
  f.mTransition = TransitionRecord{};
  f.mTransition.mKind = T::kPlayBoth;
  f.mTransition.mSlotState[0] = T::kInTransition;
  f.mTransition.mFadeKind[0] = 2;
  f.mTransition.mFadeGain[0] = 0.7f;
  ASSERT_TRUE(f.mPlugIns->SetPreviousSlotBusy(true, 0));
  f.Run();
  EXPECT_EQ(f.mTransition.mFadeKind[0], 1);
  EXPECT_FLOAT_EQ(f.mTransition.mFadeGain[0], 0.7f);
  f.mPlugIns->SetPreviousSlotBusy(false, 0);

  // With wait-for-loads, a waiting slot whose engine still loads is not ready.
  for (const bool waitForLoads : {false, true}) {
    f.mTransition = TransitionRecord{};
    f.mTransition.mKind = T::kSwitchAtFirstNote;
    f.mTransition.mSlotState[1] = T::kWaiting;
    f.mTransition.mWaitForLoads = waitForLoads;
    f.mProbe->mHasActivity = true;
    f.Run();
    EXPECT_EQ(f.mTransition.mSlotActivity[1], 1);
    EXPECT_EQ(f.mTransition.mSlotReady[1], waitForLoads ? 0 : 1) << waitForLoads;
    f.mProbe->mHasActivity = false;
  }
}

// A slot the controller holds, or wants, is skipped without a message; a waiting slot then
// reports neither ready nor active.
TEST_F(PlugInsMixerTest, HeldSlotsAreSkippedSilently) {
  MixerFixture f(3);
  auto& part = f.Record(f.Current(1));
  f.Run();
  const int32_t before = part.mNbProcess;
  ASSERT_TRUE(f.mPlugIns->TryHoldSlot(1));
  f.mTransition.mKind = T::kSwitchAtFirstNote;
  f.mTransition.mSlotState[1] = T::kWaiting;
  f.mProbe->mHasActivity = true;
  const size_t mark = Mark();
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(f.mTransition.mSlotReady[1], 0);
  EXPECT_EQ(f.mTransition.mSlotActivity[1], 0);
  f.mTransition.mSlotState[1] = T::kNormal;
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(part.mNbProcess, before);
  EXPECT_EQ(f.mPlugIns->GetSlotBusy(1), PlugInsManager::kSlotHeld);
  EXPECT_EQ(CountSince(mark, "PlugInsMixer"), 0);
  EXPECT_EQ(CountSince(mark, "invalid processor slot id"), 0);
  f.mPlugIns->ReleaseHeldSlot(1);
  f.Run();
  EXPECT_GT(part.mNbProcess, before);
}

// The four-lane ramp written out one sample at a time: lane k of the group holds g - k s, every
// group (partial ones included) lowers all lanes by 4 s, and gains are clamped to [0, 1].
std::vector<float> RampModel(const float* samples, int32_t count, int32_t misalignment, float g, float s) {
  std::vector<float> out(samples, samples + count);
  float lanes[4];
  for (int k = 0; k < 4; ++k)
    lanes[k] = std::clamp(g - float(k) * s, 0.0f, 1.0f);
  auto advance = [&] {
    for (float& lane : lanes)
      lane = std::clamp(lane - 4.0f * s, 0.0f, 1.0f);
  };
  int32_t i = 0;
  const int32_t head = misalignment == 0 ? 0 : std::min(count, 4 - misalignment);
  if (head > 0) {
    for (; i < head; ++i)
      out[size_t(i)] *= lanes[i];
    advance();
  }
  while (i < count) {
    for (int k = 0; k < 4 && i < count; ++k, ++i)
      out[size_t(i)] *= lanes[k];
    advance();
  }
  return out;
}

TEST_F(PlugInsMixerTest, FadeRampMatchesFourLaneModel) {
  alignas(16) float buffer[32];
  for (const float gain : {1.0f, 0.3f, 1.4f}) {
    for (int32_t alignment = 0; alignment < 4; ++alignment) {
      for (int32_t length = 0; length <= 9; ++length) {
        for (int i = 0; i < 32; ++i)
          buffer[i] = 0.5f + 0.01f * float(i);
        float* samples = buffer + alignment;
        const auto expected = RampModel(samples, length, alignment, gain, 0.05f);
        const float guard = samples[length];
        PlugInsMixer::ApplyFadeRamp(samples, length, gain, 0.05f);
        for (int32_t i = 0; i < length; ++i)
          EXPECT_FLOAT_EQ(samples[i], expected[size_t(i)])
              << "gain " << gain << " alignment " << alignment << " length " << length << " sample " << i;
        EXPECT_EQ(samples[length], guard);
      }
    }
  }
}

TEST_F(PlugInsMixerTest, SampleRateSetsProbeNameAndReadBackPeriod) {
  MixerFixture f(1);
  const size_t mark = Mark();
  f.mMixer->SetSampleRate(44100.0f, std::nullopt);
  EXPECT_EQ(CountSince(mark, "PlugInsMixer : set sample rate to 44100.000000"), 1);
  EXPECT_EQ(f.mMixer->GetStatistics().GetProbe(PlugInsMixer::kProbeProcess).mName, "process@44100");
  EXPECT_EQ(f.mMixer->GetReadBackPeriod(), 1323);
  EXPECT_EQ(f.mPlugIns->GetSampleRate(), 44100.0f);

  // Below 100/3 Hz the period would be 0 and the tick would never end; 0 is refused.
  f.mMixer->SetSampleRate(10.0f, std::nullopt);
  EXPECT_EQ(f.mMixer->GetReadBackPeriod(), 1);
  EXPECT_TRUE(f.Run(64));
  f.mMixer->SetSampleRate(0.0f, std::nullopt);
  EXPECT_TRUE(Log().Contains("PlugInsMixer : refused sample rate 0.000000"));
  EXPECT_EQ(f.mMixer->GetSampleRate(), 10.0f);
}

// With a clock that moves 50 us per reading, the reported load follows the smoothing of the
// measured process times, every half second of audio.
TEST_F(PlugInsMixerTest, PublishesSmoothedLoadEveryHalfSecond) {
  MixerFixture f(1);
  int64_t now = 1;
  f.mMixer->SetClock([&now] { return now += 50000; });
  f.mMixer->SetLoadParameterId(4242);
  auto& queue = f.mDataManager->GetQueues(0).mParamOutputQueue;
  ProcessDataManager::ParamPacket packet;
  while (queue.Pop(packet)) {
  }

  double smoothed = 0.0;
  std::vector<float> published;
  for (int block = 0; block < 100; ++block) {
    ASSERT_TRUE(f.Run(441));
    const double runTime = double(f.mMixer->GetLastProbeValue(PlugInsMixer::kProbeProcess));
    smoothed = 0.1 * (runTime * 1e-9 * 44100.0 / 441.0) + 0.9 * smoothed;
    if (block == 49 || block == 99) {
      std::vector<ProcessDataManager::ParamPacket> packets;
      while (queue.Pop(packet))
        packets.push_back(packet);
      ASSERT_EQ(packets.size(), 1u) << block;
      EXPECT_EQ(packets[0].mId, 4242u);
      EXPECT_NEAR(packets[0].mValue, smoothed, 1e-4 * smoothed);
    } else {
      ASSERT_FALSE(queue.Pop(packet)) << block;
    }
  }
  EXPECT_GT(smoothed, 0.01);

  // An empty block (a parameter flush) leaves the load alone.
  const float before = f.mMixer->GetSmoothedLoad();
  EXPECT_TRUE(f.Run(0));
  EXPECT_EQ(f.mMixer->GetSmoothedLoad(), before);
  EXPECT_TRUE(std::isfinite(f.mMixer->GetSmoothedLoad()));
}

TEST_F(PlugInsMixerTest, ReadBackTickSkipsOfflineBlocksUnlessHostKindFour) {
  for (const int32_t hostKind : {0, 4}) {
    MixerFixture f(1);
    ASSERT_TRUE(f.mPlugIns->TryHoldSlot(0)); // nothing reads the values back, so the flag stays
    f.mTransition.mHostKind = hostKind;
    f.mHost.mData.processMode = Steinberg::Vst::kOffline;
    for (int i = 0; i < 3; ++i)
      f.Run(512);
    EXPECT_EQ(f.mMixer->GetReadBackFlag(0), hostKind == 4) << hostKind;
    f.mHost.mData.processMode = Steinberg::Vst::kRealtime;
    for (int i = 0; i < 3; ++i)
      f.Run(512);
    EXPECT_TRUE(f.mMixer->GetReadBackFlag(0));
    f.mPlugIns->ReleaseHeldSlot(0);
    f.Run(64);
    EXPECT_FALSE(f.mMixer->GetReadBackFlag(0)) << "read back by the running engine";
  }
}

TEST_F(PlugInsMixerTest, FullStatisticsQueueIsReportedOncePerProcess) {
  MixerFixture f(1);
  using JuceNorvaneLib::Performance::PerformanceManagerImpl;
  // A registered manager keeps the statistics thread's loop running; the sink is left undrained.
  auto running = std::make_unique<PerformanceManagerImpl>();
  PerformanceManagerImpl::Environment environment;
  environment.drainedByWorker = false;
  auto sink = std::make_unique<PerformanceManagerImpl>(environment);
  sink->SetStatisticsEnabled(true);
  for (int i = 0; i < 500 && !sink->IsAudioTimingActive(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(sink->IsAudioTimingActive());
  f.mMixer->SetStatisticsSink(sink.get());
  f.Run(256);
  sink->DrainQueues();
  JuceNorvaneLib::Performance::AudioTiming pushed[1];
  ASSERT_EQ(sink->CopyLatestAudioTimings(pushed), 1u);
  EXPECT_EQ(pushed[0].numSamples, 256);
  EXPECT_EQ(pushed[0].numInputs, 1);
  EXPECT_EQ(pushed[0].sampleRate, 44100.0f);
  EXPECT_GT(pushed[0].slotTime[0], 0.0f);
  EXPECT_EQ(pushed[0].slotTime[3], 0.0f) << "runner 3 did not run";
  JuceNorvaneLib::Performance::AudioTiming filler;
  while (sink->PushAudioTiming(filler)) {
  }
  const size_t mark = Mark();
  f.RunBlocks(3);
  MixerFixture other(1);
  other.mMixer->SetStatisticsSink(sink.get());
  other.Run();
  EXPECT_EQ(CountSince(mark, "PlugInsMixer: Statistics queue is full."), 1);
  f.mMixer->SetStatisticsSink(nullptr);
}

TEST_F(PlugInsMixerTest, MidiCcHelpersResetOnceEachTimePlaybackStarts) {
  MixerFixture f(1);
  auto& helpers = f.mController.mMidiCcHelpers;
  auto scribble = [&] { helpers.mTables[1][2079] = {0.5f, 0.25f, 7}; };
  auto isReset = [&] {
    const auto& entry = helpers.mTables[1][2079];
    return entry.mFirst == -1.0f && entry.mSecond == -1.0f && entry.mCount == 0;
  };
  scribble();
  f.Run();
  EXPECT_FALSE(isReset()) << "stopped";
  f.mHost.mContext.state |= ProcessContext::kPlaying;
  f.Run();
  EXPECT_TRUE(isReset());
  EXPECT_TRUE(helpers.mResetDone);
  scribble();
  f.Run();
  EXPECT_FALSE(isReset()) << "still playing";
  f.mHost.mContext.state &= ~ProcessContext::kPlaying;
  f.Run();
  EXPECT_FALSE(helpers.mResetDone);
  f.mHost.mData.processMode = Steinberg::Vst::kOffline;
  f.Run();
  EXPECT_TRUE(isReset()) << "offline rendering starts";
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
