#pragma once

// Routes the sixteen analysis bands to the sixteen synthesis bands of a vocoder channel. Two
// control sets pass through it, the followed envelopes (voice 0 of the routing matrix) and the
// rectified levels (voice 1): each analysis band is scaled by its gain, then a 16 x 16 grid of
// switches sums analysis bands into synthesis bands. Not activated, or with no switch on, every
// synthesis band receives its own analysis band. "SampleHold" freezes all 32 control signals.
// Results are buffer pointers: the direct connection and the hold copy no audio.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/PolyModulations.h"
#include "dsp/UnitModule.h"

#include <array>
#include <cstdint>

namespace Norvane::Processor {

class PatchBay : public dsp::UnitModule, private dsp::IRouteUsageListener {
public:
  static constexpr uint32_t kBands = 16;
  static constexpr uint32_t kSlots = 2 * kBands;
  static constexpr uint32_t kSwitches = kBands * kBands;
  static constexpr uint32_t kGainBand = kSwitches; // "GainBand" b at kGainBand + b - 1
  static constexpr uint32_t kSampleHold = kGainBand + kBands;
  static constexpr uint32_t kActivated = kSampleHold + 1;
  static constexpr uint32_t kParamCount = kActivated + 1;
  static constexpr uint32_t kSampleHoldModulationInput = 0;

  // The switch joining analysis band `analysis` to synthesis band `synthesis` (both from 0).
  static constexpr uint32_t SwitchIndex(uint32_t analysis, uint32_t synthesis) { return analysis + kBands * synthesis; }

  PatchBay();
  PatchBay(const PatchBay&) = delete;
  PatchBay& operator=(const PatchBay&) = delete;

  // A switch also switches its route in the matrix.
  bool SetParameter(uint32_t index, float normalized) override;
  bool SetParameterPlain(uint32_t index, float plain) override;

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  // Resets the matrix and points every output at a zeroed hold segment; the hold state stays.
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  // Input 0 (optional) modulates "SampleHold". The rectifiers must have written this block's
  // sources first.
  bool Process(dsp::ProcessContext& context) override;

  // Where the rectifiers write: slot v x 16 + k is band k's envelope (v = 0) or level (v = 1).
  // Valid from Prepare on; the list serves as the rectifiers' output list.
  float** GetSourceBuffers() { return mSources.data(); }
  // What each synthesis band receives, same slot order (the VCA bank's inputs 0-31); read after
  // each Process.
  float** GetOutputBuffers() { return mOutputs.data(); }
  bool IsHolding() const { return mHolding; }
  dsp::PatchBayModulations& GetMatrix() { return mMatrix; }

private:
  void CaptureHold();
  // Counts the used routes, so that a block asks one number whether any switch is on.
  void OnRouteUsageChanged(uint32_t source, uint32_t destination, bool used) override;

  dsp::PatchBayModulations mMatrix;
  std::array<float*, kSlots> mSources{};
  std::array<float*, kSlots> mOutputs{};
  std::array<float*, kSlots> mHoldSegments{};
  dsp::AlignedFloatBuffer mHoldStorage;
  uint32_t mHoldLength = 0;
  bool mHolding = false;
  uint32_t mUsedRoutes = 0;
};

} // namespace Norvane::Processor
