#include "lumibridge/src/vst3/CVST3Loader.h"

#include "basictools/Log.h"
#include "lumibridge/src/IFakeHost.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/vst3/CHandleMidi.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IHostServices.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace Norvane::Lumibridge {

using namespace Steinberg;

namespace {

constexpr const char* kHostName = "Norvane AAX Wrapper";
constexpr uint32 kFlagNotPublished = 1u << 10;
constexpr uint32 kFlagNeverBypass = 1u << 11;

template <typename T> void Release(T*& object) {
  if (object)
    object->release();
  object = nullptr;
}

} // namespace

CVST3Loader::RebuildScope::RebuildScope(CVST3Loader& loader) : mLoader(loader) {
  mLoader.mRebuilding.store(true, std::memory_order_seq_cst);
  while (mLoader.mInBlock.load(std::memory_order_seq_cst))
    std::this_thread::yield();
}

CVST3Loader::RebuildScope::~RebuildScope() { mLoader.mRebuilding.store(false, std::memory_order_seq_cst); }

CVST3Loader::CVST3Loader(IPluginFactory* factory, const PClassInfo& classInfo, Lumibridge_Parameters* owner)
    : mOwner(owner) {
  mProgramChangeParameter.fill(-1);
  if (factory) {
    void* object = nullptr;
    if (factory->createInstance(classInfo.cid, Vst::IAudioProcessor::iid, &object) == kResultOk)
      mProcessor = static_cast<Vst::IAudioProcessor*>(object);
  }
  if (mProcessor) {
    void* object = nullptr;
    if (mProcessor->queryInterface(Vst::IEditController::iid, &object) == kResultOk && object) {
      mController = static_cast<Vst::IEditController*>(object);
    } else if (mProcessor->queryInterface(Vst::IComponent::iid, &object) == kResultOk && object) {
      auto* component = static_cast<Vst::IComponent*>(object);
      TUID controllerId;
      void* controller = nullptr;
      if (component->getControllerClassId(controllerId) == kResultOk &&
          factory->createInstance(controllerId, Vst::IEditController::iid, &controller) == kResultOk)
        mController = static_cast<Vst::IEditController*>(controller);
      component->release();
    }
  }
  Init();
  if (factory)
    factory->release();
}

bool CVST3Loader::Init() {
  std::printf("Init\n");
  std::fflush(stdout);
  void* object = nullptr;
  if (mProcessor && mProcessor->queryInterface(Vst::IComponent::iid, &object) == kResultOk)
    mComponent = static_cast<Vst::IComponent*>(object);
  if (mController) {
    if (mController->queryInterface(Vst::IUnitInfo::iid, &object) == kResultOk)
      mUnitInfo = static_cast<Vst::IUnitInfo*>(object);
    if (mController->queryInterface(Vst::IMidiMapping::iid, &object) == kResultOk)
      mMidiMapping = static_cast<Vst::IMidiMapping*>(object);
  }
  if (!mComponent)
    return false;
  mComponentInitialized = true;
  if (mComponent->initialize(static_cast<Vst::IHostApplication*>(this)) != kResultOk)
    return false;

  if (mController) {
    void* componentController = nullptr;
    if (mComponent->queryInterface(Vst::IEditController::iid, &componentController) == kResultOk && componentController)
      static_cast<Vst::IEditController*>(componentController)->release();
    if (componentController != mController) {
      mControllerInitialized = true;
      if (mController->initialize(static_cast<Vst::IHostApplication*>(this)) != kResultOk)
        return false;
    }
    mController->setComponentHandler(this);

    void* a = nullptr;
    void* b = nullptr;
    if (mProcessor->queryInterface(Vst::IConnectionPoint::iid, &a) == kResultOk && a)
      mProcessorConnection = static_cast<Vst::IConnectionPoint*>(a);
    if (mController->queryInterface(Vst::IConnectionPoint::iid, &b) == kResultOk && b)
      mControllerConnection = static_cast<Vst::IConnectionPoint*>(b);
    if (mProcessorConnection && mControllerConnection) {
      mProcessorConnection->connect(mControllerConnection);
      mControllerConnection->connect(mProcessorConnection);
      mConnected = true;
    }

    auto* stream = new MemoryStream();
    if (mComponent->getState(stream) == kResultOk) {
      stream->seek(0, IBStream::kIBSeekSet, nullptr);
      mController->setComponentState(stream);
    }
    stream->release();
  }

  ScanParameters();
  SetupBuses();
  if (!mTimer)
    mTimer = HostTimer::Create(this, 50);
  BuildMidiMapping();
  return true;
}

