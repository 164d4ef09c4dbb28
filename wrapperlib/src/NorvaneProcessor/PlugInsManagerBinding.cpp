#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"

#include "basictools/Log.h"
#include "processorsdk/IProcessor.h"
#include "processorsdk/ProcessorRecords.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

namespace {

constexpr uint32_t kInternalBit = 0x80000000u;
constexpr uint32_t kSlotIdRange = 1000000;
constexpr uint32_t kReservedInternalTail = 63;
constexpr uint32_t kReservedVstTail = 94;

std::optional<uint32_t> FindProcessorParam(const PlugInHandler& handler, const std::string& name) {
  const auto& names = handler.GetParameterNameMap();
  const auto found = names.find(name);
  return found != names.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
}

// The processor value of a normalised value of the descriptor.
float ToProcessorValue(const PlugInHandler& handler, const ParameterDescriptor& d, float value) {
  uint32_t count = 0;
  if (!handler.IsContinuousOnly() && d.mProcessorParamIndex >= 0) {
    const ProcessorParamInfoMap& infos = handler.GetParameterInfoMap(d.mProcessorTarget);
    const auto found = infos.find(static_cast<uint32_t>(d.mProcessorParamIndex));
    if (found != infos.end())
      count = found->second.mScalingKind;
  }
  float result = value;
  PlugInHandler::ScaleParamValueToIProcessor(d, value, count, result);
  return result;
}

} // namespace

bool PlugInsManager::BindSlotParameters(PlugInSlot& slot, const SlotContext& context) {
  if (!slot.mNeedsBinding)
    return true;
  slot.mNeedsBinding = false;
  InstrumentParamDesc* instrument = FindInstrumentParamDesc(static_cast<int32_t>(context.mInstrument));
  if (!instrument)
    return false;
  const auto s = static_cast<uint32_t>(context.mSlot);
  bool ok = true;
  const auto& internal = instrument->GetInternalParamDescriptors();
  for (uint32_t k = 0; k < internal.size(); ++k) {
    auto& d = const_cast<ParameterDescriptor&>(internal[k]);
    ok = InitBindingParamId(slot, kInternalBit + s * kSlotIdRange + k, s, kInternalBit | k, d, *instrument, context) &&
         ok;
  }
  const auto& vst = instrument->GetVstParamDescriptors();
  for (uint32_t k = 0; k < vst.size(); ++k) {
    auto& d = const_cast<ParameterDescriptor&>(vst[k]);
    ok = InitBindingParamId(slot, s * kSlotIdRange + k, s, k, d, *instrument, context) && ok;
  }
  return ok;
}

