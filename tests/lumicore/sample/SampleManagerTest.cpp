#include "engine/SampleManager.h"

#include "platform/os/Threads.h"
#include "tests/lumicore/sample/SampleFixtures.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvane::engine {
namespace {

using Base = SampleManager<dsp::SampleData, 12, 0>;
using Clock = std::chrono::steady_clock;
constexpr const char* kLogConf = "LogInRelease 1\naudio_engine debug\n";

// Counts the loads that the worker starts and ends; while held, a load waits before it reads.
class TestSampleManager : public Base {
public:
  ~TestSampleManager() override {
    mHold = false;
    Stop(); // before the override goes away under the worker
  }
  void LoadSample(uint32_t slot, const std::string& path) override {
    ++mStarted;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (mHold.load() && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Base::LoadSample(slot, path);
    ++mFinished;
  }
  std::atomic<int> mStarted{0};
  std::atomic<int> mFinished{0};
  std::atomic<bool> mHold{false};
};

// Where and how often samples die.
struct FreedSamples {
  std::atomic<int> count{0};
  std::atomic<int> onOtherThreads{0};
  std::atomic<int64_t> lastThreadId{0};
  int64_t testThreadId = 0;
};
FreedSamples gFreed;

void OnSampleFreed(const dsp::SampleData&) {
  const int64_t id = Platform::CurrentThreadId();
  gFreed.lastThreadId = id;
  if (id != gFreed.testThreadId)
    ++gFreed.onOtherThreads;
  ++gFreed.count;
}

// The modulator's per-block service, with the changed-slot list left for the test to read.
void Service(Base& manager) {
  manager.RunCompletions();
  manager.DispatchRequests();
}

// Services block after block until nothing is pending or loading.
bool Settle(Base& manager, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
  return ::Norvane::Test::WaitFor(
      [&] {
        Service(manager);
        return !manager.IsBusy();
      },
      timeout);
}

size_t CountLines(const ::Norvane::Test::LogCapture& capture, const std::string& text) {
  const auto lines = capture.Lines();
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class SampleManagerTest : public ::Norvane::Test::TempDirTest {
protected:
  void SetUp() override {
    gFreed.count = 0;
    gFreed.onOtherThreads = 0;
    gFreed.testThreadId = Platform::CurrentThreadId();
    dsp::SampleData::SetDestructionHook(&OnSampleFreed);
  }
  void TearDown() override { dsp::SampleData::SetDestructionHook(nullptr); }

  // A mono 48 kHz file whose frame count tells it apart.
  std::string Mono(const std::string& name, int64_t frames) {
    return ::Norvane::Test::WriteFloatWav(mTemp / name, 1, frames, 48000, static_cast<int>(frames));
  }
};

TEST_F(SampleManagerTest, LoadsMonoAndStereoFilesWithTheirInstrumentChunk) {
  const SF_INSTRUMENT instrument = ::Norvane::Test::FixtureInstrument();
  const std::string mono = ::Norvane::Test::WriteFloatWav(mTemp / "mono.wav", 1, 1000, 44100, 1, &instrument);
  const std::string stereo =
      ::Norvane::Test::WriteFloatWav(mTemp / "stereo.wav", 2, 1300, 48000, 2); // several 512-frame chunks
  TestSampleManager manager;
  manager.SetSamplePath(0, mono);
  manager.SetSamplePath(1, stereo);
  EXPECT_TRUE(manager.IsBusy());
  ASSERT_TRUE(Settle(manager));

  const dsp::SampleData* m = manager.GetSample(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetChannelCount(), 1);
  EXPECT_EQ(m->GetSampleRate(), 44100.0f);
  EXPECT_EQ(m->GetFrameCount(), 1000u);
  EXPECT_TRUE(m->GetChannel(1).Empty());
  EXPECT_EQ(std::memcmp(&m->GetInstrument(), &instrument, sizeof(instrument)), 0);
  for (size_t frame = 0; frame < 1000; ++frame)
    ASSERT_EQ(m->GetChannel(0)[frame], ::Norvane::Test::FixtureValue(static_cast<int64_t>(frame), 0, 1));

  const dsp::SampleData* s = manager.GetSample(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetChannelCount(), 2);
  EXPECT_EQ(s->GetFrameCount(), 1300u);
  ASSERT_EQ(s->GetChannel(1).Size(), 1300u);
  for (size_t frame = 0; frame < 1300; ++frame) {
    ASSERT_EQ(s->GetChannel(0)[frame], ::Norvane::Test::FixtureValue(static_cast<int64_t>(frame), 0, 2));
    ASSERT_EQ(s->GetChannel(1)[frame], ::Norvane::Test::FixtureValue(static_cast<int64_t>(frame), 1, 2));
  }
  const SF_INSTRUMENT zero{};
  EXPECT_EQ(std::memcmp(&s->GetInstrument(), &zero, sizeof(zero)), 0);
  EXPECT_EQ(manager.GetChangedSlots(), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(manager.mStarted, 2);
}

TEST_F(SampleManagerTest, SamePathTwiceOnOneSlotDoesNothingTheSecondTime) {
  const std::string a = Mono("a.wav", 100);
  TestSampleManager manager;
  manager.SetSamplePath(0, a);
  manager.SetSamplePath(0, a);
  ASSERT_TRUE(Settle(manager));
  const dsp::SampleData* loaded = manager.GetSample(0);
  ASSERT_NE(loaded, nullptr);
  manager.GetChangedSlots().clear();

  manager.SetSamplePath(0, a);
  EXPECT_FALSE(manager.IsBusy());
  ASSERT_TRUE(Settle(manager));
  EXPECT_EQ(manager.mStarted, 1);
  EXPECT_EQ(manager.GetSample(0), loaded);
  EXPECT_TRUE(manager.GetChangedSlots().empty());
  manager.SetSamplePath(12, a); // no such slot
  EXPECT_FALSE(manager.IsBusy());
}

TEST_F(SampleManagerTest, SlotSetToALoadedFileSharesItAtOnce) {
  const std::string a = Mono("a.wav", 100);
  TestSampleManager manager;
  manager.SetSamplePath(0, a);
  ASSERT_TRUE(Settle(manager));
  manager.GetChangedSlots().clear();

  manager.SetSamplePath(3, a);
  EXPECT_EQ(manager.GetSample(3), manager.GetSample(0)) << "the same object, before any block";
  EXPECT_EQ(manager.GetChangedSlots(), std::vector<uint32_t>{3});
  EXPECT_FALSE(manager.IsBusy());
  ASSERT_TRUE(Settle(manager));
  EXPECT_EQ(manager.mStarted, 1);

  // Freed only when neither slot holds it.
  manager.SetSamplePath(0, "");
  ASSERT_TRUE(Settle(manager));
  Service(manager);
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * Base::Resources::kIdleSleepMs));
  EXPECT_EQ(gFreed.count, 0);
  manager.SetSamplePath(3, "");
  ASSERT_TRUE(Settle(manager));
  Service(manager);
  EXPECT_TRUE(::Norvane::Test::WaitFor([] { return gFreed.count.load() == 1; }));
}

TEST_F(SampleManagerTest, TwoSlotsSetToOneNewFileInOneBlockLoadItOnce) {
  const std::string a = Mono("a.wav", 100);
  TestSampleManager manager;
  manager.SetSamplePath(0, a);
  manager.SetSamplePath(1, a);
  manager.DispatchRequests();
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 1; }));
  EXPECT_EQ(manager.GetSample(1), nullptr);
  manager.RunCompletions(); // slot 0's completion serves slot 1 too
  ASSERT_NE(manager.GetSample(0), nullptr);
  EXPECT_EQ(manager.GetSample(1), manager.GetSample(0));
  EXPECT_EQ(manager.GetChangedSlots(), (std::vector<uint32_t>{0, 1}));
  EXPECT_FALSE(manager.IsBusy());
  ASSERT_TRUE(Settle(manager));
  EXPECT_EQ(manager.mStarted, 1);
}

