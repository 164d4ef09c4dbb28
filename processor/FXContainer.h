#pragma once

// The effects chain: slots "FX1", "FX2" and "FX3" in series or side by side (outputs averaged),
// switched on and off as a whole. Off, the stereo input is copied to the output and the slots
// do not run; switching off resets every slot's running module so that no tail survives.
//
// Inputs: 0, 1 audio; 2, 3, 4 modulation A of FX1, FX2, FX3; 5, 6, 7 modulation B of FX1, FX2,
// FX3. Outputs: 0, 1. Ids: FX1 0-233, FX2 234-467, FX3 468-701, "FX_Routing" 702 (0 serial,
// 1 parallel), "FX_Enable" 703.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "processor/FXVariant.h"

#include <array>
#include <cstdint>

namespace Norvane::Processor {

class FXContainer : public dsp::ModuleContainer<FXVariant, FXVariant, FXVariant> {
public:
  enum OwnParam : uint32_t { kRouting = 0, kEnable, kOwnParamCount };
  enum Routing : uint32_t { kSerial = 0, kParallel = 1 };
  static constexpr uint32_t kSlotCount = 3;
  static constexpr uint32_t kSlotInputs = FXVariant::kMaxInputs;
  static constexpr uint32_t kParamCount = kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kRoutingId = kChildParamCount + kRouting;
  static constexpr uint32_t kEnableId = kChildParamCount + kEnable;
  // Where each type finds modulation A and B among the slot inputs (0 when it takes none).
  static constexpr std::array<uint32_t, FXVariant::kTypeCountOfSlot> kSignalAInputs = {0,  3,  12, 20, 23, 26,
                                                                                       30, 34, 40, 48, 51, 69};
  static constexpr std::array<uint32_t, FXVariant::kTypeCountOfSlot> kSignalBInputs = {0,  6,  19, 22, 24, 27,
                                                                                       31, 35, 41, 49, 0,  67};

  FXContainer();

  FXVariant& GetSlot(uint32_t slot);
  uint32_t GetRouting() const { return mRouting; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

private:
  bool IsEnabled() { return GetParam(kEnable).GetNormalized() >= 0.5f; }
  void BuildSlotInputs(const dsp::ProcessContext& context, uint32_t slot, float* left, float* right);
  void RunSlot(uint32_t slot, const dsp::ProcessContext& context, float** outputs, uint32_t outputCount);
  float* Pair(uint32_t pair, uint32_t channel) { return mWork.Data() + (2 * pair + channel) * mStride; }

  uint32_t mRouting = kSerial;
  uint32_t mBlockSize = 0;
  size_t mStride = 0;
  dsp::AlignedFloatBuffer mWork; // pairs FX1, FX2, FX3 (left, right each)
  std::array<std::array<float*, kSlotInputs>, kSlotCount> mSlotInputs{};
  std::array<std::array<float*, 2>, kSlotCount> mPairOutputs{};
};

} // namespace Norvane::Processor
