#include "tests/lumibridge/ShellTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MutexLockCounter.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstring>
#include <atomic>
#include <thread>

namespace Norvane::Test {
namespace {

using namespace Steinberg;
using FakeHostVst3Test = ShellTest;

std::vector<FixturePoint> PointsOf(const FixtureProbe& probe) {
  return {probe.points, probe.points + probe.pointCount};
}

TEST_F(FakeHostVst3Test, SingleObjectIsInitialisedOnceAndConnectedToItself) {
  FixtureProbe* probe = Start("Single");
  ASSERT_NE(mParameters->Loader(), nullptr);
  EXPECT_EQ(probe->initializeCalls, 1);
  EXPECT_EQ(probe->connectCalls, 2);
  EXPECT_EQ(probe->connectedToSelf, 2);
  EXPECT_EQ(probe->setComponentStateCalls, 1);
  EXPECT_EQ(std::u16string(probe->hostName), u"Norvane AAX Wrapper");
  EXPECT_EQ(std::u16string(probe->hostName).size(), 19u);
  EXPECT_NE(probe->handler, nullptr);

  mParameters.reset();
  EXPECT_EQ(probe->terminate, 1);
  EXPECT_EQ(probe->disconnectCalls, 2);
  EXPECT_EQ(probe->liveObjects, 0);
  EXPECT_EQ(probe->handler, nullptr);
}

TEST_F(FakeHostVst3Test, SeparateControllerIsInitialisedConnectedAndGivenTheComponentState) {
  FixtureProbe* probe = Start("Separate");
  ASSERT_NE(mParameters->Loader(), nullptr);
  EXPECT_NE(mParameters->Loader()->Controller(), nullptr);
  EXPECT_EQ(probe->initializeCalls, 2);
  EXPECT_EQ(probe->connectCalls, 2);
  EXPECT_EQ(probe->connectedToSelf, 0);
  EXPECT_EQ(probe->setComponentStateCalls, 1);
  EXPECT_EQ(mParameters->GetFakeHost()->GetParameterCount(), 8);

  mParameters.reset();
  EXPECT_EQ(probe->terminate, 2);
  EXPECT_EQ(probe->liveObjects, 0);
}

TEST_F(FakeHostVst3Test, SetupRunsBetweenDeactivationAndActivation) {
  FixtureProbe* probe = Start("Single");
  probe->sequence[0] = 0;
  mParameters->GetFakeHost()->Setup();
  EXPECT_STREQ(probe->sequence, "a0 s a1");
  EXPECT_EQ(probe->setup.processMode, Vst::kRealtime);
  EXPECT_EQ(probe->setup.symbolicSampleSize, Vst::kSample32);
  EXPECT_EQ(probe->setup.maxSamplesPerBlock, 256);
  EXPECT_EQ(probe->setup.sampleRate, 48000.0);

  probe->sequence[0] = 0;
  mParameters->GetFakeHost()->SetOfflineMode(true);
  EXPECT_STREQ(probe->sequence, "p0 a0 s a1 p1");
  EXPECT_EQ(probe->setup.processMode, Vst::kOffline);
}

TEST_F(FakeHostVst3Test, SetupWithoutAaxControllerFallsBackTo44100) {
  ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\nwarning debug\n");
  FixtureProbe* probe = Start("Single", false);
  mParameters->GetFakeHost()->Setup();
  EXPECT_EQ(probe->setup.sampleRate, 44100.0);
  EXPECT_TRUE(log.Capture().Contains(" Setup hard-coded to 44100"));
}

TEST_F(FakeHostVst3Test, RestartComponentRunsEachFlagsAction) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::CVST3Loader* loader = mParameters->Loader();
  probe->latency = 17;
  probe->failInfoIndex = 3;

  EXPECT_EQ(loader->restartComponent(Vst::kReloadComponent), kResultFalse);
  EXPECT_TRUE(mParameters->edits.empty());
  EXPECT_EQ(mController.latency, 0);

  EXPECT_EQ(loader->restartComponent(Vst::kParamValuesChanged | Vst::kLatencyChanged), kResultOk);
  EXPECT_EQ(mController.latency, 17);
  // Every index but the one whose information failed, with its current value.
  ASSERT_EQ(mParameters->edits.size(), 7u);
  EXPECT_EQ(mParameters->edits[0], "set 0 0.500000");
  EXPECT_EQ(mParameters->edits[2], "set 2 0.750000");
  EXPECT_EQ(mParameters->edits[3], "set 4 0.000000");

