#include "tests/support/AllocationCounter.h"
#include "tests/support/MutexLockCounter.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessDataManagerTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/IAudioMidiOutputQueue.h"
#include "wrapperlib/src/Params/IParamManager.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

struct Edit {
  int mSource;
  uint32_t mId;
  ParamValue mValue;
};

// Records every edit; `mOnEdit` runs after each one (a processing thread that keeps producing).
class RecordingParamManager : public IParamManager {
public:
  void BeginEdit(int, ParamId) override {}
  void PerformEdit(int source, ParamId id, const ParamValue& value) override {
    ++mCount;
    if (mKeep)
      mEdits.push_back({source, id, value});
    if (mOnEdit)
      mOnEdit();
  }
  void EndEdit(int, ParamId) override {}
  BaseParameter* GetParameter(ParamId) override { return nullptr; }
  const ParameterDescriptor& GetDescriptor(ParamId) const override { return mDescriptor; }

  std::vector<Edit> mEdits;
  std::size_t mCount = 0;
  bool mKeep = true;
  std::function<void()> mOnEdit;
  ParameterDescriptor mDescriptor;
};

class FakeAudioMidiOutput : public IAudioMidiOutputQueue {
public:
  bool AddParameterPacketOnAudioMidiOutputQueue(const Packet& packet) override {
    if (mCount == mPackets.size())
      return false;
    mPackets[mCount++] = packet;
    return true;
  }
  bool HasAudioPackets() const override { return mCount != 0; }
  void WakeSendingThread() override { ++mWakeUps; }

  std::array<Packet, 64> mPackets{};
  std::size_t mCount = 0;
  int32_t mWakeUps = 0;
};

class ProcessDataManagerOutputTest : public ProcessDataManagerFixture {
protected:
  void SetUp() override {
    ProcessDataManagerFixture::SetUp();
    if (HasFatalFailure())
      return;
    mController.mParamManager = &mEdits;
    mController.mAudioMidiOutput = &mMidiOut;
    mDataManager = std::make_unique<ProcessDataManager>();
    mDataManager->SetUp(&mController, mPlugIns.get());
    mDataManager->SetUpSlot(0);
    mDataManager->SetUpSlot(1);
    InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(52);
    ASSERT_TRUE(set.SetDescriptorPlugInsBinding(mGain, std::nullopt, kGainId));
    ASSERT_TRUE(set.SetDescriptorPlugInsBinding(mTable, std::nullopt, kModeId));
    mRecord.mData.mOutData = mOutData.data();
    // The descriptor sets outlive a test.
    Descriptor(52, mTable).mCanLoseMessageFromProcessor = false;
    Descriptor(52, mGain).mFlags &= ~ParamFlag::RealTimeMidi;
  }

