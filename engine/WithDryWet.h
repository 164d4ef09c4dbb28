#pragma once

// Gives a module without a wet control a smoothed dry/wet mix: "DryWet" (0 all dry, 1 all wet)
// follows a one-pole curve (10 ms to within e^-5) and blends the module's output with the
// input on ChannelCount channels from FirstChannel. The input right after the module's own
// inputs modulates "DryWet" once per block. Inputs and outputs must be distinct buffers: the
// dry signal is read after the module has written its outputs.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Smoothers.h"
#include "engine/PreparedBlockGuard.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Norvane::engine {

template <class T, uint32_t FirstChannel = 0, uint32_t ChannelCount = 2>
class WithDryWet : public dsp::ModuleContainer<T> {
  using Base = dsp::ModuleContainer<T>;

public:
  static constexpr uint32_t kParamCount = T::kParamCount + 1;
  static constexpr uint32_t kDryWet = T::kParamCount;
  static constexpr float kSmoothingTime = 0.01f;

  WithDryWet() : Base(std::string(), 0, FirstChannel + ChannelCount) {
    mChildInputs = Child().mNbInputs;
    this->mNbInputs = mChildInputs + 1;
    this->AddParameter(dsp::ModuleParam("DryWet"));
  }

  T& Child() { return this->template GetChild<0>(); }
  // The input that modulates "DryWet".
  uint32_t GetDryWetInput() const { return mChildInputs; }
  float GetSmoothedDryWet() const { return mSmoother.GetCurrent(); }

  void OnPrepare(float sampleRate, uint32_t blockSize) override {
    mBlockSize = blockSize;
    mGains.Release();
    mGains.Resize(PaddedBlock(std::max<uint32_t>(blockSize, 1)));
    mSmoother.SetSampleRate(sampleRate, 1);
  }

  void OnReset(bool /*markChanged*/) override { mSmoother.Jump(this->GetParam(0).GetPlain()); }

  // The child is updated right before it runs, in Process.
  bool UpdateParameters(dsp::ProcessContext& /*context*/) override { return true; }

  bool Process(dsp::ProcessContext& context) override {
    const uint32_t frames = context.mNbFrames;
    const uint32_t last = std::min(FirstChannel + ChannelCount, context.mNbOutputs);
    if (ExceedsPreparedBlock(frames, mBlockSize)) {
      for (uint32_t c = 0; c < context.mNbOutputs; ++c)
        if (context.mOutputs[c] != nullptr)
          std::fill_n(context.mOutputs[c], frames, 0.f);
      return false;
    }
    dsp::ProcessContext child = context.WithChannels(context.mInputs, std::min(context.mNbInputs, mChildInputs),
                                                     context.mOutputs, std::min(context.mNbOutputs, this->mNbOutputs));
    const bool result = dsp::RunChild(Child(), child);

    dsp::ModuleParam& dryWet = this->GetParam(0);
    const float* modulation = dsp::ActiveModulationInput(context, mChildInputs);
    mSmoother.SetTarget(modulation != nullptr ? dryWet.GetModulated(modulation[0]) : dryWet.GetPlain());
    float* gains = mGains.Data();
    mSmoother.ProcessBlock(gains, frames);

    for (uint32_t c = FirstChannel; c < last; ++c) {
      float* out = context.mOutputs[c];
      const float* in = c < context.mNbInputs ? context.mInputs[c] : nullptr;
      if (out == nullptr)
        continue;
      if (in == nullptr) {
        for (uint32_t i = 0; i < frames; ++i)
          out[i] = gains[i] * out[i];
        continue;
      }
      for (uint32_t i = 0; i < frames; ++i)
        out[i] = gains[i] * out[i] + (1.f - gains[i]) * in[i];
    }
    return result;
  }

private:
  dsp::SmootherLPF mSmoother{kSmoothingTime};
  dsp::AlignedFloatBuffer mGains;
  uint32_t mBlockSize = 0;
  uint32_t mChildInputs = 0;
};

} // namespace Norvane::engine
