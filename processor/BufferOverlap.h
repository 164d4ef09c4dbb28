#pragma once

// Whether the buffers of a block let a loop run several channels side by side, a few frames
// ahead of writing: the loop then reads frames of every channel before it writes any of them,
// where the one-channel-at-a-time code read and wrote each channel to the end first.

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <span>

namespace Norvane::Processor {

struct BufferUse {
  const float* begin; // null: not used
  uint32_t channel;
  uint32_t output; // 0 or 1 (a full word, so that the record has no padding to compare)
};

// True when no output overlaps another buffer of the block, apart from its own channel's
// buffers starting at the same place (a channel reads a frame before it writes it). Sorts
// `uses`.
bool OutputsStandApart(std::span<BufferUse> uses, uint32_t frames);

// OutputsStandApart for a module that keeps its outputs from block to block while its inputs
// may move: the outputs' own check is remembered, and inputs that lie outside the span of the
// outputs need no more. At most `MaxUses` buffers in all.
template <uint32_t MaxUses>
class OverlapCheck {
  static constexpr uint32_t MaxOutputs = MaxUses;

public:
  bool StandApart(std::span<const BufferUse> uses, uint32_t frames) {
    // Usually the very buffers of the last block.
    if (frames == mLastFrames && uses.size() == mLastCount &&
        std::memcmp(uses.data(), mLast.data(), uses.size() * sizeof(BufferUse)) == 0)
      return mLastResult;
    mLastFrames = frames;
    mLastCount = uses.size() <= MaxUses ? static_cast<uint32_t>(uses.size()) : 0;
    std::copy_n(uses.begin(), mLastCount, mLast.begin());
    mLastResult = Check(uses, frames);
    return mLastResult;
  }

private:
  bool Check(std::span<const BufferUse> uses, uint32_t frames) {
    const std::less<const float*> before;
    std::array<BufferUse, MaxOutputs> outputs;
    uint32_t count = 0;
    for (const BufferUse& use : uses)
      if (use.output && count < MaxOutputs)
        outputs[count++] = use;
    const bool known = frames == mFrames && count == mCount && OutputsEqual(outputs, count);
    if (!known) {
      mOutputs = outputs;
      mCount = count;
      mFrames = frames;
      mBegin = mEnd = nullptr;
      for (uint32_t i = 0; i < count; ++i) {
        const float* out = outputs[i].begin;
        if (out == nullptr)
          continue;
        if (mBegin == nullptr || before(out, mBegin))
          mBegin = out;
        if (mEnd == nullptr || before(mEnd, out + frames))
          mEnd = out + frames;
      }
      std::array<BufferUse, MaxOutputs> sorted = outputs;
      mOutputsApart = OutputsStandApart(std::span(sorted.data(), count), frames);
    }
    if (!mOutputsApart)
      return false;
    bool inputsOutside = true;
    for (const BufferUse& use : uses)
      if (!use.output && use.begin != nullptr)
        inputsOutside = inputsOutside && (!before(use.begin, mEnd) || !before(mBegin, use.begin + frames));
    if (inputsOutside)
      return true;
    std::array<BufferUse, MaxUses> all;
    uint32_t total = 0;
    for (const BufferUse& use : uses)
      if (total < all.size())
        all[total++] = use;
    return OutputsStandApart(std::span(all.data(), total), frames);
  }

  bool OutputsEqual(const std::array<BufferUse, MaxOutputs>& outputs, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i)
      if (outputs[i].begin != mOutputs[i].begin || outputs[i].channel != mOutputs[i].channel)
        return false;
    return true;
  }

  std::array<BufferUse, MaxUses> mLast{};
  uint32_t mLastCount = 0;
  uint32_t mLastFrames = 0;
  bool mLastResult = false;
  std::array<BufferUse, MaxOutputs> mOutputs{};
  uint32_t mCount = 0;
  uint32_t mFrames = 0;
  bool mOutputsApart = false;
  const float* mBegin = nullptr; // the span of the outputs
  const float* mEnd = nullptr;
};

} // namespace Norvane::Processor
