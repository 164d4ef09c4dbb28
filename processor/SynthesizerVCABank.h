#pragma once

// The band VCAs of the synthesis side: each multiplies two carriers, through a tanh-like input
// stage, by the two control currents of its band; neighbouring bands alternate in polarity. The
// bank saturates the carriers once per polarity for all sixteen.

#include "dsp/UnitModule.h"
#include "processor/BufferOverlap.h"
#include "processor/RepeatedModuleContainer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace Norvane::Processor {

class SynthesizerVCA : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 0;
  static constexpr float kDrive = 12.5f;
  static constexpr float kOutputResistance = 100000.f;
  static constexpr float kPolarityGain = 0.02296043f;

  // `polarity` is +1 or -1 (any other sign counts as its sign, 0 as +1).
  SynthesizerVCA(std::string name, float polarity);

  float GetPolarity() const { return mPolarity; }

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Inputs: carrier A, carrier B, control A, control B; output 0. Whole groups of four frames.
  bool Process(dsp::ProcessContext& context) override;

private:
  float mPolarity;
};

class SynthesizerVCABank : public RepeatedModuleContainer<SynthesizerVCA, 16> {
  using Base = RepeatedModuleContainer<SynthesizerVCA, 16>;

public:
  static constexpr uint32_t kBands = 16;
  static constexpr uint32_t kCarrierA = 32; // inputs 0-15 control A, 16-31 control B
  static constexpr uint32_t kCarrierB = 33;

  SynthesizerVCABank();

  SynthesizerVCA& GetVCA(uint32_t band) { return *mVCAs[band]; }

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {}
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Output k: band k's VCA.
  bool Process(dsp::ProcessContext& context) override;

private:
  template <size_t... I>
  explicit SynthesizerVCABank(std::index_sequence<I...>);

  std::array<SynthesizerVCA*, kBands> mVCAs{};
  // Whether the block's buffers let the bands run side by side (the carriers are read once for
  // all of them).
  OverlapCheck<3 * kBands + 2> mOverlapCheck;
};

} // namespace Norvane::Processor
