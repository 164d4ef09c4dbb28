#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "platform/os/KnownFolders.h"
#include "wrapperlib/src/NorvaneProcessor/DataDumpFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kProcess = "process";
constexpr uint32_t kNoId = 0xFFFFFFFFu;
// Room reserved up front for the parameter tables; a larger count still works, it only grows.
constexpr uint32_t kMaxReservedParameters = 65536;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The first `count` description fields, in record order, from a plain run of 32-bit fields.
void CopyFields(Info_V6& info, const uint32_t* fields, int count) {
  uint32_t* targets[] = {&info.mParameterNumber,    &info.mNbOutputChannels, &info.mNbInputChannels,
                         &info.mNbAuxOutputChannels, &info.mBlockSize,        &info.mVersion,
                         &info.mNbAuxInputChannels,  &info.mNbMidiInputPorts, &info.mNbMidiOutputPorts};
  for (int i = 0; i < count; ++i)
    *targets[i] = fields[i];
}

void CopyRecord(Info_V6& info, const Info_V6& record, bool withSampleRates) {
  const uint32_t fields[] = {record.mParameterNumber,    record.mNbOutputChannels, record.mNbInputChannels,
                             record.mNbAuxOutputChannels, record.mBlockSize,        record.mVersion,
                             record.mNbAuxInputChannels,  record.mNbMidiInputPorts, record.mNbMidiOutputPorts};
  CopyFields(info, fields, 9);
  if (withSampleRates) {
    info.mMinSampleRate = record.mMinSampleRate;
    info.mMaxSampleRate = record.mMaxSampleRate;
  }
}

} // namespace

PlugInHandler::ProcessingScope::ProcessingScope(PlugInHandler& handler)
    : mHandler(handler), mPrevious(handler.mProcessingThread.exchange(std::this_thread::get_id())) {}

PlugInHandler::ProcessingScope::~ProcessingScope() { mHandler.mProcessingThread.store(mPrevious); }

PlugInHandler::PlugInHandler(std::string name, uint32_t instrumentIndex, IProcessorFactory* factory,
                             IPerformanceRecorder* recorder)
    : mName(std::move(name)), mInstrumentIndex(instrumentIndex), mRecorder(recorder),
      mAsyncLoadName(mName + ": async load duration"), mClock(SteadyNanoseconds) {
  if (factory)
    mProcessor.reset(factory->CreateProcessor());
}

PlugInHandler::~PlugInHandler() {
  if (mInitialized) {
    Terminate();
    CLog::Log(kProcess, LogInfo, "Dtor (call terminate) for plugins ", mName, "...");
  }
  // Destroyed here, while this handler can still answer the processor's callbacks.
  mProcessor.reset();
}

void PlugInHandler::Log(const char* text, int32_t level) {
  const int logLevel = level == 1 ? LogWarning : level == 2 ? LogError : LogNotice;
  CLog::Log("external", logLevel, text ? text : "");
}

std::string PlugInHandler::DumpFolder() const {
  if (!mDumpFolder.empty())
    return mDumpFolder;
  const CLog::Settings settings = CLog::GetInstance()->GetSettings();
  if (settings.fileOpen) {
    const std::size_t slash = settings.outputFile.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
      return settings.outputFile.substr(0, slash);
  }
  return Platform::GetKnownFolder(Platform::KnownFolder::Desktop).value_or("");
}

void PlugInHandler::DumpData(const void* data, uint64_t size) {
  // Never file work on the audio path: a dump asked for while processing is refused and counted.
  if (mProcessingThread.load() == std::this_thread::get_id()) {
    mRefusedDumps.fetch_add(1);
    return;
  }
  if (!data && size > 0) {
    CLog::Log("external", LogError, "Dump data refused: no data for ", size, " bytes");
    return;
  }
  const std::string folder = DumpFolder();
  if (folder.empty()) {
    CLog::Log("external", LogError, "Dump data refused: no folder for the dump file");
    return;
  }
  std::string path;
  const DumpResult result = WriteDataDumpFile(folder, data, size, path);
  CLog::Log("external", LogNotice, "Dump data in file ", path);
  if (result == DumpResult::OpenFailed)
    CLog::Log("external", LogError, "File failed to open", path);
  else if (result == DumpResult::WriteFailed)
    CLog::Log("external", LogError, "File failed to write", path);
}

