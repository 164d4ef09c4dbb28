#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <fstream>

namespace Norvane::WrapperLib {

namespace {

constexpr std::string_view kInternalCategory = "internal";
constexpr std::string_view kParametersCategory = "parameters";

// Attribute text with the five XML entities escaped, so that any name gives a well-formed file.
void WriteEscaped(std::ostream& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&':
      out << "&amp;";
      break;
    case '<':
      out << "&lt;";
      break;
    case '>':
      out << "&gt;";
      break;
    case '"':
      out << "&quot;";
      break;
    case '\'':
      out << "&apos;";
      break;
    default:
      out << c;
      break;
    }
  }
}

void WriteParamElements(std::ostream& out, std::string_view element, const InstrumentParamDesc::DescriptorStore& list,
                        bool skipMidiHelpers) {
  bool any = false;
  for (const ParameterDescriptor& descriptor : list) {
    if (skipMidiHelpers && descriptor.mVstFlags == VstFlag::MidiCCHelper)
      continue;
    if (!any)
      out << "<" << element << ">\n";
    any = true;
    out << "<param name=\"";
    WriteEscaped(out, descriptor.mName);
    out << "\" display_name=\"";
    WriteEscaped(out, descriptor.mDisplayName);
    out << "\"/>\n";
  }
  if (any)
    out << "</" << element << ">\n";
  else
    out << "<" << element << "/>\n";
}

} // namespace

InstrumentParamDesc::InstrumentParamDesc() = default;
InstrumentParamDesc::~InstrumentParamDesc() = default;

ParameterDescriptor* InstrumentParamDesc::FindDescriptor(ParamId id) {
  if (IsInternalParam(id)) {
    const ParamId index = id & kParamIndexMask;
    return index < mInternalParamDescriptors.size() ? &mInternalParamDescriptors[index] : nullptr;
  }
  return id < mVstParamDescriptors.size() ? &mVstParamDescriptors[id] : nullptr;
}

ParameterDescriptor& InstrumentParamDesc::GetDescriptor(ParamId id) {
  if (ParameterDescriptor* descriptor = FindDescriptor(id))
    return *descriptor;
  if (IsInternalParam(id))
    CLog::Log(kInternalCategory, LogError, "out of range internal param idx ",
              "\n[LOG] ## param_idx = ", id & kParamIndexMask,
              "\n[LOG] ## mInternalParamDescriptors.size() = ", mInternalParamDescriptors.size());
  else
    CLog::Log(kInternalCategory, LogError, "out of range vst param id ", "\n[LOG] ## inId = ", id,
              "\n[LOG] ## mVstParamDescriptors.size() = ", mVstParamDescriptors.size());
  return mFallbackDescriptor;
}

const ParameterDescriptor& InstrumentParamDesc::GetDescriptor(ParamId id) const {
  return const_cast<InstrumentParamDesc*>(this)->GetDescriptor(id);
}

ParameterDescriptor& InstrumentParamDesc::GetDescriptorForNorvaneMandatoryParameter(ParamId id) {
  if (ParameterDescriptor* descriptor = FindDescriptor(id))
    return *descriptor;
  NV_THROW("GetDescriptorForNorvaneMandatoryParameter");
}

uint32_t InstrumentParamDesc::GetFirstMIDICCHelperVstIndex() const {
  NV_CHECK_CONDITION(mFirstMIDIHelper != static_cast<uint32_t>(~0), "First midi helper index is not initialized ");
  return mFirstMIDIHelper;
}

void InstrumentParamDesc::RegisterParamName(const std::string& name, ParamId id) {
  if (!mParamIdsByName.emplace(name, id).second)
    NV_THROW(name + ": duplicate parameter name.");
}

std::optional<ParamId> InstrumentParamDesc::GetParamIdFromName(std::string_view name) const {
  const auto found = mParamIdsByName.find(name);
  if (found == mParamIdsByName.end())
    return std::nullopt;
  return found->second;
}

void InstrumentParamDesc::AddDescriptor(DescriptorList target, const ParameterDescriptor& descriptor, ParamId id) {
  Add(target, descriptor, id);
}

void InstrumentParamDesc::AddDescriptor(DescriptorList target, ParameterDescriptor&& descriptor, ParamId id) {
  Add(target, std::move(descriptor), id);
}

template <class Descriptor> void InstrumentParamDesc::Add(DescriptorList target, Descriptor&& descriptor, ParamId id) {
  DescriptorStore& list = target == DescriptorList::Vst ? mVstParamDescriptors : mInternalParamDescriptors;
  const ParamId expected =
      static_cast<ParamId>(list.size()) | (target == DescriptorList::Internal ? kInternalParamBit : 0);
  // Any other identifier would make the descriptor unreachable, or reachable under a wrong one.
  if (id != expected)
    NV_THROW(descriptor.mName + ": parameter id " + std::to_string(id) + " is not its position " +
             std::to_string(expected) + ".");
  if (mParamIdsByName.find(descriptor.mName) != mParamIdsByName.end())
    NV_THROW(descriptor.mName + ": duplicate parameter name.");
  list.push_back(std::forward<Descriptor>(descriptor));
  try {
    RegisterParamName(list.back().mName, id);
  } catch (...) {
    list.pop_back();
    throw;
  }
  EnterInLists(list.back(), id);
}