  bool TearDown(uint32_t slot = 0, bool withOutputs = true) {
    return mDataManager->TearDownNorvaneProcessData(mRecord, mHost.mData, slot, Handler(slot), withOutputs);
  }
  void SetOutputValues(std::vector<OutputValuePacket> values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      mRecord.OutputValues()[i] = values[i];
    mRecord.mData.mNbOutValues = static_cast<int32_t>(values.size());
  }
  // One engine data packet of `size` bytes (filled with `fill`) for the "Table" parameter.
  void SetOutputData(uint64_t size, uint8_t fill, int32_t count = 1) {
    if (mPayload.size() < size)
      mPayload.resize(size);
    std::fill(mPayload.begin(), mPayload.begin() + static_cast<std::ptrdiff_t>(size), fill);
    for (int32_t i = 0; i < count; ++i)
      mOutData[static_cast<std::size_t>(i)] = {static_cast<int32_t>(kModeId), 0, size, mPayload.data()};
    mRecord.mData.mOutData = mOutData.data();
    mRecord.mData.mNbOutData = count;
  }
  std::vector<ProcessDataManager::ParamPacket> DrainValues(uint32_t slot = 0) {
    std::vector<ProcessDataManager::ParamPacket> out;
    ProcessDataManager::ParamPacket packet;
    while (mDataManager->GetQueues(slot).mParamOutputQueue.Pop(packet))
      out.push_back(packet);
    return out;
  }
  uint64_t Offset(const ProcessDataManager::OutputDataMessage& m) {
    return static_cast<uint64_t>(m.mPayload - mDataManager->GetQueues(0).mOutputArena.data());
  }
  int32_t CountLines(const std::string& text) {
    int32_t n = 0;
    for (const auto& line : Log().Lines())
      n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  RecordingParamManager mEdits;
  FakeAudioMidiOutput mMidiOut;
  std::array<OutputDataPacket, 600> mOutData{};
  std::vector<uint8_t> mPayload;
};

TEST_F(ProcessDataManagerOutputTest, RefusesBadSlotAndUnknownInstrument) {
  EXPECT_FALSE(mDataManager->TearDownNorvaneProcessData(mRecord, mHost.mData, 4, Handler(0), true));
  EXPECT_TRUE(Log().Contains("Wrong slot id in TearDownNorvaneProcessData: 4"));
  DescribedHandler stranger(Info_V6{});
  EXPECT_FALSE(mDataManager->TearDownNorvaneProcessData(mRecord, mHost.mData, 0, &stranger, true));
  EXPECT_TRUE(Log().Contains("Wrong InstrumentId in TearDownNorvaneProcessData: "));
}

TEST_F(ProcessDataManagerOutputTest, OutputValuesReachQueueAndRealtimeMidiManager) {
  Descriptor(52, mGain).mFlags |= ParamFlag::RealTimeMidi;
  SetOutputValues({{static_cast<int32_t>(kGainId), 7, 0.25f}, {77, 0, 1.0f}, {static_cast<int32_t>(kModeId), 3, 0.5f}});
  ASSERT_TRUE(TearDown());
  EXPECT_EQ(mRecord.mData.mNbOutValues, 0);
  const auto values = DrainValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].mId, mGain);
  EXPECT_EQ(values[0].mSampleOffset, 7);
  EXPECT_FLOAT_EQ(values[0].mValue, 0.25f);
  EXPECT_EQ(values[1].mId, mTable);
  EXPECT_TRUE(Log().Contains("Audio Engine parameter not found on processor (ProcessorParamId =77)"));
  ASSERT_EQ(mMidiOut.mCount, 1u); // only the realtime-MIDI parameter
  EXPECT_EQ(mMidiOut.mPackets[0].mId, mGain);
  EXPECT_FLOAT_EQ(mMidiOut.mPackets[0].mValue, 0.25f);
  EXPECT_EQ(mMidiOut.mWakeUps, 1);

  // Audio only: the values are dropped.
  SetOutputValues({{static_cast<int32_t>(kGainId), 0, 0.5f}});
  ASSERT_TRUE(TearDown(0, false));
  EXPECT_TRUE(DrainValues().empty());
}

TEST_F(ProcessDataManagerOutputTest, ValueQueueOverflowDiscardsUntilTimerRan) {
  auto& queue = mDataManager->GetQueues(0).mParamOutputQueue;
  while (queue.Push({mGain, 0, 0.0f})) {
  }
  SetOutputValues({{static_cast<int32_t>(kGainId), 0, 0.75f}});
  ASSERT_TRUE(TearDown());
  EXPECT_TRUE(Log().Contains("No more space available in the parameter output queue"));
  EXPECT_TRUE(mDataManager->OutputOverflow(0).load());
  DrainValues();
  SetOutputValues({{static_cast<int32_t>(kGainId), 0, 0.75f}});
  ASSERT_TRUE(TearDown());
  EXPECT_TRUE(DrainValues().empty()) << "discarded while the overflow flag is up";

  mDataManager->timerCallback();
  EXPECT_FALSE(mDataManager->OutputOverflow(0).load());
  SetOutputValues({{static_cast<int32_t>(kGainId), 0, 0.75f}});
  ASSERT_TRUE(TearDown());
  mEdits.mEdits.clear();
  mDataManager->timerCallback();
  ASSERT_EQ(mEdits.mEdits.size(), 1u);
  EXPECT_EQ(mEdits.mEdits[0].mSource, 3);
  EXPECT_EQ(mEdits.mEdits[0].mId, mGain);
  EXPECT_FLOAT_EQ(mEdits.mEdits[0].mValue.GetFloat(), 0.75f);
}