bool PlugInsManager::InitBindingParamId(PlugInSlot& slot, uint32_t parameterId, uint32_t slotNumber,
                                        uint32_t localIndex, ParameterDescriptor& d, InstrumentParamDesc& instrument,
                                        const SlotContext& context) {
  if (slotNumber >= mSlots.size()) {
    CLog::Log("parameters", LogError, "InitBindingParamId: slot id out of range: ", slotNumber);
    return false;
  }
  if (!slot.mHandler || slot.mProcessorId != d.mProcessorInstance ||
      d.mProcessorTarget == ProcessorTarget::NotTransmitted)
    return true;
  if (d.mProcessorParamName.empty()) {
    CLog::Log("parameters", LogError, "the parameter ", d.mName,
              " did not provide processor_paramname informations and can't be connected");
    return true;
  }
  if (d.mProcessorParamName == "PresetLoading") {
    instrument.SetShouldBeSentToEngine(localIndex);
    return true;
  }
  PlugInHandler& handler = *slot.mHandler;
  PrePlugInHandler* pre = mPreHandler.get();
  uint32_t bound = 0;
  std::optional<uint32_t> second;
  if (d.mProcessorTarget == ProcessorTarget::PreProcessorOnly) {
    if (!pre) {
      CLog::Log("internal", LogError, "could not set bindinginfo of the descriptor ");
      return false;
    }
    const std::optional<uint32_t> p = pre->FindPreProcessorParamId(d.mProcessorParamName);
    if (!p)
      return ReportUnboundParameter(instrument, localIndex, d, *pre);
    bound = *p;
  } else {
    const std::optional<uint32_t> p = FindProcessorParam(handler, d.mProcessorParamName);
    if (!p)
      return ReportUnboundParameter(instrument, localIndex, d, handler);
    bound = *p;
    if (d.mProcessorTarget == ProcessorTarget::SharedByPreAndProcessor && pre) {
      const std::optional<uint32_t> q = pre->FindPreProcessorParamId(d.mProcessorParamName);
      if (!q)
        return ReportUnboundParameter(instrument, localIndex, d, *pre);
      pre->SetParameterProperty(*q, bound);
      second = q;
    }
  }
  std::optional<int32_t> secondIndex;
  if (second)
    secondIndex = static_cast<int32_t>(*second);
  if (!instrument.SetDescriptorPlugInsBinding(localIndex, secondIndex, static_cast<int32_t>(bound))) {
    CLog::Log("internal", LogError, "could not set bindinginfo of the descriptor ");
    return false;
  }

  if (d.mSendToPreProcessorDuringTransition)
    handler.AddImmediatePreProcessorParameter(second ? *second : bound);
  if (d.mTriggerTransition) {
    handler.AddWatchedParameter(bound);
    if (second)
      handler.AddWatchedParameter(*second);
  }

  if (d.mFlags & ParamFlag::IgnoreOnLoad)
    return true;
  IParametersModifier* owner = mOwner;
  if (d.mDefaultValue.IsFloat()) {
    float value = d.mDefaultValue.GetFloat();
    if (owner) {
      const std::optional<float> current = owner->GetParameterValue(parameterId, context);
      if (!current)
        return false;
      value = *current;
    }
    ProcessorParamChange packet{0xFFFFFFFFu, 0, 0.0f};
    const PlugInHandler& packetHandler =
        d.mProcessorTarget == ProcessorTarget::PreProcessorOnly && pre ? *pre : handler;
    const bool made = packetHandler.CreateParameterPacket(d, value, packet);
    const bool sent = handler.SetParameter(d, packet.mValue);
    if (!made || !sent) {
      CLog::Log("parameters", LogWarning, "set parameter failed for param ", d.mName, " param id ", parameterId);
      return false;
    }
    return true;
  }
  uint32_t size = 0;
  const void* bytes = nullptr;
  bool pending = false;
  if (!owner || !owner->GetParameterRawData(parameterId, size, bytes, pending)) {
    const uint8_t* defaults = nullptr;
    d.mDefaultValue.GetData(defaults, size);
    bytes = defaults;
  }
  if (d.mProcessorTarget != ProcessorTarget::PreProcessorOnly) {
    uint32_t sent = size;
    if (!handler.SetParameterData(bound, bytes, &sent)) {
      CLog::Log("parameters", LogWarning, "set parameter data failed for param ", d.mName, " param id ", parameterId);
      return false;
    }
  }
  if (second) {
    uint32_t sent = size;
    if (!handler.SetParameterData(*second, bytes, &sent)) {
      CLog::Log("parameters", LogWarning, "set parameter data failed for param ", d.mName, " param id ", parameterId);
      return false;
    }
  }
  return true;
}

bool PlugInsManager::ReportUnboundParameter(InstrumentParamDesc& instrument, uint32_t localIndex,
                                            ParameterDescriptor& d, const PlugInHandler& handler) {
  if (d.mProcessorTarget == ProcessorTarget::SharedByPreAndProcessor &&
      (!d.mPreProcessorParamIndex || d.mProcessorParamIndex == -1)) {
    const std::string second = d.mPreProcessorParamIndex ? std::to_string(*d.mPreProcessorParamIndex) : "nullop";
    CLog::Log("parameters", LogError, "param `", d.mProcessorParamName,
              "` with flag `SharedByPreAndProcessor` not found in the engine `", handler.GetName(),
              "`. PreProcessorParamId is: `", second, "`. ProcessorParamId is: `", d.mProcessorParamIndex, "`");
    return false;
  }
  bool reserved = false;
  if (localIndex & kInternalBit) {
    const auto count = static_cast<uint32_t>(instrument.GetInternalParamDescriptors().size());
    reserved = (localIndex & ~kInternalBit) + kReservedInternalTail >= count;
  } else {
    const auto count = static_cast<uint32_t>(instrument.GetVstParamDescriptors().size());
    const uint32_t helper = instrument.GetFirstMIDICCHelperVstIndex();
    const uint32_t limit = helper < count ? helper : count;
    reserved = localIndex + kReservedVstTail >= limit;
  }
  if (reserved) {
    instrument.SetShouldBeSentToEngine(localIndex);
    return true;
  }
  CLog::Log("parameters", LogError, "param `", d.mProcessorParamName, "` not found in the engine `", handler.GetName(),
            "`. Meaning VST not recognized");
  return false;
}

