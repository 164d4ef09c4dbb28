// A small VST3 module for the AAX shell's tests. One source, several bundles: the compile
// definitions choose the vendor, a single object or a separate controller, or no controller.
// It records its host's calls in the probe and can report output changes and make edits.

#include "tests/support/vst3fixture/Vst3FixtureProbe.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cstring>

#ifndef FIXTURE_VENDOR
#define FIXTURE_VENDOR "NORVANE"
#endif

using namespace Steinberg;
using Norvane::Test::FixtureProbe;

namespace {

FixtureProbe gProbe;

const FUID kProcessorCid(0x4C6D7446, 0x69787450, 0x726F6331, 0x00000001);
const FUID kControllerCid(0x4C6D7446, 0x69787443, 0x74726C31, 0x00000002);
const FUID kOtherCid(0x4C6D7446, 0x6978744F, 0x74686572, 0x00000003);

constexpr int32 kParamCount = 8;
constexpr uint32 kNotPublished = 1u << 10;
constexpr uint32 kNeverBypass = 1u << 11;

struct ParamSpec {
  const char16_t* title;
  int32 flags;
  int32 stepCount;
  double value;
};

const ParamSpec kParams[kParamCount] = {
    {u"Gain", Vst::ParameterInfo::kCanAutomate, 0, 0.5},
    {u"Mix \u00e9", Vst::ParameterInfo::kCanAutomate, 0, 0.25},
    {u"Meter", Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kCanAutomate, 0, 0.75},
    {u"Cutoff", Vst::ParameterInfo::kCanAutomate, 0, 0.1},
    {u"Hidden", static_cast<int32>(kNotPublished), 0, 0.0},
    {u"Bypass", Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kCanAutomate, 1, 0.0},
    {u"Soft bypass", static_cast<int32>(Vst::ParameterInfo::kIsBypass | kNeverBypass), 1, 0.0},
    {u"Program", Vst::ParameterInfo::kIsProgramChange, 7, 0.0},
};

// Class IDs come from the host at any alignment.
bool SameId(FIDString cid, const FUID& id) { return std::memcmp(cid, id.toTUID(), sizeof(TUID)) == 0; }

void Record(FixtureProbe& probe, int32 block, uint32 id, int32 offset, double value) {
  if (probe.pointCount < FixtureProbe::kMaxRecords)
    probe.points[probe.pointCount++] = {block, id, offset, value};
}

// Processor and controller roles in one class: a single object has both, a separate
// controller is a second object with the controller role only.
class FixturePlugin : public Vst::IAudioProcessor,
                      public Vst::IComponent,
                      public Vst::IEditController,
                      public Vst::IConnectionPoint,
                      public Vst::IMidiMapping,
                      public Vst::IUnitInfo {
public:
  FixturePlugin(bool processor, bool controller) : mIsProcessor(processor), mIsController(controller) {
    ++gProbe.liveObjects;
    for (int32 i = 0; i < kParamCount; ++i)
      mValues[i] = kParams[i].value;
  }
  virtual ~FixturePlugin() { --gProbe.liveObjects; }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IConnectionPoint::iid)) {
      *obj = static_cast<Vst::IConnectionPoint*>(this);
    } else if (mIsProcessor && FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor::iid)) {
      *obj = static_cast<Vst::IAudioProcessor*>(this);
    } else if (mIsProcessor && FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid)) {
      *obj = static_cast<Vst::IComponent*>(this);
    } else if (mIsController && FUnknownPrivate::iidEqual(iid, Vst::IEditController::iid)) {
      *obj = static_cast<Vst::IEditController*>(this);
    } else if (mIsController && FUnknownPrivate::iidEqual(iid, Vst::IMidiMapping::iid)) {
      *obj = static_cast<Vst::IMidiMapping*>(this);
    } else if (mIsController && FUnknownPrivate::iidEqual(iid, Vst::IUnitInfo::iid)) {
      *obj = static_cast<Vst::IUnitInfo*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --mRefs;
    if (left == 0)
      delete this;
    return left;
  }

  // IPluginBase (both roles)
  tresult PLUGIN_API initialize(FUnknown* context) override {
    ++gProbe.initializeCalls;
    void* app = nullptr;
    if (context && context->queryInterface(Vst::IHostApplication::iid, &app) == kResultOk && app) {
      Vst::String128 name{};
      static_cast<Vst::IHostApplication*>(app)->getName(name);
      std::memcpy(gProbe.hostName, name, sizeof gProbe.hostName);
      static_cast<Vst::IHostApplication*>(app)->release();
    }
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override {
    ++gProbe.terminate;
    return kResultOk;
  }

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID classId) override {
#if defined(FIXTURE_SEPARATE_CONTROLLER)
    kControllerCid.toTUID(classId);
    return kResultOk;
#else
    (void)classId;
    return kResultFalse;
#endif
  }
  tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
  int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override {
    if (type == Vst::kAudio)
      return dir == Vst::kInput ? 2 : 1;
    return dir == Vst::kInput && !gProbe.noEventBus ? 1 : 0;
  }
  tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override {
    bus = {};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == Vst::kEvent) {
      if (dir != Vst::kInput || index != 0)
        return kInvalidArgument;
      bus.channelCount = 16;
      return kResultOk;
    }
    if (index == 0) {
      bus.channelCount = 2;
      bus.busType = Vst::kMain;
      bus.flags = Vst::BusInfo::kDefaultActive;
      return kResultOk;
    }
    if (dir == Vst::kInput && index == 1) {
      bus.channelCount = 1;
      bus.busType = Vst::kAux;
      return kResultOk;
    }
    return kInvalidArgument;
  }
  tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultOk; }
  tresult PLUGIN_API setActive(TBool state) override {
    gProbe.Append(state ? "a1" : "a0");
    return kResultOk;
  }
  // The component's state and the controller's: one method each role would have; this class
  // writes the controller's form when it is a controller.
  tresult PLUGIN_API setState(IBStream* state) override {
    int32 total = 0;
    char byte = 0;
    int32 read = 0;
    while (state && state->read(&byte, 1, &read) == kResultOk && read == 1) {
      if (total < static_cast<int32>(sizeof gProbe.setStateData))
        gProbe.setStateData[total] = static_cast<unsigned char>(byte);
      ++total;
    }
    gProbe.setStateBytes = total;
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    if (!state)
      return kInvalidArgument;
    const int32 n = mIsController ? gProbe.stateBytes : 4;
    for (int32 i = 0; i < n; ++i) {
      char byte = static_cast<char>(i & 0xFF);
      state->write(&byte, 1, nullptr);
    }
    return kResultOk;
  }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                        int32 numOuts) override {
    ++gProbe.arrangementCalls;
    gProbe.arrangementInputs = numIns;
    gProbe.arrangementOutputs = numOuts;
    gProbe.arrangementIn = numIns > 0 && inputs ? inputs[0] : 0;
    gProbe.arrangementOut = numOuts > 0 && outputs ? outputs[0] : 0;
    return kResultOk;
  }
  tresult PLUGIN_API getBusArrangement(Vst::BusDirection, int32, Vst::SpeakerArrangement&) override {
    return kResultFalse;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override {
    return size == Vst::kSample32 ? kResultOk : kResultFalse;
  }
  uint32 PLUGIN_API getLatencySamples() override { return static_cast<uint32>(gProbe.latency); }
  tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override {
    gProbe.setup = setup;
    gProbe.Append("s");
    return kResultOk;
  }
  tresult PLUGIN_API setProcessing(TBool state) override {
    gProbe.Append(state ? "p1" : "p0");
    return kResultOk;
  }
  tresult PLUGIN_API process(Vst::ProcessData& data) override {
    const int32 block = gProbe.processCalls++;
    if (block < FixtureProbe::kMaxRecords)
      gProbe.frames[block] = data.numSamples;
    if (data.processContext)
      gProbe.lastContext = *data.processContext;
    gProbe.hadEvents = data.inputEvents != nullptr;
    for (int32 e = 0; data.inputEvents && e < data.inputEvents->getEventCount(); ++e) {
      Vst::Event event{};
      if (data.inputEvents->getEvent(e, event) != kResultOk || gProbe.eventCount >= FixtureProbe::kMaxRecords)
        continue;
      Norvane::Test::FixtureEvent& record = gProbe.events[gProbe.eventCount++];
      record = {block, event.type, 0, 0, 0.0f, event.sampleOffset};
      if (event.type == Vst::Event::kNoteOnEvent)
        record = {block, event.type, event.noteOn.channel, event.noteOn.pitch, event.noteOn.velocity, event.sampleOffset};
      else if (event.type == Vst::Event::kNoteOffEvent)
        record = {block, event.type, event.noteOff.channel, event.noteOff.pitch, event.noteOff.velocity,
                  event.sampleOffset};
      else if (event.type == Vst::Event::kPolyPressureEvent)
        record = {block, event.type, event.polyPressure.channel, event.polyPressure.pitch, event.polyPressure.pressure,
                  event.sampleOffset};
    }
    if (data.numInputs > 0)
      gProbe.mainInChannels = CountChannels(data.inputs[0]);
    if (data.numInputs > 1) {
      gProbe.auxChannels = data.inputs[1].numChannels;
      gProbe.auxNull = data.inputs[1].channelBuffers32[0] == nullptr;
    }
    if (data.numOutputs > 0)
      gProbe.mainOutChannels = CountChannels(data.outputs[0]);
    if (data.inputParameterChanges) {
      for (int32 q = 0; q < data.inputParameterChanges->getParameterCount(); ++q) {
        Vst::IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
        for (int32 p = 0; queue && p < queue->getPointCount(); ++p) {
          int32 offset = 0;
          double value = 0;
          if (queue->getPoint(p, offset, value) == kResultOk)
            Record(gProbe, block, queue->getParameterId(), offset, value);
        }
      }
    }
    // Output = 2 x main input, per channel, so the tests see every frame go through.
    if (data.numInputs > 0 && data.numOutputs > 0) {
      const Vst::AudioBusBuffers& in = data.inputs[0];
      const Vst::AudioBusBuffers& out = data.outputs[0];
      for (int32 c = 0; c < out.numChannels; ++c) {
        float* o = out.channelBuffers32[c];
        const float* i = c < in.numChannels ? in.channelBuffers32[c] : nullptr;
        for (int32 s = 0; o && s < data.numSamples; ++s)
          o[s] = i ? 2.0f * i[s] : 0.0f;
      }
    }
    if (gProbe.restartInProcess && gProbe.handler) {
      const int32 flags = gProbe.restartInProcess;
      gProbe.restartInProcess = 0;
      gProbe.handler->restartComponent(flags);
    }
    if (gProbe.emitOutputId >= 0 && data.outputParameterChanges) {
      int32 index = 0;
      if (Vst::IParamValueQueue* queue =
              data.outputParameterChanges->addParameterData(static_cast<Vst::ParamID>(gProbe.emitOutputId), index))
        queue->addPoint(0, gProbe.emitOutputValue, index);
      gProbe.emitOutputId = -1;
    }
    return kResultOk;
  }
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  // IEditController
  tresult PLUGIN_API setComponentState(IBStream*) override {
    ++gProbe.setComponentStateCalls;
    return kResultOk;
  }
  int32 PLUGIN_API getParameterCount() override { return Count(); }
  tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override {
    if (index < 0 || index >= Count() || index == gProbe.failInfoIndex)
      return kResultFalse;
    info = {};
    info.id = static_cast<Vst::ParamID>(index);
    const char16_t* title = index == gProbe.renameIndex ? gProbe.renameTitle : kParams[index].title;
    for (int i = 0; title[i] && i < 127; ++i)
      info.title[i] = static_cast<Vst::TChar>(title[i]);
    info.flags = kParams[index].flags;
    if (index == gProbe.flagsIndex)
      info.flags = gProbe.flags;
    info.stepCount = kParams[index].stepCount;
    info.unitId = 0;
    return kResultOk;
  }
  tresult PLUGIN_API getParamStringByValue(Vst::ParamID, Vst::ParamValue, Vst::String128) override {
    return kNotImplemented;
  }
  tresult PLUGIN_API getParamValueByString(Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override {
    return kNotImplemented;
  }
  Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID, Vst::ParamValue v) override { return v; }
  Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID, Vst::ParamValue v) override { return v; }
  Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override {
    return id < static_cast<Vst::ParamID>(kParamCount) ? mValues[id] : 0.0;
  }
  tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override {
    if (gProbe.controllerSetCount < FixtureProbe::kMaxRecords) {
      gProbe.controllerSets[gProbe.controllerSetCount] = {gProbe.controllerSetCount, id, 0, value};
      ++gProbe.controllerSetCount;
    }
    if (id < static_cast<Vst::ParamID>(kParamCount))
      mValues[id] = value;
    return kResultOk;
  }
  tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override {
    gProbe.handler = handler;
    return kResultOk;
  }
  IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

  // IConnectionPoint
  tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override {
    ++gProbe.connectCalls;
    if (other == static_cast<Vst::IConnectionPoint*>(this))
      ++gProbe.connectedToSelf;
    return kResultOk;
  }
  tresult PLUGIN_API disconnect(Vst::IConnectionPoint*) override {
    ++gProbe.disconnectCalls;
    return kResultOk;
  }
  tresult PLUGIN_API notify(Vst::IMessage*) override { return kResultOk; }

  // IMidiMapping: CC 7 of channel 0 drives "Mix", pitch bend of channel 2 drives "Cutoff".
  tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16 channel, Vst::CtrlNumber number,
                                                 Vst::ParamID& id) override {
    ++gProbe.midiAssignmentQueries;
    if (bus == 0 && channel == 0 && number == 7) {
      id = 1;
      return kResultOk;
    }
    if (bus == 0 && channel == 2 && number == Vst::kPitchBend) {
      id = 3;
      return kResultOk;
    }
    return kResultFalse;
  }

  // IUnitInfo: one root unit with a program list, so "Program" takes program changes on every
  // channel.
  int32 PLUGIN_API getUnitCount() override { return 1; }
  tresult PLUGIN_API getUnitInfo(int32 index, Vst::UnitInfo& info) override {
    if (index != 0)
      return kResultFalse;
    info = {};
    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    info.programListId = 1;
    return kResultOk;
  }
  int32 PLUGIN_API getProgramListCount() override { return 1; }
  tresult PLUGIN_API getProgramListInfo(int32, Vst::ProgramListInfo&) override { return kResultFalse; }
  tresult PLUGIN_API getProgramName(Vst::ProgramListID, int32, Vst::String128) override { return kResultFalse; }
  tresult PLUGIN_API getProgramInfo(Vst::ProgramListID, int32, Vst::CString, Vst::String128) override {
    return kResultFalse;
  }
  tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID, int32) override { return kResultFalse; }
  tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID, int32, int16, Vst::String128) override {
    return kResultFalse;
  }
  Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
  tresult PLUGIN_API selectUnit(Vst::UnitID) override { return kResultOk; }
  tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32,
                                  Vst::UnitID& unitId) override {
    if (type != Vst::kEvent || dir != Vst::kInput || busIndex != 0)
      return kResultFalse;
    unitId = Vst::kRootUnitId;
    return kResultOk;
  }
  tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

