#pragma once

// Shared pieces of the effects-chain tests: the engine's rate and block, a probe module type
// that counts its calls and keeps a resettable tail, and block-by-block drivers for a module
// with fixed channel lists.

#include "dsp/ProcessContext.h"
#include "dsp/UnitModule.h"
#include "tests/lumicore/analysis/ModuleRig.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::Test::FxChain {

inline constexpr float kRate = 44100.f;
inline constexpr uint32_t kBlock = 44;

// A module with 2 + Extras inputs: output = "Gain" x input + tail, where the tail is a share
// (half unless changed) of the last input sample of the previous block (a stand-in for a reverb or delay tail) and a reset
// clears it. Counts its updates, runs and resets, and keeps the input list it last saw.
template <uint32_t Extras>
class Probe : public dsp::UnitModule {
public:
  static constexpr uint32_t kParamCount = 1;
  static constexpr std::array<std::string_view, 1> kNames = {"Gain"};

  Probe() : dsp::UnitModule("P" + std::to_string(Extras), 2 + Extras, 2, kNames) { mParams[0].SetNormalized(1.f); }

  void OnPrepare(float /*sampleRate*/, uint32_t /*blockSize*/) override {}
  void OnReset(bool /*markChanged*/) override {
    mTail = 0.f;
    ++mResets;
  }
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override {
    ++mUpdates;
    return true;
  }
  bool Process(dsp::ProcessContext& context) override {
    ++mRuns;
    mSeenInputs.assign(context.mInputs, context.mInputs + context.mNbInputs);
    const float gain = mParams[0].GetPlain();
    const float tail = mTail;
    for (uint32_t c = 0; c < 2; ++c)
      for (uint32_t i = 0; i < context.mNbFrames; ++i)
        context.mOutputs[c][i] = gain * context.mInputs[c][i] + tail;
    mTail = mTailShare * context.mInputs[0][context.mNbFrames - 1];
    return true;
  }

  float mTailShare = 0.5f;
  float mTail = 0.f;
  uint32_t mUpdates = 0;
  uint32_t mRuns = 0;
  uint32_t mResets = 0;
  std::vector<float*> mSeenInputs;
};

// Fixed input and output channels for one module; Run drives one block through the parent
// protocol (update, process, clear flags).
class Driver {
public:
  Driver(dsp::Module& module, uint32_t inputs, uint32_t outputs, uint32_t frames = kBlock)
      : mModule(module), mIn(inputs, frames), mOut(outputs, frames), mFrames(frames) {}

  bool Run() {
    dsp::ProcessContext context = MakeContext(mIn, mOut, mFrames);
    return dsp::RunChild(mModule, context);
  }
  // Fills both audio inputs with the value.
  void SetInput(float value) {
    for (uint32_t c = 0; c < 2 && c < mIn.Count(); ++c)
      for (uint32_t i = 0; i < mFrames; ++i)
        mIn[c][i] = value;
  }
  Signal Output(uint32_t channel) { return Signal(mOut[channel], mOut[channel] + mFrames); }
  Signal Input(uint32_t channel) { return Signal(mIn[channel], mIn[channel] + mFrames); }
  // Sum of squares of both audio outputs over the block.
  float OutputEnergy() {
    float sum = 0.f;
    for (uint32_t c = 0; c < 2; ++c)
      for (float x : Output(c))
        sum += x * x;
    return sum;
  }

  BlockChannels& In() { return mIn; }
  BlockChannels& Out() { return mOut; }
  uint32_t Frames() const { return mFrames; }

private:
  dsp::Module& mModule;
  BlockChannels mIn;
  BlockChannels mOut;
  uint32_t mFrames;
};

// A modulation buffer's content for a block: every sample `value`, its marker set.
inline void SetModulation(BlockChannels& channels, uint32_t index, float value, float marker = kModulationMarker) {
  channels.SetMarker(index, marker);
  for (uint32_t i = 0; i < kBlock; ++i)
    channels[index][i] = value;
}

} // namespace Norvane::Test::FxChain