void InstrumentParamDesc::EnterInLists(ParameterDescriptor& d, ParamId id) {
  if (d.mMappingFlags != 0)
    mMappingRoleParams.push_back({id, &d});
  if (d.mFlags & ParamFlag::SavedInPrefFile)
    mPrefFileParams.push_back({id, &d});
  if (!(d.mFlags & ParamFlag::SavedInPreset)) {
    if (d.mFlags & ParamFlag::SavedInState)
      mStateOnlyParamIds.push_back(id);
    else if (!(d.mFlags & ParamFlag::ResetOnLoad))
      mUnsavedKeptParamIds.push_back(id);
  }
  if (d.mFlags & ParamFlag::OptimizeLoad)
    mOptimizeLoadParamIds.push_back(id);
  if (!d.mVersionedMappings.empty())
    mVersionedParams.push_back(&d);
  if (d.mProcessorTarget != ProcessorTarget::NotTransmitted) {
    if (d.mEngineListener)
      mEngineListenerParams.push_back({id, &d});
    const LoadRow row = !IsInternalParam(id) ? VstRow : d.mDefaultValue.IsFloat() ? InternalFloatRow : InternalDataRow;
    auto& columns = mProcessorLoadParams[row];
    const DescriptorRef entry{id & kParamIndexMask, &d};
    if (d.mFlags & ParamFlag::IsAudioSamplePath) {
      columns[StateColumn].push_back(entry);
      columns[PresetColumn].push_back(entry);
    } else if (!(d.mFlags & ParamFlag::IgnoreOnLoad)) {
      if (d.mFlags & ParamFlag::SavedInState)
        columns[StateColumn].push_back(entry);
      if (d.mFlags & ParamFlag::SavedInPreset)
        columns[PresetColumn].push_back(entry);
    }
  }
  if (d.mHasStream)
    mStreamParamIds.insert(id);
}

void InstrumentParamDesc::InitMidiChannelParams(const std::string& name, int32_t controller) {
  const std::optional<ParamId> base = GetParamIdFromName(name);
  if (!base)
    return;
  auto markControllerParam = [this](ParamId id) {
    ParameterDescriptor& descriptor = GetDescriptor(id);
    descriptor.mVstFlags = VstFlag::None;
    descriptor.mFlags &= ~ParamFlag::MidiAssignable;
    descriptor.mIsMidiControllerParam = true;
  };
  std::vector<std::optional<ParamId>>& entries = mMidiControllerParams[controller];
  entries.emplace_back(*base);
  for (int channel = 1; channel <= 16; ++channel) {
    const std::string channelName = "Channel" + std::to_string(channel) + "_" + name;
    const std::optional<ParamId> copy = GetParamIdFromName(channelName);
    if (!copy) {
      if (channel > 1)
        CLog::Log(kParametersCategory, LogError, "A MIDI channel VST3 param is missing: ", channelName);
      break;
    }
    entries.emplace_back(*copy);
    markControllerParam(*copy);
  }
  markControllerParam(*base);
}

void InstrumentParamDesc::RegisterMidiCCHelper(std::string_view name, int32_t channel, int32_t controller) {
  if (const std::optional<ParamId> id = GetParamIdFromName(name))
    mMidiCCHelperParams[{channel, controller}] = *id;
}

bool InstrumentParamDesc::SetDescriptorPlugInsBinding(ParamId id, std::optional<int32_t> preProcessorIndex,
                                                      int32_t processorIndex) {
  ParameterDescriptor* descriptor = FindDescriptor(id);
  if (!descriptor) {
    if (IsInternalParam(id))
      CLog::Log(kParametersCategory, LogError, "out of range internal param index ",
                "\n[LOG] ## param_index = ", id & kParamIndexMask);
    else
      CLog::Log(kParametersCategory, LogError, "out of range vst param index ", "\n[LOG] ## inParamId = ", id);
    return false;
  }
  descriptor->mProcessorParamIndex = processorIndex;
  if (preProcessorIndex)
    descriptor->mPreProcessorParamIndex = *preProcessorIndex;
  mParamIdsByProcessorIndex[processorIndex] = id;
  if (preProcessorIndex)
    mParamIdsByProcessorIndex[*preProcessorIndex] = id;
  return true;
}

bool InstrumentParamDesc::SetShouldBeSentToEngine(ParamId id) {
  ParameterDescriptor* descriptor = FindDescriptor(id);
  if (!descriptor) {
    if (IsInternalParam(id))
      CLog::Log(kParametersCategory, LogError, "out of range internal param index ",
                "\n[LOG] ## param_index = ", id & kParamIndexMask);
    else
      CLog::Log(kParametersCategory, LogError, "out of range vst param index ", "\n[LOG] ## inParamId = ", id);
    return false;
  }
  descriptor->mProcessorTarget = ProcessorTarget::NotTransmitted;
  return true;
}

ItemList& InstrumentParamDesc::CreateItemList() { return *mItemLists.emplace_back(std::make_unique<ItemList>()); }

ItemList& InstrumentParamDesc::AttachNewItemList(ParameterDescriptor& descriptor) {
  ItemList& list = CreateItemList();
  descriptor.mItemList = &list;
  return list;
}

bool InstrumentParamDesc::DumpParamNamesToXml(int32_t instrument, const std::string& path) {
  const InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(instrument);
  std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out)
    return false;
  out << "<rootnode>\n";
  WriteParamElements(out, "vst", set.mVstParamDescriptors, true);
  WriteParamElements(out, "internal", set.mInternalParamDescriptors, false);
  out << "</rootnode>\n\n";
  out.flush();
  return static_cast<bool>(out);
}

} // namespace Norvane::WrapperLib
