#include "wrapperlib/src/NorvaneProcessor/MultiPlugInHandler.h"

#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <cstring>

namespace Norvane::WrapperLib {

namespace {
constexpr const char* kProcess = "process";
} // namespace

uint32_t MultiPlugInHandler::MainParameterCount() const {
  return static_cast<uint32_t>(PlugInHandler::GetParameterInfoMap(0).size());
}

void MultiPlugInHandler::ResetProcessRecords() {
  PlugInHandler::ResetProcessRecords();
  if (DrivesPreProcessor())
    mPre->ResetProcessRecords();
}

bool MultiPlugInHandler::Initialize(bool forceVersion1) {
  bool result = InitializeWithOffset(0, forceVersion1);
  if (DrivesPreProcessor()) {
    mPre->SetIdOffset(MainParameterCount());
    const bool preResult = mPre->Initialize(forceVersion1);
    result = result && preResult;
  }
  ReservePendingRoom();
  return result;
}

// Room for one pending value per pre-processor parameter and one copy of each data block of
// the declared size: the caller's buffer may be reused long before the flush.
void MultiPlugInHandler::ReservePendingRoom() {
  mPendingValues.clear();
  mPendingData.clear();
  mDataSlots.clear();
  mDataStorage.reset();
  mPendingValueRoom = 0;
  if (!mPre)
    return;
  const PrePlugInHandler::PendingRoom room = mPre->GetPendingRoom();
  if (!room.mInitialized) {
    CLog::Log(kProcess, LogWarning, "Engine of instrument ", GetInstrumentIndex(),
              ": the pre-processor is not initialized, no room kept for its pending changes");
    return;
  }
  mPendingValues.reserve(room.mParameterCount);
  mPendingValueRoom = room.mParameterCount;
  mDataSlots.reserve(room.mDataSizes.size());
  std::size_t total = 0;
  for (const auto& [id, size] : room.mDataSizes) {
    mDataSlots.emplace(id, DataSlot{total, size});
    total += size;
  }
  mDataStorage = std::make_unique<std::byte[]>(total);
  mPendingData.reserve(mDataSlots.size());
}

bool MultiPlugInHandler::KeepValue(uint32_t id, float value) {
  const auto found = mPendingValues.find(id);
  if (found != mPendingValues.end()) {
    found.value() = value;
    return true;
  }
  if (mPendingValues.size() >= mPendingValueRoom) {
    CLog::Log(kProcess, LogError, "Pre-processor value for param id ", id, " dropped: no room left for pending values");
    return false;
  }
  mPendingValues.emplace(id, value);
  return true;
}

bool MultiPlugInHandler::KeepData(uint32_t id, const void* data, const uint32_t* size) {
  const uint32_t bytes = size ? *size : 0;
  const auto slot = mDataSlots.find(id);
  const uint32_t capacity = slot != mDataSlots.end() ? slot->second.mCapacity : 0;
  if (slot == mDataSlots.end() || !size || bytes > capacity || (!data && bytes > 0)) {
    CLog::Log(kProcess, LogError, "Pre-processor data for param id ", id, " refused: ", bytes, " bytes, ", capacity,
              " bytes reserved");
    return false;
  }
  if (bytes > 0)
    std::memcpy(mDataStorage.get() + slot->second.mOffset, data, bytes);
  mPendingData.insert_or_assign(id, bytes);
  return true;
}

const ProcessorParamInfoMap& MultiPlugInHandler::GetParameterInfoMap(uint32_t processorTarget) const {
  if (processorTarget == ProcessorTarget::PreProcessorOnly)
    return mPre ? mPre->GetParameterInfoMap(processorTarget) : mEmptyInfoMap;
  return PlugInHandler::GetParameterInfoMap(processorTarget);
}

bool MultiPlugInHandler::ProcessPreProcessor(NorvaneProcessData& host) {
  return DrivesPreProcessor() && mPre->Process(host);
}

bool MultiPlugInHandler::SetUpProcessing(const float* setup) {
  if (DrivesPreProcessor())
    mPre->SetUpProcessing(setup);
  return PlugInHandler::SetUpProcessing(setup);
}

bool MultiPlugInHandler::SetFixedHostBlockSize(std::optional<uint32_t> frames) {
  if (DrivesPreProcessor())
    mPre->SetFixedHostBlockSize(frames);
  return PlugInHandler::SetFixedHostBlockSize(frames);
}

// A disabled slot answers false and leaves the shared pre-processor initialised for the slot
// that drives it.
bool MultiPlugInHandler::Terminate() {
  const bool result = PlugInHandler::Terminate();
  if (!DrivesPreProcessor())
    return false;
  const bool preResult = mPre->Terminate();
  return result && preResult;
}

bool MultiPlugInHandler::SetParameter(const ParameterDescriptor& descriptor, float value) {
  bool result = true;
  if (descriptor.mProcessorTarget != ProcessorTarget::PreProcessorOnly) {
    result = PlugInHandler::SetParameter(descriptor, value);
    if (descriptor.mProcessorTarget != ProcessorTarget::SharedByPreAndProcessor)
      return result;
  }
  if (!mEnabled) {
    const uint32_t id =
        static_cast<uint32_t>(descriptor.mPreProcessorParamIndex.value_or(descriptor.mProcessorParamIndex));
    if (!mPre || !descriptor.mSendToPreProcessorDuringTransition)
      return KeepValue(id, value) && result;
    mPendingValues.erase(id);
  }
  return mPre && mPre->SetParameter(descriptor, value) && result;
}

bool MultiPlugInHandler::GetParameter(uint32_t id, float* value) {
  if (id < MainParameterCount())
    return PlugInHandler::GetParameter(id, value);
  return mPre && mPre->GetParameter(id, value);
}

bool MultiPlugInHandler::SetParameterData(uint32_t id, const void* data, uint32_t* size) {
  if (id < MainParameterCount())
    return PlugInHandler::SetParameterData(id, data, size);
  if (!mEnabled) {
    if (!mPre || !IsImmediate(id))
      return KeepData(id, data, size);
    mPendingData.erase(id);
  }
  return mPre && mPre->SetParameterData(id, data, size);
}

bool MultiPlugInHandler::GetParameterData(uint32_t id, void* data, uint32_t* size) {
  if (id < MainParameterCount())
    return PlugInHandler::GetParameterData(id, data, size);
  return mPre && mPre->GetParameterData(id, data, size);
}

bool MultiPlugInHandler::IsPreProcessorParameter(uint32_t id) const { return id >= MainParameterCount(); }

bool MultiPlugInHandler::SetParameterFromPacket(const ProcessorParamChange& packet) {
  if (packet.mId < MainParameterCount())
    return PlugInHandler::SetParameterFromPacket(packet);
  if (!mEnabled) {
    if (!mPre || !IsImmediate(packet.mId)) {
      KeepValue(packet.mId, packet.mValue);
      return false;
    }
    mPendingValues.erase(packet.mId);
  }
  return mPre && mPre->SetParameterFromPacket(packet);
}

std::optional<uint32_t> MultiPlugInHandler::FindPreProcessorParamId(std::string_view name) const {
  return DrivesPreProcessor() ? mPre->FindPreProcessorParamId(name) : std::nullopt;
}

void MultiPlugInHandler::SetParameterProperty(uint32_t id, uint32_t value) {
  if (DrivesPreProcessor())
    mPre->SetParameterProperty(id, value);
  else
    PlugInHandler::SetParameterProperty(id, value);
}

const ParamPropertyMap& MultiPlugInHandler::GetParameterPropertyMap() const {
  return DrivesPreProcessor() ? mPre->GetParameterPropertyMap() : PlugInHandler::GetParameterPropertyMap();
}

bool MultiPlugInHandler::IsPreProcessorEnabled() const { return mEnabled; }

uint32_t MultiPlugInHandler::GetPreProcessorValueCount(uint32_t id) const {
  return mPre ? mPre->GetPreProcessorValueCount(id) : 0;
}

void MultiPlugInHandler::SetPreProcessorHandler(PrePlugInHandler* handler) { mPre = handler; }

// Becoming the enabled slot hands what was kept to the pre-processor as one preset load.
void MultiPlugInHandler::EnablePreProcessor(bool enable) {
  if (!enable || !mPre) {
    mEnabled = false;
    return;
  }
  mEnabled = true;
  const std::optional<uint32_t> presetLoading = mPre->GetPresetLoadingId();
  if (presetLoading)
    mPre->SetProcessorParameter(*presetLoading, 1.0f);
  for (const auto& [id, value] : mPendingValues)
    mPre->SetProcessorParameter(id, value);
  mPendingValues.clear();
  for (const auto& [id, bytes] : mPendingData) {
    const auto slot = mDataSlots.find(id);
    if (slot == mDataSlots.end())
      continue;
    uint32_t size = bytes;
    mPre->SetParameterData(id, mDataStorage.get() + slot->second.mOffset, &size);
  }
  mPendingData.clear();
  if (presetLoading)
    mPre->SetProcessorParameter(*presetLoading, 0.0f);
}

void MultiPlugInHandler::AddImmediatePreProcessorParameter(uint32_t id) { mImmediateIds.insert(id); }

void MultiPlugInHandler::AddWatchedParameter(uint32_t id) {
  if (id < MainParameterCount())
    PlugInHandler::AddWatchedParameter(id);
  else if (mPre)
    mPre->AddWatchedParameter(id);
}

} // namespace Norvane::WrapperLib