TEST_F(ProcessDataManagerOutputTest, ArenaPlacesPayloadsInARowAndWrapsBehindTheConsumer) {
  auto& queues = mDataManager->GetQueues(0);
  // 328 payloads of 100 bytes: the last starts at 32,700 and leaves the producer at 32,800, past
  // the wrap position.
  for (int32_t block = 0; block < 328; ++block) {
    SetOutputData(100, static_cast<uint8_t>(block));
    ASSERT_TRUE(TearDown());
    ProcessDataManager::OutputDataMessage m;
    ASSERT_TRUE(ProcessDataManager::PopOutputMessage(queues, m)) << block;
    EXPECT_EQ(m.mInArena, 1u);
    EXPECT_EQ(Offset(m), static_cast<uint64_t>(block) * 100);
    EXPECT_EQ(m.mPayload[99], static_cast<uint8_t>(block));
    ProcessDataManager::ReleaseOutputMessage(queues, m);
    EXPECT_EQ(queues.mArenaConsumerPosition.load(), static_cast<uint64_t>(block + 1) * 100);
  }
  // The consumer is at 32,800: the next payload goes to the start, and so does its release.
  SetOutputData(100, 0xAB);
  ASSERT_TRUE(TearDown());
  ProcessDataManager::OutputDataMessage m;
  ASSERT_TRUE(ProcessDataManager::PopOutputMessage(queues, m));
  EXPECT_EQ(m.mInArena, 1u);
  EXPECT_EQ(Offset(m), 0u);
  ProcessDataManager::ReleaseOutputMessage(queues, m);
  EXPECT_EQ(queues.mArenaConsumerPosition.load(), 100u);
}

TEST_F(ProcessDataManagerOutputTest, WrappedProducerWaitsForTheConsumer) {
  auto& queues = mDataManager->GetQueues(0);
  // Producer past the wrap position while the consumer still holds the start of the arena: no
  // arena place, so the payload goes to a heap block.
  queues.mArenaProducerPosition = 32800;
  queues.mArenaConsumerPosition.store(50);
  SetOutputData(100, 1);
  ASSERT_TRUE(TearDown());
  ProcessDataManager::OutputDataMessage m;
  ASSERT_TRUE(queues.mMessageOutputQueue.Pop(m));
  EXPECT_EQ(m.mInArena, 0u);
  delete[] m.mPayload;
}

TEST_F(ProcessDataManagerOutputTest, LargePayloadGoesToHeapOrIsDroppedWhenLosable) {
  auto& queues = mDataManager->GetQueues(0);
  SetOutputData(10000, 7);
  {
    ::Norvane::Test::AllocationScope allocations;
    ASSERT_TRUE(TearDown());
    EXPECT_EQ(allocations.Count(), 1);
    EXPECT_EQ(allocations.LargestSize(), 10000u);
  }
  ProcessDataManager::OutputDataMessage m;
  ASSERT_TRUE(ProcessDataManager::PopOutputMessage(queues, m));
  EXPECT_EQ(m.mInArena, 0u);
  EXPECT_EQ(m.mSize, 10000u);
  EXPECT_EQ(m.mPayload[9999], 7);
  ProcessDataManager::ReleaseOutputMessage(queues, m);
  EXPECT_EQ(queues.mArenaConsumerPosition.load(), 0u);

  Descriptor(52, mTable).mCanLoseMessageFromProcessor = true;
  SetOutputData(10000, 7);
  ASSERT_TRUE(TearDown());
  EXPECT_TRUE(queues.mMessageOutputQueue.IsEmpty());
  EXPECT_EQ(mRecord.mData.mNbOutData, 0);
}

TEST_F(ProcessDataManagerOutputTest, TooManyOutputPacketsAreCutAt512) {
  SetOutputData(8, 1, 600);
  ASSERT_TRUE(TearDown());
  EXPECT_TRUE(Log().Contains("overflow too many output messages"));
  EXPECT_EQ(mDataManager->GetQueues(0).mMessageOutputQueue.Size(), 512u);
}