  const int32 queries = probe->midiAssignmentQueries;
  EXPECT_EQ(loader->restartComponent(Vst::kMidiCCAssignmentChanged), kResultOk);
  EXPECT_EQ(probe->midiAssignmentQueries - queries, 16 * 130);
  const auto* tables = loader->GetMidiTables();
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ((*tables)[0][7], 1);
  EXPECT_EQ((*tables)[2][129], 3);
  EXPECT_EQ((*tables)[0][8], -1);
  EXPECT_EQ((*tables)[15][129], -1);

  EXPECT_EQ(loader->restartComponent(Vst::kIoChanged), kResultOk);
  EXPECT_EQ(loader->ProcessDataForTest().numInputs, 2);
  EXPECT_EQ(loader->ProcessDataForTest().numOutputs, 1);
  AaxBlock block(64);
  mParameters->GetFakeHost()->Process(&block.context);
  EXPECT_TRUE(probe->hadEvents);
}

TEST_F(FakeHostVst3Test, QueuedChangesReachTheNextBlockUnlessAStateIntervenes) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  AaxBlock block(64);

  host->AddParameterChange(3, 0.7);
  host->Process(&block.context);
  ASSERT_EQ(probe->pointCount, 1);
  EXPECT_EQ(probe->points[0].block, 0);
  EXPECT_EQ(probe->points[0].id, 3u);
  EXPECT_EQ(probe->points[0].offset, 0);
  EXPECT_EQ(probe->points[0].value, 0.7);

  // Changes queued before and after the state are both dropped by the next block.
  host->AddParameterChange(1, 0.1);
  int32_t size = 0;
  host->GetState(size, nullptr);
  std::vector<uint8_t> state(static_cast<std::size_t>(size));
  host->GetState(size, state.data());
  host->SetState(size, state.data());
  host->AddParameterChange(2, 0.2);
  host->Process(&block.context);
  EXPECT_EQ(probe->pointCount, 1);
  host->AddParameterChange(2, 0.3);
  host->Process(&block.context);
  ASSERT_EQ(probe->pointCount, 2);
  EXPECT_EQ(probe->points[1].id, 2u);
  EXPECT_EQ(probe->points[1].value, 0.3);
}

