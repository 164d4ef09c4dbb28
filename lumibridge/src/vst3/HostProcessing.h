#pragma once

// The host side of one block: parameter-change lists, event lists and the process data. All
// storage is sized outside the audio path; filling and emptying them never allocates.

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstdint>
#include <vector>

namespace Norvane::Lumibridge {

// These objects belong to the loader; the plug-in only borrows them during a call.
#define LUMIBRIDGE_OWNED_FUNKNOWN(Interface)                                                                           \
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {                    \
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||                                         \
        Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {                                                    \
      *object = this;                                                                                                  \
      return Steinberg::kResultOk;                                                                                     \
    }                                                                                                                  \
    *object = nullptr;                                                                                                 \
    return Steinberg::kNoInterface;                                                                                    \
  }                                                                                                                    \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                         \
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
  // Points of one parameter in one block; beyond it the last point takes the newest value.
  static constexpr int32_t kMaxPoints = 32;
  LUMIBRIDGE_OWNED_FUNKNOWN(Steinberg::Vst::IParamValueQueue)

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  void Reset(Steinberg::Vst::ParamID id) {
    mId = id;
    mCount = 0;
  }

private:
  Steinberg::Vst::ParamID mId = 0;
  Steinberg::int32 mCount = 0;
  Steinberg::int32 mOffsets[kMaxPoints] = {};
  Steinberg::Vst::ParamValue mValues[kMaxPoints] = {};
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
  LUMIBRIDGE_OWNED_FUNKNOWN(Steinberg::Vst::IParameterChanges)

  // Room for one queue per parameter; not during a block.
  void SetMaxParameters(int32_t count);
  void ClearQueue() { mUsed = 0; }

  Steinberg::int32 PLUGIN_API getParameterCount() override { return mUsed; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                 Steinberg::int32& index) override;

private:
  std::vector<ParamValueQueue> mQueues;
  Steinberg::int32 mUsed = 0;
};

class EventList : public Steinberg::Vst::IEventList {
public:
  LUMIBRIDGE_OWNED_FUNKNOWN(Steinberg::Vst::IEventList)

  explicit EventList(int32_t maxEvents = 2048) : mEvents(static_cast<std::size_t>(maxEvents)) {}
  void Clear() { mCount = 0; }

  Steinberg::int32 PLUGIN_API getEventCount() override { return mCount; }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

private:
  std::vector<Steinberg::Vst::Event> mEvents;
  Steinberg::int32 mCount = 0;
};

// The process data over the component's audio buses: channel-pointer arrays only, the samples
// stay the AAX host's.
struct HostProcessData : Steinberg::Vst::ProcessData {
  HostProcessData();
  ~HostProcessData();
  HostProcessData(const HostProcessData&) = delete;
  HostProcessData& operator=(const HostProcessData&) = delete;

  // Channel counts per bus of each direction; not during a block.
  void Prepare(const std::vector<int32_t>& inputChannels, const std::vector<int32_t>& outputChannels);
  void Unprepare();
};

} // namespace Norvane::Lumibridge