bool CVST3Loader::setupProcessing(bool offline) {
  if (mComponent)
    mComponent->setActive(false);
  if (!mProcessor)
    return false;
  mProcessMode = offline ? Vst::kOffline : Vst::kRealtime;
  Vst::ProcessSetup setup{mProcessMode, Vst::kSample32, kMaxBlockFrames, 44100.0};
  if (AAX_IController* controller = mOwner ? mOwner->Controller() : nullptr) {
    AAX_CSampleRate rate = 0;
    AAX_Result res = controller->GetSampleRate(&rate);
    if (res != AAX_SUCCESS)
      AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, "res == AAX_SUCCESS");
    setup.sampleRate = static_cast<double>(rate);
  } else {
    NV_LOG_AT("warning", LogNotice, " Setup hard-coded to 44100");
  }
  if (mProcessor->setupProcessing(setup) != kResultOk)
    return false;
  if (mComponent)
    mComponent->setActive(true);
  return true;
}

void CVST3Loader::ScanParameters() {
  const int32 count = mController ? mController->getParameterCount() : 0;
  std::vector<Vst::ParamID> programChange;
  std::vector<Vst::UnitID> programChangeUnit;
  for (int32 i = 0; i < count; ++i) {
    Vst::ParameterInfo info{};
    if (mController->getParameterInfo(i, info) != kResultOk)
      continue;
    if (info.flags & Vst::ParameterInfo::kIsProgramChange) {
      programChange.push_back(info.id);
      programChangeUnit.push_back(info.unitId);
    } else if (!(info.flags & kFlagNeverBypass) && (info.flags & Vst::ParameterInfo::kIsBypass)) {
      mBypassID = static_cast<int32_t>(info.id);
      mBypassText = IdText(info.id);
    }
  }
  {
    RebuildScope pause(*this);
    mInputTransfer.SetMaxParameters(count);
    mOutputTransfer.SetMaxParameters(count);
    mInputChanges.SetMaxParameters(count);
    mOutputChanges.SetMaxParameters(count);
    mMidiChanges.SetMaxParameters(count);
    mBlockChanges.assign(mInputTransfer.Capacity(), {});
    mBlockChangeCount = 0;
  }

  for (int32 c = 0; c < kMidiChannels; ++c) {
    mProgramChangeParameter[static_cast<std::size_t>(c)] = -1;
    Vst::UnitID unit = 0;
    if (!mUnitInfo || mUnitInfo->getUnitByBus(Vst::kEvent, Vst::kInput, 0, c, unit) != kResultOk)
      continue;
    const int32 units = mUnitInfo->getUnitCount();
    for (int32 u = 0; u < units; ++u) {
      Vst::UnitInfo unitInfo{};
      if (mUnitInfo->getUnitInfo(u, unitInfo) != kResultOk || unitInfo.id != unit)
        continue;
      if (unitInfo.programListId != Vst::kNoProgramListId) {
        for (std::size_t p = 0; p < programChange.size(); ++p) {
          if (programChangeUnit[p] == unit) {
            mProgramChangeParameter[static_cast<std::size_t>(c)] = static_cast<int32_t>(programChange[p]);
            break;
          }
        }
      }
      break;
    }
  }
}

void CVST3Loader::SetupBuses() {
  RebuildScope pause(*this);
  SetupBusesUnlocked();
}

