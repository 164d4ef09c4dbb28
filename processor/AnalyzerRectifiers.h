#pragma once

// Sixteen rectifier followers, one per analysis band, under common attack and release times
// (modulated on inputs 16 and 17). Outputs 0-15 carry the bands' envelopes, outputs 16-31 their
// levels before the follower; the first envelope sample of each block feeds the band meters.
// The followers keep their parameters and state, but the bank runs all sixteen side by side.

#include "processor/BufferOverlap.h"
#include "processor/RectifierFollower.h"
#include "processor/RectifierLanes.h"
#include "processor/RepeatedModuleContainer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace Norvane::Processor {

class AnalyzerRectifiers : public RepeatedModuleContainer<RectifierFollower, 16> {
  using Base = RepeatedModuleContainer<RectifierFollower, 16>;

public:
  static constexpr uint32_t kBands = 16;
  static constexpr uint32_t kAttack = 0; // own parameter indices (container ids 32 and 33)
  static constexpr uint32_t kRelease = 1;
  static constexpr uint32_t kAttackId = Base::kChildParamCount + kAttack;
  static constexpr uint32_t kReleaseId = Base::kChildParamCount + kRelease;
  static constexpr uint32_t kParamCount = Base::kChildParamCount + 2;
  static constexpr uint32_t kAttackModulationInput = 16;
  static constexpr uint32_t kReleaseModulationInput = 17;

  AnalyzerRectifiers();

  RectifierFollower& GetFollower(uint32_t band) { return *mFollowers[band]; }
  // Per band, the first envelope sample of the last block.
  std::span<const float, kBands> GetBlockValues() const { return mBlockValues; }
  // The times last handed to the followers (seconds).
  float GetAttack() const { return mAttack; }
  float GetRelease() const { return mRelease; }

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

private:
  template <size_t... I>
  explicit AnalyzerRectifiers(std::index_sequence<I...>);

  std::array<RectifierFollower*, kBands> mFollowers{};
  RectifierLanes mLanes{};
  std::array<uint32_t, kBands> mLoadedSerials{};
  // Whether the block's buffers let the bands run side by side (the loop reads a few frames of
  // every band ahead of writing).
  OverlapCheck<3 * kBands> mOverlapCheck;
  std::array<float, kBands> mBlockValues{};
  float mAttack = 0.f;
  float mRelease = 0.f;
  // What every follower was last given (not a number until the first update).
  float mAppliedAttack = std::numeric_limits<float>::quiet_NaN();
  float mAppliedRelease = std::numeric_limits<float>::quiet_NaN();
};

} // namespace Norvane::Processor
