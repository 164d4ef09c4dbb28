#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"

#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <algorithm>
#include <limits>

namespace Norvane::WrapperLib {

bool PrePlugInHandler::Initialize(bool forceVersion1) {
  std::lock_guard<std::mutex> lock(mSetUpMutex);
  const bool result = InitializeWithOffset(mIdOffset, forceVersion1);
  mPresetLoadingId = FindPreProcessorParamId("PresetLoading");
  return result;
}

bool PrePlugInHandler::Terminate() {
  std::lock_guard<std::mutex> lock(mSetUpMutex);
  if (!PlugInHandler::Terminate())
    return false;
  mPresetLoadingId.reset();
  return true;
}

PrePlugInHandler::PendingRoom PrePlugInHandler::GetPendingRoom() const {
  std::lock_guard<std::mutex> lock(mSetUpMutex);
  PendingRoom room;
  room.mInitialized = IsInitialized();
  if (!room.mInitialized)
    return room;
  const ProcessorParamInfoMap& infos = PlugInHandler::GetParameterInfoMap(0);
  room.mParameterCount = static_cast<uint32_t>(infos.size());
  for (const auto& [id, info] : infos)
    if (info.mDataSize > 0)
      room.mDataSizes.emplace_back(
          id, static_cast<uint32_t>(std::min<uint64_t>(info.mDataSize, std::numeric_limits<uint32_t>::max())));
  return room;
}

bool PrePlugInHandler::ProcessPreProcessor(NorvaneProcessData& host) { return Process(host); }

bool PrePlugInHandler::SetProcessorParameter(uint32_t id, float value) {
  if (!IsInitialized() || !GetProcessor() || id < mIdOffset)
    return false;
  return GetProcessor()->SetParameter(id - mIdOffset, value);
}

bool PrePlugInHandler::SetParameter(const ParameterDescriptor& descriptor, float value) {
  if (!IsInitialized() || !GetProcessor())
    return false;
  // A parameter bound below the offset belongs to the main processor; it reaches the
  // pre-processor only through its own pre-processor index (a parameter both share).
  const int64_t id = descriptor.mProcessorParamIndex;
  if (id >= static_cast<int64_t>(mIdOffset))
    return SetProcessorParameter(static_cast<uint32_t>(id), value);
  if (descriptor.mPreProcessorParamIndex && *descriptor.mPreProcessorParamIndex >= 0)
    return SetProcessorParameter(static_cast<uint32_t>(*descriptor.mPreProcessorParamIndex), value);
  return false;
}

bool PrePlugInHandler::GetParameter(uint32_t id, float* value) {
  return id >= mIdOffset && PlugInHandler::GetParameter(id - mIdOffset, value);
}

bool PrePlugInHandler::SetParameterData(uint32_t id, const void* data, uint32_t* size) {
  return id >= mIdOffset && PlugInHandler::SetParameterData(id - mIdOffset, data, size);
}

bool PrePlugInHandler::GetParameterData(uint32_t id, void* data, uint32_t* size) {
  return id >= mIdOffset && PlugInHandler::GetParameterData(id - mIdOffset, data, size);
}

bool PrePlugInHandler::IsPreProcessorParameter(uint32_t id) const { return id >= mIdOffset; }

bool PrePlugInHandler::SetParameterFromPacket(const ProcessorParamChange& packet) {
  if (packet.mId >= mIdOffset && IsInitialized() && GetProcessor()) {
    ProcessingScope scope(*this);
    GetProcessor()->SetParameter(packet.mId - mIdOffset, packet.mValue);
  }
  return IsWatched(packet.mId);
}

std::optional<uint32_t> PrePlugInHandler::FindPreProcessorParamId(std::string_view name) const {
  const ProcessorParamNameMap& names = GetParameterNameMap();
  const auto found = names.find(name);
  return found != names.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
}

uint32_t PrePlugInHandler::GetPreProcessorValueCount(uint32_t id) const {
  if (IsContinuousOnly())
    return 0;
  const ProcessorParamInfoMap& infos = PlugInHandler::GetParameterInfoMap(0);
  const auto found = infos.find(id);
  return found != infos.end() ? found->second.mScalingKind : 0;
}

} // namespace Norvane::WrapperLib
