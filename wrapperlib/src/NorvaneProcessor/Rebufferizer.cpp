#include "wrapperlib/src/NorvaneProcessor/Rebufferizer.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace Norvane::WrapperLib {

namespace {

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr float kMinutesPerSecond = 0.016666668f;

int32_t Clamped(int32_t count, int32_t capacity) { return std::clamp(count, 0, capacity); }

// Copies one channel stretch; a missing host channel reads as silence.
void CopyFrames(float* target, const float* source, int32_t frames) {
  if (source)
    std::memcpy(target, source, sizeof(float) * static_cast<std::size_t>(frames));
  else
    std::memset(target, 0, sizeof(float) * static_cast<std::size_t>(frames));
}

// Moves the events of `list` with an offset below `frames` to `target` (shifted by `to`) and,
// when consuming, keeps the others with `frames` taken off their offsets.
void DeliverEvents(NorvaneMIDIPacket* list, int32_t& count, int32_t capacity, NorvaneMIDIPacket* target,
                   int32_t& targetCount, int32_t to, int32_t frames, bool consume) {
  const int32_t n = Clamped(count, capacity);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    NorvaneMIDIPacket event = list[i];
    if (event.mSampleOffset < frames) {
      if (target && targetCount >= 0 && targetCount < ProcessDataWithBuffers::kMaxMidiEvents) {
        event.mSampleOffset += to;
        target[targetCount++] = event;
      }
    } else if (consume) {
      event.mSampleOffset -= frames;
      list[kept++] = event;
    }
  }
  if (consume)
    count = kept;
}

} // namespace

void Rebufferizer::ChannelGroup::Resize(uint32_t channels) {
  mBlocks.assign(channels, std::vector<float>(kMaxChannelFrames, 0.0f));
  mPointers.resize(channels);
  for (uint32_t c = 0; c < channels; ++c)
    mPointers[c] = mBlocks[c].data();
}

Rebufferizer::Rebufferizer()
    : mRemembered(new RememberedValue[kMaxRememberedValues]()),
      mRebasedDataPackets(new OutputDataPacket[kMaxOutputDataPackets]()) {
  for (int32_t i = 0; i < kMaxRememberedValues; ++i)
    mRemembered[i].mId = kNoId;
}

Rebufferizer::~Rebufferizer() = default;

void Rebufferizer::SetUp(const Info_V6& info, uint32_t idOffset) {
  mInfo = info;
  mInputs.Resize(info.mNbInputChannels);
  mAuxInputs.Resize(info.mNbAuxInputChannels);
  mOutputs.Resize(info.mNbOutputChannels);
  mAuxOutputs.Resize(info.mNbAuxOutputChannels);

  NorvaneProcessData& engine = mEngine.mData;
  engine.mInputs = mInputs.mPointers.data();
  engine.mNbInputs = static_cast<int32_t>(info.mNbInputChannels);
  engine.mAuxInputs = mAuxInputs.mPointers.empty() ? nullptr : mAuxInputs.mPointers.data();
  engine.mNbAuxInputs = static_cast<int32_t>(info.mNbAuxInputChannels);
  engine.mOutputs = mOutputs.mPointers.data();
  engine.mNbOutputs = static_cast<int32_t>(info.mNbOutputChannels);
  engine.mAuxOutputs = mAuxOutputs.mPointers.data();
  engine.mNbAuxOutputs = static_cast<int32_t>(info.mNbAuxOutputChannels);

  // The delivery record holds the previous engine block's output in the same buffers.
  NorvaneProcessData& delivery = mDelivery.mData;
  delivery.mInputs = nullptr;
  delivery.mNbInputs = 0;
  delivery.mAuxInputs = nullptr;
  delivery.mNbAuxInputs = 0;
  delivery.mOutputs = engine.mOutputs;
  delivery.mNbOutputs = engine.mNbOutputs;
  delivery.mAuxOutputs = engine.mAuxOutputs;
  delivery.mNbAuxOutputs = engine.mNbAuxOutputs;

  mPortCount = 0;
  if (info.mNbMidiOutputPorts > 0) {
    if (info.mNbMidiOutputPorts > static_cast<uint32_t>(ProcessDataWithBuffers::kMaxMidiOutPorts))
      CLog::Log("midi", LogError, "The engine requires ", info.mNbMidiOutputPorts,
                " slot midi outputs, but ProcessDataWithBuffers supports a maximum of ",
                ProcessDataWithBuffers::kMaxMidiOutPorts);
    mPortCount = std::min<int32_t>(static_cast<int32_t>(std::min<uint32_t>(info.mNbMidiOutputPorts, 1024u)),
                                   ProcessDataWithBuffers::kMaxMidiOutPorts);
  }
  engine.mNbMidiOutPorts = mPortCount;
  delivery.mNbMidiOutPorts = mPortCount;
  mEngine.ClearMidiOutput();
  mDelivery.ClearMidiOutput();

  mIdOffset = idOffset;
  mIsSetUp = true;
  Reset();
}

