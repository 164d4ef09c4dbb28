#pragma once

#include "lumibridge/src/IFakeHost.h"
#include "platform/aax/AAX_CEffectParameters.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Lumibridge {

// The AAX parameters object of one instance: finds, loads and accepts the plug-in module and
// owns the fake host that drives it.
class Lumibridge_Parameters : public AAX_CEffectParameters {
public:
  static AAX_CEffectParameters* Create();

  Lumibridge_Parameters();
  ~Lumibridge_Parameters() override;

  IFakeHost* GetFakeHost() const { return mFakeHost.get(); }

  // Parameter bridge.
  AAX_Result EffectInit() override;
  AAX_Result Initialize(AAX_IController* controller) override;
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, AAX_EUpdateSource source) override;
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override;
  // The plug-in renamed parameters: follows the names, reports automation changes.
  AAX_Result RefreshParameterInfo();

  // State chunks: the controls chunk and the product chunk.
  AAX_Result GetNumberOfChunks(int32_t* count) override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;

  // The plug-in index an AAX identifier names: plain decimal digits without a leading zero,
  // below the plug-in's count and with an AAX parameter; -1 for anything else.
  int32_t PluginIndexOf(AAX_CParamID identifier) const;

  // Render thread: marks a block of this instance in progress, unless a chunk is being set.
  bool BeginRender() noexcept;
  void EndRender() noexcept { mRendering.fetch_sub(1, std::memory_order_seq_cst); }

  // How long SetChunk waits for a block of this instance that has already begun.
  static constexpr int kRenderWaitMilliseconds = 1000;

  // The module candidates in search order: bundle folders for "vst3", files otherwise.
  static std::vector<std::string> ModuleCandidates(const std::string& extension);
  // The first candidate whose module file resolves to an absolute regular file; empty if none.
  static std::string ChooseModule(const std::vector<std::string>& candidates, const std::string& extension);

  std::unique_ptr<IFakeHost> mFakeHost;
  std::atomic<bool> mSettingChunk{false};
  std::atomic<bool> mPluginEditIdle{true};
  // Output channels of the instance's stem format, for silencing a skipped block.
  std::atomic<int32_t> mOutputChannels{2};

private:
  AAX_Result SetProductChunk(const AAX_SPlugInChunk* chunk);
  void WaitForRender();

  // Blocks of this instance in progress.
  std::atomic<int> mRendering{0};
  // Without a plug-in the product chunk the host gave is kept as it came (size field and data)
  // and handed back, so re-saving a project keeps the plug-in's state.
  std::vector<uint8_t> mKeptProductChunk;
};

} // namespace Norvane::Lumibridge
