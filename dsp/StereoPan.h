#pragma once

// Stereo panner and auto-panner: a static pan position plus an LFO movement scaled by
// "Amount", with a linear law (unity in the centre, 0 and 2 at the extremes) or a sine law
// (unity in the centre, 0 and 1 at the extremes), an inverting switch, and an optional low mono:
// below "LoMonoCutoff" both channels are summed to mono and bypass the panning.
//
// Inputs: 0 left, 1 right, 2 the LFO's rate modulation, 3 "Amount" offset, 4 "Pan" offset.
// Outputs 0 left, 1 right. Ids 0 to 24 are the LFO's, 25 to 29 the splitter's, 30 to 35 own.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/LFO.h"
#include "dsp/ModuleContainer.h"
#include "dsp/MultibandSplitter.h"
#include "dsp/Smoothers.h"

#include <cstdint>

namespace Norvane::dsp {

class StereoPan : public ModuleContainer<LFO, MultibandSplitter> {
public:
  enum OwnParam : uint32_t { kAmount = 0, kLoMono, kLoMonoCutoff, kPan, kPanMode, kInvert, kOwnParamCount };
  static constexpr uint32_t kParamCount = LFO::kParamCount + MultibandSplitter::kParamCount + kOwnParamCount;

  StereoPan();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(ProcessContext& context) override;
  // A block longer than the prepared one clears the outputs and returns false.
  bool Process(ProcessContext& context) override;

  LFO& GetLFO() { return GetChild<0>(); }
  MultibandSplitter& GetSplitter() { return GetChild<1>(); }

private:
  SmootherInterpLPF mLfoSmoothers[2];
  SmootherInterpLPF mDepthSmoother{0.05};
  SmootherInterpLPF mPanSmoother{0.05};
  SmootherLPF mCutoffSmoother{0.05};
  AlignedFloatBuffer mWork;
  size_t mStride = 0;
  uint32_t mMaxBlockSize = 0;
  int32_t mPanMode = 0;
  bool mLoMono = false;
  bool mInvert = false;
};

} // namespace Norvane::dsp