TEST_F(SampleManagerTest, EmptyPathEmptiesTheSlotAtTheNextDispatch) {
  const std::string a = Mono("a.wav", 100);
  TestSampleManager manager;
  manager.SetSamplePath(5, a);
  ASSERT_TRUE(Settle(manager));
  manager.GetChangedSlots().clear();

  manager.SetSamplePath(5, "");
  EXPECT_NE(manager.GetSample(5), nullptr) << "kept until the dispatch";
  EXPECT_TRUE(manager.IsBusy());
  manager.RunCompletions();
  EXPECT_TRUE(manager.GetChangedSlots().empty());
  manager.DispatchRequests();
  EXPECT_EQ(manager.GetSample(5), nullptr);
  EXPECT_EQ(manager.GetChangedSlots(), std::vector<uint32_t>{5});
  EXPECT_FALSE(manager.IsBusy());
  EXPECT_EQ(manager.mStarted, 1);
}

TEST_F(SampleManagerTest, CorruptOrMissingFileKeepsThePreviousSample) {
  const std::string a = Mono("a.wav", 100);
  const std::vector<std::string> bad = {mTemp / "missing.wav",
                                        ::Norvane::Test::WriteRandomBytes(mTemp / "random.wav", 5000, 3)};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    ::Norvane::Test::ScopedConsoleLog log(kLogConf);
    TestSampleManager manager;
    manager.SetSamplePath(0, a);
    ASSERT_TRUE(Settle(manager));
    const dsp::SampleData* previous = manager.GetSample(0);
    ASSERT_NE(previous, nullptr);

    manager.SetSamplePath(0, path);
    ASSERT_TRUE(Settle(manager));
    // Counted after the load has handed its result over, so possibly after the settling.
    EXPECT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 2; }))
        << "the worker has tried it";
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_FALSE(manager.IsLoading(0));
    EXPECT_EQ(manager.GetSample(0), previous);
    EXPECT_EQ(CountLines(log.Capture(), "libsndfile error: "), 1u);
  }
}