bool PlugInHandler::Initialize(bool forceVersion1) { return InitializeWithOffset(0, forceVersion1); }

bool PlugInHandler::InitializeWithOffset(uint32_t idOffset, bool forceVersion1) {
  if (!mProcessor) {
    CLog::Log(kProcess, LogError, "Processor has not been initialized");
    return false;
  }
  if (!Init(*mProcessor, mRebufferizer, idOffset, forceVersion1, mIdToInfo, mNameToId))
    return false;
  SizeAuxOutputBuffers(GetInfo().mNbAuxOutputChannels);
  return true;
}

void PlugInHandler::SizeAuxOutputBuffers(uint32_t channels) {
  mAuxOutputBlocks.assign(channels, std::vector<float>(kMaxBlockSize));
  mAuxOutputPointers.clear();
  for (auto& block : mAuxOutputBlocks)
    mAuxOutputPointers.push_back(block.data());
}

void PlugInHandler::CacheInterfaces(IProcessor& processor) {
  mV2 = dynamic_cast<IProcessor_V2*>(&processor);
  mV3 = dynamic_cast<IProcessor_V3*>(&processor);
  mV4 = dynamic_cast<IProcessor_V4*>(&processor);
  mV5 = dynamic_cast<IProcessor_V5*>(&processor);
  mV6 = dynamic_cast<IProcessor_V6*>(&processor);
  mV7 = dynamic_cast<IProcessor_V7*>(&processor);
  mV8 = dynamic_cast<IProcessor_V8*>(&processor);
  mV9 = dynamic_cast<IProcessor_V9*>(&processor);
}

bool PlugInHandler::ReadDescription(IProcessor& processor, uint32_t version, Info_V6& info) {
  info = Info_V6();
  bool implemented = true;
  switch (version) {
  case 9:
    if (const Info_V6* record = mV9 ? mV9->GetInfoRecord() : nullptr)
      CopyRecord(info, *record, true);
    else
      implemented = false;
    break;
  case 6:
  case 7:
  case 8:
    if (const Info_V6* record = mV6 ? mV6->GetInfoForVersion(static_cast<int32_t>(version)) : nullptr)
      CopyRecord(info, *record, false);
    else
      implemented = false;
    break;
  default: {
    const int count = version == 5 ? 8 : version == 4 ? 7 : (version == 2 || version == 3) ? 6 : 3;
    const uint32_t* fields = processor.GetInfo();
    if (fields)
      CopyFields(info, fields, count);
    implemented = fields != nullptr;
    break;
  }
  }
  // A processor that declares a generation it does not implement is not driven at all.
  if (implemented && version >= 2 && version <= 9) {
    IProcessor* const interfaces[] = {mV2, mV3, mV4, mV5, mV6, mV7, mV8, mV9};
    implemented = interfaces[version - 2] != nullptr;
  }
  if (!implemented)
    CLog::Log(kProcess, LogError, "Processor does not implement the interface of version ", version);
  return implemented;
}