void CVST3Loader::SetupBusesUnlocked() {
  if (!mComponent)
    return;
  std::vector<int32_t> channels[2];
  for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
    const int32 count = mComponent->getBusCount(Vst::kAudio, direction);
    for (int32 i = 0; i < count; ++i) {
      Vst::BusInfo info{};
      channels[direction].push_back(mComponent->getBusInfo(Vst::kAudio, direction, i, info) == kResultOk
                                        ? info.channelCount
                                        : 0);
    }
  }
  mProcessData.Prepare(channels[Vst::kInput], channels[Vst::kOutput]);
  mProcessData.processContext = &mProcessContext;
  std::size_t inputChannels = 0, outputChannels = 0;
  for (int32_t n : channels[Vst::kInput])
    inputChannels += static_cast<std::size_t>(std::max(n, 0));
  for (int32_t n : channels[Vst::kOutput])
    outputChannels += static_cast<std::size_t>(std::max(n, 0));
  mInputBase.assign(inputChannels, nullptr);
  mOutputBase.assign(outputChannels, nullptr);

  ActivateBuses(Vst::kInput, mMainInputs, mAuxInputs);
  ActivateBuses(Vst::kOutput, mMainOutputs, mMainOutputs);

  for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput}) {
    std::unique_ptr<EventList>& list = direction == Vst::kInput ? mInputEvents : mOutputEvents;
    if (mComponent->getBusCount(Vst::kEvent, direction) > 0) {
      if (!list)
        list = std::make_unique<EventList>(2048);
    } else {
      list.reset();
    }
  }
  if (mInputEvents && !mBlockEvents)
    mBlockEvents = std::make_unique<EventList>(2048);
  else if (!mInputEvents)
    mBlockEvents.reset();
}

int32_t CVST3Loader::ActivateBuses(Vst::BusDirection direction, uint64_t& main, uint64_t& auxiliary) {
  main = 0;
  auxiliary = 0;
  int32_t total = 0;
  if (!mComponent)
    return 0;
  const int32 count = mComponent->getBusCount(Vst::kAudio, direction);
  for (int32 i = 0; i < count && i < 64; ++i) {
    Vst::BusInfo info{};
    if (mComponent->getBusInfo(Vst::kAudio, direction, i, info) != kResultOk)
      continue;
    if (info.busType == Vst::kMain) {
      main |= uint64_t{1} << i;
      total += info.channelCount;
      mComponent->activateBus(Vst::kAudio, direction, i, true);
    } else if (direction == Vst::kInput) {
      auxiliary |= uint64_t{1} << i;
      total += info.channelCount;
      mComponent->activateBus(Vst::kAudio, direction, i, true);
    } else if (info.flags & Vst::BusInfo::kDefaultActive) {
      mComponent->activateBus(Vst::kAudio, direction, i, false);
    }
  }
  return total;
}

void CVST3Loader::BuildMidiMapping() {
  if (!mMidiMapping)
    return;
  auto tables = std::make_unique<MidiTables>();
  for (int32 c = 0; c < kMidiChannels; ++c) {
    for (int32 n = 0; n < kMidiControllers; ++n) {
      Vst::ParamID id = 0;
      (*tables)[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)] =
          mMidiMapping->getMidiControllerAssignment(0, static_cast<int16>(c), static_cast<Vst::CtrlNumber>(n), id) ==
                  kResultOk
              ? static_cast<int32_t>(id)
              : -1;
    }
  }
  RebuildScope pause(*this);
  if (mMidiTables)
    *mMidiTables = *tables;
  else
    mMidiTables = std::move(tables);
}

void CVST3Loader::AssignBuffers(float** inputs, float** outputs, const int32_t* sideChainIndex) {
  mAaxInputs = inputs;
  mAaxOutputs = outputs;
  mSideChainIndex = sideChainIndex;
}

