#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "processorsdk/IProcessor.h"
#include "wrapperlib/src/NorvaneProcessor/Rebufferizer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

namespace Norvane::WrapperLib {

struct ParameterDescriptor;
class IPerformanceRecorder;
class PrePlugInHandler;

// Processor parameter id (id offset included) -> its description.
using ProcessorParamInfoMap = tsl::robin_map<uint32_t, ProcessorParamInfo>;
// Processor parameter name -> id.
using ProcessorParamNameMap = tsl::robin_map<std::string, uint32_t, StringHash, std::equal_to<>>;
using ParamPropertyMap = tsl::robin_map<uint32_t, uint32_t>;

// The plug-in's side of one processor instance of the DSP library: owns the processor, answers
// its callbacks, keeps its description and parameter tables and runs it through a rebufferizer.
// Set-up runs on the message thread; Process, the packet slot and the activity poll run on the
// slot's processing thread and neither allocate nor lock.
class PlugInHandler : public IProcessorHandler {
public:
  static constexpr uint32_t kMaxBlockSize = 4096; // engine and fixed host block sizes stay below
  using SteadyClock = std::function<int64_t()>;   // nanoseconds

  // `instrumentIndex`: the catalogue index of the instrument the engine plays.
  PlugInHandler(std::string name, uint32_t instrumentIndex, IProcessorFactory* factory, IPerformanceRecorder* recorder);
  ~PlugInHandler() override;
  PlugInHandler(const PlugInHandler&) = delete;
  PlugInHandler& operator=(const PlugInHandler&) = delete;

  // Host callbacks the processor may call from any thread.
  void Log(const char* text, int32_t level) override;
  void DumpData(const void* data, uint64_t size) override;

  virtual void ResetProcessRecords();
  // Creates the parameter tables and reads the description; throws CException when two
  // processor parameters share a name.
  virtual bool Initialize(bool forceVersion1);
  virtual const ProcessorParamInfoMap& GetParameterInfoMap(uint32_t processorTarget) const;
  virtual bool Process(NorvaneProcessData& host);
  virtual bool ProcessPreProcessor(NorvaneProcessData& host);
  // `setup` points to the set-up record, whose first member is the sample rate.
  virtual bool SetUpProcessing(const float* setup);
  virtual bool SetFixedHostBlockSize(std::optional<uint32_t> frames);
  virtual bool Terminate();
  virtual bool SetParameter(const ParameterDescriptor& descriptor, float value);
  virtual bool GetParameter(uint32_t id, float* value);
  virtual bool SetParameterData(uint32_t id, const void* data, uint32_t* size);
  virtual bool GetParameterData(uint32_t id, void* data, uint32_t* size);
  virtual const Info_V6& GetInfo() const;
  virtual bool IsPreProcessorParameter(uint32_t id) const;
  // Sends the packet's value and tells whether the id triggers an engine transition.
  virtual bool SetParameterFromPacket(const ProcessorParamChange& packet);
  virtual std::optional<uint32_t> FindPreProcessorParamId(std::string_view name) const;
  virtual void SetParameterProperty(uint32_t id, uint32_t value);
  virtual bool IsPreProcessorEnabled() const;
  virtual uint32_t GetPreProcessorValueCount(uint32_t id) const;
  virtual void SetPreProcessorHandler(PrePlugInHandler* handler);
  virtual void EnablePreProcessor(bool enable);
  virtual void AddImmediatePreProcessorParameter(uint32_t id);
  virtual void AddWatchedParameter(uint32_t id);
  virtual const ParamPropertyMap& GetParameterPropertyMap() const;

  // Times the processor's asynchronous loads; true while it reports activity.
  bool PollResourceActivity();
  bool IsWatched(uint32_t id) const;

  // Normalised value -> processor value; false (out = x) when a list value cannot be mapped.
  static bool ScaleParamValueToIProcessor(const ParameterDescriptor& descriptor, float value,
                                          uint32_t processorValueCount, float& result);
  // Processor value -> normalised value; 0 when the value is not one of the list's.
  static float ScaleIProcessorValueToParam(const ParameterDescriptor& descriptor, float value,
                                           uint32_t processorValueCount);
  // The packet that carries a change of the descriptor's parameter to the processor; false when
  // it cannot be made, and the caller then drops the change.
  bool CreateParameterPacket(const ParameterDescriptor& descriptor, float value, ProcessorParamChange& packet) const;