TEST_F(SampleManagerTest, RefusesSamplesUnderOneMillisecondAndOverTwoChannels) {
  struct Case {
    const char* name;
    int channels;
    int64_t frames;
    int rate;
    bool loads;
  };
  const Case cases[] = {
      {"48 frames at 48 kHz", 1, 48, 48000, false},
      {"49 frames at 48 kHz", 1, 49, 48000, true},
      {"49 stereo frames at 48 kHz", 2, 49, 48000, true},
      {"44 frames at 44.1 kHz", 1, 44, 44100, false},
      {"4 channels", 4, 4800, 48000, false},
      {"3 channels", 3, 4800, 48000, false},
  };
  TestSampleManager manager;
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        ::Norvane::Test::WriteFloatWav(mTemp / (std::to_string(slot) + ".wav"), c.channels, c.frames, c.rate);
    manager.SetSamplePath(static_cast<uint32_t>(slot), path);
    ASSERT_TRUE(Settle(manager));
    const dsp::SampleData* sample = manager.GetSample(static_cast<uint32_t>(slot));
    EXPECT_EQ(sample != nullptr, c.loads);
    if (sample != nullptr) {
      EXPECT_EQ(sample->GetFrameCount(), static_cast<uint64_t>(c.frames));
    }
    ++slot;
  }
}

TEST_F(SampleManagerTest, WaitingSlotKeepsItsFileWhenTheSlotItWaitsOnMovesToASharedFile) {
  // Slot 1 waits on slot 0's file A; slot 0 then takes file B, which slot 2 holds. Before or
  // while A loads, slot 1 still ends with A, slot 0 with B, and A's completion for slot 0 never
  // replaces B there.
  const std::string a = Mono("a.wav", 100);
  const std::string b = Mono("b.wav", 200);
  for (bool dispatched : {false, true}) {
    SCOPED_TRACE(dispatched ? "A loading" : "A pending");
    TestSampleManager manager;
    manager.SetSamplePath(2, b);
    ASSERT_TRUE(Settle(manager));
    const dsp::SampleData* sampleB = manager.GetSample(2);

    manager.mHold = true;
    manager.SetSamplePath(0, a);
    manager.SetSamplePath(1, a);
    if (dispatched) {
      Service(manager);
      ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mStarted.load() == 2; }));
    }
    manager.SetSamplePath(0, b);
    EXPECT_EQ(manager.GetSample(0), sampleB);
    manager.mHold = false;
    ASSERT_TRUE(Settle(manager));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a late completion would come now
    ASSERT_TRUE(Settle(manager));

    EXPECT_EQ(manager.GetSample(0), sampleB);
    ASSERT_NE(manager.GetSample(1), nullptr);
    EXPECT_EQ(manager.GetSample(1)->GetFrameCount(), 100u);
    EXPECT_EQ(manager.GetSample(2), sampleB);
  }
}