TEST_F(ProcessDataManagerOutputTest, ReleasesOutOfOrderAreCaughtAndALaterTickRecovers) {
  auto& queues = mDataManager->GetQueues(0);
  SetOutputData(100, 1, 2);
  ASSERT_TRUE(TearDown());
  ProcessDataManager::OutputDataMessage first, second;
  ASSERT_TRUE(ProcessDataManager::PopOutputMessage(queues, first));
  ProcessDataManager::ReleaseOutputMessage(queues, first);
  ASSERT_TRUE(ProcessDataManager::PopOutputMessage(queues, second));
  ProcessDataManager::OutputDataMessage copy = second;
  ProcessDataManager::ReleaseOutputMessage(queues, second);
  EXPECT_EQ(second.mPayload, nullptr);
  EXPECT_THROW(ProcessDataManager::ReleaseOutputMessage(queues, copy), std::logic_error); // double free
  ProcessDataManager::OutputDataMessage empty;
  EXPECT_THROW(ProcessDataManager::ReleaseOutputMessage(queues, empty), std::logic_error); // invalid free
  // A message popped while an earlier one was never released.
  queues.mMessageOutputQueue.Push({mTable, 1, 100, queues.mOutputArena.data() + 4000});
  ProcessDataManager::OutputDataMessage skipped;
  EXPECT_THROW(ProcessDataManager::PopOutputMessage(queues, skipped), std::logic_error);

  // The timer meets an inconsistent queue: a message placed at an offset the consumer does not
  // expect.
  queues.mMessageOutputQueue.Push({mTable, 1, 100, queues.mOutputArena.data() + 4000});
  mDataManager->timerCallback();
  EXPECT_TRUE(Log().Contains("ProcessDataManager::timerCallback working quit unexpectedly"));
  mEdits.mEdits.clear();
  SetOutputData(100, 9);
  ASSERT_TRUE(TearDown());
  mDataManager->timerCallback();
  ASSERT_EQ(mEdits.mEdits.size(), 1u);
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  mEdits.mEdits[0].mValue.GetData(bytes, size);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(bytes[0], 9);
}

TEST_F(ProcessDataManagerOutputTest, TimerAppliesAtMost514MessagesPerTick) {
  // Every applied message lets the engine produce one more block of one message, up to 600.
  int32_t produced = 0;
  auto produce = [&] {
    if (produced == 600)
      return;
    ++produced;
    SetOutputData(16, static_cast<uint8_t>(produced));
    ASSERT_TRUE(TearDown());
  };
  for (int32_t i = 0; i < 512; ++i)
    produce();
  mEdits.mOnEdit = produce;
  mDataManager->timerCallback();
  EXPECT_EQ(mEdits.mEdits.size(), 514u);
  EXPECT_EQ(CountLines("too many messages pushed on mMessageOutputQueue by audioengine"), 1);
  mEdits.mOnEdit = nullptr;
  mDataManager->timerCallback();
  EXPECT_EQ(mEdits.mEdits.size(), 600u);
  EXPECT_EQ(CountLines("too many messages pushed on mMessageOutputQueue by audioengine"), 1);
  for (const Edit& edit : mEdits.mEdits)
    EXPECT_EQ(edit.mSource, 3);
}

TEST_F(ProcessDataManagerOutputTest, TimerBeforeSetUpOnlyLogs) {
  ProcessDataManager fresh;
  fresh.timerCallback();
  EXPECT_TRUE(Log().Contains("you need to call setup first"));
  EXPECT_EQ(mController.mEngineListenerApplications, 0);
  mDataManager->timerCallback();
  EXPECT_EQ(mController.mEngineListenerApplications, 1);
}

TEST_F(ProcessDataManagerOutputTest, ReturnedDataIsFreedOnTheTimerAndKeptWhenTheQueueIsFull) {
  auto& returns = mDataManager->GetQueues(0).mDataReturnQueue;
  // Fill the return queue with blocks of its own.
  while (returns.Size() < ProcessDataManager::kDataReturnPlaces)
    returns.Push({kModeId, 4, new uint8_t[4]});
  auto* change = new uint8_t[32];
  mRecord.DataChanges()[0] = {static_cast<int32_t>(kModeId), 0, 32, change};
  mRecord.mData.mNbDataChanges = 1;
  ASSERT_TRUE(TearDown());
  EXPECT_EQ(mRecord.mData.mNbDataChanges, 0);
  EXPECT_EQ(mDataManager->GetPendingReturnCount(0), 1u);

  mDataManager->timerCallback(); // frees what the queue held
  EXPECT_TRUE(returns.IsEmpty());
  ASSERT_TRUE(TearDown()); // the kept block goes first
  EXPECT_EQ(mDataManager->GetPendingReturnCount(0), 0u);
  ProcessDataManager::DataMessage message;
  ASSERT_TRUE(returns.Pop(message));
  EXPECT_EQ(message.mData, change);
  delete[] message.mData;
  // ASan's leak check proves every block was freed.
}