void CVST3Loader::AssignBuses() {
  const int32_t mainIn = mChannelLayout == 1 ? 2 : 1;
  const int32_t mainOut = mChannelLayout == 1 || mChannelLayout == 2 ? 2 : 1;
  // The AAX inputs are the main channels and the one side-chain channel after them.
  float* sideChain = nullptr;
  if (mAaxInputs && mSideChainIndex && *mSideChainIndex > 0 && *mSideChainIndex <= mainIn)
    sideChain = mAaxInputs[*mSideChainIndex];

  std::size_t base = 0;
  int32_t position = 0;
  for (int32 i = 0; i < mProcessData.numInputs; ++i) {
    Vst::AudioBusBuffers& bus = mProcessData.inputs[i];
    bus.silenceFlags = 0;
    if (mMainInputs & (uint64_t{1} << i)) {
      const int32_t n = std::min(bus.numChannels, mainIn);
      for (int32 c = 0; c < bus.numChannels; ++c)
        mInputBase[base + static_cast<std::size_t>(c)] =
            c < n && mAaxInputs && position < mainIn ? mAaxInputs[position++] : nullptr;
    } else if (mAuxInputs & (uint64_t{1} << i)) {
      for (int32 c = 0; c < bus.numChannels; ++c)
        mInputBase[base + static_cast<std::size_t>(c)] = sideChain;
    } else {
      for (int32 c = 0; c < bus.numChannels; ++c)
        mInputBase[base + static_cast<std::size_t>(c)] = nullptr;
      bus.silenceFlags = ~uint64_t{0};
    }
    base += static_cast<std::size_t>(std::max(bus.numChannels, 0));
  }
  base = 0;
  position = 0;
  for (int32 i = 0; i < mProcessData.numOutputs; ++i) {
    Vst::AudioBusBuffers& bus = mProcessData.outputs[i];
    bus.silenceFlags = 0;
    const bool main = mMainOutputs & (uint64_t{1} << i);
    const int32_t n = main ? std::min(bus.numChannels, mainOut) : 0;
    for (int32 c = 0; c < bus.numChannels; ++c)
      mOutputBase[base + static_cast<std::size_t>(c)] =
          c < n && mAaxOutputs && position < mainOut ? mAaxOutputs[position++] : nullptr;
    base += static_cast<std::size_t>(std::max(bus.numChannels, 0));
  }
  if (mProcessData.numOutputs > 0)
    ReportLatency();
}

void CVST3Loader::ReportLatency() {
  if (AAX_IController* controller = mOwner ? mOwner->Controller() : nullptr)
    controller->SetSignalLatency(static_cast<int32_t>(mProcessor->getLatencySamples()));
}

void CVST3Loader::ProcessBlock(int32_t frames, CFakeHostVST3* host, AAX_IMIDINode* midi) {
  if (!mProcessor || frames <= 0)
    return;
  mBlockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  mInBlock.store(true, std::memory_order_seq_cst);
  if (mRebuilding.load(std::memory_order_seq_cst)) {
    mInBlock.store(false, std::memory_order_release);
    return;
  }
  mProcessData.processMode = mProcessMode;
  mProcessData.symbolicSampleSize = Vst::kSample32;
  if (!mProcessingStarted) {
    mProcessingStarted = true;
    mProcessor->setProcessing(true);
  }
  mProcessData.inputEvents = mInputEvents.get();
  mProcessData.outputEvents = mOutputEvents.get();

  mMidiChanges.ClearQueue();
  if (mBlockEvents)
    mBlockEvents->Clear();
  CHandleMidi::PushInputMidiEvents(host, midi, mBlockEvents.get(), &mMidiChanges);

  mBlockChangeCount = 0;
  ParameterChangeTransfer::Change change;
  while (mBlockChangeCount < mBlockChanges.size() && mInputTransfer.GetNextChange(change))
    mBlockChanges[mBlockChangeCount++] = change;
  if (mDiscard.exchange(false, std::memory_order_acq_rel))
    mBlockChangeCount = 0;

  AssignBuses();
  for (int32_t start = 0; start < frames; start += kMaxBlockFrames)
    RunSubBlock(start, std::min(kMaxBlockFrames, frames - start), start + kMaxBlockFrames >= frames);

  mInputChanges.ClearQueue();
  mMidiChanges.ClearQueue();
  if (mInputEvents)
    mInputEvents->Clear();
  if (mBlockEvents)
    mBlockEvents->Clear();
  mInBlock.store(false, std::memory_order_release);
}