TEST_F(SampleManagerTest, SlotThatSharesDropsItsPendingLoad) {
  const std::string a = Mono("a.wav", 100);
  const std::string other = Mono("other.wav", 300);
  TestSampleManager manager;
  manager.SetSamplePath(4, a);
  ASSERT_TRUE(Settle(manager));
  manager.SetSamplePath(0, other); // pending, never dispatched
  manager.SetSamplePath(0, a);
  EXPECT_EQ(manager.GetSample(0), manager.GetSample(4));
  EXPECT_FALSE(manager.IsBusy()) << "nothing left to load";
  ASSERT_TRUE(Settle(manager));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * Base::Resources::kIdleSleepMs));
  EXPECT_EQ(manager.mStarted, 1);
}

TEST_F(SampleManagerTest, PathChangedDuringALoadInstallsOnlyTheLatest) {
  const std::string a = Mono("a.wav", 100);
  const std::string c = Mono("c.wav", 300);
  TestSampleManager manager;
  manager.mHold = true;
  manager.SetSamplePath(0, a);
  Service(manager);
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mStarted.load() == 1; }));
  manager.SetSamplePath(0, c);
  Service(manager);
  EXPECT_TRUE(manager.IsBusy()) << "C waits for A's load to end";
  manager.mHold = false;
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 1; }));
  manager.RunCompletions();
  EXPECT_EQ(manager.GetSample(0), nullptr) << "A is no longer asked for";
  ASSERT_TRUE(Settle(manager));
  ASSERT_NE(manager.GetSample(0), nullptr);
  EXPECT_EQ(manager.GetSample(0)->GetFrameCount(), 300u);
  EXPECT_EQ(manager.mStarted, 2);
}

TEST_F(SampleManagerTest, WaitersOfAnEmptiedSlotLoadTheirOwnPath) {
  const std::string a = Mono("a.wav", 100);
  TestSampleManager manager;
  manager.SetSamplePath(0, a);
  manager.SetSamplePath(1, a);
  manager.SetSamplePath(2, a);
  manager.SetSamplePath(0, "");
  ASSERT_TRUE(Settle(manager));
  EXPECT_EQ(manager.GetSample(0), nullptr);
  ASSERT_NE(manager.GetSample(1), nullptr);
  EXPECT_EQ(manager.GetSample(2), manager.GetSample(1));
  EXPECT_EQ(manager.mStarted, 1);
}

TEST_F(SampleManagerTest, SampleGivenUpIsFreedOnTheWorkerAfterTheNextDispatch) {
  const std::string a = Mono("a.wav", 100);
  const std::string b = Mono("b.wav", 200);
  TestSampleManager manager;
  std::atomic<int64_t> workerId{0};
  std::atomic<bool> named{false};
  manager.GetResourceManager().PushRequest([&](bool) {
    named = Platform::GetCurrentThreadName() == "Resource worker";
    workerId = Platform::CurrentThreadId(); // last: the test waits on it, then reads named
  });
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return workerId.load() != 0; }));
  EXPECT_TRUE(named);

  manager.SetSamplePath(0, a);
  ASSERT_TRUE(Settle(manager));
  manager.SetSamplePath(0, b); // A goes when B arrives
  manager.DispatchRequests();
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 2; }));
  manager.RunCompletions();
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * Base::Resources::kIdleSleepMs));
  EXPECT_EQ(gFreed.count, 0) << "the sampler may still read A until the next dispatch";
  const auto dispatched = Clock::now();
  manager.DispatchRequests();
  ASSERT_TRUE(::Norvane::Test::WaitFor([] { return gFreed.count.load() == 1; }));
  EXPECT_LT(Clock::now() - dispatched, std::chrono::seconds(2)) << "within a few idle periods, not at shutdown";
  EXPECT_EQ(gFreed.lastThreadId, workerId);
  EXPECT_EQ(gFreed.onOtherThreads, 1);
  EXPECT_EQ(manager.GetResourceManager().GetResourceCount(), 1u);
}