bool PlugInsManager::CheckBinding(PlugInSlot& slot, bool presetLists, const SlotContext& context,
                                  const BindingNotification& notification) {
  if (!slot.mHandler)
    return true;
  PlugInHandler& handler = *slot.mHandler;
  const auto s = static_cast<uint32_t>(context.mSlot);
  const auto instrumentNumber = static_cast<int32_t>(context.mInstrument);

  // The engine's loading state, driven here alone: a private copy of the descriptor bound to it.
  std::optional<ParameterDescriptor> loading;
  if (s < 3 && mOwner) {
    const int32_t id = mOwner->GetReservedParameterId(s, IParametersModifier::kPresetLoadingReservedIndex);
    InstrumentParamDesc* set = FindInstrumentParamDesc(instrumentNumber);
    if (id != -1 && set) {
      const uint32_t local = (static_cast<uint32_t>(id) & kInternalBit) |
                             ((static_cast<uint32_t>(id) & ~kInternalBit) % kSlotIdRange);
      const ParameterDescriptor& d = set->GetDescriptor(local);
      const std::optional<uint32_t> a = FindProcessorParam(handler, d.mProcessorParamName);
      const std::optional<uint32_t> b = handler.FindPreProcessorParamId(d.mProcessorParamName);
      if (a || b) {
        loading = d;
        if (a) {
          loading->mProcessorParamIndex = static_cast<int32_t>(*a);
          loading->mPreProcessorParamIndex =
              b ? std::optional<int32_t>(static_cast<int32_t>(*b)) : std::optional<int32_t>();
          loading->mProcessorTarget = b ? ProcessorTarget::SharedByPreAndProcessor : ProcessorTarget::MainProcessor;
        } else {
          loading->mProcessorParamIndex = static_cast<int32_t>(*b);
          loading->mPreProcessorParamIndex.reset();
          loading->mProcessorTarget = ProcessorTarget::PreProcessorOnly;
        }
        handler.SetParameter(*loading, 1.0f);
      }
    }
  }

  bool ok = true;
  if (const auto soundsOff = GetParamIdFromNameOfInstrument(instrumentNumber, "VST3_CtrlAllSoundsOff")) {
    InstrumentParamDesc* set = FindInstrumentParamDesc(instrumentNumber);
    ParameterDescriptor& d = set->GetDescriptor(*soundsOff);
    if (const std::optional<uint32_t> a = FindProcessorParam(handler, d.mProcessorParamName)) {
      if (d.mProcessorParamIndex < 0 || !d.mPreProcessorParamIndex) {
        const std::optional<uint32_t> b = handler.FindPreProcessorParamId(d.mProcessorParamName);
        ok = set->SetDescriptorPlugInsBinding(*soundsOff,
                                              b ? std::optional<int32_t>(static_cast<int32_t>(*b)) : std::nullopt,
                                              static_cast<int32_t>(*a));
      }
      handler.SetParameter(d, 1.0f);
      handler.SetParameter(d, 0.0f);
    }
  }

  ok = BindSlotParameters(slot, context) && ok;
  if (s < mEngineListenerFront.size() && mEngineListenerFront[s].mProcessorId != slot.mProcessorId)
    BuildEngineListenerLists(context, slot.mProcessorId, handler);
  SendSlotParameters(context, handler, presetLists, notification);
  if (loading)
    handler.SetParameter(*loading, 0.0f);
  handler.ResetProcessRecords();
  if (ok)
    CLog::Log("parameters", LogNotice, "[XML] Binding between vst3 and engine parameters OK");
  else
    CLog::Log("parameters", LogError, "[XML] Binding between vst3 and engine parameters FAILED for slot ", s);

  if (handler.IsInitialized() && handler.GetProcessor()) {
    const Info_V6& info = handler.GetInfo();
    const auto frames = static_cast<std::size_t>(info.mBlockSize);
    const uint32_t counts[3] = {info.mNbInputChannels, info.mNbOutputChannels, info.mNbAuxOutputChannels};
    for (std::size_t set = 0; set < 3; ++set) {
      SilentChannels& channels = mSilentChannels[set];
      channels.mChannels.resize(counts[set]);
      channels.mPointers.resize(counts[set]);
      for (std::size_t c = 0; c < counts[set]; ++c) {
        channels.mChannels[c].assign(frames, 0.0f);
        channels.mPointers[c] = channels.mChannels[c].data();
      }
    }
    NorvaneProcessDataV1 record{};
    record.mLeading = 1;
    record.mSampleRate = mSampleRate;
    record.mTempo = 120.0f;
    record.mOutputs = mSilentChannels[1].mPointers.data();
    record.mNbOutputs = static_cast<int32_t>(counts[1]);
    record.mInputs = mSilentChannels[0].mPointers.data();
    record.mNbInputs = static_cast<int32_t>(counts[0]);
    record.mAuxOutputs = mSilentChannels[2].mPointers.data();
    record.mNbAuxOutputs = static_cast<int32_t>(counts[2]);
    record.mNbFrames = static_cast<int32_t>(info.mBlockSize);
    handler.GetProcessor()->ProcessV1(&record);
  }
  return ok;
}

