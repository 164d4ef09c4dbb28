#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"

#include <atomic>

namespace Norvane::WrapperLib::HostTests {
namespace {

using ::Norvane::Test::HostProcessBlock;
using ::Norvane::Test::ScopedConsoleLog;

// ---------------------------------------------------------------------------------------------
// Audio buses

struct BusCase {
  const char* mName;
  std::vector<int32_t> mInputs;  // channels per host input bus
  std::vector<int32_t> mOutputs; // channels per host output bus
  uint32_t mVersion;
  uint32_t mDeclaredMain;
  uint32_t mDeclaredAux;
  bool mNullAuxChannel; // the side-chain bus's first channel pointer is null
  // Expected: counts, and which host bus feeds main and auxiliary inputs (-1: none).
  int32_t mNbInputs;
  int32_t mNbOutputs;
  int32_t mNbAuxInputs;
  int32_t mMainBus;
  int32_t mAuxBus;
  const char* mLog; // a line that must be written, or null
};

const BusCase kBusCases[] = {
    {"one bus to a modulator-only processor", {2}, {2}, 9, 0, 2, false, 0, 2, 2, -1, 0, nullptr},
    {"two buses, version 9", {2, 2}, {2}, 9, 2, 2, false, 2, 2, 2, 0, 1, nullptr},
    {"two buses, version 0", {2, 2}, {2}, 0, 2, 2, false, 0, 2, 0, -1, -1, nullptr},
    {"mono output", {2}, {1}, 9, 2, 0, false, 2, 1, 0, 0, -1, nullptr},
    {"output of no channel", {2}, {0}, 9, 2, 0, false, 2, 0, 0, 0, -1, "nb of channels not supported: 0"},
    {"output of three channels", {2}, {3}, 9, 2, 0, false, 2, 0, 0, 0, -1, "nb of channels not supported: 3"},
    {"main input of three channels", {3}, {2}, 9, 2, 0, false, 0, 2, 0, -1, -1, "nb of channels not supported: 3"},
    {"side-chain of three channels",
     {2, 3},
     {2},
     9,
     2,
     2,
     false,
     2,
     2,
     0,
     0,
     -1,
     "nb of aux channels not supported: 3"},
    {"side-chain with a null first channel", {2, 2}, {2}, 9, 2, 2, true, 2, 2, 0, 0, -1, nullptr},
    {"no output bus", {2}, {}, 9, 2, 0, false, 0, 0, 0, -1, -1, "no output bus ..."},
};

TEST(ProcessDataManagerAudioTest, BusesBindToTheRecordAndNothingStaleSurvives) {
  for (const BusCase& c : kBusCases) {
    SCOPED_TRACE(c.mName);
    ScopedConsoleLog log(kDataManagerLogConf);
    ProcessDataManager manager;
    ProcessDataWithBuffers record;
    Info_V6 info;
    info.mVersion = c.mVersion;
    info.mNbInputChannels = c.mDeclaredMain;
    info.mNbAuxInputChannels = c.mDeclaredAux;
    DescribedHandler handler(info);

    // A full stereo block first, so that a refused layout would otherwise keep its pointers.
    HostProcessBlock full({2, 2}, {2});
    manager.SetUpAudio(full.Rebind(), record, &handler);

    HostProcessBlock host(c.mInputs, c.mOutputs);
    host.mData.numSamples = 77;
    if (c.mNullAuxChannel)
      host.mInputs[1].channelBuffers32[0] = nullptr;
    manager.SetUpAudio(host.Rebind(), record, &handler);
    const NorvaneProcessData& d = record.mData;

    EXPECT_EQ(d.mNbFrames, 77);
    EXPECT_EQ(d.mNbInputs, c.mNbInputs);
    EXPECT_EQ(d.mNbOutputs, c.mNbOutputs);
    EXPECT_EQ(d.mNbAuxInputs, c.mNbAuxInputs);
    if (c.mMainBus < 0) {
      EXPECT_EQ(d.mInputs, nullptr);
    } else {
      ASSERT_NE(d.mInputs, nullptr);
      for (int32_t ch = 0; ch < c.mNbInputs; ++ch)
        EXPECT_EQ(d.mInputs[ch], host.InputChannel(static_cast<std::size_t>(c.mMainBus), static_cast<std::size_t>(ch)));
    }
    if (c.mAuxBus < 0) {
      EXPECT_EQ(d.mAuxInputs, nullptr);
    } else {
      ASSERT_NE(d.mAuxInputs, nullptr);
      for (int32_t ch = 0; ch < c.mNbAuxInputs; ++ch)
        EXPECT_EQ(d.mAuxInputs[ch],
                  host.InputChannel(static_cast<std::size_t>(c.mAuxBus), static_cast<std::size_t>(ch)));
    }
    if (c.mNbOutputs == 0) {
      EXPECT_EQ(d.mOutputs, nullptr);
    } else {
      ASSERT_NE(d.mOutputs, nullptr);
      for (int32_t ch = 0; ch < c.mNbOutputs; ++ch)
        EXPECT_EQ(d.mOutputs[ch], host.OutputChannel(0, static_cast<std::size_t>(ch)));
    }
    if (c.mLog) {
      EXPECT_TRUE(log.Capture().Contains(c.mLog));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up

TEST(ProcessDataManagerSetUpTest, WithoutSetUpOrBeyondTheSlotsTheBlockIsRefused) {
  ScopedConsoleLog log(kDataManagerLogConf);
  ProcessDataManager manager;
  ProcessDataWithBuffers record;
  HostProcessBlock host({2}, {2});
  manager.SetUp(nullptr, nullptr); // ignored, silently
  EXPECT_FALSE(manager.IsSetUp());
  EXPECT_FALSE(manager.SetUpNorvaneProcessData(host.Rebind(), record, 0, nullptr, true));
  EXPECT_TRUE(log.Capture().Contains("you need to call setup first"));

  ::Norvane::Test::FakeController controller;
  manager.SetUp(&controller, nullptr);
  EXPECT_TRUE(log.Capture().Contains("Couldn't find \"MIDI Channel\" reserved param."));
  EXPECT_FALSE(manager.SetUpNorvaneProcessData(host.Rebind(), record, 4, nullptr, true));
  EXPECT_TRUE(log.Capture().Contains("This function be called from the audio thread"));
  EXPECT_TRUE(manager.SetUpNorvaneProcessData(host.Rebind(), record, 0, nullptr, false));
  manager.SetUp(&controller, nullptr);
  EXPECT_TRUE(log.Capture().Contains("second call to this function processDataManager::SetUp should not happen"));
}

TEST_F(ProcessDataManagerFixture, SetUpSlotFillsCachesAndReservedIds) {
  mController.mValues[mGain] = 0.75f;
  mController.mValues[mMidiChannel] = 0.25f;
  mDataManager->SetUpSlot(0);
  const SlotValueCache& cache = mDataManager->GetValueCache(0);
  EXPECT_EQ(cache.mVst.size(), GetVstParamCount(52));
  EXPECT_EQ(cache.mInternal.size(), GetInternalParamCount(52));
  EXPECT_EQ(cache.mVst[mGain], 0.75f);
  EXPECT_EQ(cache.mVst[mMix], -1.0f); // no float value
  EXPECT_EQ(cache.mInternal[mMidiChannel & 0x7FFFFFFFu], 0.25f);
  EXPECT_EQ(mDataManager->GetAllNotesOffParamId(), std::optional<uint32_t>(mAllNotesOff));
  EXPECT_EQ(mDataManager->GetSlotKeyboardNoteParamId(0), std::optional<uint32_t>(mKeyboardNote));
  EXPECT_EQ(mDataManager->GetMidiChannelParamId(), std::optional<uint32_t>(mMidiChannel));
  EXPECT_EQ(mDataManager->GetValueCache(2).mVst.size(), 0u); // no instrument in slot 2
}

// ---------------------------------------------------------------------------------------------
// Lifetime

TEST_F(ProcessDataManagerFixture, ClearSlotQueuesFreesQueuedBlocksAndEmptiesEveryQueue) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(mDataManager->PushParamDataToProcessorFromUIThread(mTable, bytes, sizeof(bytes)));
  ASSERT_TRUE(Push(mGain, 0.5f));
  ASSERT_TRUE(Push(mKeyboardNote, 0.5f));
  auto& queues = mDataManager->GetQueues(0);
  queues.mDataReturnQueue.Push({1, 4, new uint8_t[4]});
  queues.mMessageOutputQueue.Push({1, 0, 16, new uint8_t[16]});
  queues.mMessageOutputQueue.Push({1, 1, 24, queues.mOutputArena.data()});
  queues.mParamOutputQueue.Push({1, 0, 0.5f});

  mDataManager->ClearSlotQueues(0, false);
  EXPECT_TRUE(queues.mMessageInputQueue.IsEmpty());
  EXPECT_TRUE(queues.mDataReturnQueue.IsEmpty());
  EXPECT_TRUE(queues.mParamInputQueue.IsEmpty());
  EXPECT_TRUE(queues.mMessageOutputQueue.IsEmpty());
  EXPECT_TRUE(queues.mParamOutputQueue.IsEmpty());
  EXPECT_EQ(queues.mArenaConsumerPosition.load(), 24u);
  EXPECT_FALSE(queues.mMidiInputQueue.IsEmpty()); // MIDI kept without the flag
  mDataManager->ClearSlotQueues(0, true);
  EXPECT_TRUE(queues.mMidiInputQueue.IsEmpty());
  // LeakSanitizer checks that the heap blocks went.
}

// Counts its timer callbacks into a counter that outlives it.
class CountingManager : public ProcessDataManager {
public:
  explicit CountingManager(std::atomic<int>& count) : mCount(count) {}
  void timerCallback() override {
    ++mCount;
    ProcessDataManager::timerCallback();
  }
  std::atomic<int>& mCount;
};

TEST_F(ProcessDataManagerFixture, ADestroyedManagerStopsItsTimerFirstAndRunsNoCallbackAfterwards) {
  std::atomic<int> callbacks{0};
  auto manager = std::make_unique<CountingManager>(callbacks);
  manager->SetUp(&mController, mPlugIns.get());
  EXPECT_TRUE(manager->isTimerRunning());
  for (int i = 0; i < 500 && callbacks.load() < 2; ++i) // ends at the second tick; bounds a failure
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  EXPECT_GE(callbacks.load(), 2);

  const uint8_t bytes[8] = {};
  manager->PushParamDataToProcessorFromUIThread(mTable, bytes, sizeof(bytes));
  manager.reset();
  const int atDestruction = callbacks.load();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
  EXPECT_EQ(callbacks.load(), atDestruction);
}

TEST_F(ProcessDataManagerFixture, FeedbackStreamsFollowCountAndRate) {
  mDataManager->SetUpFeedbackStreams(1, 3, 44100.0f);
  ASSERT_EQ(mDataManager->GetFeedbackStreamCount(1), 3u);
  EXPECT_EQ(mDataManager->GetFeedbackStream(1, 2).GetFifo()->Places(), 8821u);
  const SpscByteFifo* kept = mDataManager->GetFeedbackStream(1, 0).GetFifo();

  mDataManager->SetUpFeedbackStreams(1, 1, 44100.0f);
  EXPECT_EQ(mDataManager->GetFeedbackStreamCount(1), 1u);
  EXPECT_EQ(mDataManager->GetFeedbackStream(1, 0).GetFifo(), kept); // the same rate reallocates nothing

  mDataManager->SetUpFeedbackStreams(1, 2, 48000.0f);
  EXPECT_EQ(mDataManager->GetFeedbackStream(1, 0).GetFifo()->Places(), 9601u);
  EXPECT_EQ(mDataManager->GetFeedbackStream(1, 1).GetFifo()->Places(), 9601u);
  EXPECT_EQ(mDataManager->GetFeedbackStreamCount(0), 0u);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
