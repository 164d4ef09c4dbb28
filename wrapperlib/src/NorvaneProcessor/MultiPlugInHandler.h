#pragma once

#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

namespace Norvane::WrapperLib {

class PrePlugInHandler;

// The handler of one engine slot of a DSP library that has a pre-processor: it drives the
// slot's main processor and, while it is the enabled slot, the pre-processor shared by all
// slots. Ids below the main processor's parameter count (N_main) are the main processor's;
// ids from N_main on are the pre-processor's. A disabled slot keeps the pre-processor values
// and data blocks it receives and hands them over, framed by "PresetLoading" 1 and 0, when it
// is enabled. The room for them is reserved at Initialize, so keeping them allocates nothing.
class MultiPlugInHandler : public PlugInHandler {
public:
  using PlugInHandler::PlugInHandler;

  void ResetProcessRecords() override;
  bool Initialize(bool forceVersion1) override;
  // Target 1 is the pre-processor's table (empty without a pre-processor); others are its own.
  const ProcessorParamInfoMap& GetParameterInfoMap(uint32_t processorTarget) const override;
  bool ProcessPreProcessor(NorvaneProcessData& host) override;
  bool SetUpProcessing(const float* setup) override;
  bool SetFixedHostBlockSize(std::optional<uint32_t> frames) override;
  bool Terminate() override;
  bool SetParameter(const ParameterDescriptor& descriptor, float value) override;
  bool GetParameter(uint32_t id, float* value) override;
  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) override;
  bool GetParameterData(uint32_t id, void* data, uint32_t* size) override;
  bool IsPreProcessorParameter(uint32_t id) const override;
  bool SetParameterFromPacket(const ProcessorParamChange& packet) override;
  std::optional<uint32_t> FindPreProcessorParamId(std::string_view name) const override;
  void SetParameterProperty(uint32_t id, uint32_t value) override;
  bool IsPreProcessorEnabled() const override;
  uint32_t GetPreProcessorValueCount(uint32_t id) const override;
  void SetPreProcessorHandler(PrePlugInHandler* handler) override;
  void EnablePreProcessor(bool enable) override;
  void AddImmediatePreProcessorParameter(uint32_t id) override;
  void AddWatchedParameter(uint32_t id) override;
  const ParamPropertyMap& GetParameterPropertyMap() const override;

  PrePlugInHandler* GetPreProcessorHandler() const { return mPre; }
  std::size_t GetPendingValueCount() const { return mPendingValues.size(); }
  std::size_t GetPendingDataCount() const { return mPendingData.size(); }

private:
  // Where a data parameter's pending block is copied.
  struct DataSlot {
    std::size_t mOffset;
    uint32_t mCapacity;
  };

  uint32_t MainParameterCount() const;
  bool DrivesPreProcessor() const { return mEnabled && mPre; }
  bool IsImmediate(uint32_t id) const { return mImmediateIds.find(id) != mImmediateIds.end(); }
  void ReservePendingRoom();
  bool KeepValue(uint32_t id, float value);
  bool KeepData(uint32_t id, const void* data, const uint32_t* size);

  PrePlugInHandler* mPre = nullptr; // owned by whoever created the slots
  bool mEnabled = false;
  tsl::robin_map<uint32_t, float> mPendingValues;
  uint32_t mPendingValueRoom = 0;
  tsl::robin_map<uint32_t, DataSlot> mDataSlots;
  std::unique_ptr<std::byte[]> mDataStorage;
  tsl::robin_map<uint32_t, uint32_t> mPendingData; // id -> size of the copy in its data slot
  ProcessorParamInfoMap mEmptyInfoMap;
  tsl::robin_set<uint32_t> mImmediateIds;
};

} // namespace Norvane::WrapperLib
