#pragma once

// The DSP library's side of the processor interface: one engine adapted to generation 9. The
// adapter owns the engine, publishes the description, maps interface ids onto the engine's
// module graph (plus two tool-tip pseudo parameters), queues incoming MIDI and turns each
// process record into the engine's block context. Nothing here allocates after set-up.
//
// What the engine provides besides the module slots: SetParameterData, GetParameterData (id) ->
// {size, data}, GetToolTipText, GetAdditionalLatency, DrainDataPackets, DrainValuePackets,
// HasResourceActivity and ServiceResources; optionally kMidiOutputPortCount, the MIDI output
// ports it fills through the block context's per-port lists.

#include "dsp/ParamNameWriter.h"
#include "dsp/ProcessContext.h"
#include "processorsdk/IProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

namespace Norvane::Processor {

// The MIDI output ports an engine declares (kMidiOutputPortCount), none when it declares none.
template <class Engine> constexpr uint32_t MidiOutputPortsOf() {
  if constexpr (requires { Engine::kMidiOutputPortCount; })
    return Engine::kMidiOutputPortCount;
  else
    return 0;
}

template <class Engine, int N>
class DsplibProcessor final : public IProcessor_V9 {
  static_assert(N == 1, "the library runs one engine per processor");

public:
  static constexpr uint32_t kNbEngineParameters = Engine::kParameterCount;
  static constexpr uint32_t kToolTipUpdate = kNbEngineParameters;
  static constexpr uint32_t kToolTipText = kNbEngineParameters + 1;
  static constexpr uint32_t kNbParameters = kNbEngineParameters + 2;
  static constexpr uint32_t kToolTipSize = 256;
  static constexpr uint32_t kNbMidiOutputPorts = MidiOutputPortsOf<Engine>();
  static constexpr ProcessorLayout kLayout{2, 0, 3, 44, 2, 1, kNbMidiOutputPorts};
  static constexpr float kMinSampleRate = 44100.f;
  static constexpr float kMaxSampleRate = 384000.f;

  DsplibProcessor() : IProcessor_V9(NewRecord(), kLayout) {
    mMidiIn.Clear();
    mEngineOut.Clear();
    std::fill(std::begin(mOutPackets), std::end(mOutPackets), NorvaneMIDIPacket{});
    mToolTipPacket = {-1, 0, 0, nullptr};
    std::memset(mToolTip, 0, sizeof(mToolTip));
    std::memset(mSilence, 0, sizeof(mSilence));
  }

  // The object comes from CreateProcessor's 16-byte aligned allocation; a host deletes it
  // through the interface, so the matching release lives here.
  static void* Allocate() noexcept { return ::operator new(sizeof(DsplibProcessor), std::align_val_t{16}, std::nothrow); }
  static void operator delete(void* memory) { ::operator delete(memory, std::align_val_t{16}); }
  // Constructs in memory from Allocate; null (and the memory released) when construction fails.
  static DsplibProcessor* Create() noexcept {
    void* memory = Allocate();
    if (!memory)
      return nullptr;
    try {
      return ::new (memory) DsplibProcessor();
    } catch (...) {
      ::operator delete(memory, std::align_val_t{16});
      return nullptr;
    }
  }

  Engine& GetEngine() { return mEngine; }

  // ---- description and set-up
  uint32_t GetParameterCount() override { return kNbParameters; }

  bool SetUpProcessing(const float* setup) override {
    const float requested = setup ? setup[0] : 0.f;
    // A NaN would pass the clamp and poison every coefficient.
    if (!std::isfinite(requested) || requested <= 0.f)
      return false;
    mReady = true;
    const float rate = std::clamp(requested, mInfo->mMinSampleRate, mInfo->mMaxSampleRate);
    mPreparedBlockSize = GetBlockSize(rate);
    mEngine.Prepare(rate, mPreparedBlockSize);
    return true;
  }

  uint32_t GetBlockSize(float sampleRate) override {
    const float rate =
        std::isfinite(sampleRate) ? std::clamp(sampleRate, mInfo->mMinSampleRate, mInfo->mMaxSampleRate) : mInfo->mMinSampleRate;
    const long quarter = std::lround(rate * 0.0002494331f);
    return std::max<uint32_t>(4, static_cast<uint32_t>(quarter) * 4);
  }

  uint32_t GetAdditionalLatency() override { return mEngine.GetAdditionalLatency(); }
  const Info_V6* GetInfoForVersion(int32_t) override { return mInfo; }
  const Info_V6* GetInfoRecord() override { return mInfo; }

  bool Terminate() override {
    mEngine.ClearState();
    return true;
  }

  // ---- parameters
  bool SetParameter(uint32_t id, float value) override {
    if (id < kNbEngineParameters)
      return mEngine.SetParameter(id, value);
    if (id != kToolTipUpdate)
      return false;
    // Ids past the list, negative values and NaN are no id: they must not be truncated into one.
    if (!(value >= 0.f) || value >= static_cast<float>(kNbParameters))
      return true;
    mToolTipPending = true;
    mEngine.GetToolTipText(static_cast<uint32_t>(value), kToolTipSize, mToolTip);
    return true;
  }

