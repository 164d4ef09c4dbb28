#pragma once

// A bank of independent channels, each through a cascade of biquad sections, four channels per
// 128-bit vector. The owner sets every section's type, frequency, Q and linear gain through
// ordinary parameters; the bank knows nothing of bands or octaves.

#include "dsp/ModuleContainer.h"
#include "dsp/UnitModule.h"
#include "processor/BufferOverlap.h"

#include <cstdint>
#include <string>

namespace Norvane::Processor {

// Parameter index = group x (4 x Stages) + channel x Stages + stage, the groups being
// "_Type", "_Fc", "_Q" and "_H". Input k feeds channel k, output k carries it.
// Instantiated for <16, 2> only (the two vocoder filter banks).
template <uint32_t Channels, uint32_t Stages>
class ParallelCascadedBiquadsSIMD : public dsp::UnitModule {
  static_assert(Channels > 0 && Channels % 4 == 0, "channels come in groups of four");
  static_assert(Stages > 0, "at least one section per channel");

public:
  static constexpr uint32_t kChannels = Channels;
  static constexpr uint32_t kStages = Stages;
  static constexpr uint32_t kGroups = Channels / 4;
  static constexpr uint32_t kSections = Channels * Stages;
  static constexpr uint32_t kParamCount = 4 * kSections;

  // First index of each parameter group.
  static constexpr uint32_t kTypeIndex = 0;
  static constexpr uint32_t kFcIndex = kSections;
  static constexpr uint32_t kQIndex = 2 * kSections;
  static constexpr uint32_t kGainIndex = 3 * kSections;

  // Section types.
  static constexpr int32_t kLowPass = 0;
  static constexpr int32_t kBandPass = 1; // 0 dB at the centre

  // Limits applied when coefficients are computed (the stored parameter values stay as written):
  // a Q of 0 would make the coefficients infinite, and a frequency at or above half the sample
  // rate has no meaningful response.
  static constexpr float kMinQ = 1e-3f;
  static constexpr float kMinFc = 1.f;
  static constexpr float kMaxFcRatio = 0.499f; // of the sample rate

  // One section's coefficients, as UpdateParameters left them.
  struct Coefficients {
    float gain, b0, b1, b2, a1, a2;
  };

  explicit ParallelCascadedBiquadsSIMD(std::string name = {});

  static constexpr uint32_t ParamIndex(uint32_t group, uint32_t channel, uint32_t stage) {
    return group * kSections + channel * Stages + stage;
  }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // Clears the filter history of every section; coefficients stay.
  void OnReset(bool markChanged) override;
  // Recomputes the sections whose type, frequency or Q changed, and the gains that changed.
  bool UpdateParameters(dsp::ProcessContext& context) override;
  // Reads every input and writes every output of the bank (Channels of each).
  bool Process(dsp::ProcessContext& context) override;

  Coefficients GetCoefficients(uint32_t channel, uint32_t stage) const;
  float GetSampleRate() const { return mSampleRate; }

private:
  // Ten 4-lane vectors per group and stage: six coefficients, then the direct-form-I history.
  enum Lane : uint32_t { kGain, kB0, kB1, kB2, kA1, kA2, kX1, kX2, kY1, kY2, kLaneCount };

  void ComputeSection(uint32_t channel, uint32_t stage);
  // The frame-by-frame loop from frame `first` on, one group after the other.
  void ProcessFrames(const dsp::ProcessContext& context, uint32_t first);

  float mSampleRate = 1.f;
  alignas(16) float mMemory[Stages][kGroups][kLaneCount][4] = {};
  // Whether the block's buffers allow the four-frame loop (it reads ahead of writing).
  OverlapCheck<2 * Channels> mOverlapCheck;
};

extern template class ParallelCascadedBiquadsSIMD<16, 2>;

// The container both vocoder filter banks derive from: the bank owns ids 0-127, the derived
// bank's own parameters follow.
using ParallelBiquadBankContainer = dsp::ModuleContainer<ParallelCascadedBiquadsSIMD<16, 2>>;

} // namespace Norvane::Processor

extern template class Norvane::dsp::ModuleContainer<Norvane::Processor::ParallelCascadedBiquadsSIMD<16, 2>>;