TEST_F(FakeHostVst3Test, OutputChangesReachTheControllerAtTheTimerTick) {
  FixtureProbe* probe = Start("Single");
  AaxBlock block(32);
  probe->emitOutputId = 2;
  probe->emitOutputValue = 0.9;
  mParameters->GetFakeHost()->Process(&block.context);
  EXPECT_EQ(probe->controllerSetCount, 0);

  // Only the thread that made the loader runs its timer, and only once the period has passed.
  const auto later = Lumibridge::HostTimer::Clock::now() + std::chrono::milliseconds(60);
  std::thread([later] { Lumibridge::HostTimer::PumpTimers(later); }).join();
  Lumibridge::HostTimer::PumpTimers(Lumibridge::HostTimer::Clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(probe->controllerSetCount, 0);
  Lumibridge::HostTimer::PumpTimers(later);
  ASSERT_EQ(probe->controllerSetCount, 1);
  EXPECT_EQ(probe->controllerSets[0].id, 2u);
  EXPECT_EQ(probe->controllerSets[0].value, 0.9);
}

TEST_F(FakeHostVst3Test, PluginEditsGoToTheOwnerAndTheNextBlock) {
  FixtureProbe* probe = Start("Single");
  ASSERT_NE(probe->handler, nullptr);
  EXPECT_TRUE(mParameters->mPluginEditIdle);
  probe->handler->beginEdit(1);
  EXPECT_FALSE(mParameters->mPluginEditIdle);
  probe->handler->performEdit(1, 0.25);
  probe->handler->endEdit(1);
  EXPECT_TRUE(mParameters->mPluginEditIdle);
  EXPECT_EQ(mParameters->edits, (std::vector<std::string>{"touch 1", "set 1 0.250000", "release 1"}));

  AaxBlock block(16);
  mParameters->GetFakeHost()->Process(&block.context);
  ASSERT_EQ(probe->pointCount, 1);
  EXPECT_EQ(probe->points[0].id, 1u);
  EXPECT_EQ(probe->points[0].value, 0.25);
}

TEST_F(FakeHostVst3Test, StateBlockIsSizedOnceAndWrittenExactly) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  probe->stateBytes = 16;
  int32_t size = 0;
  host->GetState(size, nullptr);
  EXPECT_EQ(size, 16 + 60);

  // The state grows between the two calls: the write keeps to the size that was asked.
  probe->stateBytes = 40;
  std::vector<uint8_t> buffer(static_cast<std::size_t>(size), 0xEE);
  host->GetState(size, buffer.data());
  EXPECT_EQ(size, 16 + 60);
  EXPECT_EQ(buffer[0], 16);
  EXPECT_EQ(buffer[1] | buffer[2] | buffer[3], 0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(buffer[static_cast<std::size_t>(4 + i)], i);
  for (std::size_t i = 4 + 16; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << i;

  host->SetState(size, buffer.data());
  EXPECT_EQ(probe->setStateBytes, 16);

  // A length beyond what the chunk holds is refused before the plug-in sees it.
  probe->setStateBytes = -1;
  std::vector<uint8_t> bad(70, 0);
  bad[0] = 11;
  host->SetState(70, bad.data());
  EXPECT_EQ(probe->setStateBytes, -1);
  bad[0] = 10;
  host->SetState(70, bad.data());
  EXPECT_EQ(probe->setStateBytes, 10);
  bad[0] = 0xFF;
  bad[3] = 0xFF;
  host->SetState(70, bad.data());
  EXPECT_EQ(probe->setStateBytes, 10);
}

TEST_F(FakeHostVst3Test, WithoutControllerTheHostHasNoParametersAndNoState) {
  FixtureProbe* probe = Start("NoController");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetParameterCount(), -1);
  std::string name = "unchanged";
  float value = -1.0f;
  bool automatable = false;
  EXPECT_FALSE(host->GetParameterInfo(0, name, value, automatable));
  EXPECT_EQ(name, "unchanged");
  int32_t size = 0;
  host->GetState(size, nullptr);
  EXPECT_EQ(size, 60);

  // No parameters, no room in the queues: a change is dropped, the block still runs.
  host->AddParameterChange(0, 0.5);
  AaxBlock block(16);
  host->Process(&block.context);
  EXPECT_EQ(probe->processCalls, 1);
  EXPECT_EQ(probe->pointCount, 0);
}

TEST_F(FakeHostVst3Test, ParameterInformationAndBypass) {
  Start("Single");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  struct Case {
    int32_t index;
    const char* name;
    float value;
    bool automatable;
    bool published;
  };
  const Case cases[] = {
      {0, "Gain", 0.5f, true, true},
      {1, "Mix \xc3\xa9", 0.25f, true, true},
      {2, "Meter", 0.75f, true, false}, // read-only
      {4, "Hidden", 0.0f, false, false}, // bit 10
  };
  for (const Case& c : cases) {
    std::string name;
    float value = -1.0f;
    bool automatable = !c.automatable;
    EXPECT_EQ(host->GetParameterInfo(c.index, name, value, automatable), c.published) << c.index;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(automatable, c.automatable) << c.index;
  }
  // The last bypass parameter without bit 11.
  EXPECT_EQ(host->GetBypassParameterIndex(), 5);
  EXPECT_EQ(host->GetBypassParameterID(), "5");
}

TEST_F(FakeHostVst3Test, IdleSendsTheLastValueOfEachControllerChangeInIdOrder) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::CFakeHostVST3* host = mParameters->Host();
  host->PushMidiChange(7, 0.1);
  host->PushMidiChange(2, 0.2);
  host->PushMidiChange(7, 0.3);
  host->PushMidiChange(7, 0.4);
  EXPECT_EQ(host->Idle(), 0);
  ASSERT_EQ(probe->controllerSetCount, 2);
  EXPECT_EQ(probe->controllerSets[0].id, 2u);
  EXPECT_EQ(probe->controllerSets[0].value, 0.2);
  EXPECT_EQ(probe->controllerSets[1].id, 7u);
  EXPECT_EQ(probe->controllerSets[1].value, 0.4);

  // 130 changes between two calls: the first 128 are kept.
  for (int i = 0; i < 130; ++i)
    EXPECT_EQ(host->PushMidiChange(0, i), i < 128) << i;
  host->Idle();
  ASSERT_EQ(probe->controllerSetCount, 3);
  EXPECT_EQ(probe->controllerSets[2].value, 127.0);
  // Drained: the ring takes changes again.
  EXPECT_TRUE(host->PushMidiChange(0, 0.5));
}

TEST_F(FakeHostVst3Test, ChannelLayoutsGiveTheMainBusesTheirChannels) {
  FixtureProbe* probe = Start("Single");
  struct Case {
    int32_t layout, in, out;
  };
  for (const Case c : {Case{1, 2, 2}, Case{0, 1, 1}, Case{2, 1, 2}}) {
    mParameters->Loader()->SetChannelLayout(c.layout);
    AaxBlock block(8);
    mParameters->GetFakeHost()->Process(&block.context);
    EXPECT_EQ(probe->mainInChannels, c.in) << c.layout;
    EXPECT_EQ(probe->mainOutChannels, c.out) << c.layout;
  }
}