void PlugInsManager::SendSlotParameters(const SlotContext& context, PlugInHandler& handler, bool presetLists,
                                        const BindingNotification& notification) {
  auto notify = [&] {
    if (notification.mEnabled && notification.mFunction)
      notification.mFunction(notification.mUser);
  };
  notify();
  InstrumentParamDesc* instrument = FindInstrumentParamDesc(static_cast<int32_t>(context.mInstrument));
  if (!instrument) {
    notify();
    notify();
    return;
  }
  const auto s = static_cast<uint32_t>(context.mSlot);
  const std::size_t column = presetLists ? InstrumentParamDesc::PresetColumn : InstrumentParamDesc::StateColumn;
  const auto& lists = instrument->GetProcessorLoadParams();
  auto fullId = [&](ParamId local, bool internal) {
    return (internal ? kInternalBit : 0u) | (s * kSlotIdRange + (local & ~kInternalBit));
  };

  std::vector<std::pair<const ParameterDescriptor*, float>> floats;
  for (const auto row : {InstrumentParamDesc::InternalFloatRow, InstrumentParamDesc::VstRow}) {
    const bool internal = row == InstrumentParamDesc::InternalFloatRow;
    for (const DescriptorRef& reference : lists[row][column]) {
      const ParameterDescriptor& d = *reference.mDescriptor;
      uint32_t size = 0;
      const void* bytes = nullptr;
      bool pending = false;
      const bool known = mOwner && mOwner->GetParameterRawData(fullId(reference.mId, internal), size, bytes, pending);
      if ((d.mFlags & ParamFlag::OptimizeLoad) && !pending && mTransitionKind == 0)
        continue;
      float value = d.mDefaultValue.IsFloat() ? d.mDefaultValue.GetFloat() : 0.0f;
      if (known && bytes && size == sizeof(float))
        std::memcpy(&value, bytes, sizeof(float));
      floats.emplace_back(&d, ToProcessorValue(handler, d, value));
    }
  }

  struct DataValue {
    uint32_t mSize;
    std::vector<uint8_t> mBytes;
    uint32_t mId;
  };
  std::vector<DataValue> data;
  for (const DescriptorRef& reference : lists[InstrumentParamDesc::InternalDataRow][column]) {
    const ParameterDescriptor& d = *reference.mDescriptor;
    uint32_t size = 0;
    const void* bytes = nullptr;
    bool pending = false;
    DataValue value{0, {}, static_cast<uint32_t>(d.mProcessorParamIndex)};
    if (mOwner && mOwner->GetParameterRawData(fullId(reference.mId, true), size, bytes, pending) && bytes) {
      value.mBytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    } else {
      const uint8_t* defaults = nullptr;
      d.mDefaultValue.GetData(defaults, size);
      value.mBytes.assign(defaults, defaults + size);
    }
    value.mSize = size;
    data.push_back(std::move(value));
  }

  if (mOwner) {
    if (const std::optional<ExtraParameterIds> extra = mOwner->GetExtraParameterIds(s)) {
      for (const ExtraParameterIds::Entry& entry : extra->mEntries) {
        if (!entry.mPresent)
          continue;
        const ParamId local = (entry.mId & kInternalBit) | ((entry.mId & ~kInternalBit) % kSlotIdRange);
        const ParameterDescriptor& d = instrument->GetDescriptor(local);
        if (d.mProcessorTarget == ProcessorTarget::NotTransmitted)
          continue;
        floats.emplace_back(&d, ToProcessorValue(handler, d, entry.mValue));
      }
    }
  }
  notify();
  for (DataValue& value : data) {
    uint32_t size = value.mSize;
    handler.SetParameterData(value.mId, value.mBytes.data(), &size);
  }
  for (const auto& [descriptor, value] : floats)
    handler.SetParameter(*descriptor, value);
  notify();
}

} // namespace Norvane::WrapperLib