void CVST3Loader::RunSubBlock(int32_t start, int32_t frames, bool last) {
  mProcessData.numSamples = frames;
  std::size_t base = 0;
  for (int32 i = 0; i < mProcessData.numInputs; ++i) {
    Vst::AudioBusBuffers& bus = mProcessData.inputs[i];
    for (int32 c = 0; c < bus.numChannels; ++c) {
      float* p = mInputBase[base + static_cast<std::size_t>(c)];
      bus.channelBuffers32[c] = p ? p + start : nullptr;
    }
    base += static_cast<std::size_t>(std::max(bus.numChannels, 0));
  }
  base = 0;
  for (int32 i = 0; i < mProcessData.numOutputs; ++i) {
    Vst::AudioBusBuffers& bus = mProcessData.outputs[i];
    for (int32 c = 0; c < bus.numChannels; ++c) {
      float* p = mOutputBase[base + static_cast<std::size_t>(c)];
      bus.channelBuffers32[c] = p ? p + start : nullptr;
    }
    base += static_cast<std::size_t>(std::max(bus.numChannels, 0));
  }

  // A change belongs to the sub-block its offset falls in; one beyond the block to the last.
  mInputChanges.ClearQueue();
  for (std::size_t i = 0; i < mBlockChangeCount; ++i) {
    const auto& c = mBlockChanges[i];
    const int32_t offset = std::max(c.sampleOffset, 0);
    const bool inside = offset >= start && (offset < start + frames || last);
    if (!inside)
      continue;
    int32 index = 0;
    if (Vst::IParamValueQueue* queue = mInputChanges.addParameterData(c.id, index))
      queue->addPoint(std::min(offset - start, frames - 1), c.value, index);
  }
  const int32 midiQueues = mMidiChanges.getParameterCount();
  for (int32 q = 0; q < midiQueues; ++q) {
    Vst::IParamValueQueue* source = mMidiChanges.getParameterData(q);
    const int32 points = source ? source->getPointCount() : 0;
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      Vst::ParamValue value = 0;
      source->getPoint(p, offset, value);
      offset = std::max(offset, 0);
      if (offset < start || (offset >= start + frames && !last))
        continue;
      int32 index = 0;
      if (Vst::IParamValueQueue* queue = mInputChanges.addParameterData(source->getParameterId(), index))
        queue->addPoint(std::min(offset - start, frames - 1), value, index);
    }
  }
  if (mInputEvents && mBlockEvents) {
    mInputEvents->Clear();
    const int32 count = mBlockEvents->getEventCount();
    for (int32 e = 0; e < count; ++e) {
      Vst::Event event{};
      mBlockEvents->getEvent(e, event);
      const int32 offset = std::max(event.sampleOffset, 0);
      if (offset < start || (offset >= start + frames && !last))
        continue;
      event.sampleOffset = std::min(offset - start, frames - 1);
      mInputEvents->addEvent(event);
    }
  }
  mOutputChanges.ClearQueue();
  mProcessData.inputParameterChanges = &mInputChanges;
  mProcessData.outputParameterChanges = &mOutputChanges;
  mProcessor->process(mProcessData);

  const int32 queues = mOutputChanges.getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    Vst::IParamValueQueue* queue = mOutputChanges.getParameterData(q);
    if (!queue)
      continue;
    const int32 points = queue->getPointCount();
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      Vst::ParamValue value = 0;
      if (queue->getPoint(p, offset, value) == kResultOk)
        mOutputTransfer.AddChange(queue->getParameterId(), value, offset + start);
    }
  }
  if (mInputEvents)
    mInputEvents->Clear();
}

void CVST3Loader::onTimer() {
  if (const int32_t deferred = mDeferredRestart.exchange(0))
    restartComponent(deferred);
  if (!mController)
    return;
  ParameterChangeTransfer::Change change;
  while (mOutputTransfer.GetNextChange(change))
    mController->setParamNormalized(change.id, change.value);
}

void CVST3Loader::AddInputChange(uint32_t id, double value, int32_t sampleOffset) {
  std::lock_guard<std::mutex> lock(mInputWriterMutex);
  mInputTransfer.AddChange(id, value, sampleOffset);
}

tresult PLUGIN_API CVST3Loader::queryInterface(const TUID iid, void** object) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid)) {
    *object = static_cast<Vst::IHostApplication*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
    *object = static_cast<Vst::IComponentHandler*>(this);
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(iid, Vst::IUnitHandler::iid)) {
    *object = static_cast<Vst::IUnitHandler*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API CVST3Loader::getName(Vst::String128 name) {
  int i = 0;
  for (; kHostName[i] && i < 127; ++i)
    name[i] = static_cast<Vst::TChar>(kHostName[i]);
  name[i] = 0;
  return kResultOk;
}

tresult PLUGIN_API CVST3Loader::createInstance(TUID cid, TUID iid, void** object) {
  if (FUnknownPrivate::iidEqual(cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual(iid, Vst::IMessage::iid)) {
    *object = static_cast<Vst::IMessage*>(new Vst::HostMessage());
    return kResultOk;
  }
  if (FUnknownPrivate::iidEqual(cid, Vst::IAttributeList::iid) &&
      FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid)) {
    *object = static_cast<Vst::IAttributeList*>(new Vst::HostAttributeList());
    return kResultOk;
  }
  *object = nullptr;
  return kResultFalse;
}

std::string CVST3Loader::IdText(Vst::ParamID id) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(id));
  return text;
}