  bool GetParameter(uint32_t id, float* value) override {
    if (id == kToolTipUpdate)
      return true;
    if (id < kNbEngineParameters)
      *value = mEngine.GetParameter(id);
    return !(*value == -1.f || std::isnan(*value));
  }

  bool GetParameterInfo(uint32_t id, ProcessorParamInfo* info) override {
    if (id >= kNbParameters)
      return false;
    if (id == kToolTipUpdate || id == kToolTipText) {
      const char* name = id == kToolTipUpdate ? "ToolTipUpdate" : "ToolTipText";
      std::memcpy(info->mName, name, std::strlen(name) + 1);
      if (id == kToolTipText) {
        info->mIsValue = 0;
        info->mDataSize = kToolTipSize;
      }
      return true;
    }
    info->mName[0] = '\0';
    dsp::ParamNameWriter writer(info->mName, sizeof(info->mName), 1);
    mEngine.GetParameterName(id, writer);
    if (writer.GetLength() == 0)
      return false;
    if (writer.GetTotal() <= sizeof(info->mName)) {
      const auto data = mEngine.GetParameterData(id);
      if (data.mSize != 0) {
        info->mIsValue = 0;
        info->mDataSize = data.mSize;
      }
      return true;
    }
    if (mHandler) {
      const std::string text = "Param name too long: (" + std::to_string(writer.GetTotal()) + " chars instead of " +
                               std::to_string(sizeof(info->mName)) + ") : " + std::string(writer.GetText());
      mHandler->Log(text.c_str(), 2);
    }
    return false;
  }

  bool GetParameterInfoByIndex(uint32_t index, uint32_t* id, ProcessorParamInfo* info) override {
    if (index >= kNbParameters)
      return false;
    if (id)
      *id = index;
    return GetParameterInfo(index, info);
  }

  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) override {
    if (id >= kToolTipUpdate)
      return id == kToolTipText;
    return mEngine.SetParameterData(id, data, size);
  }

  bool GetParameterData(uint32_t id, void* destination, uint32_t* size) override {
    if (id >= kToolTipUpdate)
      return id == kToolTipText;
    const auto value = mEngine.GetParameterData(id);
    if (value.mSize == 0 || !size || *size < value.mSize || !destination) {
      if (size)
        *size = static_cast<uint32_t>(value.mSize);
      return false;
    }
    std::memcpy(destination, value.mData, value.mSize);
    *size = static_cast<uint32_t>(value.mSize);
    return true;
  }

  // ---- events and packets
  bool PushMidiEvent(const NorvaneMIDIPacket* packet) override {
    if (!packet || mMidiIn.IsFull())
      return true;
    dsp::EngineEvent event;
    event.mKind = 1;
    event.mStatus = packet->mStatus;
    event.mData1 = packet->mData1;
    event.mData2 = packet->mData2;
    mMidiIn.Push(event);
    return true;
  }

  bool BeginEvents() override {
    mMidiIn.Clear();
    mEngineOut.Clear();
    for (dsp::EngineEventList& list : mPortOut)
      list.Clear();
    return true;
  }

  bool GetOutputValuePackets(const OutputValuePacket** packets, int32_t* count) override {
    uint32_t n = 0;
    *packets = mEngine.DrainValuePackets(n);
    *count = static_cast<int32_t>(n);
    return n > 0;
  }

  bool GetOutputDataPackets(const OutputDataPacket** packets, int32_t* count) override {
    if (mToolTipPending) {
      mToolTipPending = false;
      mToolTipPacket = {static_cast<int32_t>(kToolTipText), 0, kToolTipSize, mToolTip};
      *packets = &mToolTipPacket;
      *count = 1;
      return true;
    }
    uint32_t n = 0;
    *packets = mEngine.DrainDataPackets(n);
    *count = static_cast<int32_t>(n);
    return n > 0;
  }

  bool GetOutputMidiEvents(const NorvaneMIDIPacket**, int32_t*) override { return false; }

  bool HasActivity() override { return mEngine.HasResourceActivity(); }
  void ServiceResources() override { mEngine.ServiceResources(); }

  // ---- processing
  bool ProcessV6(void*) override { return false; }

