#pragma once

// Runs one LFO block by block at 48 kHz with 48-frame blocks, a host transport that the test
// drives (tempo, song position, playing flag) and optional modulation inputs, and records what
// it computes: outputs, phases and triggers, one entry per computed value.

#include "dsp/LFO.h"
#include "dsp/ProcessContext.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvane::dsp::GeneratorTest {

inline constexpr float kSampleRate = 48000.f;
inline constexpr uint32_t kBlock = 48;

// A modulation input buffer: the route marker, then the block's values.
struct ModulationInput {
  float mStorage[1 + kBlock] = {};
  float* Values() { return mStorage + 1; }
  void Set(float offset) {
    mStorage[0] = 1.23456f;
    for (uint32_t i = 0; i < kBlock; ++i)
      mStorage[1 + i] = offset;
  }
};

struct Recording {
  std::vector<float> mLeft, mRight, mPhase, mTrigger, mCycle;
  void Clear() { *this = Recording(); }
};

class LfoRig {
public:
  LfoRig() {
    for (float* channel : {mOut[0], mOut[1]})
      for (uint32_t i = 0; i < kBlock; ++i)
        channel[i] = 0.f;
  }

  void Set(uint32_t index, float normalized) { mLfo.SetParameter(index, normalized); }
  void SetPlain(uint32_t index, float plain) { mLfo.SetParameterPlain(index, plain); }
  // "RateUnSynced" as the modulations manager configures it (exponential, 0.001 .. 200 Hz).
  void SetFreeRate(float hertz) {
    mLfo.GetParam(LFO::kRateUnSynced).Configure(4, 0.001f, 200.f, 6.5f, 0.5f, false);
    SetPlain(LFO::kRateUnSynced, hertz);
  }
  // Mode 1 with the transport playing: the LFO runs free at its own rate.
  void FreeRunning() {
    SetPlain(LFO::kMode, 1.f);
    mPlaying = true;
  }
  void Prepare() { mLfo.Prepare(kSampleRate, kBlock); }

  double BeatsPerBlock() const { return static_cast<double>(mTempo) / 60.0 / kSampleRate * kBlock; }
  uint32_t ValuesPerBlock() { return mLfo.GetParameter(LFO::kControlRate) >= 0.5f ? 1u : kBlock; }

  // Runs `blocks` blocks; the song position advances while playing.
  void Run(uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b)
      RunBlock();
  }

  bool RunBlock() {
    ProcessContext context;
    float* inputs[3] = {mInputs[0].Values(), mInputs[1].Values(), mInputs[2].Values()};
    float* outputs[2] = {mOut[0], mOut[1]};
    context.mInputs = inputs;
    context.mNbInputs = 3;
    context.mOutputs = outputs;
    context.mNbOutputs = 2;
    context.mNbFrames = kBlock;
    context.mTempo = mTempo;
    context.mPosition = static_cast<float>(mPosition);
    context.mIsPlaying = mPlaying ? 1 : 0;
    mLfo.UpdateParameters(context);
    const bool result = mLfo.Process(context);
    mLfo.mFirstBlock = false;
    mLfo.SetParametersChanged(false);
    const uint32_t values = mRecord && result ? ValuesPerBlock() : 0u;
    for (uint32_t i = 0; i < values; ++i) {
      mRec.mLeft.push_back(mOut[0][i]);
      mRec.mRight.push_back(mOut[1][i]);
      mRec.mPhase.push_back(mLfo.GetPhases()[i]);
      mRec.mTrigger.push_back(mLfo.GetTriggers()[i]);
      mRec.mCycle.push_back(mLfo.GetCycles()[i]);
    }
    if (mPlaying)
      mPosition += BeatsPerBlock();
    return result;
  }

  LFO mLfo;
  ModulationInput mInputs[3];
  float mOut[2][kBlock];
  float mTempo = 120.f;
  double mPosition = 0.0;
  bool mPlaying = true;
  bool mRecord = true;
  Recording mRec;
};

inline std::vector<size_t> TriggerIndices(const std::vector<float>& triggers) {
  std::vector<size_t> indices;
  for (size_t i = 0; i < triggers.size(); ++i)
    if (triggers[i] > 0.5f)
      indices.push_back(i);
  return indices;
}

inline std::vector<double> Intervals(const std::vector<size_t>& indices) {
  std::vector<double> intervals;
  for (size_t i = 1; i < indices.size(); ++i)
    intervals.push_back(static_cast<double>(indices[i] - indices[i - 1]));
  return intervals;
}

// Mean period in samples from rising zero crossings (interpolated), skipping the first `skip`
// samples.
inline double MeanPeriod(const std::vector<float>& signal, size_t skip = 0) {
  std::vector<double> crossings;
  for (size_t i = skip + 1; i < signal.size(); ++i) {
    if (signal[i - 1] < 0.f && signal[i] >= 0.f)
      crossings.push_back(static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));
  }
  if (crossings.size() < 2)
    return 0.0;
  return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// Smallest distance between two phases on the unit circle.
inline double PhaseDistance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::fmin(d, 1.0 - d);
}

} // namespace Norvane::dsp::GeneratorTest