tresult PLUGIN_API CVST3Loader::beginEdit(Vst::ParamID id) {
  if (mOwner) {
    mOwner->TouchParameter(IdText(id).c_str());
    mOwner->mPluginEditIdle = false;
  }
  return kResultOk;
}

tresult PLUGIN_API CVST3Loader::performEdit(Vst::ParamID id, Vst::ParamValue value) {
  if (mOwner)
    mOwner->SetParameterNormalizedValue(IdText(id).c_str(), value);
  AddInputChange(id, value, 0);
  return kResultOk;
}

tresult PLUGIN_API CVST3Loader::endEdit(Vst::ParamID id) {
  if (mOwner) {
    mOwner->ReleaseParameter(IdText(id).c_str());
    mOwner->mPluginEditIdle = true;
  }
  return kResultOk;
}

tresult PLUGIN_API CVST3Loader::restartComponent(int32 flags) {
  constexpr int32 kRebuilds = Vst::kIoChanged | Vst::kMidiCCAssignmentChanged;
  if ((flags & kRebuilds) && mInBlock.load(std::memory_order_seq_cst) &&
      mBlockThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    mDeferredRestart.fetch_or(flags & kRebuilds);
    flags &= ~kRebuilds;
    if (!flags)
      return kResultOk;
  }
  bool handled = false;
  if (flags & Vst::kIoChanged) {
    SetupBuses();
    handled = true;
  }
  if (flags & Vst::kParamValuesChanged) {
    // Only indices whose information the plug-in gives: the others have no AAX parameter.
    IFakeHost* host = mOwner ? mOwner->GetFakeHost() : nullptr;
    const int32_t count = host ? host->GetParameterCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
      Vst::ParameterInfo info{};
      if (!mController || mController->getParameterInfo(i, info) != kResultOk)
        continue;
      std::string name;
      float value = 0.0f;
      bool automatable = false;
      host->GetParameterInfo(i, name, value, automatable);
      mOwner->SetParameterNormalizedValue(IdText(static_cast<Vst::ParamID>(i)).c_str(), value);
    }
    handled = true;
  }
  if (flags & Vst::kParamTitlesChanged) {
    if (mOwner)
      mOwner->RefreshParameterInfo();
    handled = true;
  }
  if (flags & Vst::kLatencyChanged) {
    if (mProcessor)
      ReportLatency();
    handled = true;
  }
  if (flags & Vst::kMidiCCAssignmentChanged) {
    BuildMidiMapping();
    handled = true;
  }
  return handled ? kResultOk : kResultFalse;
}

CVST3Loader::~CVST3Loader() {
  if (mProcessor)
    mProcessor->setProcessing(false);
  if (mComponent)
    mComponent->setActive(false);
  std::printf("Delete\n");
  std::fflush(stdout);
  mTimer.reset();
  mProcessData.Unprepare();
  if (mConnected) {
    mProcessorConnection->disconnect(mControllerConnection);
    mControllerConnection->disconnect(mProcessorConnection);
  }
  Release(mProcessorConnection);
  Release(mControllerConnection);
  if (mController) {
    mController->setComponentHandler(nullptr);
    if (mControllerInitialized)
      mController->terminate();
  }
  if (mComponentInitialized && mComponent)
    mComponent->terminate();
  Release(mUnitInfo);
  Release(mMidiMapping);
  mMidiTables.reset();
  Release(mController);
  Release(mComponent);
  Release(mProcessor);
  mInputEvents.reset();
  mBlockEvents.reset();
  mOutputEvents.reset();
}

} // namespace Norvane::Lumibridge