void Rebufferizer::Reset() {
  for (auto* group : {&mOutputs, &mAuxOutputs})
    for (std::vector<float>& block : group->mBlocks)
      std::fill(block.begin(), block.end(), 0.0f);
  mFill = 0;
  mBlockTempo = 0.0f;
  mBlockPosition = 0.0f;
  mBlockPlaying = false;
  // What the delivery record still holds belongs to the audio just silenced.
  mDelivery.ClearMidiOutput();
  mDelivery.mData.mNbOutValues = 0;
}

void Rebufferizer::SetEngineBlockSize(uint32_t frames) {
  mInfo.mBlockSize = frames;
  mFill = 0;
  mBlockTempo = 0.0f;
  mBlockPosition = 0.0f;
  mBlockPlaying = false;
}

void Rebufferizer::SetFixedHostBlockSize(std::optional<uint32_t> frames) {
  mFixedHostBlockSize = frames;
  if (frames)
    mFill = 0;
}

void Rebufferizer::PrepareRecord(NorvaneProcessData& record, const NorvaneProcessData& host) const {
  const uint32_t version = mInfo.mVersion;
  record.mOldTransport = host.mOldTransport;
  record.mNbInputs = record.mInputs ? std::max(host.mNbInputs, 0) : 0;
  record.mNbOutputs = std::max(host.mNbOutputs, 0);
  record.mNbAuxOutputs = std::max(host.mNbAuxOutputs, 0);
  record.mNbFrames = static_cast<int32_t>(mInfo.mBlockSize);
  if (version >= 4 && record.mAuxInputs)
    record.mNbAuxInputs = std::clamp(host.mNbAuxInputs, 0, static_cast<int32_t>(mInfo.mNbAuxInputChannels));
  else
    record.mNbAuxInputs = 0;
  if (version >= 6)
    record.mNbMidiOutPorts = std::clamp(host.mNbMidiOutPorts, 0, mPortCount);
  if (version >= 3) {
    record.mOffline = host.mOffline;
    record.mSampleRate = host.mSampleRate;
    record.mTempo = host.mTempo;
    record.mIsPlaying = host.mIsPlaying;
    record.mPosition = host.mPosition;
  }
}

void Rebufferizer::CopyInputs(const NorvaneProcessData& host, int32_t from, int32_t frames) {
  const NorvaneProcessData& engine = mEngine.mData;
  for (int32_t c = 0; c < engine.mNbInputs; ++c) {
    const float* source = host.mInputs && host.mInputs[c] ? host.mInputs[c] + from : nullptr;
    CopyFrames(mInputs.mPointers[c] + mFill, source, frames);
  }
  for (int32_t c = 0; c < engine.mNbAuxInputs; ++c) {
    const float* source = host.mAuxInputs && host.mAuxInputs[c] ? host.mAuxInputs[c] + from : nullptr;
    CopyFrames(mAuxInputs.mPointers[c] + mFill, source, frames);
  }
}