  const std::string& GetName() const { return mName; }
  uint32_t GetInstrumentIndex() const { return mInstrumentIndex; }
  bool IsInitialized() const { return mInitialized; }
  bool IsContinuousOnly() const { return mContinuousOnly; }
  const ProcessorParamNameMap& GetParameterNameMap() const { return mNameToId; }
  IProcessor* GetProcessor() const { return mProcessor.get(); }
  // The processor seen through interface version 6, when its description declares 6 or later.
  IProcessor_V6* GetProcessorV6() const { return mInfo.mVersion >= 6 ? mV6 : nullptr; }
  Rebufferizer& GetRebufferizer() { return mRebufferizer; }
  // The handler's own auxiliary output channels (one 4096-sample buffer per declared channel,
  // sized at initialisation); null when there is none.
  float** GetAuxOutputBuffers() { return mAuxOutputPointers.empty() ? nullptr : mAuxOutputPointers.data(); }
  uint32_t GetAuxOutputBufferCount() const { return static_cast<uint32_t>(mAuxOutputPointers.size()); }

  // The clock of the asynchronous-load timing (steady, nanoseconds).
  void SetClock(SteadyClock clock) { mClock = std::move(clock); }
  // Where data dumps go; by default the folder of the log file, else the desktop.
  void SetDumpFolder(std::string folder) { mDumpFolder = std::move(folder); }
  // Dumps refused because the processor asked for them on its processing thread.
  uint64_t GetRefusedDumpCount() const { return mRefusedDumps.load(); }

protected:
  // Initialises this handler's own processor with its parameter ids shifted by `idOffset`.
  bool InitializeWithOffset(uint32_t idOffset, bool forceVersion1);
  void SizeAuxOutputBuffers(uint32_t channels);
  bool Init(IProcessor& processor, Rebufferizer& hostRecord, uint32_t idOffset, bool forceVersion1,
            ProcessorParamInfoMap& idToInfo, ProcessorParamNameMap& nameToId);

  // Marks the calling thread as this handler's processing thread for a scope (dumps are then
  // refused rather than written from the audio path).
  class ProcessingScope {
  public:
    explicit ProcessingScope(PlugInHandler& handler);
    ~ProcessingScope();
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

  private:
    PlugInHandler& mHandler;
    std::thread::id mPrevious;
  };

private:
  bool ReadDescription(IProcessor& processor, uint32_t version, Info_V6& info);
  void CacheInterfaces(IProcessor& processor);
  void WriteDescriptionBack();
  std::string DumpFolder() const;

  std::unique_ptr<IProcessor> mProcessor;
  std::string mName;
  uint32_t mInstrumentIndex;
  ProcessorParamInfoMap mIdToInfo;
  ProcessorParamNameMap mNameToId;
  bool mContinuousOnly = true;
  bool mInitialized = false;
  Info_V6 mInfo;
  // The version the processor declared; the description of 10 and above is not read, so mInfo
  // cannot tell those apart from version 0.
  uint32_t mDeclaredVersion = 0;
  Rebufferizer mRebufferizer;
  ParamPropertyMap mProperties;
  tsl::robin_set<uint32_t> mWatchedIds;
  int64_t mLoadStart = 0;
  bool mLastActivity = false;
  IPerformanceRecorder* mRecorder;
  std::string mAsyncLoadName;

  // The processor seen through the generation it declared (null when it is not one).
  IProcessor_V2* mV2 = nullptr;
  IProcessor_V3* mV3 = nullptr;
  IProcessor_V4* mV4 = nullptr;
  IProcessor_V5* mV5 = nullptr;
  IProcessor_V6* mV6 = nullptr;
  IProcessor_V7* mV7 = nullptr;
  IProcessor_V8* mV8 = nullptr;
  IProcessor_V9* mV9 = nullptr;

  SteadyClock mClock;
  std::string mDumpFolder;
  std::vector<std::vector<float>> mAuxOutputBlocks;
  std::vector<float*> mAuxOutputPointers;
  std::atomic<std::thread::id> mProcessingThread{};
  std::atomic<uint64_t> mRefusedDumps{0};
};

} // namespace Norvane::WrapperLib
