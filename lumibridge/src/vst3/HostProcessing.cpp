#include "lumibridge/src/vst3/HostProcessing.h"

namespace Norvane::Lumibridge {

using namespace Steinberg;

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
  if (index < 0 || index >= mCount)
    return kResultFalse;
  sampleOffset = mOffsets[index];
  value = mValues[index];
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
  if (mCount == kMaxPoints) {
    index = mCount - 1;
    mValues[index] = value;
    return kResultOk;
  }
  index = mCount++;
  mOffsets[index] = sampleOffset;
  mValues[index] = value;
  return kResultOk;
}

void ParameterChanges::SetMaxParameters(int32_t count) {
  mQueues = std::vector<ParamValueQueue>(static_cast<std::size_t>(count > 0 ? count : 0));
  mUsed = 0;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= mUsed)
    return nullptr;
  return &mQueues[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  for (int32 i = 0; i < mUsed; ++i) {
    if (mQueues[static_cast<std::size_t>(i)].getParameterId() == id) {
      index = i;
      return &mQueues[static_cast<std::size_t>(i)];
    }
  }
  if (mUsed >= static_cast<int32>(mQueues.size()))
    return nullptr;
  index = mUsed++;
  ParamValueQueue& queue = mQueues[static_cast<std::size_t>(index)];
  queue.Reset(id);
  return &queue;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e) {
  if (index < 0 || index >= mCount)
    return kResultFalse;
  e = mEvents[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e) {
  if (mCount >= static_cast<int32>(mEvents.size()))
    return kResultFalse;
  mEvents[static_cast<std::size_t>(mCount++)] = e;
  return kResultOk;
}

HostProcessData::HostProcessData() : Vst::ProcessData() {}

HostProcessData::~HostProcessData() { Unprepare(); }

namespace {
Vst::AudioBusBuffers* MakeBuses(const std::vector<int32_t>& channels) {
  if (channels.empty())
    return nullptr;
  auto* buses = new Vst::AudioBusBuffers[channels.size()];
  for (std::size_t i = 0; i < channels.size(); ++i) {
    buses[i].numChannels = channels[i];
    buses[i].silenceFlags = 0;
    buses[i].channelBuffers32 = channels[i] > 0 ? new Vst::Sample32*[static_cast<std::size_t>(channels[i])]() : nullptr;
  }
  return buses;
}

void FreeBuses(Vst::AudioBusBuffers*& buses, int32 count) {
  for (int32 i = 0; buses && i < count; ++i)
    delete[] buses[i].channelBuffers32;
  delete[] buses;
  buses = nullptr;
}
} // namespace

void HostProcessData::Prepare(const std::vector<int32_t>& inputChannels, const std::vector<int32_t>& outputChannels) {
  Unprepare();
  inputs = MakeBuses(inputChannels);
  numInputs = static_cast<int32>(inputChannels.size());
  outputs = MakeBuses(outputChannels);
  numOutputs = static_cast<int32>(outputChannels.size());
}

void HostProcessData::Unprepare() {
  FreeBuses(inputs, numInputs);
  FreeBuses(outputs, numOutputs);
  numInputs = numOutputs = 0;
}

} // namespace Norvane::Lumibridge
