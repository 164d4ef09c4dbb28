#pragma once

// Host-side VST3 process data for tests: fixed-capacity parameter-change lists and event lists
// (the SDK subset has no host implementations), and audio buses over owned channel buffers.
// Nothing here allocates once built, so processing can be counted.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Norvane::Test {

// The reference counting of objects that live on the stack or in a test fixture.
#define LUMI_TEST_FUNKNOWN                                                                                             \
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override {                        \
    *object = nullptr;                                                                                                 \
    return Steinberg::kNoInterface;                                                                                    \
  }                                                                                                                    \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                         \
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

class HostParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
  static constexpr int32_t kMaxPoints = 64;
  LUMI_TEST_FUNKNOWN

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override {
    if (index < 0 || index >= mCount || index == mUnreadablePoint)
      return Steinberg::kResultFalse;
    sampleOffset = mOffsets[static_cast<std::size_t>(index)];
    value = mValues[static_cast<std::size_t>(index)];
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override {
    if (mCount >= kMaxPoints)
      return Steinberg::kResultFalse;
    index = mCount++;
    mOffsets[static_cast<std::size_t>(index)] = sampleOffset;
    mValues[static_cast<std::size_t>(index)] = value;
    return Steinberg::kResultOk;
  }

  Steinberg::Vst::ParamID mId = 0;
  Steinberg::int32 mCount = 0;
  Steinberg::int32 mUnreadablePoint = -1;
  std::array<Steinberg::int32, kMaxPoints> mOffsets{};
  std::array<Steinberg::Vst::ParamValue, kMaxPoints> mValues{};
};

class HostParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
  static constexpr int32_t kMaxQueues = 64;
  LUMI_TEST_FUNKNOWN

  Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
    return index >= 0 && index < mCount ? &mQueues[static_cast<std::size_t>(index)] : nullptr;
  }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override {
    for (index = 0; index < mCount; ++index)
      if (mQueues[static_cast<std::size_t>(index)].mId == id)
        return &mQueues[static_cast<std::size_t>(index)];
    if (mCount >= kMaxQueues)
      return nullptr;
    index = mCount++;
    HostParamValueQueue& queue = mQueues[static_cast<std::size_t>(index)];
    queue.mId = id;
    queue.mCount = 0;
    queue.mUnreadablePoint = -1;
    return &queue;
  }

  // Appends one point to the parameter's queue (created on first use).
  HostParamValueQueue& Add(uint32_t id, int32_t sampleOffset, double value) {
    Steinberg::int32 index = 0;
    auto* queue = static_cast<HostParamValueQueue*>(addParameterData(id, index));
    queue->addPoint(sampleOffset, value, index);
    return *queue;
  }
  void Clear() { mCount = 0; }

  Steinberg::int32 mCount = 0;
  std::array<HostParamValueQueue, kMaxQueues> mQueues{};
};

class HostEventList : public Steinberg::Vst::IEventList {
public:
  LUMI_TEST_FUNKNOWN

  explicit HostEventList(std::size_t capacity = 2048) : mEvents(capacity) {}

  Steinberg::int32 PLUGIN_API getEventCount() override { return mCount; }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override {
    if (index < 0 || index >= mCount || index == mUnreadableEvent)
      return Steinberg::kResultFalse;
    e = mEvents[static_cast<std::size_t>(index)];
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override {
    if (static_cast<std::size_t>(mCount) >= mEvents.size())
      return Steinberg::kResultFalse;
    mEvents[static_cast<std::size_t>(mCount++)] = e;
    return Steinberg::kResultOk;
  }

  void NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
    Steinberg::Vst::Event e{};
    e.type = Steinberg::Vst::Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    addEvent(e);
  }
  void NoteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity = 0.0f) {
    Steinberg::Vst::Event e{};
    e.type = Steinberg::Vst::Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    addEvent(e);
  }
  // A data event over bytes that the caller keeps alive.
  void Data(int32_t offset, const uint8_t* bytes, uint32_t size,
            uint32_t type = Steinberg::Vst::DataEvent::kMidiSysEx) {
    Steinberg::Vst::Event e{};
    e.type = Steinberg::Vst::Event::kDataEvent;
    e.sampleOffset = offset;
    e.data.bytes = bytes;
    e.data.size = size;
    e.data.type = type;
    addEvent(e);
  }
  void Clear() { mCount = 0; }

  Steinberg::int32 mCount = 0;
  Steinberg::int32 mUnreadableEvent = -1;
  std::vector<Steinberg::Vst::Event> mEvents;
};

#undef LUMI_TEST_FUNKNOWN

// A host block: input and output buses over buffers of their own, with the lists above.
class HostProcessBlock {
public:
  static constexpr int32_t kMaxFrames = 512;

  // Channel counts per bus, e.g. inputs {2, 2} for a main and a side-chain bus.
  HostProcessBlock(std::vector<int32_t> inputChannels, std::vector<int32_t> outputChannels) {
    Build(inputChannels, mInputBuffers, mInputPointers, mInputs);
    Build(outputChannels, mOutputBuffers, mOutputPointers, mOutputs);
    mData.numSamples = 64;
    mData.symbolicSampleSize = Steinberg::Vst::kSample32;
    Rebind();
  }

  // Points the process data at the buses and lists (after the vectors may have moved).
  Steinberg::Vst::ProcessData& Rebind() {
    mData.numInputs = static_cast<Steinberg::int32>(mInputs.size());
    mData.inputs = mInputs.empty() ? nullptr : mInputs.data();
    mData.numOutputs = static_cast<Steinberg::int32>(mOutputs.size());
    mData.outputs = mOutputs.empty() ? nullptr : mOutputs.data();
    mData.inputParameterChanges = &mChanges;
    mData.inputEvents = &mEvents;
    return mData;
  }

  float* InputChannel(std::size_t bus, std::size_t channel) { return mInputPointers[bus][channel]; }
  float* OutputChannel(std::size_t bus, std::size_t channel) { return mOutputPointers[bus][channel]; }

  Steinberg::Vst::ProcessData mData{};
  HostParameterChanges mChanges;
  HostEventList mEvents;
  std::vector<Steinberg::Vst::AudioBusBuffers> mInputs;
  std::vector<Steinberg::Vst::AudioBusBuffers> mOutputs;

private:
  static void Build(const std::vector<int32_t>& counts, std::vector<std::vector<std::vector<float>>>& buffers,
                    std::vector<std::vector<float*>>& pointers, std::vector<Steinberg::Vst::AudioBusBuffers>& buses) {
    buffers.resize(counts.size());
    pointers.resize(counts.size());
    buses.resize(counts.size());
    for (std::size_t bus = 0; bus < counts.size(); ++bus) {
      buffers[bus].assign(static_cast<std::size_t>(counts[bus]), std::vector<float>(kMaxFrames));
      for (auto& channel : buffers[bus])
        pointers[bus].push_back(channel.data());
      buses[bus] = Steinberg::Vst::AudioBusBuffers{};
      buses[bus].numChannels = counts[bus];
      buses[bus].channelBuffers32 = pointers[bus].empty() ? nullptr : pointers[bus].data();
    }
  }

  std::vector<std::vector<std::vector<float>>> mInputBuffers;
  std::vector<std::vector<std::vector<float>>> mOutputBuffers;
  std::vector<std::vector<float*>> mInputPointers;
  std::vector<std::vector<float*>> mOutputPointers;
};

} // namespace Norvane::Test