void Rebufferizer::RetimeMidi(const NorvaneProcessData& host, int32_t from, int32_t frames) {
  NorvaneProcessData& engine = mEngine.mData;
  NorvaneMIDIPacket* events = mEngine.MidiEvents();
  const int32_t hostCount = host.mMidiEvents ? std::max(host.mNbMidiEvents, 0) : 0;
  const int32_t scanned = std::min(hostCount, ProcessDataWithBuffers::kMaxMidiEvents - engine.mNbMidiEvents);
  const bool reachesEnd = from + frames >= host.mNbFrames;
  for (int32_t i = 0; i < scanned && engine.mNbMidiEvents < ProcessDataWithBuffers::kMaxMidiEvents; ++i) {
    NorvaneMIDIPacket event = host.mMidiEvents[i];
    const int32_t d = event.mSampleOffset;
    if (d >= from && d < from + frames)
      event.mSampleOffset = d - from + mFill;
    else if (d >= host.mNbFrames && reachesEnd)
      event.mSampleOffset = mFill + (host.mNbFrames - from) - 1; // late events land on the last frame
    else
      continue;
    events[engine.mNbMidiEvents++] = event;
  }
}

void Rebufferizer::Deliver(NorvaneProcessData& source, NorvaneProcessData& host, int32_t to, int32_t frames,
                           bool consume) {
  for (int32_t c = 0; c < host.mNbOutputs && c < source.mNbOutputs; ++c)
    if (host.mOutputs && host.mOutputs[c])
      std::memcpy(host.mOutputs[c] + to, source.mOutputs[c] + mFill, sizeof(float) * static_cast<std::size_t>(frames));
  for (int32_t c = 0; c < host.mNbAuxOutputs && c < source.mNbAuxOutputs; ++c)
    if (host.mAuxOutputs && host.mAuxOutputs[c])
      std::memcpy(host.mAuxOutputs[c] + to, source.mAuxOutputs[c] + mFill,
                  sizeof(float) * static_cast<std::size_t>(frames));

  // The host owns its output lists; the record fields are const only towards the processor.
  DeliverEvents(const_cast<NorvaneMIDIPacket*>(source.mOutEvents), source.mNbOutEvents,
                source.mOutEvents ? ProcessDataWithBuffers::kMaxMidiEvents : 0,
                const_cast<NorvaneMIDIPacket*>(host.mOutEvents), host.mNbOutEvents, to, frames, consume);
  const int32_t ports = std::min(source.mNbMidiOutPorts, host.mMidiOutPorts ? host.mNbMidiOutPorts : 0);
  for (int32_t port = 0; port < ports; ++port) {
    MidiOutPortList* from = source.mMidiOutPorts[port];
    MidiOutPortList* target = host.mMidiOutPorts[port];
    if (!from || !from->mEvents || !target)
      continue;
    DeliverEvents(from->mEvents, from->mNbEvents, ProcessDataWithBuffers::kMaxMidiEvents, target->mEvents,
                  target->mNbEvents, to, frames, consume);
  }

  if (!source.mOutValues)
    return;
  const int32_t n = Clamped(source.mNbOutValues, ProcessDataWithBuffers::kMaxOutputValues);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    OutputValuePacket packet = source.mOutValues[i];
    if (packet.mZero < frames) {
      if (host.mOutValues && host.mNbOutValues >= 0 && host.mNbOutValues < ProcessDataWithBuffers::kMaxOutputValues) {
        packet.mZero += to;
        host.mOutValues[host.mNbOutValues++] = packet;
      }
    } else if (consume) {
      packet.mZero -= frames;
      source.mOutValues[kept++] = packet;
    }
  }
  if (consume)
    source.mNbOutValues = kept;
}

