#pragma once

// The input stages of a vocoder channel, in circuit units (a full-scale host sample is 2.8):
// the modulator ("program") preamp with its DC-blocking high-pass, the carrier preamp with two
// first-order high-passes, an inverting gain of 10 and hard limiting at the rails, and the fixed
// high-pass that shapes the amplified modulator before analysis. Both preamps report how far
// their output peaks above the clip threshold (0 to 1).

#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::Processor {

// The main input and output of a preamp's block.
struct PreampChannels {
  const float* in;
  float* out;

  static PreampChannels Of(const dsp::ProcessContext& context) {
    return {(context.mInputs != nullptr && context.mNbInputs > 0) ? context.mInputs[0] : nullptr,
            (context.mOutputs != nullptr && context.mNbOutputs > 0) ? context.mOutputs[0] : nullptr};
  }
};

// What both preamps share: the level in dB (modulated on input 1), its per-sample smoother and
// the overload meter.
class PreampBase : public dsp::UnitModule {
public:
  static constexpr uint32_t kLevel = 0;
  static constexpr uint32_t kParamCount = 1;
  static constexpr uint32_t kLevelModulationInput = 1;
  static constexpr float kInputScale = 2.8f;
  static constexpr float kOverloadThreshold = 9.3125f;

  // 0 (no overload) to 1 (the output peaks a unit or more above the threshold, meter settled).
  float GetOverload() const { return mOverload; }

  bool UpdateParameters(dsp::ProcessContext& context) override;

  // The largest absolute value of the first `count` samples (whole groups of four, four lanes at
  // a time, then the remaining one to three samples).
  static float PeakMagnitude(const float* samples, uint32_t count);

protected:
  PreampBase(std::string name, std::string_view levelName);

  void PrepareSmoothers(float sampleRate, uint32_t blockSize);
  // The meter follows the block's peak above the threshold.
  void UpdateOverload(const float* output, uint32_t frames);
  void ResetOverload();

  dsp::SmootherLPF mGainSmoother{0.1f};
  dsp::SmootherLPF mMeterSmoother{0.0070921984f};
  float mOverload = 0.f;
};

class Preamp : public PreampBase {
public:
  static constexpr float kStageGain = 17.529f;

  explicit Preamp(std::string name = "Preamp");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool Process(dsp::ProcessContext& context) override;
  // Two preamps' blocks in one loop, as their Process would run them one after the other; no
  // output may be the other's input.
  static void ProcessPair(Preamp& a, dsp::ProcessContext& ca, Preamp& b, dsp::ProcessContext& cb);

  // The per-sample loop (PreampBlocks.h); only once prepared.
  class Block;
  bool IsPrepared() const { return mA0 != 0.f; }

private:

  float mB0 = 0.f, mB1 = 0.f, mB2 = 0.f, mA0 = 0.f, mA1 = 0.f, mA2 = 0.f;
  float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
};

class CarrierPreamp : public PreampBase {
public:
  static constexpr float kSecondStageGain = -10.f;
  static constexpr float kRail = 13.5f;

  explicit CarrierPreamp(std::string name = "CarrierPreamp");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool Process(dsp::ProcessContext& context) override;
  // As Preamp::ProcessPair.
  static void ProcessPair(CarrierPreamp& a, dsp::ProcessContext& ca, CarrierPreamp& b, dsp::ProcessContext& cb);

  // The per-sample loop (PreampBlocks.h).
  class Block;

private:

  float mC1 = 0.f, mA1 = 0.f;   // first high-pass: b0 = c1, b1 = -c1
  float mC2 = 0.f, mA1b = 0.f;  // second high-pass: b0 = c2, b1 = -c2
  float mX1 = 0.f, mU1 = 0.f, mR1 = 0.f;
};

class PreampAnalyzer : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 0;

  explicit PreampAnalyzer(std::string name = "PreampAnalyzer");

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }
  bool Process(dsp::ProcessContext& context) override;
  // As Preamp::ProcessPair.
  static void ProcessPair(PreampAnalyzer& a, dsp::ProcessContext& ca, PreampAnalyzer& b, dsp::ProcessContext& cb);

  // The per-sample loop (PreampBlocks.h); only once prepared.
  class Block;
  bool IsPrepared() const { return mA0 != 0.f; }

private:

  float mB0 = 0.f, mB1 = 0.f, mB2 = 0.f, mA0 = 0.f, mA1 = 0.f, mA2 = 0.f;
  float mX1 = 0.f, mX2 = 0.f, mY1 = 0.f, mY2 = 0.f;
};

} // namespace Norvane::Processor