TEST_F(SampleManagerTest, StopTwiceAndDestructionWithQueuedJobsLeakNothing) {
  const std::string a = Mono("a.wav", 100);
  const std::string b = Mono("b.wav", 200);
  {
    // Completions posted and never run.
    TestSampleManager manager;
    manager.SetSamplePath(0, a);
    manager.SetSamplePath(1, b);
    manager.DispatchRequests();
    ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 2; }));
  }
  EXPECT_EQ(gFreed.count, 2);
  {
    // Requests queued behind a stopped worker.
    TestSampleManager manager;
    manager.Stop();
    const auto start = Clock::now();
    manager.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "a second Stop returns at once";
    manager.SetSamplePath(0, a);
    manager.SetSamplePath(1, b);
    manager.DispatchRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * Base::Resources::kIdleSleepMs));
    EXPECT_TRUE(manager.IsBusy());
    EXPECT_EQ(manager.mStarted, 0);
  }
  EXPECT_EQ(gFreed.count, 2);
}

TEST_F(SampleManagerTest, ProcessingThreadCallsAllocateNothing) {
  const std::string a = Mono("a.wav", 100);
  const std::string b = Mono("b.wav", 200);
  // Two new files whose paths take the whole 256 bytes.
  auto longPath = [&](char fill) {
    const size_t nameLength = Base::kMaxPathBytes - mTemp.Path().size() - 1;
    return Mono(std::string(nameLength - 4, fill) + ".wav", 150);
  };
  const std::string n1 = longPath('x');
  const std::string n2 = longPath('y');
  ASSERT_EQ(n1.size(), Base::kMaxPathBytes);
  const std::string tooLong = mTemp.Path() + "/" + std::string(300, 'z');

  TestSampleManager manager;
  manager.SetSamplePath(10, a);
  manager.SetSamplePath(11, b);
  ASSERT_TRUE(Settle(manager));
  manager.GetChangedSlots().clear();
  {
    ::Norvane::Test::AllocationScope scope;
    for (int i = 0; i < 100; ++i) {
      manager.SetSamplePath(0, i % 2 ? a : b);   // shares
      manager.SetSamplePath(1, i % 2 ? n1 : n2); // new files
      manager.SetSamplePath(2, i % 2 ? n1 : b);
      manager.SetSamplePath(3, i % 2 ? std::string_view() : std::string_view(a));
    }
    manager.SetSamplePath(4, tooLong);
    const bool busy = manager.IsBusy();
    manager.RunCompletions();
    manager.DispatchRequests();
    const int64_t allocations = scope.Count();
    EXPECT_TRUE(busy);
    EXPECT_EQ(allocations, 0);
  }
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == 3; }));
  {
    ::Norvane::Test::AllocationScope scope;
    manager.RunCompletions();
    manager.GetChangedSlots().clear();
    manager.DispatchRequests();
    const bool busy = manager.IsBusy();
    const int64_t allocations = scope.Count();
    EXPECT_FALSE(busy);
    EXPECT_EQ(allocations, 0);
  }
  EXPECT_EQ(manager.GetSample(0), manager.GetSample(10));
  ASSERT_NE(manager.GetSample(1), nullptr);
  EXPECT_EQ(manager.GetSample(2), manager.GetSample(1)) << "slot 2 waited on slot 1's load of n1";
  EXPECT_EQ(manager.GetSample(3), nullptr);
  EXPECT_EQ(manager.GetSample(4), nullptr);
  EXPECT_EQ(manager.mStarted, 3);
  EXPECT_EQ(gFreed.count, gFreed.onOtherThreads) << "no sample freed on the processing thread";
}