TEST_F(ProcessDataManagerOutputTest, MidiPacketsBecomeHostEvents) {
  using Steinberg::Vst::Event;
  struct Case {
    uint8_t mStatus, mData1, mData2;
    bool mSent;
    uint16_t mType;
    int32_t mControl; // legacy CC number, or the pitch for notes
  };
  const Case cases[] = {
      {0x93, 60, 2, true, Event::kNoteOnEvent, 60},         {0x83, 61, 64, true, Event::kNoteOffEvent, 61},
      {0x93, 62, 0, true, Event::kNoteOffEvent, 62},        {0xB5, 7, 100, true, Event::kLegacyMIDICCOutEvent, 7},
      {0xD5, 90, 0, true, Event::kLegacyMIDICCOutEvent, 128}, {0xA5, 60, 33, true, Event::kLegacyMIDICCOutEvent, 131},
      {0xE5, 1, 64, true, Event::kLegacyMIDICCOutEvent, 129}, {0xC5, 3, 0, false, 0, 0},
      {0xF0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mStatus));
    NorvaneMIDIPacket packet;
    packet.mStatus = c.mStatus;
    packet.mData1 = c.mData1;
    packet.mData2 = c.mData2;
    packet.mSampleOffset = 17;
    Event event{};
    ASSERT_EQ(ProcessDataManager::NorvaneMIDIPacketToVst3Event(packet, event), c.mSent);
    if (!c.mSent)
      continue;
    EXPECT_EQ(event.type, c.mType);
    EXPECT_EQ(event.sampleOffset, 17);
    EXPECT_EQ(event.busIndex, 0);
    if (c.mType == Event::kNoteOnEvent) {
      EXPECT_EQ(event.noteOn.channel, 3);
      EXPECT_EQ(event.noteOn.pitch, c.mControl);
      EXPECT_FLOAT_EQ(event.noteOn.velocity, 2.0f / 127.0f);
    } else if (c.mType == Event::kNoteOffEvent) {
      EXPECT_EQ(event.noteOff.channel, 3);
      EXPECT_EQ(event.noteOff.pitch, c.mControl);
    } else {
      EXPECT_EQ(event.midiCCOut.channel, 5);
      EXPECT_EQ(event.midiCCOut.controlNumber, c.mControl);
      EXPECT_EQ(event.midiCCOut.value, c.mStatus == 0xB5 ? c.mData2 : c.mData1);
      EXPECT_EQ(event.midiCCOut.value2, c.mStatus == 0xA5 || c.mStatus == 0xE5 ? c.mData2 : 0);
    }
  }
}

TEST_F(ProcessDataManagerOutputTest, EngineMidiGoesToTheHostAndNotesToBothKeyboards) {
  const uint32_t slot1Keyboard = kSlotIdRange + 500;
  mController.mReservedParamIds[{0, IParametersModifier::kKeyboardNoteReservedIndex, 1}] = slot1Keyboard;
  mDataManager->SetUpSlot(1);
  ::Norvane::Test::HostEventList output;
  mHost.mData.outputEvents = &output;

  NorvaneMIDIPacket* events = mRecord.MidiOutEvents();
  events[0] = {0x91, 60, 127, 0, 5, 0};
  events[1] = {0xC1, 4, 0, 0, 6, 0}; // program change: not sent
  mRecord.mData.mOutEvents = events;
  mRecord.mData.mNbOutEvents = 2;
  mRecord.mData.mNbMidiEvents = 0;
  ASSERT_TRUE(TearDown(1));
  ASSERT_EQ(output.getEventCount(), 1);
  Steinberg::Vst::Event event{};
  output.getEvent(0, event);
  EXPECT_EQ(event.type, Steinberg::Vst::Event::kNoteOnEvent);
  EXPECT_EQ(event.noteOn.channel, 1);
  EXPECT_EQ(event.sampleOffset, 5);
  auto values = DrainValues(1);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].mId, slot1Keyboard + 60);
  EXPECT_FLOAT_EQ(values[0].mValue, 1.0f);
  EXPECT_EQ(values[1].mId, mKeyboardNote + 60);
  EXPECT_FLOAT_EQ(values[1].mValue, 1.0f);

  events[0] = {0x81, 60, 0, 0, 0, 0};
  mRecord.mData.mNbOutEvents = 1;
  ASSERT_TRUE(TearDown(1));
  values = DrainValues(1);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].mId, slot1Keyboard + 60);
  EXPECT_FLOAT_EQ(values[0].mValue, 0.0f);
  EXPECT_EQ(values[1].mId, mKeyboardNote + 60);
  EXPECT_FLOAT_EQ(values[1].mValue, 0.0f);
}