void Rebufferizer::MoveOutputToDelivery() {
  NorvaneProcessData& engine = mEngine.mData;
  NorvaneProcessData& delivery = mDelivery.mData;

  const int32_t events = engine.mOutEvents ? Clamped(engine.mNbOutEvents, ProcessDataWithBuffers::kMaxMidiEvents) : 0;
  for (int32_t i = 0; i < events && delivery.mNbOutEvents < ProcessDataWithBuffers::kMaxMidiEvents; ++i)
    mDelivery.MidiOutEvents()[delivery.mNbOutEvents++] = engine.mOutEvents[i];

  for (int32_t port = 0; port < engine.mNbMidiOutPorts; ++port) {
    const MidiOutPortList* from = engine.mMidiOutPorts[port];
    if (!from || !from->mEvents || from->mNbEvents <= 0)
      continue;
    MidiOutPortList* target = GetMidiOutputPort(delivery, port);
    if (!target)
      continue;
    const int32_t n = Clamped(from->mNbEvents, ProcessDataWithBuffers::kMaxMidiEvents);
    for (int32_t i = 0; i < n && target->mNbEvents < ProcessDataWithBuffers::kMaxMidiEvents; ++i)
      target->mEvents[target->mNbEvents++] = from->mEvents[i];
  }

  const int32_t values = Clamped(engine.mNbOutValues, ProcessDataWithBuffers::kMaxOutputValues);
  std::copy_n(engine.mOutValues, values, mDelivery.OutputValues());
  delivery.mNbOutValues = values;
}

bool Rebufferizer::HostChangesHold(const NorvaneProcessData& host, uint32_t id) const {
  const int32_t count = host.mParamChanges ? std::max(host.mNbParamChanges, 0) : 0;
  for (int32_t i = 0; i < count; ++i)
    if (host.mParamChanges[i].mId == id)
      return true;
  return false;
}

void Rebufferizer::CopyRememberedIntoEngineBlock(const NorvaneProcessData& host) {
  NorvaneProcessData& engine = mEngine.mData;
  for (int32_t i = 0; i < mRememberedCount && engine.mNbParamChanges < ProcessDataWithBuffers::kMaxParamChanges; ++i) {
    const RememberedValue& entry = mRemembered[i];
    if (entry.mStamp > mReadTime && !HostChangesHold(host, entry.mId))
      mEngine.ParamChanges()[engine.mNbParamChanges++] = {entry.mId, std::max(entry.mOffset, 0), entry.mValue};
  }
}

void Rebufferizer::AfterStretch(ListView<const ProcessorParamChange> host, int32_t position, int32_t length,
                                bool shortHostBlock, ValueGetter getter) {
  if (mRememberedCount <= 0)
    return;
  for (int32_t i = 0; i < mRememberedCount; ++i)
    mRemembered[i].mOffset += position - length + 1;
  ListView<RememberedValue> remembered{mRememberedCount, mRemembered.get(), kMaxRememberedValues};
  RememberParameterValues(host, remembered, remembered, position - 1, length - 1, mFill - 1, shortHostBlock, getter,
                          mRememberedCount);
  for (int32_t i = 0; i < mRememberedCount; ++i)
    mRemembered[i].mOffset = mFill - 1;
}

