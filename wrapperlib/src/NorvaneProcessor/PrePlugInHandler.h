#pragma once

#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

// The handler of the pre-processor that a DSP library may provide beside its main processor.
// One is shared by all engine slots. Its parameter ids follow the main processor's: they are
// the pre-processor's own ids plus the id offset, which the enabled slot sets to its main
// processor's parameter count. Only the enabled slot drives it (MultiPlugInHandler).
class PrePlugInHandler : public PlugInHandler {
public:
  // What a slot needs to keep pre-processor changes while it does not drive the pre-processor.
  struct PendingRoom {
    bool mInitialized = false;
    uint32_t mParameterCount = 0;
    // Id (offset included) -> declared data size, for every data parameter.
    std::vector<std::pair<uint32_t, uint32_t>> mDataSizes;
  };

  using PlugInHandler::PlugInHandler;

  bool Initialize(bool forceVersion1) override;
  bool Terminate() override;
  bool ProcessPreProcessor(NorvaneProcessData& host) override;
  bool SetParameter(const ParameterDescriptor& descriptor, float value) override;
  bool GetParameter(uint32_t id, float* value) override;
  bool SetParameterData(uint32_t id, const void* data, uint32_t* size) override;
  bool GetParameterData(uint32_t id, void* data, uint32_t* size) override;
  bool IsPreProcessorParameter(uint32_t id) const override;
  bool SetParameterFromPacket(const ProcessorParamChange& packet) override;
  std::optional<uint32_t> FindPreProcessorParamId(std::string_view name) const override;
  uint32_t GetPreProcessorValueCount(uint32_t id) const override;

  // The pre-processor's answer to a value for `id` (offset included); false below the offset.
  bool SetProcessorParameter(uint32_t id, float value);

  void SetIdOffset(uint32_t offset) { mIdOffset = offset; }
  uint32_t GetIdOffset() const { return mIdOffset; }
  // The id of the parameter that frames a flush of queued changes, when the pre-processor has one.
  std::optional<uint32_t> GetPresetLoadingId() const { return mPresetLoadingId; }
  // Read under the set-up lock: a slot may initialise while the enabled slot initialises this.
  PendingRoom GetPendingRoom() const;

private:
  uint32_t mIdOffset = 0;
  std::optional<uint32_t> mPresetLoadingId;
  // Engine slots are initialised on several threads; the tables are rebuilt and read under it.
  // Never taken on the processing path.
  mutable std::mutex mSetUpMutex;
};

} // namespace Norvane::WrapperLib
