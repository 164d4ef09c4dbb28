#pragma once

// The per-sample loops of the preamps as blocks: state copied in (so that it stays in
// registers), Step(frame) per sample, Finish to store it back. A block of one module runs alone
// in its Process, or in one loop with other modules' blocks, as the stereo vocoder steps its two
// channels and their independent paths side by side.

#include "processor/Preamps.h"

namespace Norvane::Processor {

// One block of a preamp, frame by frame, the filter history in registers.
class Preamp::Block {
public:
  Block(Preamp& preamp, const dsp::ProcessContext& context)
      : mPreamp(preamp), mChannels(PreampChannels::Of(context)), mGain(preamp.mGainSmoother), mB0(preamp.mB0),
        mB1(preamp.mB1), mB2(preamp.mB2), mA0(preamp.mA0), mA1(preamp.mA1), mA2(preamp.mA2), mX1(preamp.mX1),
        mX2(preamp.mX2), mY1(preamp.mY1), mY2(preamp.mY2) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float x = kInputScale * (mChannels.in != nullptr ? mChannels.in[n] : 0.f);
    const float g = mGain.Next();
    // The level scales only the feed-forward sum.
    const float y = (g * kStageGain * (mB0 * x + mB1 * mX1 + mB2 * mX2) - mA1 * mY1 - mA2 * mY2) / mA0;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    if (mChannels.out != nullptr)
      mChannels.out[n] = y;
  }
  void Finish(uint32_t frames) {
    mPreamp.mX1 = mX1;
    mPreamp.mX2 = mX2;
    mPreamp.mY1 = mY1;
    mPreamp.mY2 = mY2;
    mPreamp.mGainSmoother = mGain;
    mPreamp.UpdateOverload(mChannels.out, frames);
  }

private:
  Preamp& mPreamp;
  PreampChannels mChannels;
  dsp::SmootherLPF mGain; // a copy, so that its value stays in a register
  const float mB0, mB1, mB2, mA0, mA1, mA2;
  float mX1, mX2, mY1, mY2;
};

class CarrierPreamp::Block {
public:
  Block(CarrierPreamp& preamp, const dsp::ProcessContext& context)
      : mPreamp(preamp), mChannels(PreampChannels::Of(context)), mGain(preamp.mGainSmoother), mC1(preamp.mC1),
        mA1(preamp.mA1), mC2(preamp.mC2), mA1b(preamp.mA1b), mX1(preamp.mX1), mU1(preamp.mU1), mR1(preamp.mR1) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float x = kInputScale * (mChannels.in != nullptr ? mChannels.in[n] : 0.f);
    const float g = mGain.Next();
    const float u = g * (mC1 * x - mC1 * mX1) - mA1 * mU1;
    const float r = kSecondStageGain * (mC2 * u - mC2 * mU1) - mA1b * mR1;
    mX1 = x;
    mU1 = u;
    // The limited value is also the recursion's memory.
    mR1 = r < -kRail ? -kRail : (r > kRail ? kRail : r);
    if (mChannels.out != nullptr)
      mChannels.out[n] = mR1;
  }
  void Finish(uint32_t frames) {
    mPreamp.mX1 = mX1;
    mPreamp.mU1 = mU1;
    mPreamp.mR1 = mR1;
    mPreamp.mGainSmoother = mGain;
    mPreamp.UpdateOverload(mChannels.out, frames);
  }

private:
  CarrierPreamp& mPreamp;
  PreampChannels mChannels;
  dsp::SmootherLPF mGain; // a copy, so that its value stays in a register
  const float mC1, mA1, mC2, mA1b;
  float mX1, mU1, mR1;
};

class PreampAnalyzer::Block {
public:
  Block(PreampAnalyzer& analyzer, const dsp::ProcessContext& context)
      : mAnalyzer(analyzer), mChannels(PreampChannels::Of(context)), mB0(analyzer.mB0), mB1(analyzer.mB1),
        mB2(analyzer.mB2), mA0(analyzer.mA0), mA1(analyzer.mA1), mA2(analyzer.mA2), mX1(analyzer.mX1),
        mX2(analyzer.mX2), mY1(analyzer.mY1), mY2(analyzer.mY2) {}
  [[gnu::always_inline]] void Step(uint32_t n) {
    const float x = mChannels.in != nullptr ? mChannels.in[n] : 0.f;
    const float y = (mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2) / mA0;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    if (mChannels.out != nullptr)
      mChannels.out[n] = y;
  }
  void Finish() {
    mAnalyzer.mX1 = mX1;
    mAnalyzer.mX2 = mX2;
    mAnalyzer.mY1 = mY1;
    mAnalyzer.mY2 = mY2;
  }

private:
  PreampAnalyzer& mAnalyzer;
  PreampChannels mChannels;
  const float mB0, mB1, mB2, mA0, mA1, mA2;
  float mX1, mX2, mY1, mY2;
};

} // namespace Norvane::Processor