TEST_F(FakeHostVst3Test, SideChainChannelOnlyForAnIndexInsideTheInputs) {
  FixtureProbe* probe = Start("Single");
  struct Case {
    bool given;
    int32_t index;
    bool null;
  };
  for (const Case c : {Case{true, 2, false}, Case{true, 0, true}, Case{false, 2, true}, Case{true, 3, true}}) {
    AaxBlock block(8);
    block.sideChain = c.index;
    block.context.sideChainIn = c.given ? &block.sideChain : nullptr;
    mParameters->GetFakeHost()->Process(&block.context);
    EXPECT_EQ(probe->auxChannels, 1);
    EXPECT_EQ(probe->auxNull, c.null) << c.given << " " << c.index;
  }
}

TEST_F(FakeHostVst3Test, LongBlocksAreSplitWithAudioAndPointsInPlace) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::CVST3Loader* loader = mParameters->Loader();
  loader->AddInputChange(3, 0.7, 0);
  loader->AddInputChange(1, 0.5, 300);
  loader->AddInputChange(2, 0.6, 999);
  AaxBlock block(1000);
  mParameters->GetFakeHost()->Process(&block.context);

  ASSERT_EQ(probe->processCalls, 4);
  EXPECT_EQ(std::vector<int32_t>(probe->frames, probe->frames + 4), (std::vector<int32_t>{256, 256, 256, 232}));
  for (std::size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(block.outL[i], 2.0f * block.inL[i]) << i;
    ASSERT_EQ(block.outR[i], 2.0f * block.inR[i]) << i;
  }
  const auto points = PointsOf(*probe);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].block, 0);
  EXPECT_EQ(points[0].id, 3u);
  EXPECT_EQ(points[1].block, 1);
  EXPECT_EQ(points[1].offset, 44);
  EXPECT_EQ(points[2].block, 3);
  EXPECT_EQ(points[2].offset, 231);
}

TEST_F(FakeHostVst3Test, ProcessAllocatesNothingAndTakesNoLock) {
  Start("Single");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  host->Setup();
  for (int32_t frames : {1, 64, 256, 1000}) {
    AaxBlock block(frames);
    host->Process(&block.context); // the first block starts processing
    host->AddParameterChange(0, 0.3);
    host->AddParameterChange(3, 0.6);
    mParameters->Loader()->AddInputChange(1, 0.2, frames - 1);
    AllocationScope scope;
    MutexLockScope locks;
    host->Process(&block.context);
    EXPECT_EQ(scope.Count(), 0) << frames;
    EXPECT_EQ(locks.Count(), 0) << frames;
  }
}

} // namespace
} // namespace Norvane::Test

namespace Norvane::Test {
namespace {

// Bus and table rebuilds on the main thread never free what a running block reads.
TEST_F(FakeHostVst3Test, RebuildsWhileBlocksRunFreeNothingInUse) {
  FixtureProbe* probe = Start("Single");
  Lumibridge::IFakeHost* host = mParameters->GetFakeHost();
  Lumibridge::CVST3Loader* loader = mParameters->Loader();
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread render([&] {
    AaxBlock block(300);
    while (!stop.load()) {
      host->Process(&block.context);
      ++blocks;
    }
  });
  // Blocks are running before the rebuilds start, however the thread is scheduled.
  while (blocks.load() == 0)
    std::this_thread::yield();
  for (int i = 0; i < 200; ++i)
    loader->restartComponent(Steinberg::Vst::kIoChanged | Steinberg::Vst::kMidiCCAssignmentChanged);
  stop = true;
  render.join();
  EXPECT_GT(probe->processCalls, 0);
  EXPECT_EQ(loader->ProcessDataForTest().numInputs, 2);
}

// A rebuild asked for from inside the plug-in's own process call waits for the timer tick.
TEST_F(FakeHostVst3Test, RebuildAskedDuringProcessRunsAtTheNextTimerTick) {
  FixtureProbe* probe = Start("Single");
  const int32_t queries = probe->midiAssignmentQueries;
  probe->restartInProcess = Steinberg::Vst::kIoChanged | Steinberg::Vst::kMidiCCAssignmentChanged;
  AaxBlock block(64);
  mParameters->GetFakeHost()->Process(&block.context);
  EXPECT_EQ(probe->restartInProcess, 0);
  EXPECT_EQ(probe->midiAssignmentQueries, queries);
  mParameters->Loader()->onTimer();
  EXPECT_EQ(probe->midiAssignmentQueries - queries, 16 * 130);
  mParameters->GetFakeHost()->Process(&block.context);
  EXPECT_EQ(probe->mainOutChannels, 2);
}

} // namespace
} // namespace Norvane::Test
