#include "processor/FXContainer.h"

#include "engine/PreparedBlockGuard.h"

#include <algorithm>
#include <string>

namespace Norvane::Processor {

namespace {
constexpr uint32_t kFirstSignalA = 2;
constexpr uint32_t kFirstSignalB = 5;
} // namespace

FXContainer::FXContainer()
    : ModuleContainer(
          std::string(), 8, 2, [] { return FXVariant("FX1"); }, [] { return FXVariant("FX2"); },
          [] { return FXVariant("FX3"); }) {
  AddParameter(dsp::ModuleParam("FX_Routing", 2u, 0.f, 1.f));
  AddParameter(dsp::ModuleParam("FX_Enable", 2u, 0.f, 1.f));
}

FXVariant& FXContainer::GetSlot(uint32_t slot) {
  switch (slot) {
  case 0:
    return GetChild<0>();
  case 1:
    return GetChild<1>();
  default:
    return GetChild<2>();
  }
}

void FXContainer::OnPrepare(float /*sampleRate*/, uint32_t blockSize) {
  mBlockSize = blockSize;
  mStride = engine::PaddedBlock(blockSize);
  const size_t needed = 2 * kSlotCount * mStride;
  if (needed == 0)
    mWork.Release();
  else if (needed < mWork.Capacity())
    mWork.Reallocate(needed);
  mWork.Resize(needed);
}

bool FXContainer::UpdateParameters(dsp::ProcessContext& /*context*/) {
  if (IsChanged(kRouting)) {
    const float plain = GetParam(kRouting).GetPlain();
    mRouting = plain > 0.f ? static_cast<uint32_t>(plain) : 0u;
  }
  // Off: every running module loses its state now, so the chain starts clean when it returns.
  if (IsChanged(kEnable) && !IsEnabled())
    Reset(false);
  return true;
}

void FXContainer::BuildSlotInputs(const dsp::ProcessContext& context, uint32_t slot, float* left, float* right) {
  auto& list = mSlotInputs[slot];
  list.fill(nullptr);
  list[0] = left;
  list[1] = right;
  const auto input = [&context](uint32_t index) {
    return (context.mInputs != nullptr && index < context.mNbInputs) ? context.mInputs[index] : nullptr;
  };
  float* a = input(kFirstSignalA + slot);
  float* b = input(kFirstSignalB + slot);
  for (uint32_t type = 1; type < FXVariant::kTypeCountOfSlot; ++type) {
    if (kSignalAInputs[type] != 0)
      list[kSignalAInputs[type]] = a;
    if (kSignalBInputs[type] != 0)
      list[kSignalBInputs[type]] = b;
  }
}

void FXContainer::RunSlot(uint32_t slot, const dsp::ProcessContext& context, float** outputs, uint32_t outputCount) {
  dsp::ProcessContext slotContext = context.WithChannels(mSlotInputs[slot].data(), kSlotInputs, outputs, outputCount);
  dsp::RunChild(GetSlot(slot), slotContext);
}

bool FXContainer::Process(dsp::ProcessContext& context) {
  const uint32_t frames = context.mNbFrames;
  float* inLeft = context.mNbInputs > 0 && context.mInputs != nullptr ? context.mInputs[0] : nullptr;
  float* inRight = context.mNbInputs > 1 && context.mInputs != nullptr ? context.mInputs[1] : nullptr;
  const uint32_t outputCount = std::min<uint32_t>(context.mNbOutputs, 2);

  const auto passThrough = [&] {
    float* inputs[2] = {inLeft, inRight};
    for (uint32_t c = 0; c < outputCount; ++c) {
      float* out = context.mOutputs[c];
      if (out == nullptr || out == inputs[c])
        continue;
      if (inputs[c] != nullptr)
        std::copy_n(inputs[c], frames, out);
      else
        std::fill_n(out, frames, 0.f);
    }
  };
  if (!IsEnabled()) {
    passThrough();
    return true;
  }
  // Longer than the work pairs: the block passes through dry.
  if (engine::ExceedsPreparedBlock(frames, mBlockSize)) {
    passThrough();
    return false;
  }

  for (uint32_t slot = 0; slot < kSlotCount; ++slot)
    mPairOutputs[slot] = {Pair(slot, 0), Pair(slot, 1)};

  if (mRouting == kSerial) {
    BuildSlotInputs(context, 0, inLeft, inRight);
    RunSlot(0, context, mPairOutputs[0].data(), 2);
    BuildSlotInputs(context, 1, Pair(0, 0), Pair(0, 1));
    RunSlot(1, context, mPairOutputs[1].data(), 2);
    BuildSlotInputs(context, 2, Pair(1, 0), Pair(1, 1));
    RunSlot(2, context, context.mOutputs, context.mNbOutputs);
    return true;
  }

  for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
    BuildSlotInputs(context, slot, inLeft, inRight);
    RunSlot(slot, context, mPairOutputs[slot].data(), 2);
  }
  for (uint32_t c = 0; c < outputCount; ++c) {
    float* out = context.mOutputs[c];
    if (out == nullptr)
      continue;
    const float* p1 = Pair(0, c);
    const float* p2 = Pair(1, c);
    const float* p3 = Pair(2, c);
    for (uint32_t i = 0; i < frames; ++i)
      out[i] = (p1[i] + p2[i] + p3[i]) / 3.f;
  }
  return true;
}

} // namespace Norvane::Processor