bool Rebufferizer::Process(NorvaneProcessData& host, ValueGetter getter, EngineBlockCallback engineBlock) {
  if (host.mNbInputs > static_cast<int64_t>(mInfo.mNbInputChannels)) {
    std::cout << "Data input (" << host.mNbInputs << ") bigger than rebufferizer init (" << mInfo.mNbInputChannels
              << ")" << std::endl;
    return false;
  }
  if (host.mNbOutputs > static_cast<int64_t>(mInfo.mNbOutputChannels)) {
    std::cout << "Data output (" << host.mNbOutputs << ") bigger than rebufferizer init (" << mInfo.mNbOutputChannels
              << ")" << std::endl;
    return false;
  }
  if (host.mNbAuxOutputs != static_cast<int64_t>(mInfo.mNbAuxOutputChannels)) {
    std::cout << "Data feedback (" << host.mNbAuxOutputs << ") not equal to rebufferizer init ("
              << mInfo.mNbAuxOutputChannels << ")" << std::endl;
    return false;
  }
  // Engine blocks of 0 frames would never complete; a block beyond the buffers would overrun them.
  const int32_t blockSize = static_cast<int32_t>(mInfo.mBlockSize);
  if (!mIsSetUp || mInfo.mBlockSize < 1 || mInfo.mBlockSize >= static_cast<uint32_t>(kMaxChannelFrames) ||
      host.mNbFrames < 0)
    return false;

  const int32_t frames = host.mNbFrames;
  const bool aligned = mFixedHostBlockSize && *mFixedHostBlockSize == static_cast<uint32_t>(frames) &&
                       *mFixedHostBlockSize % mInfo.mBlockSize == 0;
  NorvaneProcessData& engine = mEngine.mData;
  PrepareRecord(engine, host);
  PrepareRecord(mDelivery.mData, host);

  const uint32_t version = mInfo.mVersion;
  float tempo = host.mOldTransport.mTempo;
  bool playing = host.mOldTransport.mIsPlaying != 0;
  float start = 0.0f;
  float beatsPerSample = 0.0f;
  if (version >= 3) {
    tempo = host.mTempo;
    playing = host.mIsPlaying != 0;
    start = host.mPosition;
    beatsPerSample = host.mSampleRate > 0.0f ? kMinutesPerSecond / host.mSampleRate * tempo : 0.0f;
  }
  mBlocksRun = 0;

  int32_t hostChangeCount = host.mParamChanges ? std::max(host.mNbParamChanges, 0) : 0;
  const ListView<const ProcessorParamChange> hostChanges{hostChangeCount, host.mParamChanges, hostChangeCount};
  ListView<ProcessorParamChange> engineChanges{engine.mNbParamChanges, mEngine.ParamChanges(),
                                               ProcessDataWithBuffers::kMaxParamChanges};
  ListView<RememberedValue> remembered{mRememberedCount, mRemembered.get(), kMaxRememberedValues};
  const bool shortBlocks = frames < blockSize;

  int32_t consumed = 0; // G
  int32_t remaining = frames; // R
  int32_t lastLength = blockSize;
  while (remaining > 0) {
    if (mFill == 0) {
      mBlockTempo = tempo;
      mBlockPlaying = playing;
      mBlockPosition = playing ? start + static_cast<float>(consumed) * beatsPerSample : 0.0f;
    }

    // Replay the values remembered at the end of the previous engine block, or bound how far
    // the read time may lag behind.
    if (mReadTime != mWrittenTime - 1 && mRememberedCount > 0 && mRemembered[0].mOffset == -1) {
      CopyRememberedIntoEngineBlock(host);
      mReadTime = mWrittenTime - 1;
    } else if (mBlocksRun == 0) {
      const uint32_t lag = shortBlocks ? static_cast<uint32_t>(blockSize / frames + 1) : 2u;
      if (mReadTime < mWrittenTime && mWrittenTime > lag && mReadTime < mWrittenTime - lag)
        mReadTime = mWrittenTime - lag;
    }
    if (shortBlocks)
      ++mWrittenTime;

    const int32_t room = blockSize - mFill; // N
    if (remaining < room) {
      CopyInputs(host, consumed, remaining);
      if (engine.mNbParamChanges == 0 || shortBlocks)
        SampleParameterChanges(hostChanges, engineChanges, remembered, consumed, room, mFill, shortBlocks, getter);
      RetimeMidi(host, consumed, remaining);
      Deliver(mDelivery.mData, host, consumed, remaining, true);
      mFill += remaining;
      consumed += remaining;
      lastLength = remaining;
      remaining = 0;
    } else {
      CopyInputs(host, consumed, room);
      if (mFill == 0 || shortBlocks)
        SampleParameterChanges(hostChanges, engineChanges, remembered, consumed, room, mFill, shortBlocks, getter);
      RetimeMidi(host, consumed, room);
      if (!aligned)
        Deliver(mDelivery.mData, host, consumed, room, true);

      if (version >= 3) {
        engine.mTempo = mBlockTempo;
        engine.mPosition = mBlockPosition;
        engine.mIsPlaying = mBlockPlaying ? 1 : 0;
      }
      engine.mOldTransport.mTempo = mBlockTempo;
      engine.mOldTransport.mIsPlaying = mBlockPlaying ? 1 : 0;
      // The host relocated between host blocks: tell the engine where the current host block starts.
      if (playing && mFill != 0 && consumed == 0 &&
          std::fabs(static_cast<float>(mFill) * beatsPerSample + mBlockPosition - start) >= 0.00001f) {
        engine.mReserved1 = mFill;
        engine.mReserved2 = start;
      } else {
        engine.mReserved1 = 0;
        engine.mReserved2 = mBlockPosition;
      }

      // The record's lists are the host's to point: a processor that redirected one in an
      // earlier block does not take our buffers with it.
      engine.mInputs = mInputs.mPointers.data();
      engine.mAuxInputs = mAuxInputs.mPointers.empty() ? nullptr : mAuxInputs.mPointers.data();
      engine.mOutputs = mOutputs.mPointers.data();
      engine.mAuxOutputs = mAuxOutputs.mPointers.data();
      engine.mParamChanges = mEngine.ParamChanges();
      engine.mMidiEvents = mEngine.MidiEvents();
      engine.mOutValues = mEngine.OutputValues();
      engine.mDataChanges = mEngine.DataChanges();
      mEngine.ClearMidiOutput();
      engine.mNbOutValues = 0;
      engineBlock(engine);
      ++mBlocksRun;
      if (!shortBlocks)
        ++mWrittenTime;
      engine.mNbParamChanges = 0;
      engine.mNbMidiEvents = 0;
      if (aligned)
        Deliver(engine, host, consumed, room, false);
      else
        MoveOutputToDelivery();
      consumed += room;
      remaining -= room;
      mFill = 0;
      lastLength = blockSize;
    }
    AfterStretch(hostChanges, consumed, lastLength, shortBlocks, getter);
  }

  // Forget what has been replayed, then remember the host block's last values.
  int32_t kept = 0;
  for (int32_t i = 0; i < mRememberedCount; ++i)
    if (mRemembered[i].mStamp > mReadTime)
      mRemembered[kept++] = mRemembered[i];
  mRememberedCount = kept;
  RememberParameterValues(hostChanges, remembered, remembered, consumed - 1, lastLength - 1, mFill - 1, shortBlocks,
                          getter, mRememberedCount);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parameter sampling

template <typename FindShort, typename Emit>
void Rebufferizer::SampleGroups(ListView<const ProcessorParamChange> host, ListView<RememberedValue> remembered,
                                int32_t position, int32_t span, int32_t writeOffset, bool shortHostBlock,
                                ValueGetter getter, FindShort&& findShort, Emit&& emit) {
  const int32_t count = std::max(host.mCount, 0);
  int32_t begin = 0;
  while (begin < count) {
    const uint32_t id = host.mEntries[begin].mId;
    int32_t end = begin + 1;
    while (end < count && host.mEntries[end].mId == id)
      ++end;
    const ProcessorParamChange* group = host.mEntries + begin;
    const int32_t size = end - begin;
    begin = end;

    int32_t p = -1;
    for (int32_t i = 0; i < size; ++i)
      if (group[i].mSampleOffset <= position)
        p = i;

    // Several changes at offset 0: every one of them reaches the first engine block, in order.
    if (size >= 2 && position < span && group[0].mSampleOffset == 0 && group[size - 1].mSampleOffset == 0) {
      for (int32_t i = 0; i < size; ++i)
        emit(id, group[i].mValue);
      continue;
    }

    int32_t previousOffset = 0;
    float previousValue = 0.0f;
    if (p >= 0) {
      previousOffset = group[p].mSampleOffset;
      previousValue = group[p].mValue;
    } else {
      bool found = false;
      for (int32_t i = 0; i < std::max(remembered.mCount, 0) && !found; ++i)
        if (remembered.mEntries[i].mId == id) {
          previousOffset = remembered.mEntries[i].mOffset;
          previousValue = remembered.mEntries[i].mValue;
          found = true;
        }
      if (!found && shortHostBlock)
        found = findShort(id, previousOffset, previousValue);
      if (!found) {
        previousValue = getter(id);
        previousOffset = 0;
        if (remembered.mCount < remembered.mCapacity)
          remembered.mEntries[remembered.mCount++] = {id, 0, previousValue, mWrittenTime};
      }
    }

    const ProcessorParamChange& last = group[size - 1];
    if (position == last.mSampleOffset) {
      emit(id, last.mValue);
    } else if (position == previousOffset) {
      emit(id, previousValue);
    } else if (position > last.mSampleOffset) {
      // A change older than the span was passed on before.
      if (position - span < last.mSampleOffset)
        emit(id, last.mValue);
    } else {
      const ProcessorParamChange& next = p >= 0 ? group[p + 1] : group[0];
      if (next.mSampleOffset == previousOffset) {
        emit(id, next.mValue);
      } else {
        int32_t from = previousOffset;
        if (position <= from && shortHostBlock)
          from -= writeOffset;
        const float distance = static_cast<float>(next.mSampleOffset - from);
        if (distance == 0.0f)
          emit(id, next.mValue);
        else
          emit(id, previousValue + (next.mValue - previousValue) / distance * static_cast<float>(position - from));
      }
    }
  }
}

void Rebufferizer::SampleParameterChanges(ListView<const ProcessorParamChange> host,
                                          ListView<ProcessorParamChange> engine, ListView<RememberedValue> remembered,
                                          int32_t position, int32_t span, int32_t writeOffset, bool shortHostBlock,
                                          ValueGetter getter) {
  auto findShort = [&engine](uint32_t id, int32_t& offset, float& value) {
    for (int32_t i = 0; i < std::max(engine.mCount, 0); ++i)
      if (engine.mEntries[i].mId == id) {
        offset = engine.mEntries[i].mSampleOffset;
        value = engine.mEntries[i].mValue;
        return true;
      }
    return false;
  };
  auto emit = [&engine, writeOffset](uint32_t id, float value) {
    if (engine.mCount < engine.mCapacity)
      engine.mEntries[engine.mCount++] = {id, writeOffset, value};
  };
  SampleGroups(host, remembered, position, span, writeOffset, shortHostBlock, getter, findShort, emit);
}

void Rebufferizer::RememberParameterValues(ListView<const ProcessorParamChange> host,
                                           ListView<RememberedValue> remembered, ListView<RememberedValue> previous,
                                           int32_t position, int32_t span, int32_t writeOffset, bool shortHostBlock,
                                           ValueGetter getter, int32_t searchCount) {
  auto findShort = [&remembered](uint32_t id, int32_t& offset, float& value) {
    for (int32_t i = 0; i < std::max(remembered.mCount, 0); ++i)
      if (remembered.mEntries[i].mId == id) {
        offset = remembered.mEntries[i].mOffset;
        value = remembered.mEntries[i].mValue;
        return true;
      }
    return false;
  };
  auto emit = [&remembered, writeOffset, searchCount, this](uint32_t id, float value) {
    const int32_t searched = std::min(searchCount, remembered.mCount);
    for (int32_t i = 0; i < searched; ++i)
      if (remembered.mEntries[i].mId == id) {
        remembered.mEntries[i].mOffset = writeOffset;
        remembered.mEntries[i].mValue = value;
        return;
      }
    // Stamped after the read time: a host block that ends inside an engine block has already
    // moved the read time up to W - 1, and its last values must still be replayed once.
    const uint32_t stamp = std::max(mWrittenTime - 1, mReadTime + 1);
    if (remembered.mCount < remembered.mCapacity)
      remembered.mEntries[remembered.mCount++] = {id, writeOffset, value, stamp};
  };
  SampleGroups(host, previous, position, span, writeOffset, shortHostBlock, getter, findShort, emit);
}

} // namespace Norvane::WrapperLib