  bool Process(NorvaneProcessData* data) override {
    if (!data)
      return false;
    const int32_t frames = data->mNbFrames;
    const bool framesValid = frames > 0 && frames % 4 == 0;
    const uint32_t zeroed = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    ZeroChannels(data->mOutputs, data->mNbOutputs, zeroed);
    ZeroChannels(data->mAuxOutputs, std::min(data->mNbAuxOutputs, 255), zeroed);
    if (!mReady)
      return true;
    // The engine writes both main outputs and keeps block-sized work buffers.
    if (data->mNbOutputs < 2 || !data->mOutputs || !data->mOutputs[0] || !data->mOutputs[1] || !framesValid ||
        static_cast<uint32_t>(frames) > mPreparedBlockSize)
      return false;

    // The modulator reads two side-chain channels; missing ones are silence of our own.
    uint32_t nbAux = data->mAuxInputs ? static_cast<uint32_t>(std::clamp(data->mNbAuxInputs, 0, 2)) : 0;
    float* aux[2] = {mSilence, mSilence};
    for (uint32_t c = 0; c < nbAux; ++c)
      aux[c] = data->mAuxInputs[c] ? data->mAuxInputs[c] : mSilence;
    if (nbAux == 0)
      nbAux = 2;

    dsp::ProcessContext context;
    context.mInputs = data->mInputs;
    context.mNbInputs = data->mInputs ? static_cast<uint32_t>(std::max(data->mNbInputs, 0)) : 0;
    context.mAuxInputs = aux;
    context.mNbAuxInputs = nbAux;
    context.mOutputs = data->mOutputs;
    context.mNbOutputs = static_cast<uint32_t>(data->mNbOutputs);
    context.mAuxOutputs = data->mAuxOutputs;
    context.mNbAuxOutputs = data->mAuxOutputs ? static_cast<uint32_t>(std::clamp(data->mNbAuxOutputs, 0, 255)) : 0;
    context.mNbFrames = static_cast<uint32_t>(frames);
    context.mTempo = data->mTempo;
    context.mPosition = data->mPosition;
    context.mIsPlaying = data->mIsPlaying;
    context.mOffline = data->mOffline == 1 ? 1 : 0;
    context.mReserved1 = data->mReserved1;
    context.mReserved2 = data->mReserved2;
    context.mMidiIn = &mMidiIn;
    context.mMidiOut = &mEngineOut;
    context.mMidiOutPorts = mPortOut.data();
    context.mNbMidiOutPorts = kNbMidiOutputPorts;

    if (mEngine.UpdateParameters(context) && context.mNbInputs <= mEngine.mNbInputs &&
        context.mNbOutputs <= mEngine.mNbOutputs) {
      mEngine.Process(context);
      mEngine.mFirstBlock = false;
      mEngine.SetParametersChanged(false);
    }

    data->mOutEvents = mOutPackets;
    data->mNbOutEvents = static_cast<int32_t>(ConvertEvents(mEngineOut, mOutPackets));
    // The host sizes its port array from the description; a larger count is not ours to fill.
    if (data->mMidiOutPorts) {
      const uint32_t nbPorts = std::min<uint32_t>(static_cast<uint32_t>(std::max(data->mNbMidiOutPorts, 0)),
                                                  kNbMidiOutputPorts);
      for (uint32_t port = 0; port < nbPorts; ++port) {
        MidiOutPortList* list = data->mMidiOutPorts[port];
        if (!list)
          continue;
        list->mNbEvents = static_cast<int32_t>(ConvertEvents(mPortOut[port], mPortPackets[port].data()));
        list->mEvents = mPortPackets[port].data();
      }
    }
    return true;
  }

private:
  static Info_V6* NewRecord() {
    auto* info = new Info_V6();
    info->mVersion = 9;
    info->mMinSampleRate = kMinSampleRate;
    info->mMaxSampleRate = kMaxSampleRate;
    return info;
  }

  // The short messages of an engine list as host packets (offset 0, size 3); returns their count.
  static uint32_t ConvertEvents(const dsp::EngineEventList& list, NorvaneMIDIPacket* packets) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < list.mCount && count < dsp::EngineEventList::kCapacity; ++i) {
      const dsp::EngineEvent& event = list.mEvents[i];
      if (event.mKind != 1)
        continue;
      NorvaneMIDIPacket& packet = packets[count++];
      packet = {};
      packet.mStatus = event.mStatus;
      packet.mData1 = event.mData1;
      packet.mData2 = event.mData2;
      packet.mSize = 3;
    }
    return count;
  }

  static void ZeroChannels(float** channels, int32_t count, uint32_t frames) {
    if (!channels || frames == 0)
      return;
    for (int32_t c = 0; c < count; ++c)
      if (channels[c])
        std::memset(channels[c], 0, frames * sizeof(float));
  }

  Engine mEngine;
  dsp::EngineEventList mMidiIn;
  dsp::EngineEventList mEngineOut;
  NorvaneMIDIPacket mOutPackets[dsp::EngineEventList::kCapacity];
  std::array<dsp::EngineEventList, kNbMidiOutputPorts> mPortOut;
  std::array<std::array<NorvaneMIDIPacket, dsp::EngineEventList::kCapacity>, kNbMidiOutputPorts> mPortPackets{};
  OutputDataPacket mToolTipPacket;
  char mToolTip[kToolTipSize];
  uint32_t mPreparedBlockSize = 0;
  bool mToolTipPending = false;
  bool mReady = false;
  // Stands in for missing side-chain channels; the largest engine block.
  alignas(16) float mSilence[384] = {};
};

} // namespace Norvane::Processor