TEST_F(SampleManagerTest, OutsideInputEndsAsAFailedLoadWithoutBlockingTheWorker) {
  const std::string a = Mono("a.wav", 100);
  const std::string fifo = mTemp / "fifo.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string invalidUtf8 = Mono("bad\xff\xfe.wav", 120);
  const std::string large = ::Norvane::Test::WriteFloatWav(mTemp / "large.wav", 2, 600, 48000);
  const std::string real = Mono("real.wav", 130);
  const std::string relative = "real.wav";
  const std::vector<std::string> paths = {fifo,  "/dev/zero", mTemp.MakeDir("folder.wav"),      invalidUtf8,
                                          large, relative,    real + std::string(1, '\0') + "x"};

  TestSampleManager manager;
  manager.SetMaxSampleValues(1000);
  manager.SetSamplePath(0, a);
  ASSERT_TRUE(Settle(manager));
  const dsp::SampleData* previous = manager.GetSample(0);
  int tries = 1;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A fifo or an endless device would hold the worker for good: any bound shows it.
    const auto start = Clock::now();
    manager.SetSamplePath(0, path);
    ASSERT_TRUE(Settle(manager, std::chrono::seconds(5)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ++tries;
    EXPECT_TRUE(::Norvane::Test::WaitFor([&] { return manager.mFinished.load() == tries; }));
    EXPECT_FALSE(manager.IsLoading(0));
    EXPECT_EQ(manager.GetSample(0), previous);
  }
  manager.SetSamplePath(1, real);
  ASSERT_TRUE(Settle(manager));
  ASSERT_NE(manager.GetSample(1), nullptr) << "the worker is alive";
  EXPECT_EQ(manager.GetSample(1)->GetFrameCount(), 130u);
}

TEST_F(SampleManagerTest, FullCompletionQueueIsRetriedAndDoesNotHoldUpDestruction) {
  const std::string a = Mono("a.wav", 100);
  const std::string b = Mono("b.wav", 200);
  auto fill = [](Base& manager) {
    int pushed = 0;
    while (manager.GetResourceManager().PushCompletion([](bool) {}))
      ++pushed;
    return pushed;
  };
  auto manager = std::make_unique<TestSampleManager>();
  EXPECT_EQ(fill(*manager), 12);
  manager->SetSamplePath(0, a);
  manager->DispatchRequests();
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager->mStarted.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(manager->mFinished, 0) << "the worker waits for room";
  ASSERT_TRUE(Settle(*manager));
  ASSERT_NE(manager->GetSample(0), nullptr);

  fill(*manager);
  manager->SetSamplePath(1, b);
  manager->DispatchRequests();
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager->mStarted.load() == 2; }));
  const auto start = Clock::now(); // a worker that ignored the stop would retry for good
  manager.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(gFreed.count, 2);
}

TEST_F(SampleManagerTest, AJobThatThrowsLeavesTheWorkerRunning) {
  const std::string a = Mono("a.wav", 100);
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  TestSampleManager manager;
  manager.GetResourceManager().PushRequest([](bool) { throw std::runtime_error("broken job"); });
  manager.SetSamplePath(0, a);
  ASSERT_TRUE(Settle(manager));
  ASSERT_NE(manager.GetSample(0), nullptr);
  EXPECT_TRUE(log.Capture().Contains("Resource worker: a job failed: broken job"));
}

TEST_F(SampleManagerTest, PathsChangingWhileTheWorkerLoads) {
  // Many path changes across slots while loads run: every slot ends with its last path.
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i)
    files.push_back(Mono("f" + std::to_string(i) + ".wav", 100 + 10 * i));
  TestSampleManager manager;
  for (int round = 0; round < 60; ++round) {
    for (uint32_t slot = 0; slot < 12; ++slot)
      manager.SetSamplePath(slot, files[(slot * 7 + static_cast<uint32_t>(round)) % 4]);
    Service(manager);
    manager.GetChangedSlots().clear();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_TRUE(Settle(manager));
  for (uint32_t slot = 0; slot < 12; ++slot) {
    const dsp::SampleData* sample = manager.GetSample(slot);
    ASSERT_NE(sample, nullptr) << slot;
    EXPECT_EQ(sample->GetFrameCount(), 100u + 10u * ((slot * 7 + 59) % 4)) << slot;
  }
  std::vector<const dsp::SampleData*> held;
  for (uint32_t slot = 0; slot < 12; ++slot)
    if (std::find(held.begin(), held.end(), manager.GetSample(slot)) == held.end())
      held.push_back(manager.GetSample(slot));
  Service(manager);
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.GetResourceManager().GetResourceCount() == held.size(); }));

  // How many samples the churn gave up depends on how fast the worker was: give up the held ones
  // too, so that some are freed whatever the scheduling.
  for (uint32_t slot = 0; slot < 12; ++slot)
    manager.SetSamplePath(slot, "");
  ASSERT_TRUE(Settle(manager));
  Service(manager);
  ASSERT_TRUE(::Norvane::Test::WaitFor([&] { return manager.GetResourceManager().GetResourceCount() == 0; }));
  EXPECT_GE(gFreed.count, static_cast<int>(held.size()));
  EXPECT_EQ(gFreed.count, gFreed.onOtherThreads) << "every sample given up was freed on the worker";
}

} // namespace
} // namespace Norvane::engine