private:
  static int32 Count() { return gProbe.parameterCount < kParamCount ? gProbe.parameterCount : kParamCount; }
  static int32 CountChannels(const Vst::AudioBusBuffers& bus) {
    int32 n = 0;
    for (int32 c = 0; c < bus.numChannels; ++c)
      n += bus.channelBuffers32[c] != nullptr;
    return n;
  }

  std::atomic<uint32> mRefs{1};
  bool mIsProcessor;
  bool mIsController;
  double mValues[kParamCount] = {};
};

class FixtureFactory : public IPluginFactory2 {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
      *obj = this;
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override {
    if (mRefs++ == 0)
      ++gProbe.liveObjects;
    return mRefs;
  }
  uint32 PLUGIN_API release() override {
    if (--mRefs == 0)
      --gProbe.liveObjects;
    return mRefs;
  }
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    *info = {};
    std::strncpy(info->vendor, FIXTURE_VENDOR, sizeof info->vendor - 1);
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 2; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    PClassInfo2 full;
    if (getClassInfo2(index, &full) != kResultOk)
      return kInvalidArgument;
    *info = {};
    std::memcpy(info->cid, full.cid, sizeof info->cid);
    std::strncpy(info->category, full.category, sizeof info->category - 1);
    std::strncpy(info->name, full.name, sizeof info->name - 1);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    *info = {};
    if (index == 0) {
      kProcessorCid.toTUID(info->cid);
      std::strcpy(info->category, "Audio Module Class");
      std::strcpy(info->version, "1.6.5.6366");
    } else if (index == 1) {
      kOtherCid.toTUID(info->cid);
      std::strcpy(info->category, "Plugin Compatibility Class");
      std::strcpy(info->version, "0.0.0.1");
    } else {
      return kInvalidArgument;
    }
    std::strcpy(info->name, "Fixture");
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    *obj = nullptr;
    FixturePlugin* plugin = nullptr;
#if defined(FIXTURE_SEPARATE_CONTROLLER)
    if (SameId(cid, kProcessorCid))
      plugin = new FixturePlugin(true, false);
    else if (SameId(cid, kControllerCid))
      plugin = new FixturePlugin(false, true);
#elif defined(FIXTURE_NO_CONTROLLER)
    if (SameId(cid, kProcessorCid))
      plugin = new FixturePlugin(true, false);
#else
    if (SameId(cid, kProcessorCid))
      plugin = new FixturePlugin(true, true);
#endif
    if (!plugin)
      return kInvalidArgument;
    const tresult result = plugin->queryInterface(iid, obj);
    plugin->release();
    return result;
  }

private:
  uint32 mRefs = 0;
};

FixtureFactory gFactory;

} // namespace

extern "C" __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
  gFactory.addRef();
  return &gFactory;
}

extern "C" __attribute__((visibility("default"))) FixtureProbe* Vst3FixtureProbe() { return &gProbe; }

// The VST3 interface identifiers, defined once in this module.
#include <public.sdk/source/vst/vstinitiids.cpp>