TEST_F(ProcessDataManagerOutputTest, FeedbackRingTakesWhatFitsAndTooFewStreamsWriteNone) {
  mDataManager->SetUpFeedbackStreams(0, 1, 1000.0f); // 200 places
  SpscByteFifo& fifo = *mDataManager->GetFeedbackStream(0, 0).GetFifo();
  std::vector<float> filler(100, -1.0f);
  ASSERT_EQ(fifo.Write(filler.data(), filler.size()), 100u);
  ASSERT_EQ(fifo.FreePlaces(), 100u);

  std::vector<float> channel(512);
  for (std::size_t i = 0; i < channel.size(); ++i)
    channel[i] = static_cast<float>(i);
  float* channels[2] = {channel.data(), channel.data()};
  mRecord.mData.mAuxOutputs = channels;
  mRecord.mData.mNbAuxOutputs = 1;
  mRecord.mData.mNbFrames = 512;
  ASSERT_TRUE(TearDown());
  std::vector<float> read(400, 0.0f);
  ASSERT_EQ(fifo.Read(read.data(), read.size()), 200u);
  EXPECT_EQ(read[99], -1.0f);
  EXPECT_EQ(read[100], 0.0f);
  EXPECT_EQ(read[199], 99.0f);
  EXPECT_EQ(fifo.Read(read.data(), 1), 0u);

  mRecord.mData.mNbAuxOutputs = 2;
  ASSERT_TRUE(TearDown());
  EXPECT_TRUE(Log().Contains("Too many feedback streams in the engine"));
  EXPECT_EQ(fifo.Read(read.data(), 1), 0u);
}

TEST_F(ProcessDataManagerOutputTest, TearDownAllocatesNothingAndTakesNoLockOverManyBlocks) {
  mDataManager->SetUpSlot(0);
  mDataManager->SetUpFeedbackStreams(0, 1, 48000.0f);
  Descriptor(52, mGain).mFlags |= ParamFlag::RealTimeMidi;
  ::Norvane::Test::HostEventList output(8);
  mHost.mData.outputEvents = &output;
  std::vector<float> aux(256, 0.5f);
  float* auxChannels[1] = {aux.data()};
  std::vector<float> sink(48000);
  mEdits.mKeep = false;

  for (int32_t block = 0; block < 10000; ++block) {
    const uint64_t size = 1 + static_cast<uint64_t>(block * 37) % 8192;
    SetOutputData(size, static_cast<uint8_t>(block));
    SetOutputValues({{static_cast<int32_t>(kGainId), 0, 0.5f}});
    NorvaneMIDIPacket* events = mRecord.MidiOutEvents();
    events[0] = {static_cast<uint8_t>(block % 2 ? 0x80 : 0x90), 64, 100, 0, 0, 0};
    mRecord.mData.mOutEvents = events;
    mRecord.mData.mNbOutEvents = 1;
    mRecord.mData.mAuxOutputs = auxChannels;
    mRecord.mData.mNbAuxOutputs = 1;
    mRecord.mData.mNbFrames = 256;
    output.mCount = 0;
    mMidiOut.mCount = 0;
    {
      ::Norvane::Test::AllocationScope allocations;
      ::Norvane::Test::MutexLockScope locks;
      ASSERT_TRUE(TearDown());
      ASSERT_EQ(allocations.Count(), 0) << block;
      ASSERT_EQ(locks.Count(), 0) << block;
    }
    {
      mDataManager->timerCallback();
      mDataManager->GetFeedbackStream(0, 0).GetFifo()->Read(sink.data(), sink.size());
    }
  }
  // Per block: the payload, the value and the note.
  EXPECT_EQ(mEdits.mCount, 30000u);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