bool PlugInHandler::Init(IProcessor& processor, Rebufferizer& hostRecord, uint32_t idOffset, bool forceVersion1,
                         ProcessorParamInfoMap& idToInfo, ProcessorParamNameMap& nameToId) {
  if (!processor.Initialize(this, &hostRecord, idOffset)) {
    CLog::Log(kProcess, LogError, "Processor init failed");
    return false;
  }
  const uint32_t* fields = processor.GetInfo();
  if (!fields) {
    CLog::Log(kProcess, LogError, "Processor init failed: no description");
    return false;
  }
  const uint32_t count = fields[0];
  idToInfo.clear();
  nameToId.clear();
  idToInfo.reserve(std::min(count, kMaxReservedParameters));
  nameToId.reserve(std::min(count, kMaxReservedParameters));
  mContinuousOnly = true;

  bool duplicateName = false;
  for (uint32_t i = 0; i < count; ++i) {
    ProcessorParamInfo info{};
    info.mMax = 1.0f;
    info.mIsValue = 1;
    uint32_t id = kNoId;
    if (!processor.GetParameterInfoByIndex(i, &id, &info)) {
      CLog::Log(kProcess, LogError, "ERROR : Processor Parameters info can not be accessed for idx ", i);
      return false;
    }
    if (info.mScalingKind != 0)
      mContinuousOnly = false;
    const std::string name(info.mName, strnlen(info.mName, sizeof(info.mName)));
    const uint32_t key = idOffset + id;
    if (!nameToId.emplace(name, key).second) {
      CLog::Log(kProcess, LogError, "Duplicate param name: ", name, ", idx: ", i, ", paramId:", key);
      duplicateName = true;
    }
    if (!idToInfo.insert_or_assign(key, info).second)
      CLog::Log(kProcess, LogError, "Duplicate param id: ", key, " for param: ", name, ", idx: ", i);
  }
  if (duplicateName)
    NV_THROW("[PluginHandler] Duplicate param name found in processor during initialisation");
  CLog::CheckCondition(count != 0, "inProcessor.GetInfo().mParameterNumber != 0",
                       SourcePlace{__FILE__, __LINE__, __func__}, "ERROR : inProcessor.GetInfo().mParameterNumber empty !");

  CacheInterfaces(processor);
  Info_V6 info;
  const uint32_t version = forceVersion1 ? 1u : fields[5];
  if (!ReadDescription(processor, version, info))
    return false;
  mInfo = info;
  mDeclaredVersion = version;
  if (mInfo.mVersion > 1)
    hostRecord.SetUp(mInfo, idOffset);
  mInitialized = true;
  return true;
}

bool PlugInHandler::Terminate() {
  if (!mInitialized) {
    CLog::Log(kProcess, LogError, "ERROR : Handler is not initialized, always call initialize first");
    return false;
  }
  if (mProcessor && !mProcessor->Terminate())
    return false;
  mIdToInfo.clear();
  mNameToId.clear();
  mInitialized = false;
  if (const uint64_t refused = mRefusedDumps.exchange(0))
    CLog::Log("external", LogWarning, refused, " data dumps asked for while processing were not written");
  return true;
}

const ProcessorParamInfoMap& PlugInHandler::GetParameterInfoMap(uint32_t) const { return mIdToInfo; }
const Info_V6& PlugInHandler::GetInfo() const { return mInfo; }

bool PlugInHandler::ProcessPreProcessor(NorvaneProcessData&) { return false; }
bool PlugInHandler::IsPreProcessorParameter(uint32_t) const { return false; }
std::optional<uint32_t> PlugInHandler::FindPreProcessorParamId(std::string_view) const { return std::nullopt; }
bool PlugInHandler::IsPreProcessorEnabled() const { return false; }
uint32_t PlugInHandler::GetPreProcessorValueCount(uint32_t) const { return 0; }
void PlugInHandler::SetPreProcessorHandler(PrePlugInHandler*) {}
void PlugInHandler::EnablePreProcessor(bool) {}
void PlugInHandler::AddImmediatePreProcessorParameter(uint32_t) {}

void PlugInHandler::SetParameterProperty(uint32_t id, uint32_t value) { mProperties.insert_or_assign(id, value); }
void PlugInHandler::AddWatchedParameter(uint32_t id) { mWatchedIds.insert(id); }
const ParamPropertyMap& PlugInHandler::GetParameterPropertyMap() const { return mProperties; }
bool PlugInHandler::IsWatched(uint32_t id) const { return mWatchedIds.find(id) != mWatchedIds.end(); }

} // namespace Norvane::WrapperLib
